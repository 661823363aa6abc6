#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "processor/dsp/StereoMix.h"

using namespace ko;

// Both paths equal a plain loop over partials and samples, operation for
// operation: partials whose four gain sums are zero are left out, a partial
// with only one channel's gain still reaches both sums (the other with 0).
TEST(StereoMix, PathsEqualThePlainLoop)
{
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> unit(-1.f, 1.f);
  alignas(16) float base[4][64], slope[4][64];
  SignalBlock signals[64];
  for (int round = 0; round < 20; ++round)
  {
    for (int p = 0; p < 64; ++p)
    {
      for (int k = 0; k < 4; ++k)
      {
        base[k][p] = unit(rng);
        slope[k][p] = unit(rng) * 0.1f;
      }
      if (p % 5 == 0)  // silent
        for (int k = 0; k < 4; ++k)
          base[k][p] = slope[k][p] = 0.f;
      if (p % 7 == 1)  // right only
        base[0][p] = base[3][p] = slope[0][p] = slope[3][p] = 0.f;
      for (float& x : signals[p])
        x = unit(rng);
    }
    if (round == 3)
      signals[5][9] = NAN;  // left out with its silent partial

    SignalBlock wantL, wantR;
    for (size_t i = 0; i < 64; ++i)
    {
      const float f = float(i + 1) * 0.015625f;
      float l = 0.f, r = 0.f;
      for (int p = 0; p < 64; ++p)
      {
        const float bl = base[0][p] + base[3][p], sl = slope[0][p] + slope[3][p];
        const float br = base[1][p] + base[2][p], sr = slope[1][p] + slope[2][p];
        if (bl == 0.f && sl == 0.f && br == 0.f && sr == 0.f)
          continue;
        l = l + (bl + sl * f) * signals[p][i];
        r = r + (br + sr * f) * signals[p][i];
      }
      wantL[i] = l;
      wantR[i] = r;
    }
    for (SimdLevel path : {SimdLevel::kSse2, SimdLevel::kAvx2, SimdLevel::kAvx512})
    {
      SignalBlock left, right;
      mixStereoRamps(base, slope, signals, left, right, path);
      ASSERT_EQ(std::memcmp(left.data, wantL.data, sizeof left.data), 0)
          << "round " << round << " path " << int(path);
      ASSERT_EQ(std::memcmp(right.data, wantR.data, sizeof right.data), 0)
          << "round " << round << " path " << int(path);
    }
  }
}
