// Passive widgets for structure and status: they take no input and send no
// messages; each only draws from its properties, the drawing style and, for
// the indicator, its parameter.
// Main thread only, as every widget.
#pragma once

#include "gui/Widget.h"

namespace ko
{
// A polyline through "p0", "p1", ... up to "p15" (grid units; the first
// missing index ends it), with an arrowhead at its end while "head" is above 0.
// "stroke_width" (grid units, 0.03125) and "color" (opaque black).
class Arrow : public Widget
{
 public:
  using Widget::Widget;
  ~Arrow() override = default;
  void draw(DrawContext dc) override;
};

// A small triangle pointing up, shown while the parameter named by "param"
// is above 0.5. "size" (grid units, 0.1), "opacity", "enabled"; the colour is
// the style's "mark".
class BinaryIndicator : public Widget
{
 public:
  using Widget::Widget;
  ~BinaryIndicator() override = default;
  void draw(DrawContext dc) override;
};

// The divider lines between the items of a popup menu page: the pattern of
// "items" (2 to 6) cells, turned by 90 degrees with "horiz"; with
// "bottomthird" only the bottom third is divided (confirmation pages).
class MenuSeparator : public Widget
{
 public:
  using Widget::Widget;
  ~MenuSeparator() override = default;
  MessageList processGUIEvent(const GUICoordinates& coords, GUIEvent e) override;
  void draw(DrawContext dc) override;
};

// One straight line through the middle of the bounds, along the longer side
// (vertical when the bounds are square). "stroke_width" (grid units,
// 0.03125), "color" (the style's "mark").
class Separator : public Widget
{
 public:
  using Widget::Widget;
  ~Separator() override = default;
  void draw(DrawContext dc) override;
};
}  // namespace ko
