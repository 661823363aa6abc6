// The ends of the patcher's cords. A PatcherInput is a source jack: a round
// socket shaded by the level of its signal, from which the user drags a new
// cord; it forwards its press, drag and release to the Patcher named by its
// "patcher_in" as "<patcher>/do/drag" (flags 1, 0, 2). A TrigInput is a
// passive destination marker, a small triangle at the top or bottom edge of
// its bounds. Both draw a highlight while the Patcher sets their "hilight".
// Main thread only.
#pragma once

#include "gui/Widget.h"

namespace ko
{
class PatcherInput : public Widget
{
 public:
  using Widget::Widget;
  ~PatcherInput() override = default;

  MessageList processGUIEvent(const GUICoordinates& coords, GUIEvent e) override;
  // The first float of a blob; changes of 0.001 or less are dropped.
  void receiveSignal(const Value& v, Symbol name) override;
  void draw(DrawContext dc) override;

  float level{0.f};
};

class TrigInput : public Widget
{
 public:
  using Widget::Widget;
  ~TrigInput() override = default;

  // Takes nothing: events go on to the widgets below.
  MessageList processGUIEvent(const GUICoordinates& coords, GUIEvent e) override;
  void draw(DrawContext dc) override;
};
}  // namespace ko
