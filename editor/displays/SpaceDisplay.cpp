/*
 * Draws the engine's spatial state: a wire-frame cube and one dot per partial of each received
 * voice, in perspective. receiveSignal stores the angle and the position rows, and draw projects
 * the cube's edges and every dot through the same project helper, with the sine and cosine worked
 * out once per draw. Dots are clipped to the bounds shrunk by a small margin, and a dot's level
 * sets its colour and size.
 */
#include "editor/displays/SpaceDisplay.h"

#include <algorithm>
#include <cmath>

#include "core/Symbol.h"
#include "gui/widgets/WidgetColors.h"

namespace Steinberg
{
namespace Vst
{
namespace ziru
{
namespace
{
constexpr float kDegreesToRadians = 0.0174532942f;

struct SpaceParams
{
  ko::Path voices{"input/voices"}, theta{"space/theta"}, x{"space/x"}, z{"space/z"};
};

const SpaceParams& spaceParams()
{
  // Built once on the first call and shared by every later call, so isBoundToParam makes no paths
  // per query.
  static const SpaceParams paths;
  return paths;
}

// projectPoint with the angle's sine and cosine computed once by the caller.
ko::Vec4 project(float W, float H, float x, float y, float z, float s, float c)
{
  // Rotation about the vertical axis; y is left as it is.
  const float xt = x * c - z * s;
  const float zt = z * c + x * s;
  const float d = 2.5f + zt;
  // Screen offsets are divided by the depth. For example, with H = 100 and theta 0, the point (1,
  // 0, 0) gives xt = 1, zt = 0 and d = 2.5, so it lands at W/2 + 59.4 pixels.
  return ko::Vec4(W / 2.f + 1.485f * H * xt / d, H / 2.f + 0.99f * H * y / d, zt, d);
}
}  // namespace

ko::Vec4 projectPoint(const ko::Rect& bounds, ko::Vec3 p, float radians)
{
  return project(bounds.width, bounds.height, p.x, p.y, p.z, std::sin(radians), std::cos(radians));
}

ZiruSpaceDisplay::ZiruSpaceDisplay(std::initializer_list<ko::NamedValue> properties)
    : ko::Widget(properties)
{
}

bool ZiruSpaceDisplay::isBoundToParam(ko::Path name)
{
  const SpaceParams& p = spaceParams();
  for (const ko::Path* bound : {&p.voices, &p.theta, &p.x, &p.z})
    if (name == *bound)
      return true;
  return false;
}

void ZiruSpaceDisplay::receiveSignal(const Value& v, Symbol name)
{
  switch (symbolHash(name))
  {
    case symbolHash("space_theta"):
      if (blobFloatCount(v) >= 1)
      {
        // A turn that is not finite would carry every point off the screen.
        const float t = blobFloat(v, 0);
        if (std::isfinite(t))
          theta = t;
      }
      break;
    case symbolHash("space_pos"):
    {
      // Each row holds 64 partials of four floats, so 256 floats, capped at 16 rows. A blob of
      // 1000 floats gives 3 rows, and the 232 floats left over are ignored.
      const size_t rows = std::min(blobFloatCount(v) / 256, size_t(kDisplayVoices));
      for (size_t r = 0; r < rows; ++r)
        for (size_t i = 0; i < size_t(kDisplayPartials); ++i)
        {
          float xyzw[4];
          // The bytes are copied first because a blob promises no alignment; partial i of row r
          // starts at float r * 256 + 4 * i.
          std::memcpy(xyzw, v.getBlobData() + (r * 256 + 4 * i) * sizeof(float), sizeof(xyzw));
          partialPositions[r][i] = ko::Vec4(xyzw[0], xyzw[1], xyzw[2], xyzw[3]);
        }
      // This is set whatever the row count, so a non-blob value or one shorter than 256 floats
      // clears the dots.
      positionVoices = static_cast<int>(rows);
      break;
    }
    default:
      break;
  }
  // This runs for unknown signal names too.
  setDirty(true);
}

MessageList ZiruSpaceDisplay::animate(int, DrawContext)
{
  // Drawn again when a signal or a value changes it, not every frame.
  return {};
}

void ZiruSpaceDisplay::draw(DrawContext dc)
{
  NVGcontext* vg = dc.vg;
  const ko::Rect bounds = ko::getLocalPixelBounds(dc, *this);
  const float W = bounds.width, H = bounds.height;
  const float g = static_cast<float>(ko::floatToIntTowardZero(dc.coords.gridSizeInPixels));
  // The grid size is whole pixels, and g / 64 is the margin of the dots' clip rectangle.
  const float m = g / 64.f;
  const float radians = theta * kDegreesToRadians;
  const float s = std::sin(radians), c = std::cos(radians);

  const NVGcolor color = getColorProperty(ko::widgetKeys::kColor);
  const NVGcolor indicator = getColorProperty(ko::widgetKeys::kIndicator);
  // Dot colours run from c1, a half-transparent mix leaning toward the base colour, to c2, the
  // indicator lightened toward white.
  const NVGcolor c1 = ko::scaleAlpha(nvgLerpRGBA(color, indicator, 0.25f), 0.5f);
  const NVGcolor c2 = nvgLerpRGBA(indicator, nvgRGBAf(1.f, 1.f, 1.f, 1.f), 0.25f);

  nvgStrokeWidth(vg, g / 96.f);
  nvgStrokeColor(vg, ko::scaleAlpha(ko::styleColor(dc, ko::styleKeys::kMark), 0.5f));
  nvgBeginPath(vg);
  auto moveTo = [&](float x, float y, float z)
  {
    const ko::Vec4 q = project(W, H, x, y, z, s, c);
    nvgMoveTo(vg, q.x, q.y);
  };
  auto lineTo = [&](float x, float y, float z)
  {
    const ko::Vec4 q = project(W, H, x, y, z, s, c);
    nvgLineTo(vg, q.x, q.y);
  };
  // Front and back squares, then the four corner edges, all in one path that is stroked once.
  for (float z : {-1.f, 1.f})
  {
    moveTo(-1, -1, z);
    lineTo(1, -1, z);
    lineTo(1, 1, z);
    lineTo(-1, 1, z);
    lineTo(-1, -1, z);
  }
  const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  for (const auto& xy : corners)
  {
    moveTo(xy[0], xy[1], -1);
    lineTo(xy[0], xy[1], 1);
  }
  nvgStroke(vg);

  // The save and restore keep the scissor from reaching anything drawn after this widget.
  nvgSave(vg);
  const ko::Rect inner = ko::Rect(0.f, 0.f, W, H).shrink(m);
  nvgIntersectScissor(vg, inner.x, inner.y, inner.width, inner.height);
  for (int v = 0; v < positionVoices; ++v)
    for (int i = 0; i < kDisplayPartials; ++i)
    {
      const ko::Vec4& p = partialPositions[v][i];
      const ko::Vec4 q = project(W, H, p.x, p.y, p.z, s, c);
      const float d = q.w;
      // At or behind the camera, or a position that is not finite.
      if (!(d > 0.f) || !std::isfinite(d) || !std::isfinite(q.x) || !std::isfinite(q.y))
        continue;
      // The level is held to 0 to 1; a NaN w fails both tests and gives 0.
      const float a = p.w > 1.f ? 1.f : (p.w > 0.f ? p.w : 0.f);
      nvgFillColor(vg, nvgLerpRGBA(c1, c2, a));
      nvgBeginPath(vg);
      // Radius = (1 + a) * 0.033 * g / d. For example, g = 64, a = 1 and d = 2.5 give about 1.69
      // pixels.
      nvgCircle(vg, q.x, q.y, (1.f + a) * 0.033f * g / d);
      nvgFill(vg);
    }
  nvgRestore(vg);
}
}  // namespace ziru
}  // namespace Vst
}  // namespace Steinberg
