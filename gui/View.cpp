#include "gui/View.h"

#include <algorithm>
#include <cmath>

#include "gui/DrawingResources.h"

namespace ko
{
namespace
{
// 0 leaves the view's background unpainted (the pages of a popup menu).
constexpr char kDrawBackgroundText[] = "draw_background";
constexpr PropertyKey<kDrawBackgroundText> kDrawBackground{};

const Symbol& downSymbol()
{
  static const Symbol s("down");
  return s;
}
const Symbol& upSymbol()
{
  static const Symbol s("up");
  return s;
}

float zOf(const Widget* w)
{
  const float z = w->getFloatProperty(widgetKeys::kZ);
  return std::isnan(z) ? 0.f : z;
}

bool styleFlag(const DrawContext& dc, const char* name)
{
  return dc.style != nullptr && dc.style->getBoolProperty(name);
}

bool isVisibleForDrawing(const Widget* w)
{
  return w->getBoolProperty(widgetKeys::kVisible);
}

// Only a float 0 hides a widget from events.
bool isVisibleForEvents(const Widget* w)
{
  const Value& v = w->getPropertyRef(widgetKeys::kVisible);
  return !(v.getType() == Value::kFloat && v.getFloatValue() == 0.f);
}

Rect boundsOf(const Widget* w)
{
  return w->getBounds();
}

bool hasBounds(const Widget* w)
{
  return w->hasProperty(widgetKeys::kBounds);
}
}  // namespace

Rect getRedrawBounds(const Widget& w)
{
  Rect r = w.getBounds();
  float f[4];
  if (readMatrixFloats(w.getPropertyRef(widgetKeys::kPreviousBounds), f, 4))
    r = unionRects(r, Rect(f[0], f[1], f[2], f[3]));
  return r;
}

namespace
{
bool isDrawable(const Widget* w)
{
  return isVisibleForDrawing(w) && hasBounds(w);
}

// A widget no longer on the picture where it was drawn last: hidden, or its
// bounds changed.
bool leftItsDrawing(const Widget* w)
{
  return w->drawn && (!isDrawable(w) || !(boundsOf(w) == w->drawnBounds));
}

// What a widget may paint: drawWidget clips it to these pixels.
Rect widgetPixels(const Widget* w, float g, Vec2 o)
{
  const Rect b = boundsOf(w);
  return Rect(truncateToInt(Rect(o.x + g * b.x, o.y + g * b.y, g * b.width, g * b.height)));
}

// An area in grid units as whole pixels, rounded outward: the scissor and
// the background of a redraw then cover every pixel they touch in full, so
// no pixel is half repainted.
Rect areaPixels(const Rect& a, float g, Vec2 o)
{
  const float x0 = std::floor(o.x + g * a.x), y0 = std::floor(o.y + g * a.y);
  const float x1 = std::ceil(o.x + g * (a.x + a.width));
  const float y1 = std::ceil(o.y + g * (a.y + a.height));
  return Rect(x0, y0, x1 - x0, y1 - y0);
}

// An empty rectangle adds nothing to a union.
Rect join(const Rect& a, const Rect& b)
{
  if (b.width <= 0.f || b.height <= 0.f)
    return a;
  if (a.width <= 0.f || a.height <= 0.f)
    return b;
  return unionRects(a, b);
}
}  // namespace

bool View::_needsRedraw(const Widget* w)
{
  return (w->dirty && isDrawable(w)) || leftItsDrawing(w);
}

bool View::needsDraw() const
{
  if (dirty)
    return true;
  for (const Widget* w : getChildWidgets())
    if (_needsRedraw(w))
      return true;
  return false;
}

View::View(WidgetCollection childCollection, std::initializer_list<NamedValue> properties)
    : Widget(properties), children(childCollection)
{
}

View::~View() = default;

void View::setDirty(bool d)
{
  children.forEachWidget([d](Widget& w, const Path&, int) { w.setDirty(d); });
  dirty = d;
}

void View::sortInEventOrder(std::vector<Widget*>& widgets)
{
  std::stable_sort(widgets.begin(), widgets.end(),
                   [](const Widget* a, const Widget* b) { return zOf(a) < zOf(b); });
}

void View::sortInDrawingOrder(std::vector<Widget*>& widgets)
{
  sortInEventOrder(widgets);
  std::reverse(widgets.begin(), widgets.end());
}

bool View::_isChild(const Widget* w) const
{
  const WidgetTree* node = children.getNode();
  if (!node)
    return false;
  for (const auto& child : node->children)
    if (child.second.value.get() == w)
      return true;
  return false;
}

std::vector<Widget*> View::findWidgetsAtPoint(GUIEvent e)
{
  std::vector<Widget*> result;
  for (Widget* w : getChildWidgets())
  {
    if (!isVisibleForEvents(w) || !hasBounds(w))
      continue;
    const Rect b = boundsOf(w);
    const float px = e.position.x;
    const float py = e.position.y;
    if (b.x <= px && px < b.x + b.width && b.y <= py && py < b.y + b.height)
      result.push_back(w);
  }
  return result;
}

MessageList View::processGUIEvent(const GUICoordinates& coords, GUIEvent e)
{
  MessageList result;
  // The captured child may have been replaced or cleared since it took the mouse.
  if (mouseCaptureWidget && !_isChild(mouseCaptureWidget))
    mouseCaptureWidget = nullptr;

  if (mouseCaptureWidget)
  {
    Widget* captured = mouseCaptureWidget;
    if (e.type != downSymbol())
    {
      if (e.type == upSymbol())
        mouseCaptureWidget = nullptr;
      else
        captureLastPosition_ = e.position;
      return captured->processGUIEvent(coords, e);
    }
    // A new "down" while a child still holds the mouse: the "up" of its
    // gesture never came (released outside, or dropped). End that gesture
    // where the pointer was last seen, then handle the "down" as usual.
    GUIEvent up;
    up.type = upSymbol();
    up.position = captureLastPosition_;
    mouseCaptureWidget = nullptr;
    result = captured->processGUIEvent(coords, up);
  }

  std::vector<Widget*> candidates = findWidgetsAtPoint(e);
  sortInEventOrder(candidates);
  for (Widget* w : candidates)
  {
    MessageList r = w->processGUIEvent(coords, e);
    if (r.empty())
      continue;
    if (e.type == downSymbol())
    {
      mouseCaptureWidget = w;
      captureLastPosition_ = e.position;
    }
    append(result, r);
    return result;
  }
  return result;
}

MessageList View::animate(int elapsedMs, DrawContext dc)
{
  MessageList result;
  for (Widget* w : getChildWidgets())
    append(result, w->animate(elapsedMs, dc));
  return result;
}

void View::draw(DrawContext dc)
{
  NVGcontext* vg = dc.vg;
  const float g = dc.coords.gridSizeInPixels;
  ++drawCount;
  const Rect b = boundsOf(this);
  const Rect local(truncateToInt(Rect(0.f, 0.f, b.width * g, b.height * g)));

  if (hasProperty(widgetKeys::kScale))
  {
    const float s = getFloatProperty(widgetKeys::kScale);
    const float cx = local.width / 2.f;
    const float cy = local.height / 2.f;
    nvgTranslate(vg, cx, cy);
    nvgScale(vg, s, s);
    nvgTranslate(vg, -cx, -cy);
  }
  if (hasProperty(widgetKeys::kPosition))
  {
    float p[2] = {0.f, 0.f};
    readMatrixFloats(getPropertyRef(widgetKeys::kPosition), p, 2);
    nvgTranslate(vg, p[0] * g + dc.coords.originInPixels.x, p[1] * g + dc.coords.originInPixels.y);
  }

  if (!dirty)
  {
    drawDirtyWidgets(dc);
  }
  else
  {
    // The background covers everything drawn before.
    for (Widget* w : getChildWidgets())
      w->drawn = false;
    if (getBoolPropertyWithDefault(kDrawBackground, true))
      drawBackground(dc, local);
    drawAllWidgets(dc);
  }
  setDirty(false);
}

void View::drawAllWidgets(DrawContext dc)
{
  std::vector<Widget*> list;
  for (Widget* w : getChildWidgets())
    if (isVisibleForDrawing(w) && hasBounds(w))
      list.push_back(w);
  sortInDrawingOrder(list);
  for (Widget* w : list)
    drawWidget(dc, w);
}

void View::drawWidget(DrawContext dc, Widget* w)
{
  NVGcontext* vg = dc.vg;
  const float g = dc.coords.gridSizeInPixels;
  const Vec2 o = dc.coords.originInPixels;
  const Rect b = boundsOf(w);
  const Rect r(truncateToInt(Rect(o.x + g * b.x, o.y + g * b.y, g * b.width, g * b.height)));

  nvgSave(vg);
  nvgIntersectScissor(vg, r.x, r.y, r.width, r.height);
  nvgTranslate(vg, r.x, r.y);
  w->draw(dc);
  w->setDirty(false);
  nvgRestore(vg);
  w->drawn = true;
  w->drawnBounds = b;

  if (styleFlag(dc, "draw_widget_bounds"))
  {
    nvgBeginPath(vg);
    nvgRect(vg, r.x + 0.5f, r.y + 0.5f, r.width, r.height);
    nvgStrokeWidth(vg, 1.f);
    nvgStrokeColor(vg, nvgRGBAf(0.f, 1.f, 0.f, 1.f));
    nvgStroke(vg);
  }
  if (styleFlag(dc, "draw_dirty_widgets"))
  {
    const int c = static_cast<int>(drawCount % 32);
    const int v = c < 16 ? c : 32 - c;
    const float t = static_cast<float>(v) / 20.f;
    nvgBeginPath(vg);
    nvgRect(vg, r.x, r.y, r.width, r.height);
    nvgStrokeWidth(vg, 6.f);
    nvgStrokeColor(vg, nvgRGBAf(1.f, t, 0.f, t));
    nvgStroke(vg);
  }
}

void View::drawDirtyWidgets(DrawContext dc)
{
  NVGcontext* vg = dc.vg;
  const float g = dc.coords.gridSizeInPixels;
  const Vec2 o = dc.coords.originInPixels;

  if (styleFlag(dc, "draw_dirty_widgets") && drawCount % 32 == 0)
  {
    const Rect b = boundsOf(this);
    const Rect local(truncateToInt(Rect(0.f, 0.f, b.width * g, b.height * g)));
    for (Widget* w : getChildWidgets())
      w->drawn = false;
    if (getBoolPropertyWithDefault(kDrawBackground, true))
      drawBackground(dc, local);
    drawAllWidgets(dc);
    return;
  }

  const std::vector<Widget*> kids = getChildWidgets();
  for (Widget* w : kids)
    w->grouped = false;

  // The areas to repaint: where each changed child is now and where it was
  // drawn last (a popup that closed, moved or shrank leaves nothing of
  // itself behind). Areas that overlap become one.
  std::vector<RedrawGroup> groups;
  for (Widget* w : kids)
  {
    if (!_needsRedraw(w))
      continue;
    RedrawGroup group;
    w->grouped = true;
    if (isDrawable(w))
    {
      group.area = getRedrawBounds(*w);
      group.widgets.push_back(w);
    }
    if (w->drawn)
      group.area = join(group.area, w->drawnBounds);
    w->drawn = false;
    if (group.area.width <= 0.f || group.area.height <= 0.f)
    {
      // Nothing to repaint but the widget itself (it has no area).
      if (!group.widgets.empty())
        groups.push_back(std::move(group));
      continue;
    }
    for (size_t i = 0; i < groups.size();)
    {
      if (groups[i].area.width <= 0.f || groups[i].area.height <= 0.f ||
          intersectRects(areaPixels(group.area, g, o), areaPixels(groups[i].area, g, o)) == Rect())
      {
        ++i;
        continue;
      }
      for (Widget* y : groups[i].widgets)
        if (std::find(group.widgets.begin(), group.widgets.end(), y) == group.widgets.end())
          group.widgets.push_back(y);
      group.area = join(group.area, groups[i].area);
      groups.erase(groups.begin() + static_cast<std::ptrdiff_t>(i));
      i = 0;  // the larger area may reach groups already passed
    }
    groups.push_back(std::move(group));
  }

  // Whatever paints into a repainted area is drawn again with it, clipped to
  // it: overlaps are found on the pixels each widget may paint. The pixels
  // outside the area keep what they show, so a clean child that reaches
  // into it does not widen it.
  for (RedrawGroup& group : groups)
  {
    if (group.area.width <= 0.f || group.area.height <= 0.f)
      continue;
    const Rect p = areaPixels(group.area, g, o);
    for (Widget* x : kids)
    {
      if (!isDrawable(x) || intersectRects(p, widgetPixels(x, g, o)) == Rect())
        continue;
      x->grouped = true;
      if (std::find(group.widgets.begin(), group.widgets.end(), x) == group.widgets.end())
        group.widgets.push_back(x);
    }
  }

  for (RedrawGroup& group : groups)
  {
    // Back to walk order first, so equal "z" stack as in a full draw.
    std::vector<Widget*> ordered;
    ordered.reserve(group.widgets.size());
    for (Widget* w : kids)
      if (std::find(group.widgets.begin(), group.widgets.end(), w) != group.widgets.end())
        ordered.push_back(w);
    group.widgets.swap(ordered);
    sortInDrawingOrder(group.widgets);
    const Rect p = areaPixels(group.area, g, o);
    nvgSave(vg);
    nvgIntersectScissor(vg, p.x, p.y, p.width, p.height);
    drawBackground(dc, p);
    for (Widget* w : group.widgets)
      drawWidget(dc, w);
    nvgRestore(vg);
  }
}

void View::drawBackground(DrawContext dc, Rect pixelArea)
{
  NVGcontext* vg = dc.vg;
  const float g = dc.coords.gridSizeInPixels;
  const float gi = static_cast<float>(floatToIntTowardZero(g));
  const Vec2 o = dc.coords.originInPixels;
  const float vw = dc.coords.viewSizeInPixels.x;
  const float vh = dc.coords.viewSizeInPixels.y;

  NVGpaint paint;
  const ImageResource* image = nullptr;
  if (dc.resources != nullptr)
  {
    const std::unique_ptr<ImageResource>* slot = dc.resources->images.getValuePtr("background");
    if (slot != nullptr)
      image = slot->get();
  }
  if (image != nullptr)
  {
    paint = nvgImagePattern(vg, -gi, -gi, vw + gi, vh + gi, 0.f, image->handle, 1.f);
  }
  else
  {
    const NVGcolor c = styleColor(dc, "background");
    paint = nvgLinearGradient(vg, 0.f, -gi, 0.f, gi + vh, c, c);
  }

  nvgSave(vg);
  nvgIntersectScissor(vg, pixelArea.x, pixelArea.y, pixelArea.width, pixelArea.height);
  nvgBeginPath(vg);
  nvgRect(vg, pixelArea.x, pixelArea.y, pixelArea.width, pixelArea.height);
  nvgFillPaint(vg, paint);
  nvgFill(vg);

  if (styleFlag(dc, "draw_background_grid") && g > 0.f)
  {
    nvgStrokeColor(vg, styleColor(dc, "mark"));
    nvgStrokeWidth(vg, dc.coords.displayScale);
    const int nx = floatToIntTowardZero(vw / g);
    const int ny = floatToIntTowardZero(vh / g);
    nvgBeginPath(vg);
    for (int i = 0; i <= nx + 1; ++i)
    {
      nvgMoveTo(vg, o.x + static_cast<float>(i) * g, o.y);
      nvgLineTo(vg, o.x + static_cast<float>(i) * g, o.y + static_cast<float>(ny + 1) * g);
    }
    for (int j = 0; j <= ny + 1; ++j)
    {
      nvgMoveTo(vg, o.x, o.y + static_cast<float>(j) * g);
      nvgLineTo(vg, o.x + static_cast<float>(nx + 1) * g, o.y + static_cast<float>(j) * g);
    }
    nvgStroke(vg);
  }

  if (g > 0.f)
  {
    const Rect area(pixelArea.x, pixelArea.y, pixelArea.width, pixelArea.height);
    background.forEachWidget(
        [&](Widget& w, const Path&, int)
        {
          if (!w.getBoolPropertyWithDefault(widgetKeys::kVisible, true) || !hasBounds(&w))
            return;
          const Rect b = boundsOf(&w);
          const Rect r(
              truncateToInt(Rect(o.x + g * b.x, o.y + g * b.y, g * b.width, g * b.height)));
          // Decorations are not clipped to their bounds: strokes and their
          // smoothing may reach a little beyond.
          if (intersectRects(r.grow(2.f), area) == Rect())
            return;
          nvgSave(vg);
          nvgTranslate(vg, r.x, r.y);
          w.draw(dc);
          w.setDirty(false);
          nvgRestore(vg);
        });
  }
  nvgRestore(vg);
}
}  // namespace ko
