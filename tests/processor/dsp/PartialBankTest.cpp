#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>

#include "processor/dsp/PartialBank.h"

using namespace ko;

namespace
{

// A plain, one-partial-at-a-time rendering of the bank, step by step as the
// instrument defines it, to check the vector code against.
struct ReferenceBank
{
  float prevF[64] = {}, prevA[64] = {}, prevY[64] = {}, prevD[64] = {}, prevC[64] = {};
  float prevM[64] = {};
  uint32_t modState = 0, carState = 0;
  uint32_t modPhase[64] = {}, carPhase[64] = {};

  static float noiseValue(uint32_t& state)
  {
    state = state * 1664525u + 1013904223u;
    const uint32_t bits = (state >> 9) | 0x3f800000u;
    float f;
    std::memcpy(&f, &bits, 4);
    return f * 2.f - 3.f;
  }
  // The vector conversion: out of range and NaN give 0x80000000.
  static uint32_t step(float f)
  {
    const float v = f * 4294967296.f;
    if (!(v >= -2147483648.f && v < 2147483648.f))
      return 0x80000000u;
    return uint32_t(int32_t(v));
  }
  static float sine(uint32_t phase)
  {
    const float u = float(int32_t(phase >> 1)) * 4.656612873077393e-10f;
    const float x = u * 5.6568627f - 1.4142157f;
    const float y = x <= 1.4142157f ? x : 2.8284314f - x;
    return (y * 1.0606601f) * (1.f - (y * y) * 0.16666667f);
  }

  // in: the voice's inputs (modFreqs is jittered in place as the bank does).
  void run(PartialBankVoice& in, float out[64][64])
  {
    float n1[64], n2[64];
    for (int p = 0; p < 64; ++p)
      n1[p] = noiseValue(modState);
    for (int p = 0; p < 64; ++p)
      n2[p] = noiseValue(carState);
    for (int p = 0; p < 64; ++p)
    {
      const float fm = in.modFreqs[p] * (1.f + n1[p] * in.modNoiseAmounts[p]);
      in.modFreqs[p] = fm;
      const bool modOn = std::fabs(fm) <= 0.5f;
      const float c = 1.f + n2[p] * in.carrierNoiseAmounts[p];
      const float loud = in.partialAmps[p] * in.partialGates[p];
      const bool silent = !(loud >= 1e-6f);
      // Below the threshold a partial is not played.
      const float X0 = silent ? 0.f : loud * in.carrierLevel;
      const float Y = silent ? 0.f : loud * in.modLevel;
      // One that was silent starts at its frequency, noise and depth.
      if (prevA[p] == 0.f && prevY[p] == 0.f)
      {
        prevF[p] = in.carrierFreqs[p];
        prevC[p] = c;
        prevD[p] = in.amDepths[p];
      }
      float X = 0.f;
      for (int r = 0; r < 64; ++r)
      {
        const float t = float(r) * 0.015625f;
        modPhase[p] += step(prevM[p] + t * (fm - prevM[p]));
        const float M = modOn ? sine(modPhase[p]) : 0.f;
        float inc = prevF[p] + t * (in.carrierFreqs[p] - prevF[p]);
        inc = inc * (prevC[p] + t * (c - prevC[p]));
        if (in.fmMode)
          inc = inc + M * in.fmDepths[p];
        X = std::fabs(inc) <= 0.5f ? X0 : 0.f;
        float amp = prevA[p] + t * (X - prevA[p]);
        if (!in.fmMode)
        {
          const float d = prevD[p] + t * (in.amDepths[p] - prevD[p]);
          const float x = 4.f * d * M;
          amp = amp * (1.f + x * (27.f + x * x) / (27.f + 9.f * (x * x)));
        }
        carPhase[p] += step(inc);
        const float C = amp * sine(carPhase[p]);
        out[p][r] = C + M * (prevY[p] + t * (Y - prevY[p]));
      }
      if (silent)
        modPhase[p] = carPhase[p] = 0;
      prevF[p] = in.carrierFreqs[p];
      prevM[p] = fm;
      prevC[p] = c;
      prevA[p] = X;
      prevD[p] = in.amDepths[p];
      prevY[p] = Y;
    }
  }
};

void randomInputs(std::mt19937& rng, PartialBankVoice& v, bool wild, int vec)
{
  std::uniform_real_distribution<float> freq(wild ? -0.7f : 0.f, wild ? 0.7f : 0.2f);
  std::uniform_real_distribution<float> unit(0.f, 1.f);
  std::uniform_real_distribution<float> depth(-2.f, 2.f);
  v.fmMode = unit(rng) < 0.5f;
  for (int p = 0; p < 64; ++p)
  {
    v.modFreqs[p] = freq(rng);
    v.carrierFreqs[p] = freq(rng);
    v.amDepths[p] = depth(rng);
    v.fmDepths[p] = wild ? depth(rng) : 0.05f * depth(rng);
    v.modNoiseAmounts[p] = unit(rng) * 0.1f;
    v.carrierNoiseAmounts[p] = unit(rng) * 0.1f;
    v.partialAmps[p] = unit(rng) < 0.2f ? 0.f : unit(rng);
    v.partialGates[p] = unit(rng) < 0.1f ? 1e-7f : unit(rng);
  }
  // Groups without AM (depths 0 in this vector and the last) take a shorter
  // path that must give the same samples: half the vectors zero the depths
  // of the first 32 partials, some of them every depth, with either sign.
  if (unit(rng) < 0.5f)
  {
    const float zero = unit(rng) < 0.5f ? 0.f : -0.f;
    for (int p = 0; p < (unit(rng) < 0.3f ? 64 : 32); ++p)
      v.amDepths[p] = zero;
  }
  // Depths that hold still for two vectors in a row (the last vector's, of
  // either sign or 0) take a shorter path too.
  if (vec % 5 == 1 || vec % 5 == 2)
    v.amDepths = v.prevAmDepths;
  // The upper half beyond half the rate (carriers and modulators, either
  // way) for three vectors in a row, then back below it within a vector:
  // groups that cannot be heard skip their sines but must leave the phases
  // the full loop leaves.
  if (vec % 8 >= 2 && vec % 8 <= 4)
    for (int p = 32; p < 64; ++p)
    {
      const float sign = wild && unit(rng) < 0.5f ? -1.f : 1.f;
      v.carrierFreqs[p] = sign * (0.6f + 0.1f * unit(rng));
      v.modFreqs[p] = sign * (0.6f + 0.1f * unit(rng));
    }
  // Modulators that keep last vector's frequency (no jitter) take the
  // constant step, which must be the ramp's.
  if (vec % 4 == 3)
    for (int p = 0; p < 40; ++p)
    {
      v.modFreqs[p] = v.prevModFreqs[p];
      v.modNoiseAmounts[p] = 0.f;
    }
  // Runs of silent partials, often in consecutive vectors: whole groups
  // that cost no work must give the same samples and phases.
  if (unit(rng) < 0.5f)
    for (int p = 16; p < 48; ++p)
      v.partialAmps[p] = 0.f;
  v.carrierLevel = unit(rng);
  v.modLevel = unit(rng);
  // Levels of 0 for a few vectors: audible partials whose phases run on
  // with nothing to hear.
  if (vec % 10 >= 6)
    v.carrierLevel = 0.f;
  if (vec % 10 >= 7)
    v.modLevel = 0.f;
}

void expectMatchesReference(SimdLevel level, bool wild)
{
  auto voice = std::make_unique<PartialBankVoice>();
  ReferenceBank ref;
  std::mt19937 rng(wild ? 7 : 3);
  float expected[64][64];
  for (int vec = 0; vec < 40; ++vec)
  {
    randomInputs(rng, *voice, wild, vec);
    PartialBankVoice copy = *voice;
    ref.run(copy, expected);
    processPartialBank(*voice, level);
    for (int p = 0; p < 64; ++p)
    {
      ASSERT_EQ(voice->modFreqs[p], copy.modFreqs[p]);
      ASSERT_EQ(voice->modPhases[p], ref.modPhase[p]) << "vector " << vec << " partial " << p;
      ASSERT_EQ(voice->carrierPhases[p], ref.carPhase[p]) << "vector " << vec << " partial " << p;
      for (int r = 0; r < 64; ++r)
      {
        ASSERT_EQ(voice->partialSignals[p][r], expected[p][r])
            << "vector " << vec << " partial " << p << " sample " << r << " fm " << voice->fmMode;
        ASSERT_TRUE(std::isfinite(voice->partialSignals[p][r]));
      }
    }
  }
}

}  // namespace

TEST(PartialBank, SineApproximationPoints)
{
  EXPECT_FLOAT_EQ(sineApprox(0u), -1.f);
  EXPECT_NEAR(sineApprox(0x40000000u), 0.f, 1e-3f);
  EXPECT_NEAR(sineApprox(0x80000000u), 1.f, 1e-6f);
  EXPECT_NEAR(sineApprox(0xC0000000u), 0.f, 1e-3f);
  for (uint32_t ph = 0; ph < 0xffff0000u; ph += 0x01000193u)
  {
    const double exact = -std::cos(2.0 * M_PI * double(ph) / 4294967296.0);
    ASSERT_NEAR(sineApprox(ph), exact, 0.021) << ph;  // a cubic: within 2 %
    ASSERT_LE(std::fabs(sineApprox(ph)), 1.f);
  }
}

TEST(PartialBank, PhaseIncrementConversionIsDefinedEverywhere)
{
  EXPECT_EQ(phaseIncrement(0.25f), 1073741824);
  EXPECT_EQ(phaseIncrement(-0.25f), -1073741824);
  EXPECT_EQ(phaseIncrement(0.5f), INT32_MIN);
  EXPECT_EQ(phaseIncrement(-0.5f), INT32_MIN);
  EXPECT_EQ(phaseIncrement(3.f), INT32_MIN);
  EXPECT_EQ(phaseIncrement(std::nanf("")), INT32_MIN);
  EXPECT_EQ(phaseIncrement(-INFINITY), INT32_MIN);
}

TEST(PartialBank, VectorPathsMatchThePlainLoop)
{
  expectMatchesReference(SimdLevel::kSse2, false);
  expectMatchesReference(SimdLevel::kSse2, true);
  if (!cpuHasAvx2())
    GTEST_SKIP() << "no AVX2 on this CPU";
  expectMatchesReference(SimdLevel::kAvx2, false);
  expectMatchesReference(SimdLevel::kAvx2, true);
  if (!cpuHasAvx512())
    GTEST_SKIP() << "no AVX-512 on this CPU";
  expectMatchesReference(SimdLevel::kAvx512, false);
  expectMatchesReference(SimdLevel::kAvx512, true);
}

TEST(PartialBank, SilentPartialsRestartFromPhaseZero)
{
  auto v = std::make_unique<PartialBankVoice>();
  v->carrierLevel = 1.f;
  v->fmMode = true;
  for (int p = 0; p < 64; ++p)
  {
    v->carrierFreqs[p] = 0.01f;
    v->modFreqs[p] = 0.02f;
    v->partialAmps[p] = 1.f;
    v->partialGates[p] = 1.f;
  }
  processPartialBank(*v);
  processPartialBank(*v);
  v->partialGates[5] = 1e-7f;  // 1e-7 below the threshold
  v->partialAmps[6] = std::nanf("");
  processPartialBank(*v);
  // Both oscillators of a silent partial start the next vector from 0.
  for (int p : {5, 6})
  {
    EXPECT_EQ(v->modPhases[p], 0u);
    EXPECT_EQ(v->carrierPhases[p], 0u);
  }
  EXPECT_NE(v->modPhases[7], 0u);
  v->partialGates[5] = 1.f;
  v->partialAmps[6] = 1.f;
  processPartialBank(*v);
  // Audible again: the carrier ran one vector from 0 and fades in from the
  // silent vector's tiny target; the modulator ran alongside it.
  EXPECT_NEAR(v->partialSignals[5][0], 0.f, 1e-6f);
  EXPECT_EQ(v->carrierPhases[5], 64u * uint32_t(phaseIncrement(0.01f)));
  EXPECT_EQ(v->modPhases[5], 64u * uint32_t(phaseIncrement(0.02f)));
  EXPECT_NE(v->carrierPhases[7], v->carrierPhases[5]);
}

// A partial whose carrier and modulator share a frequency keeps them in
// phase when that frequency jumps while it sounds (a retriggered voice, a
// bend): they cancel or add by their phase, so a drift would change its
// level.
TEST(PartialBank, CarrierAndModulatorStayInPhaseThroughAJump)
{
  for (SimdLevel level : {SimdLevel::kSse2, SimdLevel::kAvx2, SimdLevel::kAvx512})
  {
    auto v = std::make_unique<PartialBankVoice>();
    v->carrierLevel = v->modLevel = 1.f;
    const float before = 0.005f, after[] = {0.04f, 0.0311f, 0.001f};
    for (int vec = 0; vec < 4 + 3 * 3; ++vec)
    {
      // Silent in the first vector (both phases start from 0), then heard.
      const float f = vec < 4 ? before : after[(vec - 4) / 3];
      for (int p = 0; p < 64; ++p)
      {
        v->carrierFreqs[p] = v->modFreqs[p] = f * (1.f + 0.01f * float(p));
        v->partialAmps[p] = 0.5f;
        v->partialGates[p] = vec == 0 ? 0.f : 1.f;
      }
      processPartialBank(*v, level);
      for (int p = 0; p < 64; ++p)
        ASSERT_EQ(v->modPhases[p], v->carrierPhases[p])
            << "vector " << vec << " partial " << p << " path " << int(level);
    }
  }
}

TEST(PartialBank, FrequenciesBeyondHalfTheRateAreMutedEitherWay)
{
  for (float sign : {1.f, -1.f})
  {
    auto v = std::make_unique<PartialBankVoice>();
    v->carrierLevel = 1.f;
    v->modLevel = 0.f;
    for (int p = 0; p < 64; ++p)
    {
      v->partialAmps[p] = 1.f;
      v->partialGates[p] = 1.f;
      v->carrierFreqs[p] = sign * 0.1f;
    }
    v->modFreqs[1] = sign * 0.7f;      // modulator out of range: no sound of its own
    v->carrierFreqs[2] = sign * 0.9f;  // carrier out of range
    // Frequency modulation pushing the increment beyond -0.5 / +0.5.
    v->fmMode = true;
    v->modFreqs[3] = 0.01f;
    v->fmDepths[3] = sign * 3.f;
    for (int k = 0; k < 3; ++k)
      processPartialBank(*v);
    for (int r = 0; r < 64; ++r)
    {
      EXPECT_EQ(v->partialSignals[2][r], 0.f) << r;
      // Partial 1: carrier only (the modulator is muted, so no FM either).
      EXPECT_NEAR(v->partialSignals[1][r], v->partialSignals[0][r], 1e-6f);
    }
    // Partial 3's carrier is faded out wherever |0.1 + 3 sin| > 0.5; it stays bounded.
    for (int r = 0; r < 64; ++r)
      EXPECT_LE(std::fabs(v->partialSignals[3][r]), 1.f);
  }
}

TEST(PartialBank, SteadyInputGivesSteadySinesAndNoiseIsInRange)
{
  auto v = std::make_unique<PartialBankVoice>();
  v->carrierLevel = 1.f;
  for (int p = 0; p < 64; ++p)
  {
    v->carrierFreqs[p] = 0.001f * float(p + 1);
    v->partialAmps[p] = 0.5f;
    v->partialGates[p] = 1.f;
    v->amDepths[p] = 0.f;
  }
  processPartialBank(*v);
  EXPECT_EQ(v->partialSignals[0][0], 0.f);  // fades in from silence
  processPartialBank(*v);
  for (int p = 0; p < 64; ++p)
  {
    const uint32_t step = uint32_t(phaseIncrement(v->carrierFreqs[p]));
    uint32_t phase = v->carrierPhases[p] - 64u * step;
    for (int r = 0; r < 64; ++r)
    {
      phase += step;
      ASSERT_NEAR(v->partialSignals[p][r], 0.5f * sineApprox(phase), 1e-6f);
    }
  }

  // The generator, four steps at a time, against the plain recurrence.
  NoiseGen n;
  uint32_t state = 0;
  for (int k = 0; k < 100; ++k)
  {
    const SignalBlock& b = n();
    for (float x : b)
    {
      ASSERT_EQ(x, ReferenceBank::noiseValue(state));
      ASSERT_GE(x, -1.f);
      ASSERT_LT(x, 1.f);
    }
    ASSERT_EQ(n.state, state);
  }
  // Skipped calls leave the state the calls would.
  NoiseGen skipped = n;
  for (int k = 0; k < 37; ++k)
    n();
  skipped.skip(37);
  EXPECT_EQ(skipped.state, n.state);
}

TEST(PartialBank, APartialStartsFromSilenceAtItsOwnFrequency)
{
  // Silent in the last vector, a partial does not glide in from where it
  // was then: its first vector equals that of a fresh voice.
  auto moved = std::make_unique<PartialBankVoice>();
  auto fresh = std::make_unique<PartialBankVoice>();
  for (PartialBankVoice* v : {moved.get(), fresh.get()})
  {
    v->carrierLevel = 1.f;
    v->modLevel = 0.5f;
    for (int p = 0; p < 64; ++p)
    {
      v->carrierFreqs[p] = 0.002f * float(p + 1);
      v->partialAmps[p] = 0.f;
      v->partialGates[p] = 1.f;
    }
  }
  for (int p = 0; p < 64; ++p)
  {
    moved->prevCarrierFreqs[p] = 0.01f;
    moved->prevAmDepths[p] = 0.3f;
    moved->prevCarrierNoise[p] = 2.f;
    moved->partialAmps[p] = 0.5f;
    fresh->partialAmps[p] = 0.5f;
  }
  processPartialBank(*moved);
  processPartialBank(*fresh);
  for (int p = 0; p < 64; ++p)
    for (int r = 0; r < 64; ++r)
      ASSERT_EQ(moved->partialSignals[p][r], fresh->partialSignals[p][r]) << p << " " << r;
}

TEST(PartialBank, SineBankInterfaces)
{
  auto bank = std::make_unique<SineBank>();
  float inc[64], gain[64];
  for (int p = 0; p < 64; ++p)
  {
    inc[p] = 0.25f;
    gain[p] = float(p);
  }
  bank->processFixed(inc, gain);
  // Phase advanced before output: row 0 is a quarter cycle, row 1 half a cycle.
  EXPECT_NEAR(bank->outputs[0][3], 0.f, 3e-3f);
  EXPECT_NEAR(bank->outputs[1][3], 3.f, 1e-5f);
  EXPECT_EQ(bank->phases[0], 0u);  // 64 quarter cycles

  auto incs = std::make_unique<PartialMatrix>();
  auto amps = std::make_unique<PartialMatrix>();
  for (int r = 0; r < 64; ++r)
    for (int p = 0; p < 64; ++p)
    {
      (*incs)[r][p] = r == 0 ? 0.5f : 0.f;
      (*amps)[r][p] = 2.f;
    }
  bank->processMatrix(*incs, *amps);
  EXPECT_NEAR(bank->outputs[0][0], 2.f, 1e-5f);
  EXPECT_NEAR(bank->outputs[63][0], 2.f, 1e-5f);
}
