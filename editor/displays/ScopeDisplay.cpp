/*
 * Draws the engine's multichannel scope signal in one of two ways, chosen by scope/mode.
 * receiveSignal spreads each interleaved blob over one ring per channel, and resize sizes the
 * per-column horizon. draw either stacks each channel's newest kFrames values as receding
 * waveforms, or shows each channel's newest value as a bar over a grid of crosses scaled by
 * scope/level_p. The rings are made once in the constructor, and receiveSignal does nothing unless
 * they all exist.
 */
#include "editor/displays/ScopeDisplay.h"

#include <algorithm>
#include <new>

#include "editor/displays/VoiceBlock.h"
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
const ko::Path& modePath()
{
  static const ko::Path path("scope/mode");
  return path;
}
const ko::Path& levelPath()
{
  static const ko::Path path("scope/level_p");
  return path;
}
}  // namespace

ZiruScopeDisplay::ZiruScopeDisplay(std::initializer_list<ko::NamedValue> properties)
    : ko::Widget(properties)
{
  try
  {
    // Reserving first means emplace_back never moves rings already made. ringsReady is set only
    // after every ring exists, and a failed allocation leaves no rings at all.
    channelRings.reserve(kChannels);
    for (int c = 0; c < kChannels; ++c)
      channelRings.emplace_back(kFrames);
    ringsReady = true;
  }
  catch (const std::bad_alloc&)
  {
    channelRings.clear();
  }
}

bool ZiruScopeDisplay::isBoundToParam(ko::Path name)
{
  return name == modePath() || name == levelPath();
}

void ZiruScopeDisplay::receiveSignal(const Value& v, Symbol)
{
  if (!ringsReady)
    return;
  // Frame t holds channel c at index t * kChannels + c. Only whole frames are taken, at most
  // kFrames.
  const size_t frames = std::min(blobFloatCount(v) / kChannels, kFrames);
  for (size_t t = 0; t < frames; ++t)
    for (size_t c = 0; c < size_t(kChannels); ++c)
    {
      const float value = blobFloat(v, t * kChannels + c);
      channelRings[c].write(&value, 1);
    }
  setDirty(true);
}

MessageList ZiruScopeDisplay::animate(int, DrawContext)
{
  // Drawn again when a signal or a value changes it, not every frame.
  return {};
}

void ZiruScopeDisplay::resize(DrawContext dc)
{
  const int W = ko::floatToIntTowardZero(ko::getLocalPixelBounds(dc, *this).width);
  // One entry per pixel column; a negative width gives no entries.
  horizon.resize(static_cast<size_t>(std::max(W, 0)), 0.f);
}

void ZiruScopeDisplay::draw(DrawContext dc)
{
  const ko::Rect bounds = ko::getLocalPixelBounds(dc, *this);
  const float g = static_cast<float>(ko::floatToIntTowardZero(dc.coords.gridSizeInPixels));
  const NVGcolor line = ko::scaleAlpha(ko::styleColor(dc, ko::styleKeys::kMark), 0.5f);
  const int mode = ko::floatToIntTowardZero(params.getRealFloatValue(modePath()));
  // Mode 0 draws the waveforms; any other mode draws the bar chart.
  if (mode == 0)
    _drawWaves(dc.vg, bounds.width, bounds.height, g, line);
  else
    _drawBarChart(dc.vg, bounds.width, bounds.height, g, line,
                  params.getRealFloatValue(levelPath()));
}

void ZiruScopeDisplay::_drawWaves(NVGcontext* vg, float W, float H, float g, NVGcolor line)
{
  const float m = g / 64.f;
  // A value of 1 lifts the trace g / 8 pixels upward (y grows downward), and 0 leaves it on its
  // baseline.
  const ko::Projection deflection = ko::projections::linear({0.f, 1.f}, {0.f, -g / 8.f});
  const ko::Projection baseline =
      ko::projections::linear({0.f, 64.f}, {H - g / 8.f - 1.f, g / 8.f});
  const ko::Projection sampleX = ko::projections::linear({0.f, 127.f}, {m, W - m - 1.f});

  // Reset to the bottom on every draw. The horizon holds, per column, the highest point drawn so
  // far.
  std::fill(horizon.begin(), horizon.end(), H);
  nvgStrokeWidth(vg, g / 144.f);
  nvgStrokeColor(vg, line);
  nvgBeginPath(vg);
  const float mi = static_cast<float>(ko::floatToIntTowardZero(m));
  const int columns = static_cast<int>(horizon.size());
  for (size_t c = 0; c < channelRings.size(); ++c)
  {
    channelRings[c].peekNewest(traceSamples, kFrames);
    const float base = baseline(static_cast<float>(c));
    nvgMoveTo(vg, sampleX(0.f) + 0.5f, deflection(traceSamples[0]) + base);
    for (size_t i = 0; i < kFrames; ++i)
    {
      const float x = sampleX(static_cast<float>(i));
      float y = deflection(traceSamples[i]) + base;
      const int col = ko::floatToIntTowardZero(x - mi);
      // Points outside the horizon's columns are skipped rather than clamped.
      if (col < 0 || col >= columns)
        continue;
      // Behind what an earlier (lower) trace already drew in this column.
      float& top = horizon[static_cast<size_t>(col)];
      // A point below the horizon is raised onto it, and that point becomes the horizon for the
      // traces after it.
      y = std::min(y, top);
      top = y;
      nvgLineTo(vg, x + 0.5f, y);
    }
  }
  nvgStroke(vg);
}

void ZiruScopeDisplay::_drawBarChart(NVGcontext* vg, float W, float H, float g, NVGcolor line,
                                     float level)
{
  const float m = g / 64.f;
  // Half a bar spacing plus the margin, so bar slots 0 to 63 are centred in equal slots across the
  // width less both margins.
  const float q = (W - g / 32.f) / 128.f + m;
  const ko::Projection barX = ko::projections::linear({0.f, 63.f}, {q, W - q});
  const ko::Projection valueY = ko::projections::linear({-1.f, 1.f}, {H - g / 8.f - 1.f, g / 8.f});
  const ko::Projection crossX = ko::projections::linear({0.f, 6.f}, {q, W - q});

  const float y0 = valueY(0.f);
  // One slot's width in whole pixels; bars are drawn 0.75 of it wide and cross strokes 0.5.
  const float bw = static_cast<float>(ko::floatToIntTowardZero((W - g / 32.f) / 64.f));
  nvgStrokeWidth(vg, 0.75f * bw);
  nvgStrokeColor(vg, line);
  nvgBeginPath(vg);
  for (size_t c = 0; c < channelRings.size(); ++c)
  {
    // An empty ring shows what traceSamples last held.
    channelRings[c].peekNewest(traceSamples, 1);
    const float x = barX(static_cast<float>(c)) + 0.5f;
    nvgMoveTo(vg, x, y0);
    nvgLineTo(vg, x, valueY(traceSamples[0]));
  }
  nvgStroke(vg);

  const float arm = g / 32.f;
  nvgStrokeWidth(vg, 0.5f * bw);
  nvgBeginPath(vg);
  // 17 rows of 7 crosses, with row k at value k * level. Level 0.25 puts rows 4 and -4 on the ±1
  // lines and the outer rows beyond them.
  for (int k = -8; k <= 8; ++k)
    for (int j = 0; j <= 6; ++j)
    {
      const float y =
          static_cast<float>(ko::floatToIntTowardZero(valueY(static_cast<float>(k) * level)));
      const float x = static_cast<float>(ko::floatToIntTowardZero(crossX(static_cast<float>(j))));
      nvgMoveTo(vg, x, y - arm);
      nvgLineTo(vg, x, y + arm);
      nvgMoveTo(vg, x - arm, y);
      nvgLineTo(vg, x + arm, y);
    }
  nvgStroke(vg);
}
}  // namespace ziru
}  // namespace Vst
}  // namespace Steinberg
