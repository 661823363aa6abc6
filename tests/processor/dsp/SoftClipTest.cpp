/*
 * Pins softClip on a SignalBlock: exact outputs for zero, ±1, large, infinite and NaN inputs. A
 * sweep from -3 to 3 then checks the small-signal slope, the ±1 bound, a monotonic rise and odd
 * symmetry.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "processor/dsp/SoftClip.h"

using namespace ko;

TEST(SoftClip, PinnedValues)
{
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case
  {
    float in, out;
  } cases[] = {
      {0.f, 0.f}, {2.f, 1.f},   {-2.f, -1.f},       {5.f, 1.f},           {-1e9f, -1.f},
      {inf, 1.f}, {-inf, -1.f}, {1.f, 0.79296875f}, {-1.f, -0.79296875f}, {nan, -1.f},
  };
  SignalBlock in;
  for (size_t i = 0; i < std::size(cases); ++i)
    in[i] = cases[i].in;
  const SignalBlock out = softClip(in);
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(out[i], cases[i].out) << "input " << cases[i].in;
}

TEST(SoftClip, SmallSignalsHaveSlopeBelowOneAndCurveIsOddAndBounded)
{
  SignalBlock in;
  for (size_t i = 0; i < 64; ++i)
    in[i] = -3.f + 6.f * float(i) / 63.f;
  // 0.01 maps to 0.009375, a slope of 0.9375 near zero. Because this sample breaks the sweep, the
  // monotonic check starts at i = 2.
  in[0] = 0.01f;
  const SignalBlock out = softClip(in);
  EXPECT_NEAR(out[0], 0.009375f, 2e-6f);
  for (size_t i = 1; i < 64; ++i)
  {
    EXPECT_LE(std::fabs(out[i]), 1.f);
    if (i > 1)
    {
      EXPECT_GE(out[i], out[i - 1]);  // monotonic
    }
  }
  SignalBlock neg;
  for (size_t i = 0; i < 64; ++i)
    neg[i] = -in[i];
  const SignalBlock outNeg = softClip(neg);
  for (size_t i = 0; i < 64; ++i)
    EXPECT_NEAR(outNeg[i], -out[i], 2e-6f);
}
