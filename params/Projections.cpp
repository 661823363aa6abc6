/*
 * Defines fixed float-to-float shapes as Projection constants (clamps, easing curves, window
 * functions over 0..1). It also provides builders that capture the floats they need in lambdas:
 * offsets, interval maps, log and exp mappings over an interval, linear maps and composition.
 * Wrapped in intervalMap, the log and exp builders undo each other, which is how parameter
 * projections pair them.
 */
#include "params/Projections.h"

#include <algorithm>
#include <cmath>

// The constants are built before ordinary static objects of other files, so
// code that runs during static initialisation elsewhere may already use them.
#define KO_PROJECTION_CONSTANT __attribute__((init_priority(200)))

namespace ko
{
namespace projections
{
KO_PROJECTION_CONSTANT const Projection zero = [](float) { return 0.f; };
KO_PROJECTION_CONSTANT const Projection identity = [](float x) { return x; };
KO_PROJECTION_CONSTANT const Projection squared = [](float x) { return x * x; };
KO_PROJECTION_CONSTANT const Projection oneMinus = [](float x) { return 1.f - x; };
KO_PROJECTION_CONSTANT const Projection clampUnit = [](float x)
{ return std::max(0.f, std::min(x, 1.f)); };
// Takes 0, 0.5 and 1 to themselves, with zero slope at both ends.
KO_PROJECTION_CONSTANT const Projection smoothstep = [](float x)
{ return (3.f - 2.f * x) * (x * x); };
// Takes 0 to 0 and 1 to 1, and is flat at 0.5, where it gives 0.5.
KO_PROJECTION_CONSTANT const Projection flatMiddleCubic = [](float x)
{
  float t = x - 0.5f;
  return 4.f * (t * t * t) + 0.5f;
};
// Gives 1 at x = 0.5, falling to 2 to the -10 (about 0.001) at 0 and 1.
KO_PROJECTION_CONSTANT const Projection bellCurve = [](float x)
{
  float t = 2.f * x - 1.f;
  return exp2f(-10.f * (t * t));
};
KO_PROJECTION_CONSTANT const Projection easeOutQuadratic = [](float x)
{
  float t = x - 1.f;
  return 1.f - t * t;
};
KO_PROJECTION_CONSTANT const Projection easeInQuadratic = [](float x) { return x * x; };
// The in curve is squeezed into 0..0.5 and the out curve into 0.5..1. Both give 0.5 at x = 0.5, so
// the halves meet.
KO_PROJECTION_CONSTANT const Projection easeInOutQuadratic = [](float x)
{
  return (x < 0.5f) ? 0.5f * easeInQuadratic(2.f * x)
                    : 0.5f * easeOutQuadratic(2.f * x - 1.f) + 0.5f;
};
KO_PROJECTION_CONSTANT const Projection easeOutCubic = [](float x)
{
  float t = 1.f - x;
  return 1.f - t * t * t;
};
KO_PROJECTION_CONSTANT const Projection easeInCubic = [](float x) { return x * x * x; };
KO_PROJECTION_CONSTANT const Projection easeInOutCubic = [](float x)
{ return (x < 0.5f) ? 0.5f * easeInCubic(2.f * x) : 0.5f * easeOutCubic(2.f * x - 1.f) + 0.5f; };
KO_PROJECTION_CONSTANT const Projection easeOutQuartic = [](float x)
{
  float t = x - 1.f;
  float t2 = t * t;
  return 1.f - t2 * t2;
};
KO_PROJECTION_CONSTANT const Projection easeInQuartic = [](float x)
{
  float x2 = x * x;
  return x2 * x2;
};
KO_PROJECTION_CONSTANT const Projection easeInOutQuartic = [](float x)
{
  return (x < 0.5f) ? 0.5f * easeInQuartic(2.f * x) : 0.5f * easeOutQuartic(2.f * x - 1.f) + 0.5f;
};
// Rises past 1 to 1.125 at x = 0.75 and comes back to 1 at x = 1.
KO_PROJECTION_CONSTANT const Projection overshoot = [](float x) { return 3.f * x - 2.f * (x * x); };
// Keeps the sign: -0.5 gives -0.25. signedSquareRoot undoes it.
KO_PROJECTION_CONSTANT const Projection signedSquare = [](float x) { return x * std::fabs(x); };
KO_PROJECTION_CONSTANT const Projection signedSquareRoot = [](float x)
{
  if (x > 0.f)
    return sqrtf(x);
  if (x < 0.f)
    return -sqrtf(-x);
  return x;  // 0 (keeps the sign of -0) or NaN
};

Projection add(float k)
{
  return [k](float x) { return x + k; };
}

// Rescales x from a to 0..1, shapes it with f, then rescales the result to b.
Projection intervalMap(Interval a, Interval b, Projection f)
{
  const float p = a.first, q = a.second, r = b.first, s = b.second;
  return [p, q, r, s, f = std::move(f)](float x)
  {
    float t = (x - p) / (q - p);
    float y = f(t);
    return y * (s - r) + r;
  };
}

// Gives ((q/p)^x - 1)p/(q-p), the position within m of p(q/p)^x, so intervalMap over m yields
// p(q/p)^x. For m of 20 to 20000 and x of 0.5, this gives about 0.0307, then about 632.5. A
// zero-width m gives p, and a p of 0 gives 0.
Projection log(Interval m)
{
  const float p = m.first, q = m.second;
  const float d = q - p;
  if (d == 0.f)
    return [p](float) { return p; };
  if (p == 0.f)
    return [](float) { return 0.f; };
  const float ratio = q / p;
  return [p, d, ratio](float x)
  {
    float w = powf(ratio, x);
    return ((w - 1.f) * p) / d;
  };
}

// Undoes log: u is the real value over p, and its log base q/p is the normalized value. Over 20 to
// 20000, 0.0307 gives u of about 31.6 and then 0.5.
Projection exp(Interval m)
{
  const float p = m.first, q = m.second;
  const float d = q - p;
  if (d == 0.f)
    return [p](float) { return p; };
  if (p == 0.f)
    return [](float) { return 0.f; };
  const float invP = 1.f / p;
  const float logV = logf(q * invP);
  return [p, d, invP, logV](float x)
  {
    float u = (d * x + p) * invP;
    return logf(u) / logV;
  };
}

// For a of 0 to 1 and b of 20 to 200, 0.25 gives 65. A zero-width a gives b's start for every x.
Projection linear(Interval a, Interval b)
{
  const float p = a.first, q = a.second, r = b.first, s = b.second;
  const float d = q - p;
  if (d == 0.f)
    return [r](float) { return r; };
  const float span = s - r;
  return [p, d, r, span](float x) { return ((x - p) * span) / d + r; };
}
}  // namespace projections

// g runs first: compose(f, g)(x) is f(g(x)).
Projection compose(Projection f, Projection g)
{
  return [f = std::move(f), g = std::move(g)](float x) { return f(g(x)); };
}

namespace dspwindows
{
namespace
{
constexpr float kTwoPi = 6.2831855f;
constexpr float kFourPi = 12.566371f;
constexpr float kSixPi = 18.849556f;
constexpr float kEightPi = 25.132742f;
}  // namespace

// 1 over the middle half of 0..1, 0 elsewhere.
KO_PROJECTION_CONSTANT const Projection rectangle = [](float x)
{ return (x >= 0.25f && x <= 0.75f) ? 1.f : 0.f; };
KO_PROJECTION_CONSTANT const Projection triangle = [](float x)
{ return (x <= 0.5f) ? 2.f * x : 2.f - 2.f * x; };
// x is the position across the window, from 0 to 1. Hann is 0 at both ends and 1 in the middle;
// Hamming is 0.08 at the ends.
KO_PROJECTION_CONSTANT const Projection hann = [](float x)
{ return 0.5f - 0.5f * cosf(x * kTwoPi); };
KO_PROJECTION_CONSTANT const Projection hamming = [](float x)
{ return 0.54f - 0.46f * cosf(x * kTwoPi); };
// 0 at both ends (0.42 - 0.5 + 0.08) and 1 in the middle.
KO_PROJECTION_CONSTANT const Projection blackman = [](float x)
{ return 0.42f - 0.5f * cosf(x * kTwoPi) + 0.08f * cosf(x * kFourPi); };
// At x = 0.5 each cosine is +1 or -1 with the sign that adds its term, so the sum is 1.
KO_PROJECTION_CONSTANT const Projection flatTop = [](float x)
{
  return 0.21557894f - 0.41663158f * cosf(x * kTwoPi) + 0.27726316f * cosf(x * kFourPi) -
         0.083578944f * cosf(x * kSixPi) + 0.006947368f * cosf(x * kEightPi);
};
}  // namespace dspwindows

}  // namespace ko
