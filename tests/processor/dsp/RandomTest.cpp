// The random generator's lane forms against its scalar forms, lane by lane
// and bit for bit, on lane types of two widths.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "processor/dsp/Random.h"
#include "processor/dsp/simd/Lanes4.h"
#include "processor/dsp/simd/Multi.h"

namespace ko
{
namespace
{

// Copies the float's bytes so that results compare by bit pattern rather than by value.
uint32_t bitsOf(float x)
{
  uint32_t u;
  std::memcpy(&u, &x, sizeof u);
  return u;
}

// States that reach the ends of the float's mantissa and the generator's
// wrap-around.
constexpr uint32_t kStates[] = {0u,          1u,          0x1ffu,      0x200u,
                                0x3f800000u, 0x7fffffffu, 0x80000000u, 0xdeadbeefu,
                                0xfffffe00u, 0xffffffffu, 1013904223u, 12345u};
constexpr int kStateCount = int(sizeof kStates / sizeof kStates[0]);

template <class V>
void expectLanesMatchScalar()
{
  constexpr int W = V::kWidth;
  // Each state in turn in every lane position.
  for (int start = 0; start < kStateCount; ++start)
  {
    alignas(64) uint32_t in[W], next[W], jumped[W];
    alignas(64) float unit[W], bipolar[W];
    for (int l = 0; l < W; ++l)
      in[l] = kStates[(start + l) % kStateCount];
    const typename V::I s = V::loadInt(in);
    constexpr RandomJump kFive = randomJump(5);
    V::storeInt(next, nextRandomLanes<V>(s));
    V::storeInt(jumped, jumpRandomLanes<V>(s, kFive));
    V::store(unit, unitFloatLanes<V>(s));
    V::store(bipolar, bipolarFloatLanes<V>(s));
    for (int l = 0; l < W; ++l)
    {
      // The scalar reference for the jump applies nextRandomState five times.
      uint32_t five = in[l];
      for (int k = 0; k < 5; ++k)
        five = nextRandomState(five);
      EXPECT_EQ(next[l], nextRandomState(in[l])) << in[l];
      EXPECT_EQ(jumped[l], five) << in[l];
      EXPECT_EQ(bitsOf(unit[l]), bitsOf(unitFloatFromState(in[l]))) << in[l];
      EXPECT_EQ(bitsOf(bipolar[l]), bitsOf(bipolarFloatFromState(in[l]))) << in[l];
      // The unit form must land in [1, 2) for every state, including 0 and 0xffffffff.
      EXPECT_TRUE(unit[l] >= 1.f && unit[l] < 2.f) << in[l];
    }
  }
}

// Lane l of chain k, after a advances: the state
// ((a * kChains + k) * width + l) * spacing steps after the first.
template <class V, int kChains, int kSpacing>
void expectChainsFollowTheSequence(uint32_t first)
{
  using Chains = RandomChains<V, kChains, kSpacing>;
  constexpr int kAdvances = 3;
  // The buffer holds enough consecutive scalar states to cover every lane of every chain over all
  // advances at the given spacing.
  uint32_t sequence[(kAdvances + 1) * Chains::kLanes * kSpacing];
  sequence[0] = first;
  for (size_t s = 1; s < sizeof sequence / sizeof sequence[0]; ++s)
    sequence[s] = nextRandomState(sequence[s - 1]);
  Chains chains(first);
  for (int a = 0; a <= kAdvances; ++a)
  {
    if (a > 0)
      chains.advance();
    for (int k = 0; k < kChains; ++k)
    {
      alignas(64) uint32_t lanes[V::kWidth];
      V::storeInt(lanes, chains.chains[k]);
      for (int l = 0; l < V::kWidth; ++l)
        ASSERT_EQ(lanes[l], sequence[((a * kChains + k) * V::kWidth + l) * kSpacing])
            << a << " " << k << " " << l;
    }
    // last() must equal the highest-numbered state of the current batch.
    EXPECT_EQ(chains.last(), sequence[((a + 1) * Chains::kLanes - 1) * kSpacing]) << a;
  }
}

TEST(Random, JumpsByAnyNumberOfStepsTakeTheSteps)
{
  // The counts straddle 64 and include larger values, so the jump is tested across many sizes of
  // step count.
  for (const uint64_t steps : {0ull, 1ull, 2ull, 63ull, 64ull, 65ull, 1000ull, 123457ull})
  {
    uint32_t x = 0xdeadbeefu;
    for (uint64_t i = 0; i < steps; ++i)
      x = nextRandomState(x);
    // randomJumpBy returns a callable that maps a state to the state that many steps later.
    EXPECT_EQ(randomJumpBy(steps)(0xdeadbeefu), x) << steps;
    if (steps < 200)
    {
      // For small counts, the 64-bit form and the int form must give the same state.
      EXPECT_EQ(randomJumpBy(steps)(7u), randomJump(static_cast<int>(steps))(7u)) << steps;
    }
  }
  // 2^32 steps: the generator's full period.
  EXPECT_EQ(randomJumpBy(uint64_t{1} << 32)(12345u), 12345u);
}

TEST(RandomLanes, StepsAndFloatsEqualTheScalarForms)
{
  expectLanesMatchScalar<simd::Lanes4>();
  expectLanesMatchScalar<simd::Multi<simd::Lanes4, 3>>();
}

TEST(RandomLanes, ChainsFollowTheSequence)
{
  // The first states include 0 and 0xffffffff, the two ends of the state range.
  for (uint32_t first : {0u, 0xdeadbeefu, 0xffffffffu})
  {
    expectChainsFollowTheSequence<simd::Lanes4, 4, 1>(first);
    // A spacing of 3 means consecutive lanes sit three states apart in the sequence.
    expectChainsFollowTheSequence<simd::Lanes4, 4, 3>(first);
    expectChainsFollowTheSequence<simd::Lanes4, 1, 2>(first);
    expectChainsFollowTheSequence<simd::Multi<simd::Lanes4, 2>, 3, 1>(first);
  }
}

}  // namespace
}  // namespace ko
