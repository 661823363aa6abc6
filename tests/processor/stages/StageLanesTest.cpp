// The stages' lane arithmetic against its scalar originals, bit for bit, on
// the inputs where the two could part: NaNs, infinities, signed zeros,
// values at the ends of the ranges.

#include "processor/dsp/simd/Lanes4.h"
#include "processor/stages/StageCommon.h"
#include "processor/stages/StageLanes.h"
#include "support/FloatBits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

using namespace ko;
using ko::test::bitsOf;

namespace
{

using V = simd::Lanes4;

// Builds the inputs where lane code and scalar code are most likely to part. These are NaNs of
// both signs, infinities, signed zeros, the smallest subnormal and normal, and the largest finite
// values. It also takes arguments near where 2 to the x leaves the float range: 128 overflows, and
// below -149 the result falls under the smallest subnormal.
std::vector<float> edgeValues()
{
  const float inf = std::numeric_limits<float>::infinity();
  std::vector<float> values = {0.f,
                               -0.f,
                               std::numeric_limits<float>::quiet_NaN(),
                               -std::numeric_limits<float>::quiet_NaN(),
                               inf,
                               -inf,
                               std::numeric_limits<float>::denorm_min(),
                               -std::numeric_limits<float>::min(),
                               std::numeric_limits<float>::max(),
                               -std::numeric_limits<float>::max(),
                               -127.f,
                               -126.99f,
                               -149.5f,
                               127.999f,
                               128.f,
                               1.f,
                               -1.f,
                               0.5f};
  // A ramp of 81 values from -14.8 to 14.8 in steps of 0.37 covers the ordinary range between the
  // edges.
  for (int i = -40; i <= 40; ++i)
    values.push_back(0.37f * static_cast<float>(i));
  // Pads with 3s to a whole number of lane widths, so each load in the tests reads full lanes and
  // never past the end of the vector.
  while (values.size() % V::kWidth != 0)
    values.push_back(3.f);
  return values;
}

}  // namespace

TEST(StageLanes, FastExp2MatchesTheScalarBits)
{
  const std::vector<float> x = edgeValues();
  // Each group of lanes goes through the lane version at once and is then compared lane by lane
  // with the scalar fastExp2 of the same input. The streamed value names the input that failed.
  for (size_t i = 0; i < x.size(); i += V::kWidth)
  {
    float out[V::kWidth];
    V::store(out, fastExp2Lanes<V>(V::load(&x[i])));
    for (int l = 0; l < V::kWidth; ++l)
      EXPECT_EQ(bitsOf(out[l]), bitsOf(fastExp2(x[i + l]))) << x[i + l];
  }
}

TEST(StageLanes, MinAndMaxMatchTheStandardOnesBitForBit)
{
  // Every pair of edge values, both ways round.
  const std::vector<float> x = edgeValues();
  // Each edge value b is broadcast to every lane and paired with each group of inputs in both
  // argument orders. Order matters because std::min and std::max return their first argument when
  // the comparison is false: std::min(0.f, -0.f) gives +0 while std::min(-0.f, 0.f) gives -0. A
  // NaN passes through or not by its position in the same way.
  for (float b : x)
    for (size_t i = 0; i < x.size(); i += V::kWidth)
    {
      float lo[V::kWidth], hi[V::kWidth];
      V::store(lo, stdMin<V>(V::load(&x[i]), V::set(b)));
      V::store(hi, stdMax<V>(V::load(&x[i]), V::set(b)));
      for (int l = 0; l < V::kWidth; ++l)
      {
        // ASSERT rather than EXPECT stops at the first mismatch, so one fault does not repeat over
        // the many pairs.
        ASSERT_EQ(bitsOf(lo[l]), bitsOf(std::min(x[i + l], b))) << x[i + l] << " " << b;
        ASSERT_EQ(bitsOf(hi[l]), bitsOf(std::max(x[i + l], b))) << x[i + l] << " " << b;
      }
      V::store(lo, stdMin<V>(V::set(b), V::load(&x[i])));
      V::store(hi, stdMax<V>(V::set(b), V::load(&x[i])));
      for (int l = 0; l < V::kWidth; ++l)
      {
        ASSERT_EQ(bitsOf(lo[l]), bitsOf(std::min(b, x[i + l]))) << b << " " << x[i + l];
        ASSERT_EQ(bitsOf(hi[l]), bitsOf(std::max(b, x[i + l]))) << b << " " << x[i + l];
      }
    }
}
