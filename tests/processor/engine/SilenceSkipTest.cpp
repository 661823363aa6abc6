// Voices whose output would be silence skip their audio-rate work. Renders
// with skipping on and off must agree: sample for sample with the
// resonators' dither off; with it on they differ by no more than the dither
// itself adds to a render (a skipped voice drops the dither it would have
// added to silence, and its generators resume where they stopped).

#include "EngineFixture.h"

#include "processor/dsp/FloatingPointMode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace ko;
using namespace ko::test;

namespace
{

struct Render
{
  std::vector<float> left, right;
  int asleepVectors = 0;   // vectors in which some voice was asleep
  int restingVectors = 0;  // vectors the reverb skipped
};

// Note sequences with gaps, a change of the voice count while notes sound,
// releases into silence and a reverb tail, in one resonator mode.
Render render(bool skip, bool dither, float resonatorMode, bool busy, float q = -1.f)
{
  ScopedFlushToZero flushToZero;  // as process runs
  EngineFixture f;
  f.engine->switches.skipSilence = skip;
  f.engine->switches.dither = dither;
  f.set("res/mode", resonatorMode);
  f.set("space/reverb", 2.f);
  f.set("env/release", 0.05f);
  if (q >= 0.f)
    f.set("res/q", q);
  if (busy)
  {
    // Every stage at work, as in the benchmark.
    f.set("space/speed", 0.5f);
    f.set("space/noise", 0.3f);
    f.set("pulses/level1", 1.f);
    f.set("pulses/noise", 0.3f);
    f.set("osc/mod_index", 2.f);
    f.set("osc/carrier_noise", 0.1f);
    f.set("gates/level", 0.2f);
    f.set("out/clip", 1.f);
  }
  f.engine->setPendingPartials(makeHarmonicSet(16, 2.f));
  Render r;
  auto run = [&](int vectors)
  {
    for (int i = 0; i < vectors; ++i)
    {
      f.run(1);
      r.restingVectors += f.engine->reverb.isResting() ? 1 : 0;
      for (const Voice& v : f.engine->voices)
        if (v.asleep)
        {
          ++r.asleepVectors;
          break;
        }
    }
  };
  run(40);  // a gap before any note
  f.noteOn(57);
  f.noteOn(64, 0.5f);
  run(150);
  f.noteOff(57);
  run(200);  // one voice released into silence, one sounding
  f.noteOff(64);
  run(600);  // the reverb's tail and the resonators' ringing die away
  f.noteOn(60);
  run(100);
  // Three voices: every note is freed.
  f.params.setNormalizedValue(Path("input/voices"), Value(2.f / 6.f));
  f.noteOn(67);
  run(100);
  f.noteOn(48);
  f.noteOn(72, 0.3f);
  run(120);
  f.noteOff(67);
  f.noteOff(48);
  f.noteOff(72);
  run(400);
  r.left = f.left;
  r.right = f.right;
  return r;
}

TEST(SilenceSkip, SkippingChangesNoSampleWithTheDitherOff)
{
  for (const bool busy : {false, true})
    for (const float mode : {0.f, 1.f, 2.f, 3.f})
    {
      SCOPED_TRACE(testing::Message() << "mode " << mode << (busy ? ", every stage" : ""));
      const Render on = render(true, false, mode, busy);
      const Render off = render(false, false, mode, busy);
      EXPECT_EQ(off.asleepVectors, 0);
      // The test means something only where voices did fall asleep.
      EXPECT_GT(on.asleepVectors, 200);
      EXPECT_GT(on.restingVectors, 30);  // a room's tail takes longer than these renders
      EXPECT_EQ(off.restingVectors, 0);
      ASSERT_EQ(on.left.size(), off.left.size());
      size_t differ = 0, firstDiffer = on.left.size();
      for (size_t i = 0; i < on.left.size(); ++i)
        if (!(on.left[i] == off.left[i] && on.right[i] == off.right[i]))
        {
          ++differ;
          firstDiffer = std::min(firstDiffer, i);
        }
      EXPECT_EQ(differ, 0u) << "first at sample " << firstDiffer;
      float peak = 0.f;
      for (float x : off.left)
        peak = std::max(peak, std::fabs(x));
      EXPECT_GT(peak, 1e-3f);  // the notes were heard
    }
}

float largestDifference(const Render& a, const Render& b)
{
  float worst = 0.f;
  for (size_t i = 0; i < a.left.size() && i < b.left.size(); ++i)
    worst = std::max(
        worst, std::max(std::fabs(a.left[i] - b.left[i]), std::fabs(a.right[i] - b.right[i])));
  return worst;
}

TEST(SilenceSkip, WithTheDitherOnSkippingMovesNoSampleMoreThanTheDitherDoes)
{
  // A resonance where the dither alone keeps the ladder's derivatives far
  // from zero: the voices still fall asleep.
  for (const float mode : {0.f, 1.f, 2.f})
  {
    SCOPED_TRACE(testing::Message() << "mode " << mode);
    const Render on = render(true, true, mode, true, 0.7f);
    const Render off = render(false, true, mode, true, 0.7f);
    const Render plain = render(false, false, mode, true, 0.7f);
    EXPECT_GT(on.asleepVectors, 200);
    const float dither = largestDifference(off, plain);
    const float skipping = largestDifference(on, off);
    // Two dither sequences apart at most; the dither itself lies near
    // -100 dBFS at this resonance.
    EXPECT_LE(skipping, 2.f * dither);
    EXPECT_LE(skipping, 3e-5f);
    std::printf("mode %g: the dither moves samples by %.3g, skipping by %.3g\n", mode, dither,
                skipping);
  }
}

}  // namespace
