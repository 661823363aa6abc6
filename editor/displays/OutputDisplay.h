// The small scope of the stereo output ("output_scope", interleaved frames
// of two floats): the newest 128 frames of each channel as a waveform across
// the width, the two channels added on top of each other over a faint
// background. Main thread only; the rings are made at construction, so
// receiveSignal and draw allocate nothing.
#pragma once

#include "core/FloatRingBuffer.h"
#include "gui/Widget.h"

namespace Steinberg
{
namespace Vst
{
namespace ziru
{
class ZiruOutputDisplay : public ko::Widget
{
 public:
  static constexpr size_t kFrames = 128;

  ZiruOutputDisplay(std::initializer_list<ko::NamedValue> properties = {});
  ~ZiruOutputDisplay() override = default;

  // At most 128 whole frames of the blob (an odd last float is ignored);
  // marks the display dirty whenever the rings are ready.
  void receiveSignal(const Value& v, Symbol name) override;
  void draw(DrawContext dc) override;

  ko::FloatRingBuffer leftRing{kFrames};
  ko::FloatRingBuffer rightRing{kFrames};
  float traceSamples[kFrames]{};
  bool ringsReady{false};

 private:
  void _drawChannel(NVGcontext* vg, const ko::FloatRingBuffer& ring, NVGcolor color, float W,
                    float H, float g, float m);

  // The two channels of the frames being taken; shared, since every
  // instance runs on the main thread.
  static float leftFrames[kFrames];
  static float rightFrames[kFrames];
};
}  // namespace ziru
}  // namespace Vst
}  // namespace Steinberg
