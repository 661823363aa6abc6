/*
 * Widget drawing helpers built on NanoVG. They draw single-line, size-fitted and wrapped text
 * rounded to pixels, place a popup rectangle beside an anchor, and draw fading one-pixel shadow
 * rings. They also render parsed SvgImage shapes, whose paths are chains of cubics; each path's
 * winding comes from an even-odd crossing test against the shape's other paths, so holes cut
 * through fills. drawWrappedText and wrappedLineHeight share one line spacing constant, and
 * drawWrappedText uses countWrappedLines to centre its block.
 */
#include "gui/DrawingUtils.h"

#include <cmath>

float roundToPixel(float v)
{
  return std::round(v);
}

namespace
{
// Wrapped lines are set this many font line heights apart.
constexpr float kWrappedLineSpacing = 1.25f;

// SvgImage colours are packed with red in the low byte and alpha in the top byte.
NVGcolor colorFromSvg(uint32_t c)
{
  return nvgRGBA(static_cast<unsigned char>(c & 0xff), static_cast<unsigned char>((c >> 8) & 0xff),
                 static_cast<unsigned char>((c >> 16) & 0xff),
                 static_cast<unsigned char>((c >> 24) & 0xff));
}

int nvgJoinOf(ko::SvgLineJoin join)
{
  switch (join)
  {
    case ko::SvgLineJoin::kRound:
      return NVG_ROUND;
    case ko::SvgLineJoin::kBevel:
      return NVG_BEVEL;
    default:
      return NVG_MITER;
  }
}

int nvgCapOf(ko::SvgLineCap cap)
{
  switch (cap)
  {
    case ko::SvgLineCap::kRound:
      return NVG_ROUND;
    case ko::SvgLineCap::kSquare:
      return NVG_SQUARE;
    default:
      return NVG_BUTT;
  }
}

// Where the ray from p along dir meets segment a-b: counts when at or beyond p
// and at or after a but before b; near-parallel segments never count.
bool rayCrossesSegment(ko::SvgPoint p, float dx, float dy, ko::SvgPoint a, ko::SvgPoint b)
{
  const float ex = b.x - a.x, ey = b.y - a.y;
  // Solves p + s*(dx, dy) = a + t*(b - a) by Cramer's rule; cross is the determinant, so near zero
  // means the ray and segment are parallel.
  const float cross = dx * ey - dy * ex;
  if (std::fabs(cross) < 1e-6f)
    return false;
  const float apx = a.x - p.x, apy = a.y - p.y;
  const float s = (apx * ey - apy * ex) / cross;  // along the ray
  const float t = (apx * dy - apy * dx) / cross;  // along the segment
  // t < 1 leaves out b, so a vertex shared by two consecutive segments is counted once.
  return s >= 0.f && t >= 0.f && t < 1.f;
}
}  // namespace

bool svgPathIsHole(const ko::SvgShape& shape, size_t pathIndex)
{
  if (pathIndex >= shape.paths.size() || shape.paths[pathIndex].points.empty())
    return false;
  const ko::SvgPath& path = shape.paths[pathIndex];
  const ko::SvgPoint p = path.points[0];
  // The ray points from the first point toward (minX - 1, minY - 1) of this path's bounds. For
  // example, first point (10, 10) and bounds starting at (2, 4) give direction (-9, -7).
  const float dx = (path.bounds[0] - 1.f) - p.x;
  const float dy = (path.bounds[1] - 1.f) - p.y;
  int crossings = 0;
  for (size_t j = 0; j < shape.paths.size(); ++j)
  {
    if (j == pathIndex)
      continue;
    const std::vector<ko::SvgPoint>& pts = shape.paths[j].points;
    // Only paths holding at least one full cubic (start point plus three) take part.
    if (pts.size() <= 3)
      continue;
    // Points at indices 0, 3, 6 and so on are segment ends, and the two between them are controls.
    // The last end joins back to pts[0], so each outline is tested as a closed polygon.
    for (size_t i = 0; i < pts.size(); i += 3)
    {
      const ko::SvgPoint a = pts[i];
      const ko::SvgPoint b = (i + 3 < pts.size()) ? pts[i + 3] : pts[0];
      if (rayCrossesSegment(p, dx, dy, a, b))
        ++crossings;
    }
  }
  return (crossings & 1) != 0;
}

void drawSVGImage(NVGcontext* vg, const ko::SvgImage* image)
{
  if (!vg || !image)
    return;
  for (const ko::SvgShape& shape : image->shapes)
  {
    if (!shape.visible)
      continue;
    // Save and restore keep each shape's global alpha and stroke settings from reaching the next
    // shape or the caller.
    nvgSave(vg);
    if (shape.opacity < 1.f)
      nvgGlobalAlpha(vg, shape.opacity);
    // All paths of a shape go into one NanoVG path, so a single fill covers them and hole windings
    // cut through it.
    nvgBeginPath(vg);
    for (size_t pi = 0; pi < shape.paths.size(); ++pi)
    {
      const ko::SvgPath& path = shape.paths[pi];
      if (path.points.empty())
        continue;
      nvgMoveTo(vg, path.points[0].x, path.points[0].y);
      // Each step takes two controls and an end point; a trailing incomplete group is not drawn.
      for (size_t i = 1; i + 2 < path.points.size(); i += 3)
      {
        const ko::SvgPoint* q = &path.points[i];
        nvgBezierTo(vg, q[0].x, q[0].y, q[1].x, q[1].y, q[2].x, q[2].y);
      }
      if (path.closed)
        nvgClosePath(vg);
      // NanoVG applies the winding to the subpath just added, so this call follows the subpath's
      // points.
      nvgPathWinding(vg, svgPathIsHole(shape, pi) ? NVG_HOLE : NVG_SOLID);
    }
    // Only colour fills are drawn; any other fill type leaves the inside empty.
    if (shape.fill.type == ko::SvgPaintType::kColor)
    {
      nvgFillColor(vg, colorFromSvg(shape.fill.color));
      nvgFill(vg);
    }
    if (shape.stroke.type != ko::SvgPaintType::kNone)
    {
      nvgStrokeWidth(vg, shape.strokeWidth);
      nvgLineCap(vg, nvgCapOf(shape.lineCap));
      nvgLineJoin(vg, nvgJoinOf(shape.lineJoin));
      if (shape.stroke.type == ko::SvgPaintType::kColor)
        nvgStrokeColor(vg, colorFromSvg(shape.stroke.color));
      nvgStroke(vg);
    }
    nvgRestore(vg);
  }
}

void drawText(NVGcontext* vg, ko::Vec2 position, const ko::TextFragment& text, int alignment)
{
  if (!vg)
    return;
  // Font face and size come from the caller's state; rounding puts the text origin on whole
  // pixels.
  nvgTextAlign(vg, alignment);
  nvgText(vg, roundToPixel(position.x), roundToPixel(position.y), text.getText(),
          text.getText() + text.byteLength());
}

void drawTextFitted(NVGcontext* vg, const ko::TextFragment& text, ko::Vec2 position, int alignment,
                    float size, float spacing, float maxWidth)
{
  if (!vg)
    return;
  const char* start = text.getText();
  const char* end = start + text.byteLength();
  nvgFontSize(vg, size);
  nvgTextLetterSpacing(vg, size * spacing);
  nvgTextAlign(vg, NVG_ALIGN_CENTER | NVG_ALIGN_MIDDLE);
  // Measures at the requested size with centre alignment; only the returned advance width is used.
  const float w = nvgTextBounds(vg, position.x, position.y, start, end, nullptr);
  // The size shrinks in proportion to the overflow and is then truncated. Size 14, width 120 and
  // maxWidth 100 give 14 * 100 / 120 = 11.67, which is drawn at 11. Letter spacing is a fraction
  // of the size, so it is set again for the new size.
  float s = (w > maxWidth && w > 0.f) ? size * maxWidth / w : size;
  s = std::trunc(s);
  nvgFontSize(vg, s);
  nvgTextLetterSpacing(vg, spacing * s);
  nvgTextAlign(vg, alignment);
  nvgText(vg, roundToPixel(position.x), roundToPixel(position.y), start, end);
}

float wrappedLineHeight(NVGcontext* vg)
{
  if (!vg)
    return 0.f;
  float lineHeight = 0.f;
  // nvgTextMetrics reports the line height of the current font and size.
  nvgTextMetrics(vg, nullptr, nullptr, &lineHeight);
  return kWrappedLineSpacing * lineHeight;
}

int countWrappedLines(NVGcontext* vg, const ko::TextFragment& text, float width)
{
  if (!vg)
    return 0;
  const char* end = text.getText() + text.byteLength();
  int rowCount = 0;
  // Two rows per call suffice: each pass resumes at the last row's next pointer until NanoVG
  // returns no rows.
  NVGtextRow rows[2];
  const char* from = text.getText();
  for (;;)
  {
    const int n = nvgTextBreakLines(vg, from, end, width, rows, 2);
    if (n <= 0)
      break;
    rowCount += n;
    const char* next = rows[n - 1].next;
    if (next <= from)
      break;  // no progress: stop rather than loop
    from = next;
  }
  return rowCount;
}

void drawWrappedText(NVGcontext* vg, ko::Vec2 center, const ko::TextFragment& text, int alignment,
                     float width)
{
  if (!vg)
    return;
  nvgTextAlign(vg, alignment);
  nvgTextLineHeight(vg, kWrappedLineSpacing);
  const int rowCount = countWrappedLines(vg, text, width);
  // k is how many half-lines the first line is raised. Three rows give k = 1, so the first line
  // sits one line height above center and the middle line on it. One row gives 0, and no rows give
  // -0.5.
  const float k = rowCount > 0 ? (rowCount - 1) * 0.5f : -0.5f;
  // x is the left edge of a box that is width wide and centred on center.x; the horizontal
  // alignment places each line inside that box.
  nvgTextBox(vg, roundToPixel(center.x) - width / 2.f,
             roundToPixel(center.y) - wrappedLineHeight(vg) * k, width, text.getText(),
             text.getText() + text.byteLength());
}

void drawWrappedTextDown(NVGcontext* vg, float left, float top, const ko::TextFragment& text,
                         int alignment, float width)
{
  if (!vg)
    return;
  // The caller's vertical alignment bits are replaced by top, so `top` is the first line's top.
  nvgTextAlign(vg,
               (alignment & (NVG_ALIGN_LEFT | NVG_ALIGN_CENTER | NVG_ALIGN_RIGHT)) | NVG_ALIGN_TOP);
  nvgTextLineHeight(vg, kWrappedLineSpacing);
  nvgTextBox(vg, left, top, width, text.getText(), text.getText() + text.byteLength());
}

ko::Rect placeRectBeside(ko::Rect size, ko::Rect anchor, ko::Rect bounds, Symbol side, float gap)
{
  const float w = size.width, h = size.height;
  ko::Rect r(0.f, 0.f, 0.f, 0.f);
  // The rectangle's centre line meets the midpoint of the anchor's chosen side. For example,
  // bottom with an anchor bottom-centre of (50, 20), size 30 x 10 and gap 4 gives (35, 24, 30,
  // 10).
  if (side == Symbol("bottom"))
  {
    const ko::Vec2 c = anchor.bottomCenter();
    r = ko::Rect(c.x - w / 2.f, c.y + gap, w, h);
  }
  else if (side == Symbol("top"))
  {
    const ko::Vec2 c = anchor.topCenter();
    r = ko::Rect(c.x - w / 2.f, c.y - gap - h, w, h);
  }
  else if (side == Symbol("left"))
  {
    const ko::Vec2 c = anchor.leftCenter();
    r = ko::Rect(c.x - gap - w, c.y - h / 2.f, w, h);
  }
  else if (side == Symbol("right"))
  {
    const ko::Vec2 c = anchor.rightCenter();
    r = ko::Rect(c.x + gap, c.y - h / 2.f, w, h);
  }
  return r.moveInside(bounds);
}

void drawRoundedRectShadow(NVGcontext* vg, ko::Rect rect, int width, int radius, NVGcolor color,
                           float alpha)
{
  if (!vg || width <= 0)
    return;
  nvgStrokeWidth(vg, 1.f);
  for (int i = 0; i < width; ++i)
  {
    // Ring i lies i pixels outside rect, with alpha falling as the cube of the remaining fraction.
    // Width 10, alpha 1 and colour alpha 0.5 give ring 0 at 0.5 and ring 5 at 0.0625. Ring 7 is
    // the last drawn, because ring 8 falls below 0.01.
    const float t = 1.f - static_cast<float>(i) / static_cast<float>(width);
    const float a = color.a * alpha * t * t * t;
    // Written as a negated comparison, so a NaN alpha also ends the loop.
    if (!(a >= 0.01f))
      break;
    const ko::Rect g = rect.grow(static_cast<float>(i));
    nvgBeginPath(vg);
    // The corner radius grows with each ring, so every ring stays concentric with the rounded
    // rectangle.
    nvgRoundedRect(vg, g.x, g.y, g.width, g.height, static_cast<float>(radius + i));
    nvgStrokeColor(vg, nvgRGBAf(color.r, color.g, color.b, a));
    nvgStroke(vg);
  }
}

void drawCircleShadow(NVGcontext* vg, ko::Vec2 center, float r0, float r1, NVGcolor color,
                      float alpha)
{
  // Also returns for NaN radii and for an empty or inverted span.
  if (!vg || !(r1 > r0))
    return;
  nvgStrokeWidth(vg, 1.f);
  const float span = r1 - r0;
  // One ring per whole pixel from r0 up to just below r1, fading like the rectangle shadow.
  for (int i = 0; static_cast<float>(i) < span; ++i)
  {
    const float r = r0 + static_cast<float>(i);
    const float t = 1.f - static_cast<float>(i) / span;
    const float a = color.a * alpha * t * t * t;
    if (!(a >= 0.01f))
      break;
    nvgStrokeColor(vg, nvgRGBAf(color.r, color.g, color.b, a));
    nvgBeginPath(vg);
    nvgCircle(vg, center.x, center.y, r);
    nvgStroke(vg);
  }
}
