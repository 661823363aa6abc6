/*
 * Checks ringLength, which picks the smallest power of two at least as large as the needed count,
 * clamped between the given smallest and largest lengths. The rows run from zero and exact powers
 * of two to a request above the upper bound and the largest size_t.
 */
#include <gtest/gtest.h>

#include <cstddef>

#include "core/RingLength.h"

namespace ko
{
namespace
{

TEST(RingLength, SmallestPowerOfTwoWithinItsBounds)
{
  struct Case
  {
    size_t needed, smallest, largest, length;
  };
  // Worked rows: 5 rounds up to 8 and 65 to 128, while 64 stays. With bounds 64 and 1024, a need
  // of 1 rises to 64 and 1025 is cut to 1024 rather than refused. The largest size_t yields
  // kLargestRingLength.
  const Case cases[] = {
      {0, 1, kLargestRingLength, 1},
      {1, 1, kLargestRingLength, 1},
      {5, 1, kLargestRingLength, 8},
      {64, 1, kLargestRingLength, 64},
      {65, 1, kLargestRingLength, 128},
      {1, 64, 1024, 64},
      {1000, 64, 1024, 1024},
      {1025, 64, 1024, 1024},
      {~size_t(0), 1, kLargestRingLength, kLargestRingLength},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ringLength(c.needed, c.smallest, c.largest), c.length)
        << c.needed << " " << c.smallest << " " << c.largest;
}

}  // namespace
}  // namespace ko
