#pragma once
// std::min and std::max over a lane type of processor/dsp/simd (StageCommon.h
// has the lane versions of the stages' own arithmetic): lane by lane the same
// results as the standard functions, bit for bit.
// Header only and free of state: callable from any thread, allocates nothing.

namespace ko
{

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
