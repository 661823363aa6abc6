/*
 * Draws the passive line and indicator widgets with NanoVG: an arrow polyline, a triangle
 * indicator, menu divider patterns and a plain separator. Positions come from the widget's
 * properties in grid units or from its local pixel bounds. Stroke widths and mark sizes scale by
 * the grid size truncated to whole pixels, so a grid of 37.8 pixels counts as 37. Nothing is kept
 * between frames.
 */
#include "gui/widgets/LinesAndIndicators.h"

#include <array>
#include <cmath>
#include <string>

#include "gui/widgets/WidgetColors.h"

namespace ko
{
namespace
{
constexpr int kMaxArrowPoints = 16;
constexpr float kDefaultStrokeWidth = 0.03125f;
constexpr float kHalfPi = 1.57079632679f;

float wholeGridSize(const DrawContext& dc)
{
  return static_cast<float>(floatToIntTowardZero(dc.coords.gridSizeInPixels));
}

const Path& arrowPointName(int i)
{
  // Built once on first use, so each frame's property lookups reuse the same sixteen Paths;
  // callers keep i within 0 to kMaxArrowPoints - 1.
  static const std::array<Path, kMaxArrowPoints> names = []
  {
    std::array<Path, kMaxArrowPoints> n;
    for (int k = 0; k < kMaxArrowPoints; ++k)
      n[k] = Path(("p" + std::to_string(k)).c_str());
    return n;
  }();
  return names[static_cast<size_t>(i)];
}

// The point at "p<i>" when that property holds two floats.
bool readArrowPoint(const Widget& w, int i, Vec2& out)
{
  float f[2];
  if (!readMatrixFloats(w.getPropertyRef(arrowPointName(i)), f, 2))
    return false;
  out = Vec2(f[0], f[1]);
  return true;
}
}  // namespace

void Arrow::draw(DrawContext dc)
{
  NVGcontext* vg = dc.vg;
  const float g = dc.coords.gridSizeInPixels;
  const float gi = wholeGridSize(dc);
  const Vec2 o = dc.coords.originInPixels;
  auto toPixels = [&](Vec2 p) { return Vec2(o.x + p.x * g, o.y + p.y * g); };

  Vec2 p;
  // Without "p0" nothing is drawn, not even a head.
  if (!readArrowPoint(*this, 0, p))
    return;
  const NVGcolor color =
      getColorPropertyWithDefault(widgetKeys::kColor, nvgRGBAf(0.f, 0.f, 0.f, 1.f));

  Vec2 last = toPixels(p);
  Vec2 previous = last;
  nvgBeginPath(vg);
  nvgMoveTo(vg, last.x, last.y);
  // The loop starts again at p0, so the first segment has zero length. With p0 alone, previous
  // equals last and atan2(0, 0) gives 0, so the head points along +x.
  for (int i = 0; i < kMaxArrowPoints; ++i)
  {
    if (!readArrowPoint(*this, i, p))
      break;
    previous = last;
    last = toPixels(p);
    nvgLineTo(vg, last.x, last.y);
  }
  nvgStrokeColor(vg, color);
  nvgStrokeWidth(vg,
                 getFloatPropertyWithDefault(widgetKeys::kStrokeWidth, kDefaultStrokeWidth) * gi);
  nvgStroke(vg);

  if (getIntPropertyWithDefault("head", 1) <= 0)
    return;
  // The head points along the last segment; the container's restore undoes
  // the transform.
  nvgTranslate(vg, last.x, last.y);
  nvgRotate(vg, std::atan2(last.y - previous.y, last.x - previous.x));
  nvgBeginPath(vg);
  // The head in its own frame has its tip gi/12 ahead of the end and a base gi/18 wide; at gi = 36
  // that is 3 pixels long and 2 wide.
  nvgMoveTo(vg, 0.f, -gi / 36.f);
  nvgLineTo(vg, gi / 12.f, 0.f);
  nvgLineTo(vg, 0.f, gi / 36.f);
  nvgClosePath(vg);
  nvgFillColor(vg, color);
  nvgFill(vg);
}

void BinaryIndicator::draw(DrawContext dc)
{
  const float v = params.getNormalizedFloatValue(getParamPath());
  // Written as !(v > 0.5) so a NaN value also draws nothing; exactly 0.5 draws nothing too.
  if (!(v > 0.5f))
    return;
  NVGcontext* vg = dc.vg;
  const float gi = wholeGridSize(dc);
  const Rect b = getLocalPixelBounds(dc, *this);
  const float s = getFloatPropertyWithDefault(widgetKeys::kSize, 0.1f) * gi;
  const float cx = b.width / 2.f;
  const float top = gi / 64.f;
  nvgBeginPath(vg);
  nvgMoveTo(vg, cx, top);
  // The apex is centred, gi/64 below the top edge, and the base lies s lower, 0.5775 s to either
  // side. With size 0.1 and gi = 36, s is 3.6 pixels and the base is about 4.2 pixels wide.
  nvgLineTo(vg, cx + 0.5775f * s, top + s);
  nvgLineTo(vg, cx - 0.5775f * s, top + s);
  nvgClosePath(vg);
  nvgFillColor(vg, scaleAlpha(styleColor(dc, styleKeys::kMark), widgetOpacity(*this)));
  nvgFill(vg);
}

MessageList MenuSeparator::processGUIEvent(const GUICoordinates&, GUIEvent)
{
  // Returns no replies at all, not even "ack".
  return {};
}

void MenuSeparator::draw(DrawContext dc)
{
  NVGcontext* vg = dc.vg;
  const float gi = wholeGridSize(dc);
  const Rect bounds = getLocalPixelBounds(dc, *this);
  const bool horiz = getBoolProperty("horiz");
  const int n = getIntProperty("items");

  nvgTranslate(vg, bounds.width / 2.f, bounds.height / 2.f);
  if (horiz)
    nvgRotate(vg, kHalfPi);
  // After the rotation the drawing x axis runs along the bounds' height, so a and b swap to stay
  // the half extents across and along the drawing axes. d marks the thirds at ±b/3.
  const float a = (horiz ? bounds.height : bounds.width) / 2.f;
  const float b = (horiz ? bounds.width : bounds.height) / 2.f;
  const float d = b / 3.f;

  bool any = false;
  nvgBeginPath(vg);
  auto line = [&](float x0, float y0, float x1, float y1)
  {
    nvgMoveTo(vg, x0, y0);
    nvgLineTo(vg, x1, y1);
    any = true;
  };
  if (getBoolProperty("bottomthird"))
  {
    // The line at +d is the top of the bottom third, since y grows downward. Then n - 1 verticals
    // split that third into n equal cells: n = 4 and a = 60 gives x = -30, 0 and 30.
    line(-a, d, a, d);
    for (int k = 1; k < n; ++k)
    {
      const float x = -a + static_cast<float>(k) * 2.f * a / static_cast<float>(n);
      line(x, d, x, b);
    }
  }
  else
  {
    // Each case divides the whole area into n cells: 2 halves, 3 thirds, 4 quadrants, 5 as two
    // cells above and below a middle third, 6 as thirds split down the middle. Any other count
    // draws no line.
    switch (n)
    {
      case 2:
        line(-a, 0.f, a, 0.f);
        break;
      case 3:
        line(-a, -d, a, -d);
        line(-a, d, a, d);
        break;
      case 4:
        line(-a, 0.f, a, 0.f);
        line(0.f, -b, 0.f, b);
        break;
      case 5:
        line(0.f, -b, 0.f, -d);
        line(-a, -d, a, -d);
        line(-a, d, a, d);
        line(0.f, d, 0.f, b);
        break;
      case 6:
        line(-a, -d, a, -d);
        line(-a, d, a, d);
        line(0.f, -b, 0.f, b);
        break;
      default:
        break;
    }
  }
  // With no line added, the stroke state is left untouched.
  if (!any)
    return;
  nvgStrokeColor(vg, scaleAlpha(styleColor(dc, styleKeys::kMark),
                                getFloatPropertyWithDefault(widgetKeys::kOpacity, 1.f)));
  nvgStrokeWidth(vg, gi / 64.f);
  nvgStroke(vg);
}

void Separator::draw(DrawContext dc)
{
  NVGcontext* vg = dc.vg;
  const float gi = wholeGridSize(dc);
  const Rect b = getLocalPixelBounds(dc, *this);
  nvgBeginPath(vg);
  // Equal sides take the else branch, so a square draws a vertical line.
  if (b.width > b.height)
  {
    nvgMoveTo(vg, 0.f, b.height / 2.f);
    nvgLineTo(vg, b.width, b.height / 2.f);
  }
  else
  {
    nvgMoveTo(vg, b.width / 2.f, 0.f);
    nvgLineTo(vg, b.width / 2.f, b.height);
  }
  nvgStrokeColor(vg, widgetColorOrStyle(*this, dc, widgetKeys::kColor, styleKeys::kMark));
  nvgStrokeWidth(vg,
                 getFloatPropertyWithDefault(widgetKeys::kStrokeWidth, kDefaultStrokeWidth) * gi);
  nvgStroke(vg);
}
}  // namespace ko
