/*
 * Drives ResonatorFilter, which turns a 64-sample input block into an output block, given cutoff
 * and q blocks, a mode index and a sample rate; it also drives the halfband up and down converters
 * and validateBlock. The tests check bypass in mode 3, steady-state outputs for a constant input,
 * clamping of cutoff, ringing against q, counting of runaway blocks without printing, and reset.
 * They also check that processPair and processGroup reproduce separately run filters exactly,
 * including runaway counts and carried state.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "processor/dsp/Resonator.h"

using namespace ko;

namespace
{

// Builds a constant block, used for cutoff and q as well as for input.
SignalBlock filled(float v)
{
  SignalBlock b;
  for (float& x : b)
    x = v;
  return b;
}

}  // namespace

TEST(Resonator, ThroughModePassesTheInputUnchanged)
{
  ResonatorFilter f;
  SignalBlock in;
  for (size_t i = 0; i < 64; ++i)
    in[i] = std::sin(float(i)) * 3.f;
  // Mode 3 must return the input unchanged whatever the cutoff and q.
  const SignalBlock out = f.process(in, filled(500.f), filled(0.9f), 3, 48000.f);
  for (size_t i = 0; i < 64; ++i)
    EXPECT_EQ(out[i], in[i]);
}

TEST(Resonator, HalfbandConvertersPassAConstant)
{
  HalfbandUpsampler up;
  HalfbandDownsampler down;
  SignalBlock last;
  for (int v = 0; v < 20; ++v)
  {
    // Each input vector is followed by four next() blocks, all fed to the downsampler, whose
    // output() then gives one block per vector.
    up.process(filled(0.75f));
    for (int b = 0; b < 4; ++b)
    {
      const SignalBlock& hi = up.next();
      // Only the last vector is checked, after 19 vectors have let the transient settle.
      if (v == 19)
      {
        for (float x : hi)
          EXPECT_NEAR(x, 0.75f, 1e-5f);
      }
      down.process(hi);
    }
    last = down.output();
  }
  for (float x : last)
    EXPECT_NEAR(x, 0.75f, 1e-5f);
}

TEST(Resonator, SteadyStateOfAConstantInputInEachMode)
{
  // q at its floor 0.01 and a low cutoff: comp = 1.2 - 3 f / sr.
  const float sr = 48000.f, fc = 100.f, q = 0.01f;
  // comp = 1.2 - 3 * 100 / 48000 = 1.19375. Then K = 0.01 * 4 * 1.19375 = 0.04775, so mode 0
  // settles at -1 / 1.04775 ≈ -0.954.
  const float comp = float(double(fc * -3.f * (1.f / sr)) + 1.2);
  const float K = q * 4.f * comp;
  struct Case
  {
    int mode;
    float expected;
  } cases[] = {{0, -1.f / (1.f + K)}, {1, 0.f}, {2, 0.f}, {4, 0.f}, {-1, 0.f}};
  for (const Case& c : cases)
  {
    ResonatorFilter f;
    SignalBlock out;
    for (int v = 0; v < 1500; ++v)
      out = f.process(filled(1.f), filled(fc), filled(q), c.mode, sr);
    for (float x : out)
      EXPECT_NEAR(x, c.expected, 2e-3f) << "mode " << c.mode;
  }
  EXPECT_NEAR(-1.f / (1.f + K), -0.954f, 1e-3f);
}

TEST(Resonator, CutoffIsClampedAndResonanceRings)
{
  // Above a quarter of the rate the cutoff is held there; NaN takes 1 Hz.
  for (float fc : {8800.f, 1e9f, NAN, -5.f})
  {
    ResonatorFilter f;
    SignalBlock out;
    for (int v = 0; v < 50; ++v)
      out = f.process(filled(1.f), filled(fc), filled(0.5f), 0, 32000.f);
    for (float x : out)
      ASSERT_TRUE(std::isfinite(x)) << fc;
  }
  // A high resonance keeps ringing after an impulse, a low one does not.
  auto ringEnergy = [](float q)
  {
    ResonatorFilter f;
    SignalBlock in;
    in[0] = 1.f;
    // The impulse enters on the first call, and only zero-input vectors 10 to 19 are summed, so
    // only the lasting ring counts.
    f.process(in, filled(1000.f), filled(q), 0, 48000.f);
    float e = 0.f;
    for (int v = 0; v < 20; ++v)
    {
      const SignalBlock out = f.process(SignalBlock{}, filled(1000.f), filled(q), 0, 48000.f);
      if (v >= 10)
        for (float x : out)
          e += x * x;
    }
    return e;
  };
  EXPECT_GT(ringEnergy(0.99f), 100.f * ringEnergy(0.01f));
}

TEST(Resonator, RunawayBlocksAreCountedNotPrinted)
{
  ResonatorFilter f;
  // Captures stdout so that any printing during the runaway shows as a non-empty string.
  testing::internal::CaptureStdout();
  f.process(filled(0.1f), filled(500.f), filled(0.5f), 0, 48000.f);
  EXPECT_EQ(f.badBlockCount(), 0u);
  // An input of 4e8 drives the output past validateBlock's limit.
  const SignalBlock out = f.process(filled(4e8f), filled(500.f), filled(0.5f), 0, 48000.f);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_GT(f.badBlockCount(), 0u);
  (void)out;
  // The filter carries on and settles back once the input is sane.
  SignalBlock later;
  // After 2000 vectors of zero input, the filter must settle back near zero.
  for (int v = 0; v < 2000; ++v)
    later = f.process(filled(0.f), filled(500.f), filled(0.5f), 0, 48000.f);
  for (float x : later)
    EXPECT_NEAR(x, 0.f, 1e-3f);

  SignalBlock b;
  // validateBlock still passes a block holding NaN but fails one holding -2e8, so it checks
  // magnitude rather than NaN.
  EXPECT_TRUE(validateBlock(b));
  b[17] = NAN;
  EXPECT_TRUE(validateBlock(b));
  b[3] = -2e8f;
  EXPECT_FALSE(validateBlock(b));
}

TEST(Resonator, ResetClearsTheFilterState)
{
  ResonatorFilter a, b;
  for (int v = 0; v < 10; ++v)
    a.process(filled(0.3f), filled(800.f), filled(0.7f), 1, 48000.f);
  a.reset();
  // Dither generators keep their states, so compare with zero dither (q tiny).
  const SignalBlock x = a.process(filled(0.2f), filled(800.f), filled(1e-6f), 0, 48000.f);
  const SignalBlock y = b.process(filled(0.2f), filled(800.f), filled(1e-6f), 0, 48000.f);
  for (size_t i = 0; i < 64; ++i)
    EXPECT_NEAR(x[i], y[i], 1e-6f);
}

TEST(Resonator, PairEqualsTwoSingleFilters)
{
  ResonatorFilter a1, b1, a2, b2;
  uint32_t seed = 1;
  auto noise = [&seed]
  {
    // A fixed linear congruential sequence gives the same noise on every run.
    seed = seed * 1664525u + 1013904223u;
    return float(int32_t(seed)) * 4.6566e-10f;
  };
  for (int v = 0; v < 60; ++v)
  {
    SignalBlock left, right;
    for (size_t i = 0; i < 64; ++i)
    {
      left[i] = noise();
      right[i] = 0.5f * noise();
    }
    // The mode changes every 7 vectors and cycles 0 to 4, while cutoff and q vary per vector.
    const int mode = (v / 7) % 5;
    const SignalBlock cutoff = filled(200.f + 300.f * float(v % 11));
    const SignalBlock q = filled(0.01f + 0.98f * float(v % 13) / 12.f);
    const SignalBlock wantA = a1.process(left, cutoff, q, mode, 44100.f);
    const SignalBlock wantB = b1.process(right, cutoff, q, mode, 44100.f);
    SignalBlock gotA, gotB;
    // processPair must match the two single filters exactly, sample for sample.
    ResonatorFilter::processPair(a2, b2, left, right, cutoff, q, mode, 44100.f, gotA, gotB);
    for (size_t i = 0; i < 64; ++i)
    {
      ASSERT_EQ(gotA[i], wantA[i]) << "vector " << v << " sample " << i;
      ASSERT_EQ(gotB[i], wantB[i]) << "vector " << v << " sample " << i;
    }
  }
}

// Filters of a group each have their own input, cutoff and q; on every
// path, with counts that take one or several passes and leave lanes unused, every output, the runaway count and the state carried to the
// next vector equal single filters'.
TEST(Resonator, GroupEqualsSingleFiltersOnEveryPath)
{
  constexpr int kMost = 19;
  // Each SIMD path is forced in turn, so every path must match the scalar filters.
  for (SimdLevel path : {SimdLevel::kSse2, SimdLevel::kAvx2, SimdLevel::kAvx512})
    for (int count : {kMost, 7, 2})
    {
      ResonatorFilter want[kMost], got[kMost];
      uint32_t seed = 7;
      auto noise = [&seed]
      {
        seed = seed * 1664525u + 1013904223u;
        return float(int32_t(seed)) * 4.6566e-10f;
      };
      for (int v = 0; v < 80; ++v)
      {
        const int mode = (v / 9) % 5;  // 4 is not a mode: silence
        SignalBlock in[kMost], cutoff[kMost], q[kMost], out[kMost];
        ResonatorJob jobs[kMost];
        for (int f = 0; f < count; ++f)
        {
          for (size_t i = 0; i < 64; ++i)
            in[f][i] = noise() * float(f + 1) * 0.25f;
          if (v == 40 && f == 1)
            in[f][9] = 3e8f;  // one filter runs away for a while
          // Filter 0 gets a NaN cutoff on every vector.
          cutoff[f] = filled(f == 0 ? NAN : 80.f + 1900.f * float((v + 3 * f) % 13));
          q[f] = filled(0.01f + 0.98f * float((v + f) % 7) / 6.f);
          // Each job holds the filter, its input, cutoff and q, and the output to write.
          jobs[f] = {&got[f], &in[f], &cutoff[f], &q[f], &out[f]};
        }
        ResonatorFilter::processGroup(jobs, count, mode, 48000.f, path);
        for (int f = 0; f < count; ++f)
        {
          const SignalBlock w = want[f].process(in[f], cutoff[f], q[f], mode, 48000.f);
          for (size_t i = 0; i < 64; ++i)
          {
            // A NaN output cannot compare equal, so the grouped result must simply be NaN where
            // the single filter's is.
            if (std::isnan(w[i]))
              ASSERT_TRUE(std::isnan(out[f][i]))
                  << "count " << count << " vector " << v << " filter " << f;
            else
              ASSERT_EQ(out[f][i], w[i])
                  << "count " << count << " vector " << v << " filter " << f << " sample " << i;
          }
          ASSERT_EQ(got[f].badBlockCount(), want[f].badBlockCount())
              << "vector " << v << " filter " << f;
        }
      }
      // The 3e8 sample fed to filter 1 at vector 40 must have produced at least one runaway block.
      EXPECT_GT(want[1].badBlockCount(), 0u);
    }
}
