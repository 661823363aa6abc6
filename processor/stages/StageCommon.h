#pragma once
// What every stage of a voice shares: the partial count, the two records a
// stage's process function is given (the voice, the vector's context), and
// the small arithmetic the stages have in common (the random generator's
// steps are processor/dsp/Random.h's).
//
// What a stage provides is in Stage.h; `Voice` composes the stages of
// processor/engine/StageList.h and runs them in chain order. Inside a voice
// most blocks are control blocks: lane p belongs to partial p.
// Audio thread; nothing allocates.

#include <cstdint>

#include "processor/dsp/Random.h"

namespace ko
{

struct Voice;
struct VoiceContext;

constexpr int kVoicePartials = 64;

// Each partial's index as a float, 0 ... 63, for lanes that compare or
// scale by it.
struct PartialIndices
{
  alignas(64) float value[kVoicePartials];
};
constexpr PartialIndices makePartialIndices()
{
  PartialIndices t{};
  for (int i = 0; i < kVoicePartials; ++i)
    t.value[i] = static_cast<float>(i);
  return t;
}
inline constexpr PartialIndices kPartialIndices = makePartialIndices();
// A voice-wide mean of a control block is its sum times this.
constexpr float kInverseVoicePartials = 1.f / static_cast<float>(kVoicePartials);

// 2^x by the exponent bits and a polynomial for the mantissa; x of -127 or
// less gives 0, 128 or more infinity, a NaN 0.
inline float fastExp2(float x)
{
  float y = x * 8388608.f + 1065353216.f;
  y = y > 0.f ? (y < 2139095040.f ? y : 2139095040.f) : 0.f;
  const int32_t i = static_cast<int32_t>(y);
  union
  {
    uint32_t u;
    float f;
  } e, m;
  e.u = static_cast<uint32_t>(i) & 0x7f800000u;
  m.u = (static_cast<uint32_t>(i) & 0x007fffffu) | 0x3f800000u;
  const float mf = m.f;
  return e.f * ((((0.013671024f * mf - 0.0028809358f) * mf + 0.16814344f) * mf + 0.31067088f) * mf +
                0.51039737f);
}

// fastExp2 on every lane of a lane type (see processor/dsp/simd/): the same
// operations in the same order, so each lane equals the scalar function.
template <class V>
typename V::F fastExp2Lanes(typename V::F x)
{
  using F = typename V::F;
  F y = V::add(V::mul(x, V::set(8388608.f)), V::set(1065353216.f));
  const F top = V::set(2139095040.f);
  y = V::select(V::greater(y, V::zero()), V::select(V::less(y, top), y, top), V::zero());
  const F i = V::asFloat(V::truncate(y));
  const F e = V::bitAnd(i, V::asFloat(V::setInt(0x7f800000u)));
  const F m = V::bitOr(V::bitAnd(i, V::asFloat(V::setInt(0x007fffffu))),
                       V::asFloat(V::setInt(0x3f800000u)));
  F p = V::sub(V::mul(V::set(0.013671024f), m), V::set(0.0028809358f));
  p = V::add(V::mul(p, m), V::set(0.16814344f));
  p = V::add(V::mul(p, m), V::set(0.31067088f));
  p = V::add(V::mul(p, m), V::set(0.51039737f));
  return V::mul(e, p);
}

// std::floor on every lane, bit for bit: truncation stepped down for
// negative fractions, with the input's sign (floor keeps it: -0 stays -0);
// magnitudes from 2^23 up, infinities and NaNs are whole already.
template <class V>
typename V::F floorLanes(typename V::F x)
{
  using F = typename V::F;
  F t = V::toFloat(V::truncate(x));
  t = V::sub(t, V::bitAnd(V::greater(t, x), V::set(1.f)));
  t = V::bitOr(t, V::bitAnd(x, V::set(-0.f)));
  return V::select(V::less(V::abs(x), V::set(8388608.f)), t, x);
}

}  // namespace ko
