// The geometry of one envelope (delay, attack, decay, sustain, a drawn hold
// plateau and release) inside a rectangle that stands for `total` time units:
// its outline, the marker around a running envelope's time, and the drop
// (1 - level) at a time. The functions only add subpaths to the current path;
// beginning, colouring and stroking it are the caller's. No allocation.
// Main thread (drawing), as every NanoVG call.
#pragma once

#include "core/Geometry.h"
#include "nanovg.h"

namespace Steinberg
{
namespace Vst
{
namespace ziru
{
// The outline: level 0 through the delay, the attack, a flat top 0.001 wide
// (drawing units), the decay, the hold plateau at the sustain level, the
// release. Rising and falling pieces are curves when curved is set.
void addEnvelopeCurve(NVGcontext* vg, const ko::Rect& rect, bool curved, float delay, float attack,
                      float decay, float sustain, float hold, float release, float total);

// A straight stretch of the outline from the envelope time on, one hundredth
// of total long (through the peak when it spans it). `time` counts without
// the plateau: exactly 1024 means the envelope holds its sustain and marks
// the whole plateau; 0 or less (idle) and times past the release add nothing.
void addEnvelopeMarker(NVGcontext* vg, const ko::Rect& rect, bool curved, float delay, float attack,
                       float decay, float sustain, float hold, float release, float total,
                       float time);

// 1 - level at time t (t counted with the plateau): 1 before the delay, for
// a NaN time and after the release. Curved pieces follow p(2 - p), which ends
// where the outline's curves end without lying exactly on them.
float invertedEnvelopeLevel(bool curved, float delay, float attack, float decay, float sustain,
                            float hold, float release, float t);

// Continues the current subpath from start (its current point) to end: a
// line, or a curve that arrives at end horizontally.
void addEnvelopeSegment(NVGcontext* vg, ko::Vec2 start, ko::Vec2 end, bool curved);
}  // namespace ziru
}  // namespace Vst
}  // namespace Steinberg
