// The widget that contains widgets: its children are the widgets directly
// under its own node of the widget tree.
//
// Events go to the child under the pointer, lowest "z" first, and the child
// that takes a "down" holds the mouse until the next "up". Drawing puts the
// lowest "z" on top: a dirty view draws everything over its background, a
// clean one repaints only the areas of its dirty children (with whatever
// overlaps them). Among equal "z", the child that gets events first is also
// the one drawn on top.
// Main thread only; adding children allocates.
#pragma once

#include <cstdint>
#include <vector>

#include "gui/Widget.h"
#include "gui/WidgetCollection.h"

namespace ko
{
// Used while drawing: an area in grid units and the widgets repainted in it.
struct RedrawGroup
{
  Rect area;
  std::vector<Widget*> widgets;
};

// "bounds", joined with "previous_bounds" when that holds a rectangle.
Rect getRedrawBounds(const Widget& w);

class View : public Widget
{
 public:
  View(WidgetCollection children, std::initializer_list<NamedValue> properties);
  ~View() override;

  // Every widget of the subtree, then the view itself.
  void setDirty(bool d) override;
  MessageList processGUIEvent(const GUICoordinates& coords, GUIEvent e) override;
  // Every child, visible or not; their replies joined in order.
  MessageList animate(int elapsedMs, DrawContext dc) override;
  void draw(DrawContext dc) override;
  // Paints the background image (or the style's "background" colour) into an
  // area given in pixels, then the background widgets that overlap it.
  virtual void drawBackground(DrawContext dc, Rect pixelArea);

  // Whether a draw would change anything: the view is dirty, or a child is
  // dirty and visible, or a child was hidden or moved since it was drawn.
  bool needsDraw() const;

  // Children under the event position, in walk order.
  std::vector<Widget*> findWidgetsAtPoint(GUIEvent e);
  void drawAllWidgets(DrawContext dc);
  void drawDirtyWidgets(DrawContext dc);
  void drawWidget(DrawContext dc, Widget* w);

  // The direct children, in walk order.
  std::vector<Widget*> getChildWidgets() const { return children.getChildWidgets(); }
  // Lowest "z" first (equal "z" in walk order); drawing uses the reverse.
  static void sortInEventOrder(std::vector<Widget*>& widgets);
  static void sortInDrawingOrder(std::vector<Widget*>& widgets);

  WidgetCollection children;
  // Decorations drawn as part of the background, beneath every child, each
  // at its "bounds" without clipping to them; never offered events, animated
  // or bound to parameters. Owned by the view, empty when it is made.
  WidgetTree backgroundTree;
  WidgetCollection background{&backgroundTree};
  // The child that took the last "down"; it gets every event until an "up".
  Widget* mouseCaptureWidget{nullptr};
  uint64_t drawCount{0};

 private:
  bool _isChild(const Widget* w) const;
  // Dirty and drawable, or no longer where it was drawn.
  static bool _needsRedraw(const Widget* w);
  // Where the captured child last saw the pointer.
  Vec2 captureLastPosition_;
};
}  // namespace ko
