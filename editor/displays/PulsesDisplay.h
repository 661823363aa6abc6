// The pulses section's live picture: the pulse shape over the 64 partials as
// bars placed by the engine's current centre and width ("pulses_center",
// "pulses_width"), a grid of the 64 columns, and for each voice in use one
// tick per partial at its pulse value ("pulses_amp", rows of 64 per voice).
// Main thread only; receiveSignal and draw allocate nothing.
#pragma once

#include "editor/displays/VoiceBlock.h"
#include "gui/Widget.h"

namespace Steinberg
{
namespace Vst
{
namespace ziru
{
class ZiruPulsesDisplay : public ko::Widget
{
 public:
  ZiruPulsesDisplay(std::initializer_list<ko::NamedValue> properties = {});
  ~ZiruPulsesDisplay() override = default;

  // "input/voices", "pulses/shape", "pulses/center", "pulses/width", "pulses/prob".
  bool isBoundToParam(ko::Path name) override;
  // By name: "pulses_amp" rows (at most 16), the first float of
  // "pulses_center" or "pulses_width" (kept when the blob holds no whole
  // float). Every value marks the display dirty.
  void receiveSignal(const Value& v, Symbol name) override;
  // Drawn every frame.
  MessageList animate(int elapsedMs, DrawContext dc) override;
  void draw(DrawContext dc) override;

  // The bar level of the pulse shape at position p (0 to 1) for the given
  // centre and width; a level that is not finite (a zero width) counts as 0.
  static float shapeLevel(int shape, float p, float center, float width);

  // [partial][voice], as received.
  VoiceSignalTable ampSignal{};
  // [voice][partial], refreshed from ampSignal by every draw.
  VoiceBlock voicePulses{};
  float pulseCenter{0.f};
  float pulseWidth{0.f};
};
}  // namespace ziru
}  // namespace Vst
}  // namespace Steinberg
