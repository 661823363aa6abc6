// The message box: one text under a title bar with a close button. It is the
// popup frame cut down: one page ("menu/home" with the label
// "menu/home/message"), no back button, no page changes, no flash, a target
// dot of constant size, no "*" replacement, and only visible children marked
// dirty. "set_prop/message" and "set_prop/text_color" (texts) go to the
// label; a value that is not text gives the empty text. Content 5.5 x 1.75
// grid units. A text too long for the box starts under the title bar and
// scrolls with the wheel (see MessageText). Class in the global namespace.
// Main thread only, as every widget.
#pragma once

#include "gui/popups/PopupMenu.h"
#include "gui/widgets/TextLabel.h"

namespace ko
{
// The message box's label. A text that fits is drawn as a TextLabel draws
// it. A text whose wrapped lines are taller than the band between the title
// bar and the box's bottom margin starts at the band's top, wrapped beside a
// bar at the label's right edge that shows which part of the text is in
// view; the wheel moves the text (as the style's "reverse_scroll" says, as
// lists do) from its first line to its last. A new text starts at its first
// line again.
class MessageText : public TextLabel
{
 public:
  using TextLabel::TextLabel;
  ~MessageText() override = default;

  void handleMessage(Message m, MessageList* replies) override;
  MessageList processGUIEvent(const GUICoordinates& coords, GUIEvent e) override;
  // Takes the style's "reverse_scroll".
  MessageList animate(int elapsedMs, DrawContext dc) override;
  void draw(DrawContext dc) override;

  // Grid units, as last drawn: how far the text is moved up, and how much of
  // it the band cannot show (0 when it fits).
  float scroll() const { return scroll_; }
  float overflow() const { return overflow_; }

  // The band below the title bar and above the bottom margin, in grid units.
  static constexpr float kTopMargin = 0.375f;
  static constexpr float kBottomMargin = 0.125f;

 private:
  float scroll_{0.f};
  float overflow_{0.f};
  float lineHeight_{0.f};
  bool reverseScroll_{false};
};
}  // namespace ko

class PopupMessage : public ko::PopupMenu
{
 public:
  PopupMessage(WidgetCollection children, std::initializer_list<ko::NamedValue> properties);
  ~PopupMessage() override;

  static ko::PopupMenu::Traits messageBoxTraits();

 protected:
  void layoutPopupMenu(const ko::Rect& content) override;
  bool handlePopupMessage(const Message& m, MessageList* replies) override;
};
