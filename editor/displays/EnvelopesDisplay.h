// The envelopes section's live picture: the 64 per-partial envelope outlines
// as a stack receding from partial 0 (bottom left) to partial 63 (top right),
// and for each voice in use a short bright marker on every outline where that
// partial's envelope is now ("env_time", rows of 64 times, one per voice).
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
class ZiruEnvelopesDisplay : public ko::Widget
{
 public:
  ZiruEnvelopesDisplay(std::initializer_list<ko::NamedValue> properties = {});
  ~ZiruEnvelopesDisplay() override = default;

  // "input/voices" and the envelope parameters under "env/".
  bool isBoundToParam(ko::Path name) override;
  // Rows of the "env_time" blob (at most 16); any value marks the display dirty.
  void receiveSignal(const Value& v, Symbol name) override;
  void draw(DrawContext dc) override;

  // [partial][voice], as received.
  VoiceSignalTable timeSignal{};
  // [voice][partial], refreshed from timeSignal by every draw.
  VoiceBlock voiceTimes{};
};
}  // namespace ziru
}  // namespace Vst
}  // namespace Steinberg
