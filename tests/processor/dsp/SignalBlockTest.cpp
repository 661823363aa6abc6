// The block helpers every stage leans on: a ramp that lands on its end value
// at the last sample, and fill and scale over all 64 samples.

#include <gtest/gtest.h>

#include "processor/dsp/SignalBlock.h"

namespace ko
{
namespace
{

TEST(SignalBlockTest, RampFractionsStepByOneSixtyFourthUpToOne)
{
  for (size_t i = 0; i < kFloatsPerVector; ++i)
    EXPECT_EQ(kRampFractions.v[i], static_cast<float>(i + 1) / 64.f);
  EXPECT_EQ(kRampFractions.v[kFloatsPerVector - 1], 1.f);
}

TEST(SignalBlockTest, RampFillAndScaleCoverEverySample)
{
  SignalBlock b;
  b.ramp(2.f, -6.f);
  for (size_t i = 0; i < kFloatsPerVector; ++i)
    EXPECT_EQ(b[i], 2.f + (-8.f) * (static_cast<float>(i + 1) / 64.f));
  EXPECT_EQ(b[63], -6.f);
  b.scale(0.5f);
  EXPECT_EQ(b[63], -3.f);
  EXPECT_EQ(b[0], 1.f - 0.0625f);
  b.fill(7.f);
  for (float x : b)
    EXPECT_EQ(x, 7.f);
  EXPECT_EQ(SignalBlock::filled(-1.f)[17], -1.f);
}

}  // namespace
}  // namespace ko
