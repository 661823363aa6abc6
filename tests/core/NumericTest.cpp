// Every float-to-int conversion against the values that make a plain cast
// undefined: NaN, infinities, the edges of the integer range.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "core/Numeric.h"

namespace ko
{
namespace
{

// One input and the expected result of each conversion under test.
struct Case
{
  float x;
  int32_t orZero;
  int32_t saturated;
  int32_t orIndefinite;
  int32_t clampedSmall;  // into [-1, 8]
  uint32_t count;
};

const float kNan = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

TEST(NumericTest, ConversionsNameTheirOutOfRangeBehaviour)
{
  // Out of range or NaN, truncateOrZero gives 0, truncateOrIndefinite gives INT32_MIN, and
  // floatToIntTowardZero saturates, sending NaN to 0. The clamped form sends NaN to its lower
  // bound. saturateToCount floors negatives at 0 and caps at 4294967040, the largest float below
  // 2^32.
  const Case cases[] = {
      {0.f, 0, 0, 0, 0, 0u},
      {-0.f, 0, 0, 0, 0, 0u},
      {2.9f, 2, 2, 2, 2, 2u},
      {-2.9f, -2, -2, -2, -1, 0u},
      {7.99f, 7, 7, 7, 7, 7u},
      {8.f, 8, 8, 8, 8, 8u},
      {1e6f, 1000000, 1000000, 1000000, 8, 1000000u},
      // The largest float below 2^31 is still in range.
      {2147483520.f, 2147483520, 2147483520, 2147483520, 8, 2147483520u},
      {2147483648.f, 0, INT32_MAX, INT32_MIN, 8, 2147483648u},
      {-2147483648.f, 0, INT32_MIN, INT32_MIN, -1, 0u},
      {4294967040.f, 0, INT32_MAX, INT32_MIN, 8, 4294967040u},
      {4294967296.f, 0, INT32_MAX, INT32_MIN, 8, 4294967040u},
      {kInf, 0, INT32_MAX, INT32_MIN, 8, 4294967040u},
      {-kInf, 0, INT32_MIN, INT32_MIN, -1, 0u},
      {kNan, 0, 0, INT32_MIN, -1, 0u},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.x);
    // All five conversions run on the same input, so one row records how each of them handles that
    // value.
    EXPECT_EQ(truncateOrZero(c.x), c.orZero);
    EXPECT_EQ(floatToIntTowardZero(c.x), c.saturated);
    EXPECT_EQ(truncateOrIndefinite(c.x), c.orIndefinite);
    EXPECT_EQ(truncateClamped<int32_t>(c.x, -1, 8), c.clampedSmall);
    EXPECT_EQ(saturateToCount(c.x), c.count);
  }
}

TEST(NumericTest, RoundWrappedWrapsLargeStepsAndIgnoresNonNumbers)
{
  EXPECT_EQ(roundWrapped(2.5f), 2u);  // to nearest even
  EXPECT_EQ(roundWrapped(3.5f), 4u);
  // A negative step wraps modulo 2^32.
  EXPECT_EQ(roundWrapped(-1.f), 0xffffffffu);
  EXPECT_EQ(roundWrapped(4294967296.f), 0u);  // one whole cycle
  // 1.5 * 2^32 wraps to 2^31.
  EXPECT_EQ(roundWrapped(6442450944.f), 0x80000000u);
  EXPECT_EQ(roundWrapped(1e19f), 0u);
  // Infinity and NaN both give 0.
  EXPECT_EQ(roundWrapped(kInf), 0u);
  EXPECT_EQ(roundWrapped(kNan), 0u);
}

}  // namespace
}  // namespace ko
