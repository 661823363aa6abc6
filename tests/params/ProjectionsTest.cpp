/*
 * Checks the Projection function objects in the projections namespace and the dspwindows curves at
 * fixed points. Further checks cover the joins of the ease in-out curves, the accuracy of
 * signedSquareRoot, and the interval builders with degenerate intervals. The last test shows that
 * compose keeps its own copies. Each Projection is called like a function on a float; a
 * default-constructed one throws std::bad_function_call.
 */
#include <cmath>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "params/Projections.h"

using namespace ko;

namespace
{
// Holds a pointer to a projection, so named projections and dspwindows share one table.
struct Case
{
  const char* label;
  const Projection* f;
  float x;
  float expected;
  float tolerance;
};

// bellCurve's expected value at both ends, 2 to the power -10.
const float kBellEnd = std::ldexp(1.f, -10);
// The alternating sum of the five flat-top terms, the window's value at 0 and 1, which is below
// zero.
const float kFlatTopEnd = 0.21557894f - 0.41663158f + 0.27726316f - 0.083578944f + 0.006947368f;
}  // namespace

TEST(Projections, ConstantsAtEndsAndMiddle)
{
  using namespace projections;
  // rectangle is 1 on the closed interval 0.25..0.75 and 0 one float step outside it. overshoot
  // passes above 1 (1.125 at 0.75) before ending at 1. hamming stays at 0.08 at its ends instead
  // of reaching 0.
  const Case cases[] = {
      {"zero", &zero, 123.f, 0.f, 0.f},
      {"identity", &identity, -3.5f, -3.5f, 0.f},
      {"squared", &squared, -3.f, 9.f, 0.f},
      {"oneMinus", &oneMinus, 0.25f, 0.75f, 0.f},
      {"clampUnit below", &clampUnit, -2.f, 0.f, 0.f},
      {"clampUnit above", &clampUnit, 2.f, 1.f, 0.f},
      {"clampUnit inside", &clampUnit, 0.3f, 0.3f, 0.f},
      {"smoothstep 0", &smoothstep, 0.f, 0.f, 0.f},
      {"smoothstep 0.5", &smoothstep, 0.5f, 0.5f, 0.f},
      {"smoothstep 1", &smoothstep, 1.f, 1.f, 0.f},
      {"flatMiddleCubic 0", &flatMiddleCubic, 0.f, 0.f, 0.f},
      {"flatMiddleCubic 0.5", &flatMiddleCubic, 0.5f, 0.5f, 0.f},
      {"flatMiddleCubic 1", &flatMiddleCubic, 1.f, 1.f, 0.f},
      {"bellCurve 0.5", &bellCurve, 0.5f, 1.f, 0.f},
      {"bellCurve 0", &bellCurve, 0.f, kBellEnd, 1e-9f},
      {"bellCurve 1", &bellCurve, 1.f, kBellEnd, 1e-9f},
      {"easeOutQuadratic 0.5", &easeOutQuadratic, 0.5f, 0.75f, 0.f},
      {"easeInQuadratic 0.5", &easeInQuadratic, 0.5f, 0.25f, 0.f},
      {"easeOutCubic 0.5", &easeOutCubic, 0.5f, 0.875f, 0.f},
      {"easeInCubic 0.5", &easeInCubic, 0.5f, 0.125f, 0.f},
      {"easeOutQuartic 0.5", &easeOutQuartic, 0.5f, 0.9375f, 0.f},
      {"easeInQuartic 0.5", &easeInQuartic, 0.5f, 0.0625f, 0.f},
      {"overshoot 0.75", &overshoot, 0.75f, 1.125f, 0.f},
      {"overshoot 1", &overshoot, 1.f, 1.f, 0.f},
      {"signedSquare -2", &signedSquare, -2.f, -4.f, 0.f},
      {"signedSquareRoot -4", &signedSquareRoot, -4.f, -2.f, 2e-6f},
      {"signedSquareRoot 0.25", &signedSquareRoot, 0.25f, 0.5f, 5e-7f},
      {"signedSquareRoot 0", &signedSquareRoot, 0.f, 0.f, 0.f},
      {"rectangle 0.25", &dspwindows::rectangle, 0.25f, 1.f, 0.f},
      {"rectangle 0.75", &dspwindows::rectangle, 0.75f, 1.f, 0.f},
      {"rectangle below", &dspwindows::rectangle, std::nextafter(0.25f, 0.f), 0.f, 0.f},
      {"rectangle above", &dspwindows::rectangle, std::nextafter(0.75f, 1.f), 0.f, 0.f},
      {"triangle 0.5", &dspwindows::triangle, 0.5f, 1.f, 0.f},
      {"triangle 0.25", &dspwindows::triangle, 0.25f, 0.5f, 0.f},
      {"triangle 1", &dspwindows::triangle, 1.f, 0.f, 0.f},
      {"hann 0", &dspwindows::hann, 0.f, 0.f, 1e-6f},
      {"hann 0.5", &dspwindows::hann, 0.5f, 1.f, 1e-6f},
      {"hann 1", &dspwindows::hann, 1.f, 0.f, 1e-6f},
      {"hamming 0", &dspwindows::hamming, 0.f, 0.08f, 1e-6f},
      {"hamming 1", &dspwindows::hamming, 1.f, 0.08f, 1e-6f},
      {"blackman 0", &dspwindows::blackman, 0.f, 0.f, 1e-6f},
      {"blackman 0.5", &dspwindows::blackman, 0.5f, 1.f, 1e-6f},
      {"flatTop 0.5", &dspwindows::flatTop, 0.5f, 1.f, 1e-6f},
      {"flatTop 0", &dspwindows::flatTop, 0.f, kFlatTopEnd, 1e-6f},
      {"flatTop 1", &dspwindows::flatTop, 1.f, kFlatTopEnd, 1e-6f},
  };
  for (const Case& c : cases)
  {
    // Zero-tolerance cases require exact equality.
    EXPECT_NEAR((*c.f)(c.x), c.expected, c.tolerance) << c.label;
  }
  // Checks the sign, which the tolerance above would not catch.
  EXPECT_LT(dspwindows::flatTop(0.f), 0.f);
  EXPECT_EQ(signedSquareRoot(0.f), 0.f);
}

TEST(Projections, EaseInOutCurvesMeetAtTheMiddle)
{
  using namespace projections;
  for (const Projection* f : {&easeInOutQuadratic, &easeInOutCubic, &easeInOutQuartic})
  {
    EXPECT_EQ((*f)(0.f), 0.f);
    EXPECT_EQ((*f)(0.5f), 0.5f);
    EXPECT_EQ((*f)(1.f), 1.f);
    // One float step below the middle, where the in and out halves join, must already be near 0.5.
    const float below = (*f)(std::nextafter(0.5f, 0.f));
    EXPECT_NEAR(below, 0.5f, 1e-5f);
    EXPECT_LT((*f)(0.25f), 0.25f);  // eases in
    EXPECT_GT((*f)(0.75f), 0.75f);  // and out
  }
}

TEST(Projections, SignedSquareRootIsAccurateAndInvertsSignedSquare)
{
  using namespace projections;
  // The inputs span 1e-30 to 3e30. The relative error is measured against a double square root,
  // and squaring back must return the input within 1e-6 of its size.
  for (float x : {1e-30f, 1e-6f, 0.3f, 2.f, 1234.5f, 3e30f})
  {
    for (float s : {1.f, -1.f})
    {
      const float y = signedSquareRoot(s * x);
      const double exact = s * std::sqrt(double(x));
      EXPECT_LT(std::fabs((y - exact) / exact), 1e-6) << s * x;
      EXPECT_NEAR(signedSquare(y), s * x, std::fabs(x) * 1e-6f);
    }
  }
}

TEST(Projections, BuildersAndDegenerateIntervals)
{
  using namespace projections;
  // The degenerate input interval 2..2 maps every x to the first output end, 5. The reversed
  // output 9..5 at 0.25 gives 9 - 4 * 0.25 = 8.
  const Projection constLinear = linear({2.f, 2.f}, {5.f, 9.f});
  const Projection reversed = linear({0.f, 1.f}, {9.f, 5.f});
  // A log or exp over equal ends gives that end; a log or exp over 0..10 gives 0.
  const Projection constLog = log({3.f, 3.f});
  const Projection zeroLog = log({0.f, 10.f});
  const Projection constExp = exp({3.f, 3.f});
  const Projection zeroExp = exp({0.f, 10.f});
  for (float x : {-1.f, 0.f, 0.5f, 7.f})
  {
    EXPECT_EQ(constLinear(x), 5.f);
    EXPECT_EQ(constLog(x), 3.f);
    EXPECT_EQ(zeroLog(x), 0.f);
    EXPECT_EQ(constExp(x), 3.f);
    EXPECT_EQ(zeroExp(x), 0.f);
  }
  EXPECT_EQ(reversed(0.25f), 8.f);
  // log({1, 100}) at 0.5 lands on the geometric middle 10, expressed linearly as (10 - 1) / 99;
  // exp is its inverse.
  EXPECT_NEAR(log({1.f, 100.f})(0.5f), 9.f / 99.f, 1e-6f);
  EXPECT_NEAR(exp({1.f, 100.f})(9.f / 99.f), 0.5f, 1e-6f);
  EXPECT_EQ(add(1.5f)(2.f), 3.5f);

  // At 0.5 the map lands on the geometric mean sqrt(20 * 20000) = 20 * sqrt(1000), about 632.46.
  const Projection toHz = intervalMap({0.f, 1.f}, {20.f, 20000.f}, log({20.f, 20000.f}));
  const Projection fromHz = intervalMap({20.f, 20000.f}, {0.f, 1.f}, exp({20.f, 20000.f}));
  const float middle = 20.f * std::sqrt(1000.f);
  EXPECT_NEAR(toHz(0.f), 20.f, 1e-4f);
  EXPECT_NEAR(toHz(1.f), 20000.f, 1e-2f);
  EXPECT_NEAR(toHz(0.5f), middle, 1e-3f);
  EXPECT_NEAR(fromHz(20.f), 0.f, 1e-6f);
  EXPECT_NEAR(fromHz(20000.f), 1.f, 1e-6f);
  EXPECT_NEAR(fromHz(middle), 0.5f, 1e-6f);
}

TEST(Projections, ComposeAppliesTheSecondFirstAndOwnsItsParts)
{
  using namespace projections;
  Projection composed;
  {
    Projection plusOne = add(1.f);
    Projection square = squared;
    // compose(plusOne, square) applies square first: 3 * 3 + 1 = 10.
    composed = compose(plusOne, square);
  }  // the parts are gone; the composition holds copies
  EXPECT_EQ(composed(3.f), 10.f);

  Projection empty;
  // A default-constructed Projection holds no function, so calling it throws.
  EXPECT_THROW(empty(1.f), std::bad_function_call);
}
