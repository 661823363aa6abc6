// One text inside the bounds: a single line aligned left, centred or right
// ("h_align") and top, middle or bottom ("v_align"), or with "multi_line" a
// block wrapped to the label's width. Font "font" (default kRegularFont),
// "text_size" in grid units (0.25), "text_spacing" as a fraction of the font
// size, "text_color" as a colour or the name of a style colour (default the
// style's "mark"), "opacity", "enabled", "visible". A label takes no input.
// Main thread only, as every widget.
#pragma once

#include "gui/Widget.h"

namespace ko
{
class TextLabel : public Widget
{
 public:
  using Widget::Widget;
  ~TextLabel() override = default;

  // "set_prop/<name>" changes the property and marks the label dirty.
  void handleMessage(Message m, MessageList* replies) override;
  MessageList processGUIEvent(const GUICoordinates& coords, GUIEvent e) override;
  void draw(DrawContext dc) override;

  // The colour the label draws with (before its font is looked up).
  NVGcolor getTextColor(const DrawContext& dc) const;

 protected:
  // Sets the label's font, size, spacing and colour on dc.vg; false, with
  // nothing set, when the font is missing or the text empty.
  bool applyTextStyle(const DrawContext& dc) const;
};
}  // namespace ko
