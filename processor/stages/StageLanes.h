#pragma once
// The stages' shared arithmetic (StageCommon.h) over a lane type of
// processor/dsp/simd: lane by lane the same operations in the same order as
// the scalar originals, so each gives the same bits as its original.
// Header only and free of state: callable from any thread, allocates nothing.

#include "processor/stages/StageCommon.h"

namespace ko
{

// fastExp2 in every lane.
template <class V>
typename V::F fastExp2Lanes(typename V::F x)
{
  using F = typename V::F;
  const F y0 = V::add(V::mul(x, V::set(8388608.f)), V::set(1065353216.f));
  // y > 0 ? min(y, the exponent of infinity) : 0; a NaN fails the test.
  const F y = V::bitAnd(V::greater(y0, V::zero()), V::min(y0, V::set(2139095040.f)));
  const F i = V::asFloat(V::truncate(y));
  const F e = V::bitAnd(i, V::asFloat(V::setInt(0x7f800000u)));
  const F m = V::bitOr(V::bitAnd(i, V::asFloat(V::setInt(0x007fffffu))),
                       V::asFloat(V::setInt(0x3f800000u)));
  F r = V::sub(V::mul(V::set(0.013671024f), m), V::set(0.0028809358f));
  r = V::add(V::mul(r, m), V::set(0.16814344f));
  r = V::add(V::mul(r, m), V::set(0.31067088f));
  r = V::add(V::mul(r, m), V::set(0.51039737f));
  return V::mul(e, r);
}

// std::min(a, b) and std::max(a, b) lane by lane, NaNs and signed zeros
// included: the instructions return their second operand on a tie or a
// NaN, std::min and std::max their first.
template <class V>
typename V::F stdMin(typename V::F a, typename V::F b)
{
  return V::min(b, a);
}
template <class V>
typename V::F stdMax(typename V::F a, typename V::F b)
{
  return V::max(b, a);
}

}  // namespace ko
