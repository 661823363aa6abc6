// Projections: float-to-float mappings used for parameter shapes,
// control-value mappings, animation curves and window shapes.
// Making a projection allocates; calling one allocates nothing, on any thread
// that holds it.
#pragma once

#include <functional>

#include "core/Value.h"  // ko::Interval

namespace ko
{

// A copyable mapping from one float to one float. Copies are deep: whatever
// a projection captured (numbers, intervals, other projections) is copied.
using Projection = std::function<float(float)>;

// The named projections are function objects, named as the functions they
// stand for.
namespace projections
{
// NOLINTBEGIN(readability-identifier-naming)
extern const Projection zero;
extern const Projection identity;
extern const Projection squared;
extern const Projection oneMinus;
extern const Projection clampUnit;
extern const Projection smoothstep;
extern const Projection flatMiddleCubic;
extern const Projection bellCurve;
extern const Projection easeOutQuadratic;
extern const Projection easeInQuadratic;
extern const Projection easeInOutQuadratic;
extern const Projection easeOutCubic;
extern const Projection easeInCubic;
extern const Projection easeInOutCubic;
extern const Projection easeOutQuartic;
extern const Projection easeInQuartic;
extern const Projection easeInOutQuartic;
extern const Projection overshoot;
extern const Projection signedSquare;
extern const Projection signedSquareRoot;
// NOLINTEND(readability-identifier-naming)

// x + k
Projection add(float k);

// x -> r + (s - r) * f((x - p) / (q - p)) with a = [p, q], b = [r, s].
Projection intervalMap(Interval a, Interval b, Projection f);

// A curve from [0, 1] onto [0, 1] that makes equal steps of x equal ratios
// over m = [p, q]. Constant p when p == q, constant 0 when p == 0.
Projection log(Interval m);

// The inverse of log(m) on [0, 1]; same degenerate cases.
Projection exp(Interval m);

// Maps p to r and q to s linearly; the constant r when p == q.
Projection linear(Interval a, Interval b);
}  // namespace projections

// x -> f(g(x)): g first, then f.
Projection compose(Projection f, Projection g);

namespace dspwindows
{
// Window functions, named as the projections are.
// NOLINTBEGIN(readability-identifier-naming)
extern const Projection rectangle;
extern const Projection triangle;
extern const Projection hann;
extern const Projection hamming;
extern const Projection blackman;
extern const Projection flatTop;
// NOLINTEND(readability-identifier-naming)
}  // namespace dspwindows

}  // namespace ko
