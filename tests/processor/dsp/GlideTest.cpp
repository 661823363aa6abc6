/*
 * Checks LinearGlide's per-block ramps and ScalarGlide's per-call ramps against exact numbers: a
 * default count of 32 blocks, restarts from the last output on a new target, NaN targets that are
 * ignored, glide times rounded to counts, and skip(n) landing where n calls at the current target
 * would.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "processor/dsp/Glide.h"

using namespace ko;

TEST(LinearGlide, FreshGlideRampsToOneOverThirtyTwoBlocks)
{
  LinearGlide g;
  SignalBlock b = g(0.f);
  for (float v : b)
    EXPECT_EQ(v, 0.f);

  b = g(1.f);
  // 32 blocks of 64 samples give 2048 steps from 0 to 1, so sample i of the first block is (i + 1)
  // / 2048.
  for (size_t i = 0; i < 64; ++i)
    EXPECT_FLOAT_EQ(b[i], float(i + 1) / 2048.f) << i;
  for (int k = 2; k <= 32; ++k)
    b = g(1.f);
  EXPECT_NEAR(b[63], 1.f, 1e-6f);
  // The last ramp block starts one step after block 31 ended, at 1 − 64/2048, plus one step, which
  // is 1 − 63/2048.
  EXPECT_NEAR(b[0], 1.f - 63.f / 2048.f, 1e-6f);
  b = g(1.f);  // block 33: exactly the target
  for (float v : b)
    EXPECT_EQ(v, 1.f);
  EXPECT_EQ(g.getRemaining(), -1);
  b = g(1.f);  // idle: same constant block, no restart
  for (float v : b)
    EXPECT_EQ(v, 1.f);
  EXPECT_EQ(g.getRemaining(), -1);
}

TEST(LinearGlide, NewTargetDuringRampRestartsFromLastSample)
{
  LinearGlide g;
  SignalBlock b = g(1.f);
  b = g(1.f);
  const float last = b[63];
  b = g(-2.f);
  // The restart measures from the held sample: each of the 2048 steps is (target − last) / 2048,
  // so a block moves 1/32 of the way, leaving 31 blocks.
  EXPECT_FLOAT_EQ(b[0], last + (-2.f - last) / (64.f * 32.f));
  EXPECT_FLOAT_EQ(b[63], last + (-2.f - last) / 32.f);
  EXPECT_EQ(g.getRemaining(), 31);
}

TEST(LinearGlide, NanTargetIsIgnoredAndRampGoesOn)
{
  LinearGlide g;
  g(1.f);
  const SignalBlock before = g(1.f);
  const SignalBlock b = g(std::numeric_limits<float>::quiet_NaN());
  // The NaN call still advances the running ramp by one block, which is 64/2048 = 1/32 toward 1.
  EXPECT_FLOAT_EQ(b[63], before[63] + 1.f / 32.f);
  EXPECT_EQ(g.getTarget(), 1.f);

  LinearGlide idle;
  const SignalBlock z = idle(std::numeric_limits<float>::quiet_NaN());
  for (float v : z)
    EXPECT_EQ(v, 0.f);
  EXPECT_EQ(idle.getRemaining(), -1);
}

TEST(LinearGlide, CountOneAndClearAndTargetNow)
{
  LinearGlide g;
  g.setCount(1);
  SignalBlock b = g(3.f);
  EXPECT_FLOAT_EQ(b[63], 3.f);
  // With a count of 1, the whole ramp fits in one block, so the per-sample step is 3/64.
  EXPECT_FLOAT_EQ(b[0], 3.f / 64.f);
  b = g(3.f);
  for (float v : b)
    EXPECT_EQ(v, 3.f);

  g.clear();
  b = g(0.f);
  for (float v : b)
    EXPECT_EQ(v, 0.f);
  b = g(2.f);
  EXPECT_FLOAT_EQ(b[63], 2.f);  // ramps from 0 with count 1 kept

  LinearGlide h;
  h(5.f);
  h.setTargetNow(0.f);
  b = h(0.f);
  for (float v : b)
    EXPECT_EQ(v, 0.f);
  EXPECT_EQ(h.getRemaining(), -1);
}

TEST(LinearGlide, GlideTimeCounts)
{
  // Expected counts are samples over 64, rounded down: 0.1 s at 44100 Hz is 4410 / 64 ≈ 68.9,
  // giving 68. A result below 1, a NaN time or a negative time gives 1, and a huge time stops at
  // 16777216.
  struct Case
  {
    float seconds, rate;
    int32_t count;
  } cases[] = {
      {0.1f, 48000.f, 75},  {0.1f, 44100.f, 68},
      {0.01f, 48000.f, 7},  {0.5f, 48000.f, 375},
      {0.0001f, 8000.f, 1}, {0.1f, std::numeric_limits<float>::quiet_NaN(), 1},
      {-1.f, 48000.f, 1},   {1e30f, 48000.f, 16777216},
  };
  for (const Case& c : cases)
  {
    LinearGlide g;
    g.setGlideTime(c.seconds, c.rate);
    EXPECT_EQ(g.getCount(), c.count) << c.seconds << " s at " << c.rate;
  }
  // 100 ms at 48 kHz: 75 vectors = 4800 samples to the target.
  LinearGlide g;
  g.setGlideTime(0.1f, 48000.f);
  SignalBlock b;
  for (int k = 0; k < 75; ++k)
    b = g(1.f);
  EXPECT_NEAR(b[63], 1.f, 1e-5f);
  // 4800 samples end exactly on sample 63 of the 75th block.
  EXPECT_LT(b[62], 1.f);
}

TEST(ScalarGlide, RampReturnsOldValueThenLineThenTarget)
{
  ScalarGlide g;
  g.setCount(4);
  EXPECT_EQ(g(0.f), 0.f);
  // With a count of 4, the steps are 2/4 = 0.5; the call that starts the ramp still returns the
  // old value.
  EXPECT_EQ(g(2.f), 0.f);  // first step of a ramp: old value
  EXPECT_FLOAT_EQ(g(2.f), 0.5f);
  EXPECT_FLOAT_EQ(g(2.f), 1.0f);
  EXPECT_FLOAT_EQ(g(2.f), 1.5f);
  EXPECT_EQ(g(2.f), 2.f);  // lands exactly
  EXPECT_EQ(g(2.f), 2.f);
  EXPECT_EQ(g(std::numeric_limits<float>::quiet_NaN()), 2.f);
  EXPECT_EQ(g.getRemaining(), -1);

  ScalarGlide d;
  d.setGlideTime(0.1f, 48000.f);
  EXPECT_EQ(d.getCount(), 75);
  g.clear();
  EXPECT_EQ(g(0.f), 0.f);
}

TEST(Glide, SkipLeavesWhatTheCallsWouldAndTakesALaterTargetAtOnce)
{
  // Ramps caught at their start, inside and at their end, and idle glides;
  // both glide kinds.
  for (const uint64_t skipped : {0ull, 1ull, 5ull, 31ull, 32ull, 33ull, 1000ull})
    for (const int before : {0, 1, 10, 40})
    {
      SCOPED_TRACE(::testing::Message() << skipped << " skipped after " << before);
      LinearGlide a, b;
      ScalarGlide c, d;
      a(0.25f);
      c(0.25f);
      for (int i = 0; i < before; ++i)
      {
        a(0.75f);
        c(0.75f);
      }
      // Copies taken at the same state: a and c advance by calls while b and d skip, and both must
      // end up bit-identical.
      b = a;
      d = c;
      for (uint64_t i = 0; i < skipped; ++i)
      {
        a(a.getTarget());
        c(c.getTarget());
      }
      b.skip(skipped);
      d.skip(skipped);
      const SignalBlock x = a(a.getTarget()), y = b(b.getTarget());
      for (size_t i = 0; i < 64; ++i)
        EXPECT_EQ(x[i], y[i]) << i;
      EXPECT_EQ(c(c.getTarget()), d(d.getTarget()));
      EXPECT_EQ(a.getRemaining(), b.getRemaining());
    }

  // Long enough for any ramp to end: a target that changed meanwhile is
  // reached in the next call, and the glide ramps as usual after that.
  LinearGlide g;
  g(1.f);
  // 32 blocks is the default ramp length, so the ramp is over, and the new target 0.5 is taken at
  // once.
  g.skip(32);
  for (float v : g(0.5f))
    EXPECT_EQ(v, 0.5f);
  EXPECT_EQ(g.getRemaining(), -1);
  g(2.f);
  // Once idle, a new target starts a normal ramp again.
  EXPECT_EQ(g.getRemaining(), 31);
  // Too short for that: the change ramps.
  ScalarGlide s;
  s.skip(3);
  // Three skipped steps are fewer than the count, so the change ramps and the first call returns
  // the old 0.
  EXPECT_EQ(s(1.f), 0.f);
}
