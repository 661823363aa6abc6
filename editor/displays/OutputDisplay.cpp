/*
 * Keeps the newest stereo frames in two rings and draws them as a scope. receiveSignal splits each
 * interleaved blob into the static leftFrames and rightFrames, then writes those into leftRing and
 * rightRing. draw fills the background and has _drawChannel copy each ring's newest 128 values
 * into traceSamples and stroke them. Both entry points return at once unless ringsReady was set at
 * construction.
 */
#include "editor/displays/OutputDisplay.h"

#include <algorithm>

#include "editor/displays/VoiceBlock.h"
#include "gui/widgets/WidgetColors.h"
#include "params/Projections.h"

namespace Steinberg
{
namespace Vst
{
namespace ziru
{
// Scratch shared by all instances. It is filled and consumed within a single receiveSignal call.
float ZiruOutputDisplay::leftFrames[kFrames];
float ZiruOutputDisplay::rightFrames[kFrames];

// ringsReady is true only if both rings got their full 128-frame capacity.
ZiruOutputDisplay::ZiruOutputDisplay(std::initializer_list<ko::NamedValue> properties)
    : ko::Widget(properties),
      ringsReady(leftRing.capacity() == kFrames && rightRing.capacity() == kFrames)
{
}

void ZiruOutputDisplay::receiveSignal(const Value& v, Symbol)
{
  if (!ringsReady)
    return;
  // A blob of 301 floats gives 150 whole frames, which are cut to 128.
  const size_t frames = std::min(blobFloatCount(v) / 2, kFrames);
  for (size_t i = 0; i < frames; ++i)
  {
    leftFrames[i] = blobFloat(v, 2 * i);
    rightFrames[i] = blobFloat(v, 2 * i + 1);
  }
  leftRing.write(leftFrames, frames);
  rightRing.write(rightFrames, frames);
  setDirty(true);
}

void ZiruOutputDisplay::draw(DrawContext dc)
{
  if (!ringsReady)
    return;
  NVGcontext* vg = dc.vg;
  const ko::Rect bounds = ko::getLocalPixelBounds(dc, *this);
  const float W = bounds.width, H = bounds.height;
  const int gi = ko::floatToIntTowardZero(dc.coords.gridSizeInPixels);
  const float g = static_cast<float>(gi);
  // Integer division keeps the margin a whole number of pixels; a 100-pixel grid gives 1.
  const float m = static_cast<float>(gi / 64);

  nvgBeginPath(vg);
  nvgRect(vg, 0.f, 0.f, W, H);
  nvgFillColor(vg, ko::scaleAlpha(ko::styleColor(dc, ko::styleKeys::kMark), 0.1875f));
  nvgFill(vg);

  // Overlapping strokes add up; the blend goes with the saved state.
  nvgSave(vg);
  nvgGlobalCompositeBlendFunc(vg, NVG_ONE, NVG_ONE);
  _drawChannel(vg, leftRing, nvgRGBAf(0.7f, 0.9f, 0.05f, 0.3f), W, H, g, m);
  _drawChannel(vg, rightRing, nvgRGBAf(0.1f, 1.0f, 0.05f, 0.3f), W, H, g, m);
  nvgRestore(vg);
}

void ZiruOutputDisplay::_drawChannel(NVGcontext* vg, const ko::FloatRingBuffer& ring,
                                     NVGcolor color, float W, float H, float g, float m)
{
  // Maps pixel columns between the margins onto the 128 sample indices. Any index that maps
  // outside 0 to 127 is read as 127.
  const ko::Projection sampleIndex = ko::projections::linear({m, W - m - 1.f}, {0.f, 127.f});
  const ko::Projection valueY = ko::projections::linear({-1.f, 1.f}, {H - m - 1.f, m});
  auto index = [&](float x)
  {
    const int i = ko::floatToIntTowardZero(sampleIndex(x));
    return static_cast<size_t>(i < 0 || i > 127 ? 127 : i);
  };

  // Zeroed first, because both channels share traceSamples. Any slot that peekNewest leaves
  // unwritten stays 0 instead of keeping the other channel's trace.
  std::fill(std::begin(traceSamples), std::end(traceSamples), 0.f);
  ring.peekNewest(traceSamples, kFrames);
  nvgStrokeWidth(vg, 1.f);
  nvgStrokeColor(vg, color);
  nvgBeginPath(vg);
  const int last = ko::floatToIntTowardZero(W - m);
  for (int xi = static_cast<int>(m); xi <= last; ++xi)
  {
    const float x = static_cast<float>(xi);
    const float y0 = valueY(traceSamples[index(x)]);
    const float y1 = valueY(traceSamples[index(x + 1.f)]);
    // Each column is a vertical stroke spanning this sample's and the next sample's heights,
    // clamped to the margins. The added g / 48 (1 pixel at a 48-pixel grid) keeps a flat trace
    // visible.
    const float top = std::min(std::max(std::min(y0, y1), m), H - m);
    const float bottom = std::min(std::max(std::max(y0, y1), m), H - m) + g / 48.f;
    // Adding 0.5 centres the 1-pixel line on its pixel column.
    nvgMoveTo(vg, x + 0.5f, top);
    nvgLineTo(vg, x + 0.5f, bottom);
  }
  nvgStroke(vg);
}
}  // namespace ziru
}  // namespace Vst
}  // namespace Steinberg
