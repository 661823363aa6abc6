// The one tree of owned widgets and handles to its nodes.
//
// Siblings are ordered by the bytes of their names, so walks, hit tests and
// drawing of widgets with equal "z" never depend on the order in which the
// process happened to intern names. A WidgetCollection is a non-owning handle
// to one node: a view's children are the widgets directly under its node.
// Main thread only; adding widgets allocates.
#pragma once

#include <initializer_list>
#include <memory>
#include <type_traits>
#include <vector>

#include "core/Message.h"
#include "core/Path.h"
#include "core/PropertyTree.h"
#include "core/Tree.h"
#include "gui/Widget.h"

namespace ko
{
// Byte order of the names' texts.
struct WidgetNameOrder
{
  bool operator()(Symbol a, Symbol b) const;
};

using WidgetTree = Tree<std::unique_ptr<Widget>, WidgetNameOrder>;
// Lists of non-owning widget pointers by path (the application view's indexes).
using WidgetListTree = Tree<std::vector<Widget*>>;

class WidgetCollection
{
 public:
  WidgetCollection() = default;
  explicit WidgetCollection(WidgetTree* node) : node_(node) {}

  bool isNull() const { return node_ == nullptr; }
  WidgetTree* getNode() const { return node_; }

  // Creates a T from the properties and stores it at name, destroying a widget
  // stored there before (the node's children stay). Views (classes constructed
  // from their own collection and the properties) get the node at name as
  // their children. Nothing happens on a null collection or an empty name.
  template <typename T>
  void addWidget(Path name, std::initializer_list<NamedValue> properties)
  {
    if (!node_ || name.getSize() == 0)
      return;
    if constexpr (std::is_constructible_v<T, WidgetCollection, std::initializer_list<NamedValue>>)
    {
      WidgetTree& node = node_->add(name, nullptr);
      node.value = std::make_unique<T>(WidgetCollection(&node), properties);
    }
    else
    {
      auto w = std::make_unique<T>(properties);
      node_->add(name, std::move(w));
    }
  }

  // The slot at a path; missing nodes are created with empty slots. The empty
  // path gives the collection's own slot; a null collection gives a shared
  // empty slot that callers must only read.
  std::unique_ptr<Widget>& operator[](Path p);

  // Depth-first, pre-order walk over the widgets (siblings in name order).
  WidgetTree::iterator begin() const { return WidgetTree::iterator(node_); }

  // fn(Widget&, Path relativePath, int depth) for every widget at every depth.
  template <typename F>
  void forEachWidget(F fn) const
  {
    for (WidgetTree::iterator it(node_); !it.atEnd(); it.advance())
      fn(**it, it.getCurrentPath(), it.getDepth());
  }
  // The widgets directly under the node, in walk order.
  std::vector<Widget*> getChildWidgets() const;

  // Hands a copy of the message, with no reply list, to every widget (or to
  // the direct children only); currentPath, when given, receives the path of
  // each widget relative to this collection before its call.
  void sendMessageToEachWidget(const Message& m, Path* currentPath = nullptr);
  void sendMessageToEachChild(const Message& m, Path* currentPath = nullptr);

 private:
  WidgetTree* node_{nullptr};
};

// Runs each message through the receiver's handleMessage, in order, and
// returns what it replied.
MessageList sendMessagesToReceiver(MessageReceiver& receiver, const MessageList& messages);
}  // namespace ko

using ko::WidgetCollection;
