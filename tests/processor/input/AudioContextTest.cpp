#include "processor/input/AudioContext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace ko
{
namespace
{

// Runs `vectors` vectors of the clock and returns the phasor of the last one.
SignalBlock runClock(TempoClock& clock, int vectors)
{
  for (int i = 0; i < vectors; ++i)
    clock.processVector();
  return clock.phasor;
}

TEST(TempoClock, StoppedTransportGivesMinusOneEverywhere)
{
  TempoClock clock;
  clock.setTime(false, 3.5, 120, 48000);
  for (int v = 0; v < 3; ++v)
  {
    const SignalBlock p = runClock(clock, 1);
    for (float s : p)
      ASSERT_EQ(s, -1.f);
  }
  // Playing but with a position that does not move counts as stopped too.
  clock.setTime(true, 3.5, 120, 48000);
  clock.processVector();
  clock.setTime(true, 3.5, 120, 48000);
  EXPECT_EQ(runClock(clock, 1)[10], -1.f);
}

TEST(TempoClock, StartingAt120BpmAnd48kHzBeginsAtZeroAndRisesByTheNominalRate)
{
  TempoClock clock;
  clock.setTime(false, 0.0, 120, 48000);
  runClock(clock, 2);
  clock.setTime(true, 7.3, 120, 48000);
  const SignalBlock p = runClock(clock, 1);
  EXPECT_EQ(p[0], 0.f);
  EXPECT_DOUBLE_EQ(clock.increment, 1.0 / 24000.0);
  float expected = 0.f;
  for (size_t i = 0; i < 64; ++i)
  {
    ASSERT_EQ(p[i], expected);
    expected = float(double(expected) + 1.0 / 24000.0);
  }
}

TEST(TempoClock, RunningBlocksRelockToTheHostPositionAndMeasureTheRate)
{
  TempoClock clock;
  const double perSample = 120.0 / 60.0 / 48000.0;
  double position = 1.25;
  clock.setTime(true, position, 120, 48000);
  for (int block = 0; block < 4; ++block)
  {
    runClock(clock, 8);                  // 512 samples
    position += 512 * perSample * 1.01;  // the host runs a little fast
    clock.setTime(true, position, 120, 48000);
    EXPECT_EQ(clock.phase, float(position - std::floor(position)));
    EXPECT_NEAR(clock.increment, 512 * perSample * 1.01 / 512, 1e-15);
  }
}

TEST(TempoClock, PositionJumpsAndOddPositions)
{
  struct Case
  {
    const char* name;
    double first, second;  // positions of two running blocks, 512 samples apart
    float phase;           // phase after the second
    double increment;      // measured rate after the second
  };
  const Case cases[] = {
      {"beat wraps between blocks", 10.9, 11.1, float(11.1 - 11.0),
       (11.1 - 11.0 - 0.9 + 1.0) / 512},
      {"whole beat gives phase 0", 1.5, 2.0, 0.f, 0.5 / 512},
      {"pre-roll passes unchanged", -1.0, -0.5, -0.5f, 0.5 / 512},
      {"a backwards jump counts as a wrap", 5.5, 5.25, 0.25f, (0.25 - 0.5 + 1.0) / 512},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    TempoClock clock;
    clock.setTime(true, c.first, 120, 48000);
    runClock(clock, 8);
    clock.setTime(true, c.second, 120, 48000);
    EXPECT_FLOAT_EQ(clock.phase, c.phase);
    EXPECT_NEAR(clock.increment, c.increment, 1e-12);
    EXPECT_EQ(runClock(clock, 1)[0], clock.phasor[0]);
  }
}

TEST(TempoClock, NonFiniteTransportIsIgnored)
{
  TempoClock clock;
  clock.setTime(true, 2.25, 120, 48000);
  runClock(clock, 1);
  const float phase = clock.phase;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  clock.setTime(true, nan, 120, 48000);
  clock.setTime(true, 3.0, inf, 48000);
  EXPECT_EQ(clock.phase, phase);
  EXPECT_EQ(clock.lastPosition, 2.25);
  // A host sample rate of 0 on the first block gives a standing phasor, not infinity.
  TempoClock zeroRate;
  zeroRate.setTime(true, 1.5, 120, 0.0);
  for (float s : runClock(zeroRate, 1))
    ASSERT_EQ(s, 0.f);
}

TEST(TempoClock, ShortBlocksKeepTheLastRate)
{
  // Host blocks shorter than a vector: two transports arrive with no vector
  // run between them; the rate measured before stays.
  TempoClock clock;
  clock.setTime(true, 1.0, 120, 48000);
  runClock(clock, 1);
  clock.setTime(true, 1.0 + 64.0 / 24000.0, 120, 48000);
  const double rate = clock.increment;
  EXPECT_NEAR(rate, 1.0 / 24000.0, 1e-12);
  clock.setTime(true, 1.0 + 96.0 / 24000.0, 120, 48000);  // no vector since
  EXPECT_EQ(clock.increment, rate);
  for (float s : runClock(clock, 1))
    ASSERT_TRUE(std::isfinite(s));
}

TEST(TempoClock, WrapsOnlyAboveOne)
{
  TempoClock clock;
  clock.setTime(true, 0.5, 120, 48000);
  clock.phase = 0.75f;
  clock.increment = 0.25;
  const SignalBlock p = runClock(clock, 1);
  EXPECT_EQ(p[0], 0.75f);
  EXPECT_EQ(p[1], 1.0f);
  EXPECT_EQ(p[2], 0.25f);
}

TEST(AudioContext, ClearMakesTheNextMovingBlockAStart)
{
  AudioContext context(0, 2);
  EXPECT_EQ(context.outputs.size(), 2u);
  EXPECT_TRUE(context.inputs.empty());
  context.setTime(true, 1.0, 120, 48000);
  context.processVector(0);
  context.setTime(true, 1.1, 120, 48000);
  context.clear();
  EXPECT_EQ(context.clock.increment, 0.0);
  context.setTime(true, 1.3, 90, 48000);
  EXPECT_EQ(context.clock.phase, 0.f);
  EXPECT_DOUBLE_EQ(context.clock.increment, 90.0 / 60.0 / 48000.0);
}

}  // namespace
}  // namespace ko
