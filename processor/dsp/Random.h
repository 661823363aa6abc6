#pragma once
// The engine's pseudo-random generator, a 32-bit linear congruential one.
// Every random draw of the engine steps it, jumps it and turns its states
// into floats through what is here: scalar, or on the lanes of a lane type
// of processor/dsp/simd (Lanes4, Lanes8, Lanes16, Multi), lane by lane the
// same as the scalar forms.
// Header only and free of state: callable from any thread, allocates nothing.

#include <cstdint>
#include <cstring>

namespace ko
{

constexpr uint32_t kRandomMultiplier = 1664525u;
constexpr uint32_t kRandomIncrement = 1013904223u;

inline uint32_t nextRandomState(uint32_t state)
{
  return state * kRandomMultiplier + kRandomIncrement;
}

// Where steps calls of nextRandomState take any state: to
// state * multiplier + increment.
struct RandomJump
{
  uint32_t multiplier = 1u;
  uint32_t increment = 0u;

  uint32_t operator()(uint32_t state) const { return state * multiplier + increment; }
};
constexpr RandomJump randomJump(int steps)
{
  RandomJump j;
  for (int k = 0; k < steps; ++k)
    j = {j.multiplier * kRandomMultiplier, j.increment * kRandomMultiplier + kRandomIncrement};
  return j;
}

// The same jump for any number of steps, by squaring: about 2 log2(steps)
// multiplications (for states brought up to date after long pauses).
inline RandomJump randomJumpBy(uint64_t steps)
{
  RandomJump result;
  RandomJump power{kRandomMultiplier, kRandomIncrement};  // 2^k steps
  for (; steps != 0; steps >>= 1)
  {
    if (steps & 1u)
      result = {result.multiplier * power.multiplier,
                result.increment * power.multiplier + power.increment};
    power = {power.multiplier * power.multiplier,
             power.increment * power.multiplier + power.increment};
  }
  return result;
}

// The bits of 1.f: with a state's top 23 bits as its mantissa, a float in
// [1, 2).
constexpr uint32_t kUnitFloatBits = 0x3f800000u;

// A float in [1, 2) from the top 23 bits of a generator state.
inline float unitFloatFromState(uint32_t state)
{
  const uint32_t bits = (state >> 9) | kUnitFloatBits;
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// A float in [-1, 1) from a generator state.
inline float bipolarFloatFromState(uint32_t state)
{
  return 2.f * unitFloatFromState(state) - 3.f;
}

// Steps state and gives the float of the new state: a draw.
inline float nextUnitFloat(uint32_t& state)
{
  state = nextRandomState(state);
  return unitFloatFromState(state);
}
inline float nextBipolarFloat(uint32_t& state)
{
  state = nextRandomState(state);
  return bipolarFloatFromState(state);
}

// The lane forms have internal linkage, as the lane types: a file built for
// a wider instruction set may include this header.
namespace
{

template <class V>
inline typename V::I jumpRandomLanes(typename V::I state, RandomJump jump)
{
  return V::addInt(V::mulInt(state, V::setInt(jump.multiplier)), V::setInt(jump.increment));
}

// nextRandomState on every lane.
template <class V>
inline typename V::I nextRandomLanes(typename V::I state)
{
  return jumpRandomLanes<V>(state, RandomJump{kRandomMultiplier, kRandomIncrement});
}

// unitFloatFromState on every lane.
template <class V>
inline typename V::F unitFloatLanes(typename V::I state)
{
  return V::asFloat(V::orInt(V::template shiftRight<9>(state), V::setInt(kUnitFloatBits)));
}

// bipolarFloatFromState on every lane.
template <class V>
inline typename V::F bipolarFloatLanes(typename V::I state)
{
  return V::sub(V::mul(V::set(2.f), unitFloatLanes<V>(state)), V::set(3.f));
}

// Lane l's jump from lane 0 when the lanes are kSpacing steps apart, for
// kLanes lanes.
template <int kLanes>
struct RandomLaneJumps
{
  alignas(64) uint32_t multipliers[kLanes];
  alignas(64) uint32_t increments[kLanes];
};
template <int kLanes, int kSpacing>
constexpr RandomLaneJumps<kLanes> makeRandomLaneJumps()
{
  RandomLaneJumps<kLanes> t{};
  for (int l = 0; l < kLanes; ++l)
  {
    const RandomJump j = randomJump(l * kSpacing);
    t.multipliers[l] = j.multiplier;
    t.increments[l] = j.increment;
  }
  return t;
}
template <int kLanes, int kSpacing>
constexpr RandomLaneJumps<kLanes> kRandomLaneJumps = makeRandomLaneJumps<kLanes, kSpacing>();

// Consecutive states of one sequence spread over kChains lane vectors, so
// that their multiplications do not wait on each other: lane l of chain k
// holds the state (k * V::kWidth + l) * kSpacing steps after `first` (lane 0
// of chain 0), and advance() moves every lane kLanes * kSpacing steps on, to
// where the lanes after the last one would be. A spacing of n serves n
// sequences woven into one (x, y and z of one point after another).
template <class V, int kChains, int kSpacing = 1>
struct RandomChains
{
  using I = typename V::I;
  static constexpr int kLanes = kChains * V::kWidth;
  I chains[kChains];

  explicit RandomChains(uint32_t first)
  {
    const RandomLaneJumps<kLanes>& jumps = kRandomLaneJumps<kLanes, kSpacing>;
#pragma GCC unroll 16
    for (int k = 0; k < kChains; ++k)
      chains[k] =
          V::addInt(V::mulInt(V::setInt(first), V::loadInt(jumps.multipliers + k * V::kWidth)),
                    V::loadInt(jumps.increments + k * V::kWidth));
  }
  void advance()
  {
    constexpr RandomJump kStride = randomJump(kLanes * kSpacing);
#pragma GCC unroll 16
    for (I& c : chains)
      c = jumpRandomLanes<V>(c, kStride);
  }
  // The state of the last lane of the last chain.
  uint32_t last() const
  {
    alignas(64) uint32_t lanes[V::kWidth];
    V::storeInt(lanes, chains[kChains - 1]);
    return lanes[V::kWidth - 1];
  }
};

}  // namespace
}  // namespace ko
