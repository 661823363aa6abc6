#pragma once
// What every stage of a voice shares: the partial count, the two records a
// stage's process function is given (the voice, the vector's context), and
// the small arithmetic the stages have in common.
//
// A stage is a struct holding its state (what it keeps from vector to
// vector), its parameter record with its binding table, and a process
// function over the whole voice; `Voice` composes the stages and runs them in
// chain order. Inside a voice most blocks are control blocks: lane p belongs
// to partial p.

#include <cstdint>

namespace ko
{

struct Voice;
struct VoiceContext;

constexpr int kVoicePartials = 64;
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

// A float in [1, 2) from the top 23 bits of a generator state.
inline float unitFloatFromState(uint32_t state)
{
  union
  {
    uint32_t i;
    float f;
  } u;
  u.i = (state >> 9) | 0x3f800000u;
  return u.f;
}
inline uint32_t nextRandomState(uint32_t state)
{
  return state * 1664525u + 1013904223u;
}

}  // namespace ko
