/*
 * Lays out one envelope's outline and markers inside a rectangle. addEnvelopeCurve walks the
 * delay, attack, decay, plateau and release, and passes each rising or falling piece to
 * addEnvelopeSegment. addEnvelopeMarker moves a running envelope's time onto the outline's
 * plateau-counted time and reads the drop at both ends of its stretch through
 * invertedEnvelopeLevel. Both drawing functions map time across [0, total] and the drop (1 -
 * level) down the rectangle, so drop 0, the peak, lies on the top edge.
 */
#include "editor/displays/EnvelopePaths.h"

#include <algorithm>

#include "params/Projections.h"

namespace Steinberg
{
namespace Vst
{
namespace ziru
{
namespace
{
// Quadratic ease-out. It gives 0 at p = 0 and 1 at p = 1, flattening toward the end; curved, p =
// 0.5 gives 0.75.
float ease(bool curved, float p)
{
  return curved ? p * (2.f - p) : p;
}
}  // namespace

void addEnvelopeSegment(NVGcontext* vg, ko::Vec2 start, ko::Vec2 end, bool curved)
{
  if (!curved)
  {
    nvgLineTo(vg, end.x, end.y);
    return;
  }
  // The control points sit at a quarter and at half of the run, and the second one is at end.y.
  // From (0, 0) to (1, 1) they are (0.25, 0.4) and (0.5, 1).
  const float dx = end.x - start.x, dy = end.y - start.y;
  nvgBezierTo(vg, start.x + 0.25f * dx, start.y + 0.4f * dy, start.x + 0.5f * dx, end.y, end.x,
              end.y);
}

void addEnvelopeCurve(NVGcontext* vg, const ko::Rect& rect, bool curved, float delay, float attack,
                      float decay, float sustain, float hold, float release, float total)
{
  const ko::Projection X = ko::projections::linear({0.f, total}, {rect.x, rect.x + rect.width});
  const ko::Projection Y = ko::projections::linear({0.f, 1.f}, {rect.y, rect.y + rect.height});
  // These are the phase ends in plateau-counted time. Delay 0.1, attack 0.2, decay 0.3, hold 1 and
  // release 0.4 give 0.3, 0.6, 1.6 and 2.0.
  const float tA = delay + attack, tD = tA + decay, tS = tD + hold, tR = tS + release;
  const float qS = 1.f - sustain;

  nvgMoveTo(vg, X(0.f), Y(1.f));
  const ko::Vec2 delayEnd(X(delay), Y(1.f));
  nvgLineTo(vg, delayEnd.x, delayEnd.y);
  const ko::Vec2 peak(X(tA), Y(0.f));
  addEnvelopeSegment(vg, delayEnd, peak, curved);
  const ko::Vec2 top(peak.x + 0.001f, peak.y);
  nvgLineTo(vg, top.x, top.y);
  const ko::Vec2 decayEnd(X(tD), Y(qS));
  addEnvelopeSegment(vg, top, decayEnd, curved);
  const ko::Vec2 plateauEnd(X(tS), Y(qS));
  nvgLineTo(vg, plateauEnd.x, plateauEnd.y);
  addEnvelopeSegment(vg, plateauEnd, ko::Vec2(X(tR), Y(1.f)), curved);
}

float invertedEnvelopeLevel(bool curved, float delay, float attack, float decay, float sustain,
                            float hold, float release, float t)
{
  const float tA = delay + attack, tD = tA + decay, tS = tD + hold, tR = tS + release;
  // The test is negated so that a NaN t also lands here. A zero-length phase makes its own t <
  // test false, so none of the divisions below ever divides by a zero length.
  if (!(t >= delay))
    return 1.f;
  if (t < tA)
    return 1.f - ease(curved, (t - delay) / attack);
  if (t < tD)
    return (1.f - sustain) * ease(curved, (t - tA) / decay);
  if (t < tS)
    return 1.f - sustain;
  // Example: sustain 0.6, curved, halfway through the release gives 0.4 + 0.6 * 0.75 = 0.85.
  if (t < tR)
    return (1.f - sustain) + sustain * ease(curved, (t - tS) / release);
  return 1.f;
}

void addEnvelopeMarker(NVGcontext* vg, const ko::Rect& rect, bool curved, float delay, float attack,
                       float decay, float sustain, float hold, float release, float total,
                       float time)
{
  if (!(time > 0.f))
    return;
  const float tA = delay + attack, tD = tA + decay, tS = tD + hold, tR = tS + release;
  float t0, t1;
  // At exactly 1024 the marker covers the whole plateau, from the decay's end to the plateau's
  // end.
  if (time == 1024.f)
  {
    t0 = tD;
    t1 = tS;
  }
  else
  {
    // Without the plateau, the release ends at tD + release, and nothing is drawn from there on. A
    // time past the decay is shifted by hold into the outline's plateau-counted time.
    if (time >= tD + release)
      return;
    t0 = time > tD ? time + hold : time;
    t1 = t0 + 0.01f * total;
  }
  // Only the drawn x is clamped to [0, tR]. The drops use the unclamped times, which give 1 past
  // the release.
  const float c0 = std::min(std::max(t0, 0.f), tR), c1 = std::min(std::max(t1, 0.f), tR);
  const float q0 = invertedEnvelopeLevel(curved, delay, attack, decay, sustain, hold, release, t0);
  const float q1 = invertedEnvelopeLevel(curved, delay, attack, decay, sustain, hold, release, t1);

  const ko::Projection X = ko::projections::linear({0.f, total}, {rect.x, rect.x + rect.width});
  const ko::Projection Y = ko::projections::linear({0.f, 1.f}, {rect.y, rect.y + rect.height});
  nvgMoveTo(vg, X(c0), Y(q0));
  // When the stretch crosses the attack's end, it bends through the peak so that it stays on the
  // outline's corner.
  if (c0 < tA && tA <= c1)
    nvgLineTo(vg, X(tA), Y(0.f));
  nvgLineTo(vg, X(c1), Y(q1));
}
}  // namespace ziru
}  // namespace Vst
}  // namespace Steinberg
