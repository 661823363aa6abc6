/*
 * Runs the smootherstep clipper four floats at a time over the 64-sample block. Clamping t = x / 4
 * + 0.5 to [0, 1] before the polynomial keeps every output in [-1, 1].
 */
#include "processor/dsp/SoftClip.h"

#include "processor/dsp/simd/Lanes4.h"

namespace ko
{

SignalBlock softClip(SignalBlock in)
{
  using V = simd::Lanes4;
  using F = V::F;
  SignalBlock out;
  const F quarter = V::set(0.25f), half = V::set(0.5f);
  const F zero = V::zero(), one = V::set(1.f);
  const F ten = V::set(10.f), three = V::set(3.f), two = V::set(2.f);
  const F minusFive = V::set(-5.f), minusOne = V::set(-1.f);
  for (size_t i = 0; i < kFloatsPerVector; i += V::kWidth)
  {
    F t = V::add(V::mul(V::load(in.data + i), quarter), half);
    t = V::max(t, zero);  // a NaN takes the bound 0
    t = V::min(t, one);
    const F t3 = V::mul(V::mul(t, t), t);
    // 10 t^3 + 3 t t^3 (2t - 5)
    const F s = V::add(V::mul(ten, t3),
                       V::mul(V::mul(V::mul(three, t), t3), V::add(V::mul(two, t), minusFive)));
    // For x = 0, t = 0.5 and s = 1.25 - 0.75 = 0.5, so y = 0. For x = 2, t = 1 and s = 10 - 9 = 1,
    // so y = 1.
    V::store(out.data + i, V::add(V::mul(two, s), minusOne));
  }
  return out;
}

}  // namespace ko
