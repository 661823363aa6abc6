/*
 * Implements the byte order of sibling names, slot lookup and walks over a collection's node, and
 * sends messages out to widgets or to a receiver.
 */
#include "gui/WidgetCollection.h"

#include <algorithm>
#include <cstring>

namespace ko
{
bool WidgetNameOrder::operator()(Symbol a, Symbol b) const
{
  if (a == b)
    return false;
  const TextFragment& ta = a.getTextFragment();
  const TextFragment& tb = b.getTextFragment();
  const size_t na = ta.byteLength();
  const size_t nb = tb.byteLength();
  const int c = std::memcmp(ta.getText(), tb.getText(), std::min(na, nb));
  // When one name is a prefix of the other, the shorter name sorts first, so "knob" comes before
  // "knob2". Uppercase comes before lowercase, so "Knob" comes before "knob".
  return c != 0 ? c < 0 : na < nb;
}

std::unique_ptr<Widget>& WidgetCollection::operator[](Path p)
{
  if (!node_)
  {
    static std::unique_ptr<Widget> emptySlot;
    return emptySlot;
  }
  return node_->findOrAddNode(p).value;
}

std::vector<Widget*> WidgetCollection::getChildWidgets() const
{
  std::vector<Widget*> result;
  if (!node_)
    return result;
  result.reserve(node_->children.size());
  for (auto& child : node_->children)
    if (child.second.value)
      result.push_back(child.second.value.get());
  return result;
}

void WidgetCollection::sendMessageToEachWidget(const Message& m, Path* currentPath)
{
  for (WidgetTree::iterator it(node_); !it.atEnd(); it.advance())
  {
    // The path is written before the call, so a receiver that reads it sees its own path.
    if (currentPath)
      *currentPath = it.getCurrentPath();
    (*it)->handleMessage(m, nullptr);
  }
}

void WidgetCollection::sendMessageToEachChild(const Message& m, Path* currentPath)
{
  if (!node_)
    return;
  for (auto& child : node_->children)
  {
    if (!child.second.value)
      continue;
    if (currentPath)
      *currentPath = Path(child.first);
    child.second.value->handleMessage(m, nullptr);
  }
}

MessageList sendMessagesToReceiver(MessageReceiver& receiver, const MessageList& messages)
{
  MessageList result;
  // All replies collect in one list, in the order the messages are handled.
  for (const Message& m : messages)
    receiver.handleMessage(m, &result);
  return result;
}
}  // namespace ko
