/*
 * Draws the pulses display from the shape parameter and the engine's signals. receiveSignal routes
 * each named blob into ampSignal, pulseCenter or pulseWidth and marks the widget dirty. draw
 * strokes three paths in turn: the column grid, the shape bars from shapeLevel at each partial's
 * position, and one short tick per voice and partial. The ticks come from voicePulses, which draw
 * first refreshes from ampSignal.
 */
#include "editor/displays/PulsesDisplay.h"

#include <algorithm>
#include <cmath>

#include "core/Symbol.h"
#include "gui/widgets/WidgetColors.h"
#include "params/Projections.h"

namespace Steinberg
{
namespace Vst
{
namespace ziru
{
namespace
{
struct PulsesParams
{
  ko::Path voices{"input/voices"}, shape{"pulses/shape"}, center{"pulses/center"},
      width{"pulses/width"}, prob{"pulses/prob"};
};

// A function-local static, built once and shared, so draw constructs no paths.
const PulsesParams& pulsesParams()
{
  static const PulsesParams paths;
  return paths;
}
}  // namespace

ZiruPulsesDisplay::ZiruPulsesDisplay(std::initializer_list<ko::NamedValue> properties)
    : ko::Widget(properties)
{
}

bool ZiruPulsesDisplay::isBoundToParam(ko::Path name)
{
  const PulsesParams& p = pulsesParams();
  for (const ko::Path* bound : {&p.voices, &p.shape, &p.center, &p.width, &p.prob})
    if (name == *bound)
      return true;
  return false;
}

void ZiruPulsesDisplay::receiveSignal(const Value& v, Symbol name)
{
  switch (symbolHash(name))
  {
    case symbolHash("pulses_amp"):
      storeVoiceRows(v, ampSignal);
      break;
    case symbolHash("pulses_center"):
      // A blob with no whole float leaves the previous centre in place; the width case below
      // behaves the same way.
      if (blobFloatCount(v) >= 1)
        pulseCenter = blobFloat(v, 0);
      break;
    case symbolHash("pulses_width"):
      if (blobFloatCount(v) >= 1)
        pulseWidth = blobFloat(v, 0);
      break;
    default:
      break;
  }
  // Reached for every name, including names this display ignores.
  setDirty(true);
}

MessageList ZiruPulsesDisplay::animate(int, DrawContext)
{
  // Drawn again when a signal or a value changes it, not every frame.
  return {};
}

float ZiruPulsesDisplay::shapeLevel(int shape, float p, float center, float width)
{
  const float d = p - center;
  const bool inside = std::fabs(d) <= width / 2.f;
  float level = 0.f;
  switch (shape)
  {
    case 0:
      // A bell shape: at d = width / 2 the exponent is about -1, so the level is about 0.5. The
      // 0.0001 keeps the divisor above zero when the width is 0.
      level = std::exp2(-d * d / ((width / 2.f) * (width / 2.f) + 0.0001f));
      break;
    case 1:
      level = inside ? 1.f : 0.f;
      break;
    case 2:
      // Inside the pulse this is a squared ramp, from 0 at the left edge to 1 at the right; width
      // 0.5 gives 0.25 at the centre. With width 0 only d = 0 counts as inside, and 0 / 0 gives
      // NaN, which the check below turns into 0.
      level = inside ? (d / width + 0.5f) * (d / width + 0.5f) : 0.f;
      break;
    case 3:
      // The mirror of shape 2: 1 at the left edge, falling to 0 at the right.
      level = inside ? (0.5f - d / width) * (0.5f - d / width) : 0.f;
      break;
    case 4:
      // The bell turned over: 0 at the centre, rising toward 1 away from it.
      level = 1.f - std::exp2(-d * d / ((width / 2.f) * (width / 2.f) + 0.0001f));
      break;
    default:
      break;
  }
  // Unknown shapes also end here with level 0.
  return std::isfinite(level) ? level : 0.f;
}

void ZiruPulsesDisplay::draw(DrawContext dc)
{
  NVGcontext* vg = dc.vg;
  const PulsesParams& p = pulsesParams();
  const ko::Rect bounds = ko::getLocalPixelBounds(dc, *this);
  const float W = bounds.width, H = bounds.height;
  const float g = static_cast<float>(ko::floatToIntTowardZero(dc.coords.gridSizeInPixels));
  const float m = g / 64.f;
  const int voices = voiceRowsToDraw(params.getRealFloatValue(p.voices));
  const int shape = ko::floatToIntTowardZero(params.getRealFloatValue(p.shape));

  const ko::Projection columnX = ko::projections::linear({0.f, 63.f}, {m, W - m});
  // Partial 0 sits at position 0 and partial 63 at position 1.
  const ko::Projection columnPosition = ko::projections::linear({0.f, 63.f}, {0.f, 1.f});
  const ko::Projection levelY = ko::projections::linear({0.f, 1.f}, {H - m, m});

  transposeVoiceBlock(ampSignal, voicePulses);
  nvgStrokeWidth(vg, m);

  nvgStrokeColor(vg, ko::scaleAlpha(ko::styleColor(dc, ko::styleKeys::kMark), 0.5f));
  nvgBeginPath(vg);
  for (int i = 0; i < kDisplayPartials; ++i)
  {
    const float x = columnX(static_cast<float>(i));
    nvgMoveTo(vg, x, m);
    nvgLineTo(vg, x, H - m);
  }
  nvgStroke(vg);

  nvgStrokeColor(vg, getColorProperty(ko::widgetKeys::kColor));
  nvgBeginPath(vg);
  for (int i = 0; i < kDisplayPartials; ++i)
  {
    const float fi = static_cast<float>(i);
    const float x = columnX(fi);
    nvgMoveTo(vg, x, levelY(shapeLevel(shape, columnPosition(fi), pulseCenter, pulseWidth)));
    nvgLineTo(vg, x, H - m);
  }
  nvgStroke(vg);

  nvgStrokeColor(vg, ko::scaleAlpha(getColorProperty(ko::widgetKeys::kIndicator), 0.75f));
  nvgBeginPath(vg);
  for (int v = 0; v < voices; ++v)
    for (int j = 0; j < kDisplayPartials; ++j)
    {
      const float a = voicePulses[v][j];
      const float x = columnX(static_cast<float>(j));
      // A tick spans levels a - 0.1 to a + 0.1, clamped to the margins. For example, a = 0.95 runs
      // from level 0.85 up to the top margin.
      const float y1 = std::min(std::max(levelY(a + 0.1f), m), H - m);
      const float y2 = std::min(std::max(levelY(a - 0.1f), m), H - m);
      nvgMoveTo(vg, x, y1);
      nvgLineTo(vg, x, y2);
    }
  nvgStroke(vg);
}
}  // namespace ziru
}  // namespace Vst
}  // namespace Steinberg
