// Panel: a rectangle filled with one colour ("color", default the style's
// "panel_bg"); it takes no input. Resizer: the drag handle in the window's
// lower right corner, a filled triangle below the diagonal that, while
// dragged, asks the application view for a new window size.
// Main thread only, as every widget.
#pragma once

#include "gui/Widget.h"

namespace ko
{
class Panel : public Widget
{
 public:
  using Widget::Widget;
  ~Panel() override = default;
  void draw(DrawContext dc) override;
};

// A drag from "down" to "up" follows the pointer's screen position (points),
// so it keeps working while the window grows under the pointer. Each move of
// whole pixels answers "set_param/view_size" with the start size plus the
// move, (width, height) in pixels like the view size itself, so the window
// follows the pointer at any display scale; with "fix_ratio" the size keeps that
// width / height ratio by growing the dimension that is short of it. "down"
// and "up" answer "ack", so the container keeps sending the drag here.
class Resizer : public Widget
{
 public:
  using Widget::Widget;
  ~Resizer() override = default;
  MessageList processGUIEvent(const GUICoordinates& coords, GUIEvent e) override;
  void draw(DrawContext dc) override;

  Vec2 startScreenPosition;  // points
  Vec2 startSize;            // pixels
  Vec2 lastOffset;           // whole pixels
};
}  // namespace ko
