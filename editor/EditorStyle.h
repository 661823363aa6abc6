// The panel's look as values: the fixed boxes, sizes and rows every section
// places its controls with, the section colours of one build, read once from
// the style tree, and a decoded colour ramp. Plain values: any thread may
// copy or read them; reading the colours from a style tree allocates their
// matrices (the main thread, while the panel is built).
#pragma once

#include <cstdint>

#include "core/Geometry.h"
#include "core/Matrix.h"
#include "core/PropertyTree.h"

namespace Steinberg
{
namespace Vst
{
namespace ziru
{
// One decoded colour ramp: 8-bit RGBA rows from the top; only the first row is read.
struct ColorRamp
{
  uint8_t* pixels{nullptr};  // owned, freed with the image decoder's free
  int width{0};
};

// The fixed boxes, sizes and rows of the panel, in grid units.
struct EditorLayout
{
  float lineInset{0.0625f};
  float upperJackLabelRow{2.5625f};
  float jackLabelRow{2.825f};
  float leaderGap{0.1f};
  float longLeader{0.3375f};
  float shortLeader{0.07499995f};
  float leaderHalfWidth{0.02f};
  ko::Rect dialBox{0.f, 0.f, 0.5f, 0.4f};
  ko::Rect dialBox2{0.f, 0.f, 0.5f, 0.4f};
  ko::Rect envelopeDialBox{0.f, 0.f, 0.45f, 0.4f};
  float dialRadius{0.16f};
  float dialNumberSize{0.75f};
  ko::Rect toggleBox{0.f, 0.f, 0.25f, 0.25f};
  float buttonSize{0.125f};
  ko::Rect largeDialBox{0.f, 0.f, 0.625f, 0.625f};
  ko::Rect wideDialBox{0.f, 0.f, 0.75f, 0.625f};
  float largeDialRadius{0.29f};
  ko::Rect smallDialBox{0.f, 0.f, 0.27f, 0.27f};
  float smallDialSize{0.12f};
  ko::Rect jackBox{0.f, 0.f, 0.16f, 0.16f};
  ko::Rect smallButtonBox{0.f, 0.f, 0.375f, 0.375f};
  ko::Rect trigInputBox{0.f, 0.f, 0.15f, 0.15f};
  float trigInputLift{0.05f};
  float filePickerTextSize{0.2f};
  float smallPickerTextSize{0.15f};
  float lineWidth{0.015625f};
};

// The colours the sections are drawn in: a fill and a line colour for each
// family of sections, the background lines and the section titles.
struct SectionColors
{
  Matrix bgLine, sectionLabel, inputFill, inputLine, envFill, envLine, pulsesFill, pulsesLine,
      partialsFill, partialsLine, lowerFill, lowerLine;
};

// The section colours of the style tree ("bg_line", "input_fill", ...).
SectionColors readSectionColors(const ko::PropertyTree& style);
}  // namespace ziru
}  // namespace Vst
}  // namespace Steinberg
