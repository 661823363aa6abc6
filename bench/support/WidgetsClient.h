// A platform view client for the widget benchmarks: draws its widgets every
// frame over a plain background, each translated to its bounds as the
// container view does, after an optional step of its own. Header-only; the
// including target links the GUI libraries.
#pragma once

#include <cmath>
#include <functional>
#include <vector>

#include "core/Matrix.h"
#include "core/PropertyTree.h"
#include "core/Value.h"
#include "gui/DrawContext.h"
#include "gui/DrawingResources.h"
#include "gui/Widget.h"
#include "gui/platform/PlatformView.h"

namespace benchsupport
{
// Property values: a rectangle in grid units, a colour.
inline Value rect(float x, float y, float w, float h)
{
  return Value(Matrix{x, y, w, h});
}
inline Value rgba(float r, float g, float b, float a)
{
  return Value(Matrix{r, g, b, a});
}

// A context for drawing widgets at `grid` pixels per unit in a view of
// `viewSize` pixels.
inline DrawContext drawContext(NVGcontext* vg, DrawingResources& resources, ko::PropertyTree& style,
                               float grid, ko::Vec2 viewSize)
{
  DrawContext dc;
  dc.vg = vg;
  dc.resources = &resources;
  dc.style = &style;
  dc.coords.gridSizeInPixels = grid;
  dc.coords.viewSizeInPixels = viewSize;
  return dc;
}

class WidgetsClient : public ko::PlatformViewClient
{
 public:
  bool pushEvent(GUIEvent) override { return true; }
  bool willHandleEvent(GUIEvent) override { return false; }
  void viewResized(NVGcontext*, ko::Vec2 size, float) override { size_ = size; }
  void animate(NVGcontext*) override
  {
    if (beforeFrame)
      beforeFrame();
  }
  void render(NVGcontext* vg) override
  {
    ++renders;
    const DrawContext dc = drawContext(vg, resources, style, grid, size_);
    nvgBeginPath(vg);
    nvgRect(vg, 0, 0, size_.x, size_.y);
    nvgFillColor(vg, nvgRGB(216, 214, 204));
    nvgFill(vg);
    for (ko::Widget* w : widgets)
    {
      const ko::Rect b = w->getRectPropertyWithDefault("bounds", ko::Rect());
      nvgSave(vg);
      if (clipToBounds)
        nvgIntersectScissor(vg, b.x * grid, b.y * grid, b.width * grid, b.height * grid);
      nvgTranslate(vg, std::trunc(b.x * grid), std::trunc(b.y * grid));
      w->draw(dc);
      nvgRestore(vg);
    }
  }

  std::vector<ko::Widget*> widgets;
  std::function<void()> beforeFrame;
  DrawingResources resources;
  ko::PropertyTree style;
  float grid{52.f};
  // Off for widgets that draw outside their bounds (popups sized by content).
  bool clipToBounds{true};
  int renders{0};

 private:
  ko::Vec2 size_;
};
}  // namespace benchsupport
