#include <gtest/gtest.h>

#include <cmath>

#include "processor/dsp/Lfo.h"

using namespace ko;

namespace
{

SignalBlock filled(float v)
{
  SignalBlock b;
  for (float& x : b)
    x = v;
  return b;
}

SignalBlock stoppedTransport()
{
  return filled(-1.f);
}

// A tempo phasor at bpm for vector number n (from position 0).
SignalBlock tempoAt(double bpm, int n, double sr = 48000.0)
{
  SignalBlock b;
  const double perSample = bpm / 60.0 / sr;
  for (size_t i = 0; i < 64; ++i)
  {
    const double x = perSample * double(n * 64 + int(i));
    b[i] = float(x - std::floor(x));
  }
  return b;
}

}  // namespace

TEST(Lfo, ShapeTables)
{
  const float* sine = lfoShapeTable(0);
  const float* saw = lfoShapeTable(1);
  const float* square = lfoShapeTable(2);
  const float* tri = lfoShapeTable(3);
  EXPECT_FLOAT_EQ(sine[0], 0.5f);
  EXPECT_NEAR(sine[128], 1.f, 1e-6f);
  EXPECT_NEAR(sine[384], 0.f, 1e-6f);
  EXPECT_FLOAT_EQ(saw[256], 0.5f);
  EXPECT_EQ(square[0], 1.f);
  EXPECT_EQ(square[26], 0.f);  // x >= 0.05
  EXPECT_EQ(square[200], 0.f);
  EXPECT_EQ(square[282], 1.f);  // x >= 0.55
  EXPECT_GT(square[10], 0.f);   // falling edge
  EXPECT_LT(square[10], 1.f);
  EXPECT_EQ(tri[0], 1.f);
  EXPECT_EQ(tri[256], 0.f);
  EXPECT_FLOAT_EQ(tri[384], 0.5f);
  EXPECT_EQ(lfoShapeTable(9), sine);
}

TEST(Lfo, FreePhasorSteps)
{
  Phasor p;
  const SignalBlock out = p(filled(1.f / 48000.f));
  const double step = std::nearbyint(4294967296.0 / 48000.0) / 4294967296.0;
  for (size_t i = 0; i < 64; ++i)
    EXPECT_NEAR(out[i], step * double(i + 1), 1e-7) << i;
  Phasor q;
  const SignalBlock odd = q(filled(NAN));
  for (float x : odd)
    EXPECT_EQ(x, 0.f);
}

TEST(Lfo, ShaperReadsTablesAndWraps)
{
  // A phase of exactly 1.0 reads entry 0; the smoothing starts from 0.
  struct Case
  {
    float shape;
    float phase;
    float raw;
  } cases[] = {{0.f, 1.0f, 0.5f}, {0.f, 0.25f, 1.f}, {1.f, 0.5f, 0.5f},  {2.7f, 0.3f, 0.f},
               {3.f, 0.5f, 0.f},  {7.f, 0.25f, 1.f}, {-1.f, 0.25f, 1.f}, {NAN, 0.25f, 1.f}};
  for (const Case& c : cases)
  {
    LfoShaper s;
    // A phase step of half a cycle between samples 0 and 1 makes the
    // smoothing pole exp(-314) = 0: the output is the raw table value.
    SignalBlock phase = filled(c.phase);
    phase[0] = c.phase > 0.5f ? c.phase - 0.5f : c.phase + 0.5f;
    const SignalBlock out = s(phase, filled(c.shape));
    EXPECT_NEAR(out[63], c.raw, 1e-4f) << "shape " << c.shape << " phase " << c.phase;
  }
}

TEST(Lfo, NoiseStepsEveryEighthOfACycle)
{
  // 1 Hz at 48 kHz: hold 6000 samples, a new level in the 94th vector.
  Lfo lfo;
  int firstChange = -1;
  float level = 0.f;
  for (int v = 1; v <= 200; ++v)
  {
    lfo.process(1.f, 1.f, 4.f, false, 1.f / 48000.f, stoppedTransport());
    if (lfo.shaper.held != level)
    {
      if (firstChange < 0)
        firstChange = v;
      level = lfo.shaper.held;
      EXPECT_GE(level, 0.f);
      EXPECT_LT(level, 1.f);
    }
  }
  EXPECT_EQ(firstChange, 94);

  // A rate of 0 never steps and never converts an infinite hold.
  Lfo still;
  for (int v = 0; v < 200; ++v)
    still.process(0.f, 1.f, 4.f, false, 1.f / 48000.f, stoppedTransport());
  EXPECT_EQ(still.shaper.held, 0.f);
}

TEST(Lfo, SkipMovesTheFreePhaseAndTheNoiseAsTheVectorsWould)
{
  // Free-running shapes (sine, noise) at a few rates, skipped over runs that
  // end before, at and after a noise draw.
  for (const float shape : {0.f, 4.f})
    for (const float rate : {0.3f, 1.f, 7.5f})
      for (const uint64_t vectors : {1ull, 93ull, 94ull, 95ull, 1000ull})
      {
        SCOPED_TRACE(::testing::Message()
                     << "shape " << shape << " rate " << rate << ", " << vectors << " vectors");
        Lfo a;
        for (int i = 0; i < 17; ++i)
          a.process(rate, 1.f, shape, false, 1.f / 48000.f, stoppedTransport());
        Lfo b = a;
        for (uint64_t i = 0; i < vectors; ++i)
          a.process(rate, 1.f, shape, false, 1.f / 48000.f, stoppedTransport());
        b.skip(vectors, rate, shape, false, 1.f / 48000.f);
        EXPECT_EQ(a.phasor.phase, b.phasor.phase);
        EXPECT_EQ(a.shaper.seed, b.shaper.seed);
        EXPECT_EQ(a.shaper.held, b.shaper.held);
        // The hold follows the step between two float phases, which wobbles
        // by a hair from vector to vector: the count may be a few vectors
        // apart after a few draws.
        EXPECT_NEAR(static_cast<double>(a.shaper.holdCount),
                    static_cast<double>(b.shaper.holdCount), 4.0 * 64.0);
        // The smoothing has settled near the waveform (it lags it a little).
        EXPECT_NEAR(a.shaper.smoothed, b.shaper.smoothed, 0.02f);
      }
}

TEST(Lfo, SynchronizedPhaseFollowsTheBeat)
{
  struct Case
  {
    float ratio;
    double cyclesPerBeat;
  } cases[] = {{1.f, 1.0}, {2.f, 2.0}, {0.5f, 0.5}};
  for (const Case& c : cases)
  {
    Lfo lfo;
    SignalBlock tempo;
    for (int n = 0; n < 2000; ++n)
    {
      tempo = tempoAt(120.0, n);
      lfo.process(1.f, c.ratio, 1.f, true, 1.f / 48000.f, tempo);
    }
    // 2000 vectors at 120 bpm and 48 kHz: the phase against the beat position.
    const double beats = 2000.0 * 64.0 * 2.0 / 48000.0;
    const double expected = std::fmod(beats * c.cyclesPerBeat, 1.0);
    double diff = std::fabs(double(lfo.syncPhase) - expected);
    diff = std::min(diff, 1.0 - diff);
    EXPECT_LT(diff, 0.01) << "ratio " << c.ratio;
  }

  // Stopping the transport forgets the synchronized phase; the free phase runs on.
  Lfo lfo;
  lfo.process(1.f, 1.f, 0.f, true, 1.f / 48000.f, tempoAt(120.0, 5));
  EXPECT_GE(lfo.syncPhase, 0.f);
  const uint32_t before = lfo.phasor.phase;
  const SignalBlock out = lfo.process(1.f, 1.f, 0.f, true, 1.f / 48000.f, stoppedTransport());
  EXPECT_EQ(lfo.syncPhase, -1.f);
  EXPECT_NE(lfo.phasor.phase, before);
  for (float x : out)
    EXPECT_TRUE(x >= 0.f && x <= 1.f);
}

// One increment for the whole vector steps exactly as a block of it.
TEST(Lfo, ConstantIncrementPhasorEqualsBlockPhasor)
{
  const float increments[] = {0.f,   1.f / 48000.f, 16.f / 44100.f, 0.49999f, -0.3f, 2.5f,
                              1e12f, NAN,           INFINITY};
  for (float inc : increments)
  {
    Phasor a, b;
    a.phase = b.phase = 0xfffff000u;  // wraps within the first vector for most increments
    SignalBlock block;
    for (float& x : block)
      x = inc;
    for (int v = 0; v < 5; ++v)
    {
      const SignalBlock want = a(block);
      const SignalBlock got = b(inc);
      for (size_t i = 0; i < 64; ++i)
        ASSERT_EQ(got[i], want[i]) << inc << " vector " << v << " sample " << i;
      ASSERT_EQ(b.phase, a.phase) << inc;
    }
  }
}
