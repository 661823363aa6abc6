// The oscilloscope: the processor's "scope" signal, 64 channels of one value
// per frame, the newest 128 frames of each kept in a ring. Drawn as stacked
// waves with hidden-line removal ("scope/mode" 0) or as a bar per channel
// over a grid of crosses spaced by "scope/level_p" (any other mode).
// Main thread only; the rings are made at construction and the horizon in
// resize, so receiveSignal and draw allocate nothing.
#pragma once

#include <vector>

#include "core/FloatRingBuffer.h"
#include "gui/Widget.h"

namespace Steinberg
{
namespace Vst
{
namespace ziru
{
class ZiruScopeDisplay : public ko::Widget
{
 public:
  static constexpr int kChannels = 64;
  static constexpr size_t kFrames = 128;

  ZiruScopeDisplay(std::initializer_list<ko::NamedValue> properties = {});
  ~ZiruScopeDisplay() override = default;

  // "scope/mode" and "scope/level_p", exactly.
  bool isBoundToParam(ko::Path name) override;
  // Whole frames of 64 floats, at most 128 of a value, one value to each
  // channel's ring. Marks the display dirty whenever the rings are ready.
  void receiveSignal(const Value& v, Symbol name) override;
  // Drawn every frame.
  MessageList animate(int elapsedMs, DrawContext dc) override;
  // One horizon entry per pixel column.
  void resize(DrawContext dc) override;
  void draw(DrawContext dc) override;

  bool ringsReady{false};
  std::vector<ko::FloatRingBuffer> channelRings;
  float traceSamples[kFrames]{};
  std::vector<float> horizon;

 private:
  void _drawWaves(NVGcontext* vg, float W, float H, float g, NVGcolor line);
  void _drawBarChart(NVGcontext* vg, float W, float H, float g, NVGcolor line, float level);
};
}  // namespace ziru
}  // namespace Vst
}  // namespace Steinberg
