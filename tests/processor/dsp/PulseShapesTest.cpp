/*
 * Checks that makeShapeTable fills a float table from a shape index and a rhythm index. Each case
 * builds a fresh table through table() and compares its entries with exact or near values: flat,
 * ramp and squared shapes, rhythm step patterns, bump peaks and stepped levels, and silence for
 * indexes out of range. The checks assume a table of 768 entries, index 0 to 767.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "processor/dsp/PulseShapes.h"

using namespace ko;

namespace
{

std::vector<float> table(int shape, int rhythm)
{
  // The -7 fill exposes any entry that makeShapeTable leaves unwritten, since no expected value is
  // -7.
  std::vector<float> t(kPulseTableSize, -7.f);
  makeShapeTable(t, shape, rhythm, 0);
  return t;
}

}  // namespace

TEST(PulseShapes, SingleStepShapes)
{
  const std::vector<float> rect = table(1, 0);
  // Entries 0 and 767 stay zero even for a flat shape, and only entries 1 to 766 carry the pulse.
  EXPECT_EQ(rect[0], 0.f);
  EXPECT_EQ(rect[767], 0.f);
  for (size_t i = 1; i <= 766; ++i)
    ASSERT_EQ(rect[i], 1.f) << i;

  const std::vector<float> ramp = table(2, 0);
  EXPECT_EQ(ramp[0], 0.f);
  EXPECT_EQ(ramp[767], 0.f);
  for (size_t i = 1; i <= 766; ++i)
    ASSERT_NEAR(ramp[i], float(i + 1) / 768.f, 1e-4f) << i;
  EXPECT_NEAR(ramp[766], 767.f / 768.f, 1e-4f);

  const std::vector<float> down = table(5, 0);  // (1 - x)^2
  // Entry 383 is phase 384/768 = 0.5, and (1 - 0.5)^2 = 0.25.
  EXPECT_NEAR(down[383], 0.25f, 1e-4f);         // phase 384/768
}

TEST(PulseShapes, RhythmStepPatterns)
{
  // Played steps start one entry early; each step is L entries long.
  struct Case
  {
    int rhythm;
    std::vector<std::pair<int, int>> played;  // inclusive entry ranges holding 1.0
  } cases[] = {
      {1, {{1, 382}, {383, 766}}},
      {2, {{1, 382}}},
      {5, {{1, 254}}},
      {8, {{1, 190}, {191, 382}}},
      {9, {{1, 190}, {383, 574}}},
      {10, {{1, 190}}},
      {6, {{1, 190}, {191, 382}, {383, 574}, {575, 766}}},
  };
  // Rhythm 8 is an example: steps are 192 entries, so the second step, shifted one early, covers
  // 191 to 382.
  for (const Case& c : cases)
  {
    const std::vector<float> t = table(1, c.rhythm);
    for (int i = 0; i < kPulseTableSize; ++i)
    {
      bool inPlayed = false;
      for (auto [a, b] : c.played)
        inPlayed = inPlayed || (i >= a && i <= b);
      // Entry 0 and entry 767 must also be zero, since no played range reaches them.
      ASSERT_EQ(t[size_t(i)], inPlayed ? 1.f : 0.f) << "rhythm " << c.rhythm << " entry " << i;
    }
  }
}

TEST(PulseShapes, GaussBumpsAndSequenceSteps)
{
  const std::vector<float> g = table(0, 1);  // two bumps
  // Splitting at 383 isolates each bump, and their peaks fall near 191 and 575, one entry early of
  // each half's centre.
  const auto peak1 = std::max_element(g.begin(), g.begin() + 383) - g.begin();
  const auto peak2 = std::max_element(g.begin() + 383, g.end()) - g.begin();
  EXPECT_NEAR(double(peak1), 191.0, 1.0);
  EXPECT_NEAR(double(peak2), 575.0, 1.0);
  EXPECT_NEAR(g[size_t(peak1)], 1.f, 1e-4f);

  // Within each 256-entry step, the early entries hold 0.5 and the later ones 1.
  const std::vector<float> ab = table(6, 3);  // three steps of 256
  EXPECT_EQ(ab[10], 0.5f);
  EXPECT_EQ(ab[200], 1.f);
  EXPECT_EQ(ab[255], 0.5f);  // second step begins at phase 0
  EXPECT_EQ(ab[300], 0.5f);
  EXPECT_EQ(ab[450], 1.f);

  EXPECT_EQ(table(3, 7), table(3, 7));  // rebuilding gives the same table
}

TEST(PulseShapes, OutOfRangeArgumentsGiveSilenceAndSmallTablesAreSafe)
{
  // Shape 7 and rhythm 11 are already past the valid indexes, as are negatives, and each must zero
  // the whole table.
  for (auto [shape, rhythm] : {std::pair{-1, 0}, {7, 0}, {0, -1}, {0, 11}, {1000, 1000}})
  {
    const std::vector<float> t = table(shape, rhythm);
    for (float v : t)
      ASSERT_EQ(v, 0.f);
  }
  std::vector<float> empty;
  // An empty table is left empty, with no write.
  makeShapeTable(empty, 1, 0, 0);
  EXPECT_TRUE(empty.empty());
  std::vector<float> three(3, 5.f);
  // A 3-entry table still keeps both end entries at zero.
  makeShapeTable(three, 1, 10, 0);
  EXPECT_EQ(three[0], 0.f);
  EXPECT_EQ(three[2], 0.f);
}
