/*
 * Fills the panel rectangle and runs the window resize handle, whose drag becomes view-size
 * requests and whose colour shows whether it is held.
 */
#include "gui/widgets/PanelAndResizer.h"

#include "gui/widgets/WidgetColors.h"

namespace ko
{
void Panel::draw(DrawContext dc)
{
  // A disabled panel draws nothing.
  if (!isEnabled())
    return;
  NVGcontext* vg = dc.vg;
  const Rect b = getLocalPixelBounds(dc, *this);
  nvgFillColor(vg, widgetColorOrStyle(*this, dc, widgetKeys::kColor, styleKeys::kPanelBg));
  nvgBeginPath(vg);
  nvgRect(vg, b.x, b.y, b.width, b.height);
  nvgFill(vg);
}

MessageList Resizer::processGUIEvent(const GUICoordinates& coords, GUIEvent e)
{
  static const Symbol down("down"), drag("drag"), up("up");
  MessageList replies;
  // Compared at the end, so a press or a release redraws the handle in its other colour.
  const bool wasEngaged = engaged;
  if (e.type == down)
  {
    engaged = true;
    startSize = coords.viewSizeInPixels;
    startScreenPosition = e.screenPosition;
    lastOffset = Vec2();
    replies.push_back(Message("ack", Value(), 0));
  }
  else if (e.type == drag)
  {
    if (!engaged)
      return replies;
    // The pointer moves in points; the view size is pixels.
    const float s = coords.displayScale > 0.f ? coords.displayScale : 1.f;
    Vec2 offset((e.screenPosition.x - startScreenPosition.x) * s,
                (e.screenPosition.y - startScreenPosition.y) * s);
    // Sub-pixel moves and repeats of the last offset send nothing, so the same size is never asked
    // for twice in a row.
    offset.truncateToMultiple(1);
    if (offset == lastOffset)
      return replies;
    lastOffset = offset;
    float w = startSize.x + offset.x;
    float h = startSize.y + offset.y;
    if (hasProperty("fix_ratio"))
    {
      // A ratio that is not a number counts as 0 (an infinite height, which
      // the application view limits to the largest allowed size).
      const float r = getFloatPropertyWithDefault("fix_ratio", 0.f);
      // E.g. a start of 800 x 600 with ratio 2: 2 > 1.33, so the width grows to 1200; ratio 1
      // instead makes the height 800.
      if (r > w / h)
        w = r * h;
      else
        h = w / r;
    }
    replies.push_back(Message("set_param/view_size", Value(Matrix{w, h}), 0));
  }
  else if (e.type == up)
  {
    engaged = false;
    replies.push_back(Message("ack", Value(), 0));
  }
  if (engaged != wasEngaged)
    setDirty(true);
  return replies;
}

void Resizer::draw(DrawContext dc)
{
  NVGcontext* vg = dc.vg;
  const Rect b = getBounds();
  const float g = dc.coords.gridSizeInPixels;
  // Sized from the bounds in grid units times the grid, truncated to whole pixels, with its origin
  // at 0, 0. The triangle fills the half below the diagonal from top right to bottom left.
  const Rect r(truncateToInt(Rect(0.f, 0.f, b.width * g, b.height * g)));
  nvgBeginPath(vg);
  nvgMoveTo(vg, r.x + r.width, r.y);
  nvgLineTo(vg, r.x + r.width, r.y + r.height);
  nvgLineTo(vg, r.x, r.y + r.height);
  nvgClosePath(vg);
  nvgFillColor(vg, engaged ? styleColor(dc, "mark_bright") : styleColor(dc, styleKeys::kMark));
  nvgFill(vg);
}
}  // namespace ko
