// The space section's live picture: a wire-frame cube from -1 to 1 and one
// dot per partial of every voice, in perspective from a fixed camera, the
// whole scene turned about the vertical axis by the engine's angle
// ("space_theta", degrees); positions and levels come from "space_pos" (rows
// of 64 x (x, y, z, w), one per voice). Main thread only; receiveSignal and
// draw allocate nothing.
#pragma once

#include "core/Geometry.h"
#include "editor/displays/VoiceBlock.h"
#include "gui/Widget.h"

namespace Steinberg
{
namespace Vst
{
namespace ziru
{
// The scene's projection into local bounds of width W and height H (their
// position is not used): p turned by radians about the vertical axis, seen
// from z = -2.5. Result: screen x, screen y, the turned z and the depth
// d = 2.5 + turned z (at or behind the camera when d <= 0).
ko::Vec4 projectPoint(const ko::Rect& bounds, ko::Vec3 p, float radians);

class ZiruSpaceDisplay : public ko::Widget
{
 public:
  ZiruSpaceDisplay(std::initializer_list<ko::NamedValue> properties = {});
  ~ZiruSpaceDisplay() override = default;

  // "input/voices", "space/theta", "space/x", "space/z".
  bool isBoundToParam(ko::Path name) override;
  // By name: "space_pos" replaces the rows drawn (at most 16; fewer than one
  // whole row draws none); "space_theta" takes the blob's first float when it
  // holds one and it is finite. Every value marks the display dirty.
  void receiveSignal(const Value& v, Symbol name) override;
  // Drawn every frame.
  MessageList animate(int elapsedMs, DrawContext dc) override;
  void draw(DrawContext dc) override;

  float theta{0.f};
  ko::Vec4 partialPositions[kDisplayVoices][kDisplayPartials];
  int positionVoices{0};
};
}  // namespace ziru
}  // namespace Vst
}  // namespace Steinberg
