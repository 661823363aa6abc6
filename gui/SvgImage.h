// A small SVG reader for the editor's own icons.
//
// Reads the subset of SVG 1.1 the icons use: paths with every command, rect,
// circle, ellipse, line, polyline and polygon; fill and stroke colours and
// opacities, stroke width, caps and joins, group opacity and transforms, the
// root's viewBox and sizes in px (or absolute units at a given DPI). Every
// outline becomes a path of cubic segments in image pixels. Text, gradients,
// clipping and masks are not read (gradient paints read as no paint).
// Any thread, one thread per image; reading allocates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace ko
{

struct SvgPoint
{
  float x{0.f};
  float y{0.f};
};

// One outline: the first point, then three points (control, control, end)
// per cubic segment.
struct SvgPath
{
  std::vector<SvgPoint> points;
  bool closed{false};
  float bounds[4]{0.f, 0.f, 0.f, 0.f};  // min x, min y, max x, max y
};

enum class SvgPaintType : uint8_t
{
  kNone,
  kColor
};

struct SvgPaint
{
  SvgPaintType type{SvgPaintType::kNone};
  uint32_t color{0};  // red in the lowest byte, then green, blue, alpha
};

enum class SvgLineCap : uint8_t
{
  kButt,
  kRound,
  kSquare
};

enum class SvgLineJoin : uint8_t
{
  kMiter,
  kRound,
  kBevel
};

struct SvgShape
{
  SvgPaint fill;
  SvgPaint stroke;
  float opacity{1.f};
  float strokeWidth{1.f};
  SvgLineCap lineCap{SvgLineCap::kButt};
  SvgLineJoin lineJoin{SvgLineJoin::kMiter};
  bool visible{true};
  float bounds[4]{0.f, 0.f, 0.f, 0.f};
  std::vector<SvgPath> paths;
};

struct SvgImage
{
  float width{0.f};
  float height{0.f};
  std::vector<SvgShape> shapes;
};

// Parses SVG text. Null when the text has no <svg> element or is cut off
// inside a tag. Lengths without a unit are pixels; absolute units use dpi.
std::unique_ptr<SvgImage> parseSvgImage(const char* text, size_t length, float dpi = 96.f);

}  // namespace ko
