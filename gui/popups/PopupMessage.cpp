#include "gui/popups/PopupMessage.h"

#include "gui/widgets/TextLabel.h"

using ko::Path;
using ko::Rect;

ko::PopupMenu::Traits PopupMessage::messageBoxTraits()
{
  Traits t;
  t.preOpenSize = 0.5f;
  t.preOpenDotScale = 1.f;
  t.pulse = false;
  t.lineEnd = Traits::LineEnd::kClosestEdge;
  t.replaceStarWithTarget = false;
  t.dirtyVisibleOnly = true;
  t.singlePage = true;
  return t;
}

PopupMessage::PopupMessage(WidgetCollection childCollection,
                           std::initializer_list<ko::NamedValue> properties)
    : PopupMenu(childCollection, properties, messageBoxTraits())
{
  setContentSize(5.5f, 1.75f);
  addFrameTitleAndMenu(false);
  children.addWidget<ko::TextLabel>("menu/home/message", {{"text", Value("This label is blank.")},
                                                          {"text_size", Value(0.255f)},
                                                          {"multi_line", Value(true)},
                                                          {"h_align", Value("center")},
                                                          {"v_align", Value("middle")}});
}

PopupMessage::~PopupMessage() = default;

void PopupMessage::layoutPopupMenu(const Rect& content)
{
  const float w = content.width;
  const float h = content.height;
  const auto place = [this](Path p, const Rect& b)
  {
    if (ko::Widget* widget = findChild(p))
      widget->setBounds(b);
  };
  place("menu", Rect(0.f, 0.f, w, h));
  place("menu/home", Rect(0.f, 0.f, w, h));
  place("menu/home/message", Rect(0.375f, 0.f, w - 0.75f, h));
  place("title", Rect(0.f, 0.f, w, 0.375f));
  place("title/close", Rect(w - 0.375f, 0.f, 0.375f, 0.375f));
}

bool PopupMessage::handlePopupMessage(const Message& m, MessageList* replies)
{
  if (symbolHash(firstSymbol(m.address)) != symbolHash("set_prop"))
    return false;
  Path labelKey;
  switch (symbolHash(secondSymbol(m.address)))
  {
    case symbolHash("message"):
      labelKey = "set_prop/text";
      break;
    case symbolHash("text_color"):
      labelKey = "set_prop/text_color";
      break;
    default:
      return false;
  }
  const ko::TextFragment text = m.value.getTextValue();
  if (ko::Widget* label = findChild("menu/home/message"))
    label->handleMessage(Message(labelKey, Value(text), 0), nullptr);
  return true;
}
