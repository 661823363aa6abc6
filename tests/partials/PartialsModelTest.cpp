// Statistics of the instrument's partials sets.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "PartialsTestUtils.h"
#include "partials/ZiruPartials.h"

using partials_test::makePartial;

namespace
{

// The time tracks of a set, with the largest number of partials active at once and the time at
// which that maximum is reached.
struct ActiveCase
{
  const char* name;
  std::vector<std::vector<float>> times;  // one time track per partial
  size_t maxActive;
  float maxActiveTime;
};

}  // namespace

// calcPartialsStats counts overlapping time ranges. The cases pin down ties: a later time reaching
// the same maximum replaces an earlier one, an end equal to a start counts as an overlap, and
// disjoint ranges report the later start, 2.
TEST(ZiruPartialsStats, MaximumActivePartials)
{
  const ActiveCase cases[] = {
      {"one partial", {{0.5f, 0.75f, 1.0f}}, 1, 0.5f},
      {"three overlapping", {{0.f, 2.f}, {1.f, 3.f}, {1.5f, 4.f}}, 3, 1.5f},
      {"two starting together", {{0.f, 1.f}, {0.f, 2.f}}, 2, 0.f},
      {"same maximum reached later wins",
       {{0.f, 1.f}, {0.5f, 1.f}, {2.f, 3.f}, {2.5f, 3.f}},
       2,
       2.5f},
      {"end meets start counts as overlap", {{0.f, 1.f}, {1.f, 2.f}}, 2, 1.f},
      {"disjoint", {{0.f, 1.f}, {2.f, 3.f}}, 1, 2.f},
  };
  for (const ActiveCase& c : cases)
  {
    SCOPED_TRACE(c.name);
    ZiruPartials set;
    for (const auto& t : c.times)
      set.partials.push_back(makePartial(t));
    calcPartialsStats(set);
    EXPECT_EQ(set.nPartials, c.times.size());
    EXPECT_EQ(set.maxActivePartials, c.maxActive);
    EXPECT_FLOAT_EQ(set.maxActiveTime, c.maxActiveTime);
    ASSERT_EQ(set.partialTimeRanges.size(), c.times.size());
    for (size_t i = 0; i < c.times.size(); ++i)
    {
      // Each partial's range runs from its first time to its last.
      EXPECT_FLOAT_EQ(set.partialTimeRanges[i].first, c.times[i].front());
      EXPECT_FLOAT_EQ(set.partialTimeRanges[i].second, c.times[i].back());
    }
  }
}

TEST(ZiruPartialsStats, RangesOfOnePartial)
{
  ZiruPartials set;
  set.partials.push_back(
      makePartial({0.5f, 0.75f, 1.0f}, {0.1f, 0.3f, 0.2f}, {-1.f, 0.f, 1.f}, {0.2f, 0.3f, 0.4f}));
  calcPartialsStats(set);
  calcMeanFrequencies(set);
  EXPECT_FLOAT_EQ(set.timeRange.first, 0.5f);
  EXPECT_FLOAT_EQ(set.timeRange.second, 1.0f);
  EXPECT_FLOAT_EQ(set.ampRange.first, 0.1f);
  EXPECT_FLOAT_EQ(set.ampRange.second, 0.3f);
  EXPECT_FLOAT_EQ(set.freqRange.first, -1.f);
  EXPECT_FLOAT_EQ(set.freqRange.second, 1.f);
  EXPECT_FLOAT_EQ(set.bandwidthRange.first, 0.2f);
  EXPECT_FLOAT_EQ(set.bandwidthRange.second, 0.4f);
  // 0 fits the plain average of the frequencies, (-1 + 0 + 1) / 3.
  EXPECT_FLOAT_EQ(set.partials[0].meanFrequency, 0.f);
  EXPECT_FALSE(set.partials[0].flag);
}

// With no partials, the time range resets to 0..0 and the counts and per-partial ranges are
// cleared. The amplitude range and the maximum-active values keep their earlier values.
TEST(ZiruPartialsStats, EmptySetKeepsOtherStatistics)
{
  ZiruPartials set;
  set.timeRange = {1.f, 2.f};
  set.ampRange = {0.25f, 0.5f};
  set.nPartials = 7;
  set.maxActivePartials = 3;
  set.maxActiveTime = 1.5f;
  set.partialTimeRanges.push_back({1.f, 2.f});
  calcPartialsStats(set);
  EXPECT_EQ(set.timeRange.first, 0.f);
  EXPECT_EQ(set.timeRange.second, 0.f);
  EXPECT_EQ(set.nPartials, 0u);
  EXPECT_TRUE(set.partialTimeRanges.empty());
  EXPECT_EQ(set.ampRange.first, 0.25f);
  EXPECT_EQ(set.ampRange.second, 0.5f);
  EXPECT_EQ(set.maxActivePartials, 3u);
  EXPECT_EQ(set.maxActiveTime, 1.5f);
}

TEST(ZiruPartialsStats, PartialWithoutFramesAndSilentSets)
{
  ZiruPartials set;
  set.partials.push_back(makePartial({1.f, 2.f}, {0.f, 0.f}, {0.f, 0.f}, {0.2f, 0.4f}));
  set.partials.push_back(ZiruPartial{});
  calcPartialsStats(set);
  calcMeanFrequencies(set);
  // The lower end is 0 although the first partial's bandwidths are 0.2 and 0.4, which follows from
  // the frameless partial's 0..0 range.
  EXPECT_EQ(set.bandwidthRange.first, 0.f);
  EXPECT_FLOAT_EQ(set.bandwidthRange.second, 0.4f);
  EXPECT_EQ(set.timeRange.first, 0.f);
  EXPECT_EQ(set.timeRange.second, 2.f);
  EXPECT_EQ(set.partialTimeRanges[1].first, 0.f);
  EXPECT_EQ(set.partialTimeRanges[1].second, 0.f);
  // all amplitudes 0: the upper end stays at the smallest normal float
  EXPECT_EQ(set.ampRange.first, 0.f);
  EXPECT_EQ(set.ampRange.second, FLT_MIN);
  // a track the range does not know
  const ko::Interval phase = calcFieldRange(set, Symbol("phase"));
  EXPECT_EQ(phase.first, 0.f);
  EXPECT_EQ(phase.second, FLT_MIN);
  // without partials the range is the starting interval
  EXPECT_EQ(calcFieldRange(ZiruPartials{}, Symbol("time")).first, FLT_MAX);
  EXPECT_TRUE(std::isnan(set.partials[1].meanFrequency));
  EXPECT_EQ(set.partials[1].frameCount(), 0u);
}

// NaN times must not stall or overrun the sweep. Partials 1 (0 to 2) and 2 (0.5 to 1.5) overlap,
// so at least 2 are active. The 50 all-NaN partials exercise NaN comparisons.
TEST(ZiruPartialsStats, NaNTimesDoNotBreakTheSweep)
{
  const float nan = std::nanf("");
  ZiruPartials set;
  set.partials.push_back(makePartial({nan, 1.f}));
  set.partials.push_back(makePartial({0.f, nan, 2.f}));
  set.partials.push_back(makePartial({0.5f, 1.5f}));
  for (int i = 0; i < 50; ++i)
    set.partials.push_back(makePartial({nan, nan}));
  calcPartialsStats(set);
  EXPECT_EQ(set.nPartials, set.partials.size());
  EXPECT_LE(set.maxActivePartials, set.partials.size());
  EXPECT_GE(set.maxActivePartials, 2u);
}
