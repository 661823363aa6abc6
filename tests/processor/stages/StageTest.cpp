// The stages of a voice on a voice fixture: pinned values of each stage.

#include "processor/input/InputVoice.h"
#include "partials/ZiruPartials.h"
#include "processor/engine/Voice.h"
#include "processor/stages/OscillatorKernel.h"
#include "processor/stages/PlacementKernel.h"
#include "support/FloatBits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>

using namespace ko;
using ko::test::bitsOf;

namespace
{

struct VoiceFixture
{
  // Builds the voice on the heap and wires one parameter set, input and context to it. The sustain
  // and level blocks and the seed are members, so the pointers stored in p and c stay valid as
  // long as the fixture. With setUp false, setSampleRate is skipped and the voice stays as
  // constructed, while the context still carries rate.
  explicit VoiceFixture(int rate = 48000, bool setUp = true)
  {
    v = std::make_unique<Voice>();
    if (setUp)
      v->setSampleRate(rate);
    p.envSustain = &sustain;
    p.envLevel = &level;
    // A level of 1 on every sample leaves envelope outputs unscaled unless a test fills the block
    // otherwise, as the path test does with 0.7.
    for (float& x : level)
      x = 1.f;
    c.params = &p;
    c.input = &input;
    c.sampleRate = rate;
    c.inverseSampleRate = 1.f / static_cast<float>(rate);
    c.spaceRandomSeed = &seed;
  }

  std::unique_ptr<Voice> v;
  VoiceParams p;
  VoiceContext c;
  SignalBlock sustain;
  SignalBlock level;
  InputVoice input;
  uint32_t seed = 0;
};

// Returns a block with every sample set to x, used for constant inputs and patcher destinations.
SignalBlock filled(float x)
{
  SignalBlock b;
  for (float& s : b)
    s = x;
  return b;
}

}  // namespace

TEST(VoiceSetup, GlideCountsFollowTheSampleRate)
{
  // Counts are in 64-sample vectors. A 100 ms glide at 48000 Hz is 4800 samples, which is 75
  // vectors; at 44100 Hz it is 4410 samples, 68.9 vectors, pinned as 68. The 10 ms placement glide
  // is 480 samples at 48000 Hz, 7.5 vectors, pinned as 7.
  struct Case
  {
    int rate;
    int slow;        // 100 ms glides
    int perPartial;  // 10 ms placement glides
  };
  for (const Case& k : {Case{44100, 68, 6}, Case{48000, 75, 7}, Case{96000, 150, 15}})
  {
    VoiceFixture f(k.rate);
    const Voice& v = *f.v;
    EXPECT_EQ(v.playback.timeGlide.getCount(), k.slow) << k.rate;
    EXPECT_EQ(v.playback.timeModGlide.getCount(), k.slow);
    EXPECT_EQ(v.pulses.level1Glide.getCount(), k.slow);
    EXPECT_EQ(v.pulses.noiseGlides.getCount(), k.slow);
    EXPECT_EQ(v.oscDepthGlides[6].getCount(), k.slow);
    EXPECT_EQ(v.gateGlides[3].getCount(), k.slow);
    EXPECT_EQ(v.spaceDepthGlides[4].getCount(), k.slow);
    EXPECT_EQ(v.resonatorGlides[1].getCount(), k.slow);
    EXPECT_EQ(v.resonatorGlides[2].getCount(), 32);  // never re-timed
    EXPECT_EQ(v.scopeGlide.getCount(), 32);
    EXPECT_EQ(v.placementGlides.getCount(), k.perPartial);
    EXPECT_EQ(v.pulseTable1.size(), 768u);
  }
  // A voice that never had setSampleRate keeps the default count of 32. It holds -1 in the
  // placement glides' remaining counts, the last home and the first pulse table key; -1 is the
  // idle mark that plainPlacementStep below also sets when a glide lands.
  Voice fresh;
  EXPECT_EQ(fresh.playback.timeGlide.getCount(), 32);
  EXPECT_EQ(fresh.placementGlides.getCount(), 32);
  EXPECT_EQ(fresh.placementGlides.remaining[1][5], -1);
  EXPECT_EQ(fresh.lastHome, -1);
  EXPECT_EQ(fresh.pulseTableKeys[0], -1);
}

TEST(VoiceSetup, SpeakersAreSortedByAngle)
{
  VoiceFixture f;
  // Speakers sit on the diagonals at distance one from the centre, 0.70710677 each way. Sorted by
  // atan2(z, x), they run from -3π/4 through -π/4 and π/4 to 3π/4, the ascending order the
  // reference placement below searches in.
  const float h = 0.70710677f;
  const float x[4] = {-h, h, h, -h};
  const float z[4] = {-h, -h, h, h};
  const float a[4] = {-2.3561945f, -0.7853982f, 0.7853982f, 2.3561945f};
  for (int k = 0; k < 4; ++k)
  {
    EXPECT_NEAR(f.v->speakerDirs[k].x, x[k], 1e-6f);
    EXPECT_NEAR(f.v->speakerDirs[k].z, z[k], 1e-6f);
    EXPECT_NEAR(f.v->speakerAngles[k], a[k], 1e-6f);
  }
}

TEST(VoiceSetup, ResetKeepsGlideTimesAndPlacesPartialsHome)
{
  VoiceFixture f;
  Voice& v = *f.v;
  f.p.spaceHome = 1.f;  // line
  f.p.spaceHomeScale = 2.f;
  // One vector of space with home shape 1 and scale 2 builds the home positions. The lines that
  // follow dirty one piece of state of each kind, so the reset can be seen clearing each.
  processSpace(v, f.c);
  v.spacePositions.set(10, {9.f, 9.f, 9.f});
  v.envelopes.stage[3] = PartialEnvelope::kSustain;
  v.gateFollowers.value[7] = 0.5f;
  v.playback.smoothedTime[5] = 0.5f;
  // The resonators ring with what they were fed.
  f.p.resFreq = 440.f;
  f.p.resQ = 0.5f;
  v.stereoOut[0].fill(1.f);
  processResonators(v, f.c);
  // Feeding ones through a resonator at 440 Hz leaves it ringing, so the later isQuiet check shows
  // the reset silencing the filters.
  ASSERT_FALSE(v.resonatorFilters[0].isQuiet(0.f, 48000.f));
  // Glides toward the settings glide on from where they were.
  v.scopeGlide(1.f);
  v.lastOutputGain = 0.25f;
  v.reset();
  // After the reset the glide counts stay as set for 48000 Hz (75 and 7 vectors, not the default
  // 32). Partial 10 is back on its home point on the line, x = 2 * (10 * 0.031746034 - 1), where
  // partial 0 would sit at -2. Envelopes are idle, followers and smoothed times are zero and pulse
  // phases are 1, while the scope glide's target and the last output gain are kept.
  EXPECT_EQ(v.playback.timeGlide.getCount(), 75);
  EXPECT_EQ(v.placementGlides.getCount(), 7);
  EXPECT_FLOAT_EQ(v.spacePositions.x[10], 2.f * (10.f * 0.031746034f - 1.f));
  EXPECT_EQ(v.envelopes.stage[3], PartialEnvelope::kIdle);
  EXPECT_EQ(v.gateFollowers.value[7], 0.f);
  EXPECT_EQ(v.pulses.previousPhases[0], 1.f);
  EXPECT_EQ(v.playback.smoothedTime[5], 0.f);
  EXPECT_TRUE(v.resonatorFilters[0].isQuiet(0.f, 48000.f));
  EXPECT_EQ(v.scopeGlide.getTarget(), 1.f);
  EXPECT_EQ(v.lastOutputGain, 0.25f);
}

// What a voice keeps across a reset is cleared of values that are no
// numbers: left there by damaged input, they would keep it silent for good.
TEST(VoiceSetup, ResetClearsWhatItKeepsOfValuesThatAreNoNumbers)
{
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::nanf("");
  // Drives a glide's target and its current value to infinity at once, as damaged input could
  // leave it.
  const auto spoil = [inf](LinearGlide& g)
  {
    g.setTargetNow(inf);
    g(inf);
  };
  // A cleared glide has target 0 and its last sample, index 63, at 0.
  const auto idleAtZero = [](const LinearGlide& g)
  { return g.getTarget() == 0.f && g.getCurrent()[63] == 0.f; };
  struct Case
  {
    const char* name;
    std::function<void(Voice&)> spoil;
    std::function<bool(const Voice&)> cleared;
  };
  // Each case spoils one kept value and checks what the reset leaves in its place. That is 0 for
  // most values, 1 for the carrier noise ramp and -1 for a placement glide's remaining count.
  const Case cases[] = {
      {"partial bank ramps",
       [&](Voice& v)
       {
         v.prevAmDepths[5] = nan;
         v.prevCarrierNoise[5] = inf;
       },
       [](const Voice& v) { return v.prevAmDepths[5] == 0.f && v.prevCarrierNoise[5] == 1.f; }},
      {"playback time glide", [&](Voice& v) { spoil(v.playback.timeGlide); },
       [&](const Voice& v) { return idleAtZero(v.playback.timeGlide); }},
      {"oscillator depth glide", [&](Voice& v) { spoil(v.oscDepthGlides[6]); },
       [&](const Voice& v) { return idleAtZero(v.oscDepthGlides[6]); }},
      {"space depth glide", [&](Voice& v) { spoil(v.spaceDepthGlides[4]); },
       [&](const Voice& v) { return idleAtZero(v.spaceDepthGlides[4]); }},
      {"space outputs",
       [&](Voice& v) {
         // A NaN in y alone must clear x as well, so the whole output point of the partial is
         // reset, not just the bad coordinate.
         v.spacePrevOutputs.set(9, {1.f, nan, 1.f});
       },
       [](const Voice& v)
       { return v.spacePrevOutputs.x[9] == 0.f && v.spacePrevOutputs.y[9] == 0.f; }},
      {"scope glide", [&](Voice& v) { spoil(v.scopeGlide); },
       [&](const Voice& v) { return idleAtZero(v.scopeGlide); }},
      {"placement gain", [&](Voice& v) { v.placementGlides.slope[2][7] = nan; },
       [](const Voice& v)
       {
         // A NaN slope resets the whole glide entry: base, slope and target go to 0 and remaining
         // to -1.
         const PlacementGlides& g = v.placementGlides;
         return g.base[2][7] == 0.f && g.slope[2][7] == 0.f && g.target[2][7] == 0.f &&
                g.remaining[2][7] == -1;
       }},
      {"output gain", [&](Voice& v) { v.lastOutputGain = inf; },
       [](const Voice& v) { return v.lastOutputGain == 0.f; }},
  };
  for (const Case& k : cases)
  {
    // A fresh fixture per case keeps one case's spoiled state from hiding another's clearing.
    VoiceFixture f;
    k.spoil(*f.v);
    f.v->reset();
    EXPECT_TRUE(k.cleared(*f.v)) << k.name;
  }
}

// Waking from a rest of n vectors, the glides of every stage stand where n
// vectors of steps toward their targets would have left them.
TEST(VoiceSetup, WakeRunsEveryStagesGlidesOverTheRest)
{
  // Each case steps one glide by one vector toward target 1 and reads its last sample; a gate
  // glide's getCurrent gives a single value.
  struct Case
  {
    const char* name;
    std::function<void(Voice&)> step;  // one vector toward the target
    std::function<float(const Voice&)> value;
  };
  const Case cases[] = {
      {"playback time", [](Voice& v) { v.playback.timeGlide(1.f); },
       [](const Voice& v) { return v.playback.timeGlide.getCurrent()[63]; }},
      {"playback time modulation", [](Voice& v) { v.playback.timeModGlide(1.f); },
       [](const Voice& v) { return v.playback.timeModGlide.getCurrent()[63]; }},
      {"oscillator depth", [](Voice& v) { v.oscDepthGlides[2](1.f); },
       [](const Voice& v) { return v.oscDepthGlides[2].getCurrent()[63]; }},
      {"space depth", [](Voice& v) { v.spaceDepthGlides[1](1.f); },
       [](const Voice& v) { return v.spaceDepthGlides[1].getCurrent()[63]; }},
      {"scope", [](Voice& v) { v.scopeGlide(1.f); },
       [](const Voice& v) { return v.scopeGlide.getCurrent()[63]; }},
      {"gate", [](Voice& v) { v.gateGlides[1](1.f); },
       [](const Voice& v) { return v.gateGlides[1].getCurrent(); }},
      {"resonator", [](Voice& v) { v.resonatorGlides[4](1.f); },
       [](const Voice& v) { return v.resonatorGlides[4].getCurrent()[63]; }},
  };
  constexpr int kRest = 10;
  for (const Case& k : cases)
  {
    // Both voices take one step so their glides are under way. Then ran takes kRest more real
    // steps, while rested is marked as resting for kRest vectors and woken. Wake must move the
    // glide at all, and must leave it on the same value as the real steps.
    VoiceFixture ran, rested;
    k.step(*ran.v);
    k.step(*rested.v);
    const float before = k.value(*rested.v);
    for (int i = 0; i < kRest; ++i)
      k.step(*ran.v);
    rested.v->resting = Voice::RestHold::kAmps;
    rested.v->restVectors = kRest;
    rested.v->wake();
    EXPECT_NE(k.value(*rested.v), before) << k.name;
    EXPECT_EQ(k.value(*rested.v), k.value(*ran.v)) << k.name;
  }
}

// Space -----------------------------------------------------------------------

TEST(SpaceStage, FirstVectorAtRestRampsTheDopplerRatioToOne)
{
  VoiceFixture f;
  Voice& v = *f.v;
  // At rest with default settings, every output point stays at 0. The Doppler ratio stands at 1/64
  // on every sample of the first vector and at exactly 1 on the second.
  processSpace(v, f.c);
  for (int i = 0; i < 64; ++i)
  {
    EXPECT_EQ(v.spaceOutputs.x[i], 0.f);
    EXPECT_FLOAT_EQ(v.dopplerRatios[i], 1.f / 64.f);
  }
  processSpace(v, f.c);
  for (int i = 0; i < 64; ++i)
    EXPECT_EQ(v.dopplerRatios[i], 1.f);
}

TEST(SpaceStage, HomeShapesAndPlanes)
{
  struct Case
  {
    int home, plane, partial;
    float x, y, z;
  };
  const float g = -1.f + 2.f / 7.f;
  // Home 1 runs partials along y from -1 to 1 in plane 1 and along z in plane 2. Home 0 and the
  // out-of-range pair (home 7, plane 9) put partials at the origin. Home 2 puts partial 0 at x =
  // -1, and g is the coordinate the third shape gives partial 9 in both x and z.
  for (const Case& k :
       {Case{1, 1, 0, 0.f, -1.f, 0.f}, Case{1, 1, 63, 0.f, 1.f, 0.f}, Case{1, 2, 0, 0.f, 0.f, -1.f},
        Case{1, 2, 63, 0.f, 0.f, 1.f}, Case{3, 0, 9, g, 0.f, g}, Case{0, 0, 5, 0.f, 0.f, 0.f},
        Case{2, 0, 0, -1.f, 0.f, 0.f}, Case{7, 9, 3, 0.f, 0.f, 0.f}})
  {
    SpacePoint out[64];
    makeHomePositions(out, k.home, k.plane);
    EXPECT_NEAR(out[k.partial].x, k.x, 1e-5f) << k.home << " " << k.plane << " " << k.partial;
    EXPECT_NEAR(out[k.partial].y, k.y, 1e-5f);
    EXPECT_NEAR(out[k.partial].z, k.z, 1e-5f);
  }
  SpacePoint a[64], b[64];
  makeHomePositions(a, 5, 0);
  makeHomePositions(b, 5, 0);
  for (int i = 0; i < 64; ++i)
    EXPECT_EQ(a[i].y, b[i].y);  // the nebula is made the same each time
}

TEST(SpaceStage, TranslateMovesAndFarBehaviours)
{
  struct Case
  {
    int far;
    float expectX;  // x of partial 0 after it passed 32 units
  };
  // Speed 1 moves partial 0 by 0.01 in x per vector. The loop runs until it passes 31.99, about
  // 3200 vectors and capped at 3300. One more vector then shows the far setting at work: far 1
  // leaves it near 0 and far 2 at -32.
  for (const Case& k : {Case{1, 0.f}, Case{2, -32.f}})
  {
    VoiceFixture f;
    Voice& v = *f.v;
    f.p.spaceSpeed = 1.f;
    f.p.spaceFar = static_cast<float>(k.far);
    processSpace(v, f.c);
    EXPECT_NEAR(v.spacePositions.x[0], 0.01f, 1e-7f);
    for (int i = 0; i < 3300 && v.spacePositions.x[0] > 0.f && v.spacePositions.x[0] < 31.99f; ++i)
      processSpace(v, f.c);
    processSpace(v, f.c);
    EXPECT_NEAR(v.spacePositions.x[0], k.expectX, 0.05f) << k.far;
  }
}

TEST(SpaceStage, DopplerRatiosOfMovingPartials)
{
  struct Case
  {
    float jump;  // change of x offset between two vectors
    float ratio;
  };
  // Away at one unit per vector: clamped at 0.5. A small step inward: above 1.
  // An inward jump faster than sound: the upper bound, never an octave down.
  for (const Case& k :
       {Case{1.f, 0.5f}, Case{0.0f, 1.f},
        Case{-0.01f, 1.f / (1.f - 48000.f * 3.030303e-05f * 0.01f)}, Case{-2.f, 2.f}})
  {
    // Two vectors at offset 2.5 come before the jump, so the third vector's target follows the
    // jump alone. A small inward step gives 1 / (1 - rate * k * 0.01), with k the constant in the
    // case. A jump of -2 hits the upper bound 2 and a jump of +1 the lower bound 0.5.
    VoiceFixture f;
    Voice& v = *f.v;
    f.p.spaceX = 2.5f;
    processSpace(v, f.c);
    processSpace(v, f.c);
    f.p.spaceX = 2.5f + k.jump;
    processSpace(v, f.c);
    EXPECT_NEAR(v.dopplerTargets[0], k.ratio, 1e-4f) << k.jump;
  }
}

TEST(SpaceStage, NonFinitePositionsGoHome)
{
  // NaN and infinite coordinates are written straight into the positions. After one vector those
  // partials must be back on their home points, with every output and Doppler target finite.
  VoiceFixture f;
  Voice& v = *f.v;
  f.p.spaceHome = 1.f;
  f.p.spaceHomeScale = 1.f;
  processSpace(v, f.c);
  v.spacePositions.set(4, {NAN, 0.f, 0.f});
  v.spacePositions.set(5, {INFINITY, 1.f, 0.f});
  processSpace(v, f.c);
  for (int i : {4, 5})
  {
    EXPECT_TRUE(std::isfinite(v.spaceOutputs.x[i]));
    EXPECT_FLOAT_EQ(v.spacePositions.x[i], v.homePositions[i].x);
  }
  for (int i = 0; i < 64; ++i)
    EXPECT_TRUE(std::isfinite(v.dopplerTargets[i]));
}

TEST(SpaceStage, ResetDestinationActsOnRisingEdges)
{
  VoiceFixture f;
  Voice& v = *f.v;
  f.p.spaceSpeed = 1.f;
  processSpace(v, f.c);
  processSpace(v, f.c);
  // In the third vector partial 3 gets a rising edge on its reset input, so it goes home to x 0
  // and moves once, to 0.01. Partial 2, never reset, has moved three times, to 0.03. The input
  // held high in the next vector is no new edge, so partial 3 moves on to 0.02.
  v.patcherOut[patcher::kSpaceReset][3] = 1.f;
  processSpace(v, f.c);  // partial 3 reset, then moved once
  EXPECT_NEAR(v.spacePositions.x[3], 0.01f, 1e-6f);
  EXPECT_NEAR(v.spacePositions.x[2], 0.03f, 1e-6f);
  v.patcherOut[patcher::kSpaceReset][3] = 1.f;
  processSpace(v, f.c);  // still high: no second reset
  EXPECT_NEAR(v.spacePositions.x[3], 0.02f, 1e-6f);
}

// Envelopes ---------------------------------------------------------------------

TEST(EnvelopeStage, VelocityAndPitchChangeTheSpeeds)
{
  struct Case
  {
    float scale, gate, pitch;
    float attackRate, decayRate;
  };
  // Scale 1 changes the attack rate, scale 2 the decay rate and scale 3 both, pinned at these
  // gates and pitches; scale 0 leaves both at 1. The attack length stays 48 samples (0.001 s at
  // 48000 Hz) in every case, and lastVelocity is twice the gate.
  for (const Case& k : {Case{0.f, 1.f, 1.f, 1.f, 1.f}, Case{1.f, 1.f, 1.f, 4.f, 1.f},
                        Case{1.f, 0.5f, 0.f, 1.046875f, 1.f}, Case{2.f, 1.f, 1.f, 1.f, 1.5f},
                        Case{2.f, 1.f, -2.f, 1.f, 1.f / 2.25f}, Case{3.f, 1.f, 1.f, 4.f, 1.5f}})
  {
    VoiceFixture f;
    f.p.envScale = k.scale;
    f.p.envAttack = 0.001f;
    f.input.vel = filled(k.gate);
    f.input.pitch = filled(k.pitch);
    processEnvelopes(*f.v, f.c);
    EXPECT_NEAR(f.v->envSettings.attackRate, k.attackRate, 1e-5f) << k.scale << " " << k.gate;
    EXPECT_NEAR(f.v->envSettings.decayRate, k.decayRate, 1e-5f);
    EXPECT_EQ(f.v->envelopes.attackLength[0], 48u);
    EXPECT_FLOAT_EQ(f.v->lastVelocity, 2.f * k.gate);
  }
}

TEST(EnvelopeStage, HiScaleSpreadsTheTimes)
{
  // With hi scale H, the last partial's decay is H + 0.001 times the first partial's; the ratio of
  // the two lengths pins it.
  for (float H : {1.f, 4.f, 0.25f})
  {
    VoiceFixture f;
    f.p.envHiScale = H;
    f.p.envDecay = 0.5f;
    processEnvelopes(*f.v, f.c);
    const float ratio = static_cast<float>(f.v->envelopes.decayLength[63]) /
                        static_cast<float>(f.v->envelopes.decayLength[0]);
    EXPECT_NEAR(ratio, H + 0.001f, 1e-4f) << H;
  }
}

TEST(EnvelopeStage, LengthsFollowSettingChanges)
{
  VoiceFixture f;
  Voice& v = *f.v;
  struct Step
  {
    float attack, hiScale, delay;
    uint32_t attack0, attack63, delay0;
  };
  // The same voice is stepped through changing settings. Doubling the attack doubles the length
  // from 48 to 96 samples, and hi scale 2 doubles the last partial's to 192, within one sample. A
  // delay of 0.5 s gives 24000 samples, while a zero delay is pinned at 4. The last step repeats
  // the one before it, so unchanged settings must leave the lengths as they are.
  for (const Step& k : {Step{0.001f, 1.f, 0.f, 48, 48, 4}, Step{0.002f, 1.f, 0.f, 96, 96, 4},
                        Step{0.002f, 2.f, 0.f, 96, 192, 4}, Step{0.002f, 2.f, 0.5f, 96, 192, 24000},
                        Step{0.002f, 2.f, 0.5f, 96, 192, 24000}})
  {
    f.p.envAttack = k.attack;
    f.p.envHiScale = k.hiScale;
    f.p.envDelay = k.delay;
    processEnvelopes(v, f.c);
    EXPECT_EQ(v.envelopes.attackLength[0], k.attack0) << k.attack << " " << k.hiScale;
    EXPECT_NEAR(static_cast<float>(v.envelopes.attackLength[63]), static_cast<float>(k.attack63),
                1.f);
    EXPECT_EQ(v.envelopes.delayLength[0], k.delay0);
  }
}

TEST(EnvelopeStage, StagesRunFromTriggerToRelease)
{
  VoiceFixture f;
  Voice& v = *f.v;
  f.p.envAttack = 0.001f;  // 48 samples: one vector
  f.p.envDecay = 0.01f;
  f.p.envRelease = 0.01f;
  f.sustain = filled(0.5f);
  f.p.envCurve = 0.f;
  // A trigger held at 1 on every partial starts the envelopes, which enter the delay stage first.
  v.patcherOut[patcher::kEnvTrigger] = filled(1.f);
  processEnvelopes(v, f.c);
  EXPECT_EQ(v.envAllOut[0], 0.f);  // the trigger's vector outputs zeros
  EXPECT_EQ(v.envelopes.stage[0], PartialEnvelope::kDelay);
  int vectors = 0;
  // Steps until partial 0 reaches sustain, giving up after 100 vectors, so a stuck envelope fails
  // the check below instead of hanging the test.
  while (v.envelopes.stage[0] != PartialEnvelope::kSustain && vectors < 100)
  {
    processEnvelopes(v, f.c);
    ++vectors;
  }
  EXPECT_EQ(v.envelopes.stage[0], PartialEnvelope::kSustain);
  // One more vector in sustain outputs the sustain level 0.5, since curve 0 and level 1 leave it
  // unchanged; the time output is pinned.
  processEnvelopes(v, f.c);
  EXPECT_FLOAT_EQ(v.envAllOut[5], 0.5f);
  EXPECT_EQ(v.envTimeOut[5], 1024.f);
  // Dropping the trigger to zero starts the release at once, with the output already below
  // sustain. 100 more vectors bring the envelope to idle with both outputs at 0.
  v.patcherOut[patcher::kEnvTrigger] = SignalBlock{};
  processEnvelopes(v, f.c);
  EXPECT_EQ(v.envelopes.stage[0], PartialEnvelope::kRelease);
  EXPECT_LT(v.envAllOut[0], 0.5f);
  for (int i = 0; i < 100; ++i)
    processEnvelopes(v, f.c);
  EXPECT_EQ(v.envelopes.stage[0], PartialEnvelope::kIdle);
  EXPECT_EQ(v.envAllOut[0], 0.f);
  EXPECT_EQ(v.envTimeOut[0], 0.f);
}

TEST(EnvelopeStage, TimeOutputIsEachEnvelopesElapsedTime)
{
  // Partials triggered and released at different vectors, with times spread
  // over the partials, pass through every stage side by side: each lane of
  // the time output is its envelope's elapsed time, bit for bit.
  VoiceFixture f;
  Voice& v = *f.v;
  f.p.envDelay = 0.003f;
  f.p.envAttack = 0.004f;
  f.p.envDecay = 0.006f;
  f.p.envRelease = 0.005f;
  f.p.envHiScale = 3.f;
  f.sustain = filled(0.5f);
  SignalBlock& trigger = v.patcherOut[patcher::kEnvTrigger];
  int stagesSeen = 0;
  for (int vector = 0; vector < 40; ++vector)
  {
    // Partial i goes high at vector i % 7 and falls at 12 + i % 9, so triggers rise between
    // vectors 0 and 6 and fall between 12 and 20. Hi scale 3 spreads the stage lengths over the
    // partials.
    for (int i = 0; i < kVoicePartials; ++i)
      trigger[i] = vector >= i % 7 && vector < 12 + i % 9 ? 1.f : 0.f;
    processEnvelopes(v, f.c);
    for (int i = 0; i < kVoicePartials; ++i)
    {
      ASSERT_EQ(bitsOf(v.envTimeOut[i]),
                bitsOf(v.envelopes.get(i).elapsedTime(f.c.inverseSampleRate)))
          << vector << " " << i << " stage " << v.envelopes.stage[i];
      // Each stage value seen sets its bit, so 0x3f means all six stage values, 0 through 5,
      // appeared.
      stagesSeen |= 1 << v.envelopes.stage[i];
    }
  }
  EXPECT_EQ(stagesSeen, 0x3f);  // idle, delay, attack, decay, sustain, release
}

TEST(EnvelopeStage, EveryEnvelopeStepsAsItWouldAloneOnEveryPath)
{
  // The stage steps many envelopes at once while none meets an edge or a
  // stage's end. Triggers that rise and fall at different vectors, NaN,
  // infinite and -0 triggers, both curves, a moving sustain, counts near the
  // top of their range: on every lane-width path, each envelope's output,
  // elapsed time and state equal those of a copy stepped alone, bit for bit.
  for (SimdLevel level : {SimdLevel::kSse2, SimdLevel::kAvx2, SimdLevel::kAvx512})
  {
    VoiceFixture f;
    Voice& v = *f.v;
    f.p.envDelay = 0.002f;
    f.p.envAttack = 0.005f;
    f.p.envDecay = 0.004f;
    f.p.envRelease = 0.006f;
    f.p.envHiScale = 2.f;
    f.p.envScale = 3.f;  // velocity and pitch change the rates
    f.input.vel = filled(0.6f);
    f.input.pitch = filled(1.3f);
    f.level = filled(0.7f);
    SignalBlock& trigger = v.patcherOut[patcher::kEnvTrigger];
    // Odd triggers go to partials with i % 17 == 3 on every fourth vector: NaN, both infinities,
    // two values just above zero, and -0.
    const float odd[] = {NAN, INFINITY, -INFINITY, 0.0001f, 0.00011f, -0.f};
    for (int vector = 0; vector < 60; ++vector)
    {
      // The curve switches on every third vector. The sustain rises over the vectors and across
      // the block, so its first and last samples differ.
      f.p.envCurve = vector % 3 == 0 ? 1.f : 0.f;
      for (size_t k = 0; k < 64; ++k)
        f.sustain[k] = 0.3f + 0.01f * static_cast<float>(vector) + 0.001f * static_cast<float>(k);
      for (int i = 0; i < kVoicePartials; ++i)
      {
        const int on = i % 11, off = 14 + i % 23;
        trigger[static_cast<size_t>(i)] = vector >= on && vector < off ? 1.f : 0.f;
        if (i % 17 == 3 && vector % 4 == 1)
          trigger[static_cast<size_t>(i)] = odd[(i + vector) % 6];
      }
      // At vector 30, partials 40 to 47 are forced into long attack or release stages. Partials 40
      // to 43 get length 4294967040, near the uint32 limit, and 44 to 47 get 2^31. Each count is
      // set 300 * (i - 39) below its length: 300 for partial 40, 2400 for partial 47.
      if (vector == 30)
        for (int i = 40; i < 48; ++i)
        {
          PartialEnvelope e = v.envelopes.get(i);  // long stages far into their counts
          e.stage = i % 2 ? PartialEnvelope::kRelease : PartialEnvelope::kAttack;
          e.length = i < 44 ? 4294967040u : 2147483648u;
          e.count = e.length - 300u * static_cast<uint32_t>(i - 39);
          e.rate = 3.f;
          e.inverseLength = 1.f / static_cast<float>(e.length);
          v.envelopes.put(i, e);
        }
      // Snapshot of every envelope before the stage runs; each copy is then stepped alone with the
      // scalar process.
      PartialEnvelope alone[kVoicePartials];
      for (int i = 0; i < kVoicePartials; ++i)
        alone[i] = v.envelopes.get(i);
      processEnvelopes(v, f.c, level);
      for (int i = 0; i < kVoicePartials; ++i)
      {
        PartialEnvelope& a = alone[i];
        const PartialEnvelope e = v.envelopes.get(i);
        // The lone copies take the lengths the stage set, so the comparison covers the stepping
        // alone.
        a.delayLength = e.delayLength;
        a.attackLength = e.attackLength;
        a.decayLength = e.decayLength;
        a.releaseLength = e.releaseLength;
        // The scalar step takes the trigger, the first and last sustain samples and the shared
        // settings. Multiplying by 0.7 applies the level block filled above.
        const float out =
            a.process(trigger[static_cast<size_t>(i)], f.sustain[0], f.sustain[63], v.envSettings) *
            0.7f;
        ASSERT_EQ(bitsOf(v.envAllOut[static_cast<size_t>(i)]), bitsOf(out)) << vector << " " << i;
        ASSERT_EQ(e.count, a.count) << vector << " " << i;
        ASSERT_EQ(e.length, a.length) << vector << " " << i;
        ASSERT_EQ(e.stage, a.stage) << vector << " " << i;
        ASSERT_EQ(bitsOf(e.rate), bitsOf(a.rate)) << vector << " " << i;
        ASSERT_EQ(bitsOf(e.inverseLength), bitsOf(a.inverseLength)) << vector << " " << i;
        ASSERT_EQ(bitsOf(e.startLevel), bitsOf(a.startLevel)) << vector << " " << i;
        ASSERT_EQ(bitsOf(e.endLevel), bitsOf(a.endLevel)) << vector << " " << i;
        ASSERT_EQ(bitsOf(e.lastTrigger), bitsOf(a.lastTrigger)) << vector << " " << i;
        ASSERT_EQ(bitsOf(e.lastOutput), bitsOf(a.lastOutput)) << vector << " " << i;
        ASSERT_EQ(bitsOf(v.envTimeOut[static_cast<size_t>(i)]),
                  bitsOf(a.elapsedTime(f.c.inverseSampleRate)))
            << vector << " " << i;
      }
    }
  }
}

TEST(EnvelopeStage, LengthsAreAtLeastOneSampleAtLowRates)
{
  // Rates as low as 1000 Hz make seconds convert to few samples. Every length must still be at
  // least one sample, with a finite inverse and a finite output.
  for (int rate : {1000, 8000, 9999})
  {
    VoiceFixture f(rate);
    Voice& v = *f.v;
    v.patcherOut[patcher::kEnvTrigger] = filled(1.f);
    for (int i = 0; i < 20; ++i)
    {
      processEnvelopes(v, f.c);
      for (int p = 0; p < 64; ++p)
      {
        ASSERT_GE(v.envelopes.attackLength[p], 1u);
        ASSERT_TRUE(std::isfinite(v.envelopes.inverseLength[p])) << rate;
        ASSERT_TRUE(std::isfinite(v.envAllOut[p]));
      }
    }
  }
}

TEST(EnvelopeStage, TimesFollowToZeroAndVelocityOutputs)
{
  VoiceFixture f;
  f.p.envHiScale = 0.5f;
  f.p.envDelay = 1.f;
  f.p.envToZero = 1.f;
  processEnvelopes(*f.v, f.c);
  // Partial 0: D - min(H,1) D = 0.5 s; partial 63: 0.501 D - 0.5 D.
  EXPECT_EQ(f.v->envelopes.delayLength[0], 24000u);
  EXPECT_NEAR(static_cast<float>(f.v->envelopes.delayLength[63]), 48.f, 1.f);

  VoiceFixture g;
  g.p.envXVel = 1.f;
  g.v->patcherOut[patcher::kEnvTrigger] = filled(1.f);
  for (int i = 0; i < 5; ++i)
    processEnvelopes(*g.v, g.c);
  EXPECT_EQ(g.v->envAllOut[0], 0.f);  // no note since the reset: velocity 0
}

// Oscillators -------------------------------------------------------------------

TEST(OscillatorStage, FrequenciesDepthsAndClamps)
{
  VoiceFixture f;
  Voice& v = *f.v;
  f.p.oscPitch = 220.f;
  f.p.oscRatio = 1.f;
  f.p.oscModIndex = 150.f;
  v.dopplerRatios = filled(1.f);
  v.patcherOut[patcher::kOscPitchAdd][1] =
      1.f;  // one octave up for partial 1 (added without depth)
  processOscillators(v, f.c);
  // Frequencies come out in cycles per sample, hence the multiplication by 48000. The result is
  // 220.0004 rather than 220 because fastExp2(0) is 1.0000018, and 220 * 1.0000018 = 220.0004.
  EXPECT_NEAR(v.carrierFreqs[0] * 48000.f, 220.0004f, 1e-3f);
  EXPECT_NEAR(v.modFreqs[0] * 48000.f, 220.0004f, 1e-3f);
  EXPECT_NEAR(v.carrierFreqs[1] * 48000.f, 440.f, 0.01f);
  // The index of 150 is clamped to 10, pinned here as the AM depth, with a tenth of it, 1, as the
  // FM depth. This matches the plain loop below, which clamps its index row to [0, 10] and also
  // outputs a tenth of it.
  EXPECT_EQ(v.amDepths[0], 10.f);
  EXPECT_EQ(v.fmDepths[0], 1.f);
  EXPECT_FALSE(v.fmMode);

  // A negative index clamps to 0, so the AM depth is 0, and an AM/FM setting of 0.5 still leaves
  // FM mode off.
  f.p.oscModIndex = -150.f;
  f.p.oscAmfm = 0.5f;
  processOscillators(v, f.c);
  EXPECT_EQ(v.amDepths[5], 0.f);
  EXPECT_FALSE(v.fmMode);
}

TEST(OscillatorStage, AmplitudeDepthIsSquared)
{
  // Depths of -0.5 and 0.5 both give 0.25, which is 0.5 squared, so the sign of the depth is lost.
  for (float depth : {-0.5f, 0.5f})
  {
    VoiceFixture f;
    Voice& v = *f.v;
    f.p.oscAmpP = depth;
    v.oscDepthGlides[4].setTargetNow(0.25f);
    v.oscDepthGlides[4](0.25f);
    v.patcherOut[patcher::kOscAmp] = filled(1.f);
    processOscillators(v, f.c);
    EXPECT_FLOAT_EQ(v.partialAmps[3], 0.25f) << depth;
  }
}

TEST(OscillatorStage, EveryPathGivesThePlainLoopsBits)
{
  // Inputs scattered and at the edges (NaN, infinities, signed zeros,
  // pitches past the power of two's range): every lane-width path against
  // the plain loop, bit for bit.
  constexpr int kIn = 9, kOut = 9;
  // Nine input rows, one value per partial, drawn from the random state. Every entry with (p + 3b)
  // % 7 == 0 is replaced by one of the edge values.
  float in[kIn][kVoicePartials];
  uint32_t seed = 21;
  const float edges[] = {NAN, INFINITY, -INFINITY, -0.f, 0.f, 200.f, -200.f, 127.9f, 11.f, -1e-40f};
  for (int b = 0; b < kIn; ++b)
    for (int p = 0; p < kVoicePartials; ++p)
    {
      seed = nextRandomState(seed);
      in[b][p] = 8.f * (unitFloatFromState(seed) - 1.5f);
      if ((p + 3 * b) % 7 == 0)
        in[b][p] = edges[(p + b) % 10];
    }
  const float depths[7] = {0.5f, 1.5f, 0.25f, 3.f, 0.81f, 1.f, 0.75f};
  const float offsetBase = 3.f, ratioBase = 1.25f, modNoiseBase = 0.1f, indexBase = 0.2f,
              ampBase = 0.3f, carrierNoiseBase = 0.05f, pitchHz = 220.f, period = 1.f / 48000.f;

  // The plain loop, one partial at a time.
  float plainIn[kIn][kVoicePartials], plainOut[kOut][kVoicePartials];
  std::copy(&in[0][0], &in[0][0] + kIn * kVoicePartials, &plainIn[0][0]);
  // Rows 0 to 6 get their depths and bases in place, and row 5, the exponent, also adds row 7
  // without depth. Row 3 is clamped to [0, 10]. E is 2 to the exponent. The modulator frequency M
  // scales E by the ratio row, the pitch and row 8, then adds row 0. Both frequencies become
  // cycles per sample through period.
  for (int p = 0; p < kVoicePartials; ++p)
  {
    float* x = &plainIn[0][0];
    // at(b) is row b of partial p; rows lie kVoicePartials floats apart.
    auto at = [&](int b) -> float& { return x[b * kVoicePartials + p]; };
    at(0) = at(0) * depths[0] + offsetBase;
    at(1) = at(1) * depths[1] + ratioBase;
    at(2) = at(2) * depths[2] + modNoiseBase;
    at(3) = std::max(std::min(at(3) * depths[3] + indexBase, 10.f), 0.f);
    at(4) = at(4) * depths[4] + ampBase;
    at(5) = at(7) + at(5) * depths[5];
    at(6) = at(6) * depths[6] + carrierNoiseBase;
    const float E = fastExp2(at(5));
    const float M = ((at(1) * E) * pitchHz) * at(8) + at(0);
    const float C = (E * pitchHz) * at(8);
    const float out[kOut] = {at(4),      0.25f * at(6), 0.25f * at(2), at(3), 0.1f * at(3),
                             M * period, C * period,    E * pitchHz,   at(4)};
    for (int o = 0; o < kOut; ++o)
      plainOut[o][p] = out[o];
  }

  for (SimdLevel level : {SimdLevel::kSse2, SimdLevel::kAvx2, SimdLevel::kAvx512})
  {
    float lanesIn[kIn][kVoicePartials], lanesOut[kOut][kVoicePartials];
    // Each path starts from the same untouched inputs. The kernel's input rows are compared with
    // the plain loop's rows too, since that loop rewrites them in place.
    std::copy(&in[0][0], &in[0][0] + kIn * kVoicePartials, &lanesIn[0][0]);
    float(*i)[kVoicePartials] = lanesIn;
    float(*o)[kVoicePartials] = lanesOut;
    // The arguments go in this order: the nine input rows, the nine output rows, the seven depths,
    // then the bases, pitch and period, matching the names of the plain loop.
    const detail::OscillatorKernelArgs args{
        i[0],
        i[1],
        i[2],
        i[3],
        i[4],
        i[5],
        i[6],
        i[7],
        i[8],
        o[0],
        o[1],
        o[2],
        o[3],
        o[4],
        o[5],
        o[6],
        o[7],
        o[8],
        {depths[0], depths[1], depths[2], depths[3], depths[4], depths[5], depths[6]},
        offsetBase,
        ratioBase,
        modNoiseBase,
        indexBase,
        ampBase,
        carrierNoiseBase,
        pitchHz,
        period};
    detail::runOscillators(args, level);
    for (int b = 0; b < kIn; ++b)
      for (int p = 0; p < kVoicePartials; ++p)
        ASSERT_EQ(bitsOf(lanesIn[b][p]), bitsOf(plainIn[b][p]))
            << static_cast<int>(level) << " in " << b << " " << p;
    for (int b = 0; b < kOut; ++b)
      for (int p = 0; p < kVoicePartials; ++p)
        ASSERT_EQ(bitsOf(lanesOut[b][p]), bitsOf(plainOut[b][p]))
            << static_cast<int>(level) << " out " << b << " " << p;
  }
}

TEST(OscillatorStage, FastExp2)
{
  // fastExp2 sits about a factor 1.0000018 above the exact power, as 0, 1 and -1 show. Far below
  // its range it gives 0 and far above it infinity, and NaN gives 0 rather than NaN.
  EXPECT_NEAR(fastExp2(0.f), 1.0000018f, 1e-6f);
  EXPECT_NEAR(fastExp2(1.f), 2.0000036f, 1e-5f);
  EXPECT_NEAR(fastExp2(-1.f), 0.5000009f, 1e-6f);
  EXPECT_EQ(fastExp2(-200.f), 0.f);
  EXPECT_TRUE(std::isinf(fastExp2(200.f)));
  EXPECT_EQ(fastExp2(NAN), 0.f);
}

// Gates ---------------------------------------------------------------------------

TEST(GateStage, Coefficients)
{
  struct Case
  {
    float decay, lopass, pitch;
    float attack, upper, lower;
  };
  // base is 64 / 48000 / decay, which is 1/750 at decay 1. The upper and lower decays are 11 and
  // 2.2 times it, and the attack, at 1100 times, is capped at 0.75. Decay 0 gives 0.75 in all
  // three, with lopass on or off. With lopass on, the pitch scales the coefficients: 440 Hz gives
  // the same as lopass off, 4400 Hz ten times as much, and pitch 0 stops the gate.
  const float base = 1.f / 750.f;
  for (const Case& k :
       {Case{1.f, 0.f, 0.f, 0.75f, 11.f * base, 2.2f * base},
        Case{0.f, 0.f, 0.f, 0.75f, 0.75f, 0.75f},
        Case{1.f, 1.f, 440.f, 0.75f, 11.f * base, 2.2f * base},
        Case{1.f, 1.f, 4400.f, 0.75f, 0.75f * 0 + 110.f * base, 22.f * base},
        Case{1.f, 1.f, 0.f, 0.f, 0.f, 0.f}, Case{0.f, 1.f, 0.f, 0.75f, 0.75f, 0.75f}})
  {
    VoiceFixture f;
    f.p.gatesDecay = k.decay;
    f.p.gatesLopass = k.lopass;
    f.v->partialPitchHz = filled(k.pitch);
    // One step from a chosen value to a chosen target shows a coefficient:
    // the gate moves by that fraction of the distance.
    auto step = [&f](float from, float target)
    {
      std::fill(std::begin(f.v->gateFollowers.value), std::end(f.v->gateFollowers.value), from);
      f.p.gatesLevel = target;
      processGates(*f.v, f.c);
      return f.v->partialGates[0];
    };
    // From 0 toward 1, the gate after one vector is the attack coefficient itself.
    const float attack = step(0.f, 1.f);
    // Falling from 1 takes the upper decay alone; from 0.25 the mean of both.
    const float upper = 1.f - step(1.f, 0.f);
    // Falling from 0.25 to 0, the gate ends at 0.25 * (1 - mean), so mean = 1 - 4 * gate and lower
    // = 2 * mean - upper.
    const float lower = 2.f * (1.f - 4.f * step(0.25f, 0.f)) - upper;
    EXPECT_NEAR(attack, k.attack, 1e-5f) << k.decay << " " << k.lopass << " " << k.pitch;
    EXPECT_NEAR(upper, k.upper, 1e-5f);
    EXPECT_NEAR(lower, k.lower, 1e-5f);
  }
}

TEST(GateStage, GatesFollowTheirTargets)
{
  VoiceFixture f;
  Voice& v = *f.v;
  f.p.gatesDecay = 1.f;
  f.p.gatesLevel = 1.f;
  // From 0 toward 1, the attack of 0.75 gives 0.75, then 0.75 + 0.25 * 0.75 = 0.9375. With target
  // 0 the gate is above 0.5, so it falls by the upper coefficient 11/750 alone.
  processGates(v, f.c);
  EXPECT_FLOAT_EQ(v.partialGates[0], 0.75f);
  processGates(v, f.c);
  EXPECT_FLOAT_EQ(v.partialGates[0], 0.9375f);
  f.p.gatesLevel = 0.f;
  processGates(v, f.c);
  EXPECT_NEAR(v.partialGates[0], 0.9375f * (1.f - 11.f / 750.f), 1e-6f);

  VoiceFixture g;  // targets are clamped to 8
  g.p.gatesDecay = 1.f;
  g.v->patcherOut[patcher::kGatesLevel] = filled(5.f);
  // The glide is jumped to 4 so its value holds from the first vector. The summed inputs pass 8,
  // and after 20 vectors the gate has reached the clamp.
  g.v->gateGlides[2].setTargetNow(4.f);
  g.v->gateGlides[2](4.f);
  g.p.gatesLevelP = 4.f;
  for (int i = 0; i < 20; ++i)
  {
    g.v->patcherOut[patcher::kGatesLevel] = filled(5.f);
    processGates(*g.v, g.c);
  }
  EXPECT_NEAR(g.v->partialGates[0], 8.f, 1e-4f);
}

// Stereo placement ------------------------------------------------------------------

TEST(StereoPlacement, GainsOfCentredAndRightHandPartials)
{
  struct Case
  {
    SpacePoint p;
    float theta;
    float left, right;
  };
  // At the centre X = Y = Z = 0, so q = 0 and every speaker gain becomes 0.5 before scaling. Times
  // 0.0078125 and summed over speakers 0 and 3, that gives 0.0078125 on the left, and the same on
  // the right. At x = 4, X = 8, and the distance of 8 divides the gain by 64. Theta 90 rotates the
  // point at x = 0.5 onto the z axis, giving near-equal sides.
  for (const Case& k :
       {Case{{0.5f, 0.f, 0.f}, 0.f, 0.f, 2.f * 0.0055242716f},
        Case{{0.f, 0.f, 0.f}, 0.f, 0.0078125f, 0.0078125f},
        Case{{-0.5f, 0.f, 0.f}, 0.f, 2.f * 0.0055242716f, 0.f},
        Case{{0.5f, 0.f, 0.f}, 90.f, 0.70703608f * 0.0078125f, 0.70717746f * 0.0078125f},
        Case{{4.f, 0.f, 0.f}, 0.f, 0.f, 2.f * 0.70710677f * 8.f * 0.0078125f / 64.f}})
  {
    VoiceFixture f;
    Voice& v = *f.v;
    f.p.spaceTheta = k.theta;
    for (int i = 0; i < 64; ++i)
    {
      // Only partial 0 has a position and a signal, a block of ones. Ten vectors outlast its
      // placement glides, which take 7 vectors at 48000 Hz.
      v.spaceOutputs.set(i, i == 0 ? k.p : SpacePoint{});
      v.partialSignals[i] = i == 0 ? filled(1.f) : SignalBlock{};
    }
    for (int n = 0; n < 10; ++n)
      processStereoPlacement(v, f.c);
    EXPECT_NEAR(v.stereoOut[0][63], k.left, 2e-6f) << k.p.x << " " << k.theta;
    EXPECT_NEAR(v.stereoOut[1][63], k.right, 2e-6f);
  }
}

// The placement as written out plainly: an angle, a speaker pair and one
// LinearGlide per speaker and partial.
TEST(StereoPlacement, MatchesAPlainReferenceForScatteredPartials)
{
  VoiceFixture f;
  Voice& v = *f.v;
  f.p.spaceTheta = 30.f;
  // Reference glides, one per speaker and partial, timed at 10 ms like the voice's placement
  // glides.
  LinearGlide glides[4][64];
  for (auto& row : glides)
    for (LinearGlide& g : row)
      g.setGlideTime(0.01f, 48000.f);
  uint32_t seed = 7;
  auto random = [&seed]()
  {
    seed = nextRandomState(seed);
    return 2.f * unitFloatFromState(seed) - 3.f;
  };
  for (int i = 0; i < 64; ++i)
    for (int n = 0; n < 64; ++n)
      v.partialSignals[i][n] = random();
  // 30 degrees in radians; cs and sn rotate each point about the vertical axis.
  const float theta = 30.f * 0.01745329424738884f;
  const float cs = std::cos(theta), sn = std::sin(theta);
  for (int vector = 0; vector < 12; ++vector)
  {
    for (int i = 0; i < 64; ++i)
    {
      const float scale = i % 3 == 0 ? 0.3f : 3.f;  // near the centre and far out
      v.spaceOutputs.set(i, {random() * scale, random() * scale, random() * scale});
      if (i == 5)
        v.spaceOutputs.set(i, {0.25f, 0.f, -0.25f});  // on a speaker axis
    }
    processStereoPlacement(v, f.c);
    SignalBlock left, right;
    for (int i = 0; i < 64; ++i)
    {
      const SpacePoint p = v.spaceOutputs.at(i);
      const float X = 2.f * (cs * p.x - sn * p.z), Y = 2.f * p.y, Z = 2.f * (sn * p.x + cs * p.z);
      // q is the squared horizontal distance of the rotated, doubled point.
      const float q = X * X + Z * Z;
      const float a = std::atan2(Z, X);
      const float* A = v.speakerAngles;
      // The pair starts as speakers 3 and 0 and is kept when the angle lies below the first
      // speaker's or at or past the last's. Otherwise the first speaker angle above it picks the
      // speakers on either side.
      int pair[2] = {3, 0};
      if (a < A[0])
      {
      }
      else if (a < A[1])
      {
        pair[0] = 0, pair[1] = 1;
      }
      else if (a < A[2])
      {
        pair[0] = 1, pair[1] = 2;
      }
      else if (a < A[3])
      {
        pair[0] = 2, pair[1] = 3;
      }
      // Coordinates whose squares are under 0.0001 become 0.0001 in the dot products. Only the two
      // speakers of the pair get a nonzero gain before the centre blend.
      const float Xp = X * X < 0.0001f ? 0.0001f : X, Yp = Y * Y < 0.0001f ? 0.0001f : Y;
      float g[4] = {};
      for (int k : pair)
        g[k] = v.speakerDirs[k].z * Z + v.speakerDirs[k].y * Yp + v.speakerDirs[k].x * Xp;
      for (float& x : g)
      {
        // Inside distance 1 the gain is pulled toward 0.5 by q and is exactly 0.5 at the centre.
        // The squared inverse distance, floored at distance 1, then attenuates the gain, and the
        // result is clamped to [0, 1].
        if (std::sqrt(q) < 1.f)
          x = (x - 0.5f) * q + 0.5f;
        const float att = 1.f / std::max(std::sqrt(q + Y * Y), 1.f);
        x = std::max(std::min(x * att * att * 0.0078125f, 1.f), 0.f);
      }
      SignalBlock G[4];
      for (int k = 0; k < 4; ++k)
        G[k] = glides[k][i](g[k]);
      // Speakers 0 and 3 feed the left and 1 and 2 the right, each sample weighted by its glide's
      // gain.
      for (int n = 0; n < 64; ++n)
      {
        left[n] += (G[0][n] + G[3][n]) * v.partialSignals[i][n];
        right[n] += (G[1][n] + G[2][n]) * v.partialSignals[i][n];
      }
    }
    for (int n = 0; n < 64; ++n)
    {
      // The check uses a 2e-5 tolerance rather than equal bits, since this reference picks pairs
      // with atan2 and steps LinearGlide rather than following the stage's order of operations.
      ASSERT_NEAR(v.stereoOut[0][n], left[n], 2e-5f) << vector << " " << n;
      ASSERT_NEAR(v.stereoOut[1][n], right[n], 2e-5f) << vector << " " << n;
    }
  }
}

namespace
{

// One partial's speaker gains and glide step, the plain way, in the order of
// operations the lane code uses.
void plainPlacementStep(float px, float py, float pz, float c, float s, const SpacePoint* dirs,
                        PlacementGlides& G, int p)
{
  // The same rotation and doubling as the reference above.
  const float X = 2.f * (c * px - s * pz), Y = 2.f * py, Z = 2.f * (s * px + c * pz);
  const float q = X * X + Z * Z;
  // Instead of an angle, the pair comes from which of |X| and |Z| is larger and from the signs.
  // r01 holds where Z < 0 dominates, r12 where X > 0 dominates, r23 where Z > 0 dominates, and r30
  // otherwise. On a diagonal, where |X| == |Z|, each test gives up the tie to a later region, and
  // each excludes the ones before it, so exactly one region holds.
  const float ax = std::fabs(X), az = std::fabs(Z);
  const bool tie = ax == az;
  const bool r01 = (Z < 0.f && ax <= az) && !(X > 0.f && tie);
  const bool r12 = !r01 && (X > 0.f && az <= ax) && !(Z > 0.f && tie);
  const bool r23 = !(r01 || r12) && (Z > 0.f && ax <= az) && !(X < 0.f && tie);
  const bool r30 = !(r01 || r12 || r23);
  // Speaker k belongs to the two regions on either side of it.
  const bool member[4] = {r30 || r01, r01 || r12, r12 || r23, r23 || r30};
  const float Xp = X * X < 0.0001f ? 0.0001f : X, Yp = Y * Y < 0.0001f ? 0.0001f : Y;
  const bool nearCentre = std::sqrt(q) < 1.f;
  const float d = std::sqrt(q + Y * Y);
  const float inv = 1.f / (d > 1.f ? d : 1.f);
  // The attenuation is inv squared times 0.0078125; at distance 8 that is 0.0078125 / 64.
  const float attenuation = (inv * inv) * 0.0078125f;
  for (int k = 0; k < 4; ++k)
  {
    float gain = member[k] ? (dirs[k].z * Z + dirs[k].y * Yp) + dirs[k].x * Xp : 0.f;
    if (nearCentre)
      gain = (gain - 0.5f) * q + 0.5f;
    gain = gain * attenuation;
    gain = gain < 1.f ? gain : 1.f;
    gain = gain > 0.f ? gain : 0.f;
    float& target = G.target[k][p];
    int32_t& r = G.remaining[k][p];
    // Both comparisons are false for a NaN gain and for an unchanged gain, so neither restarts the
    // glide. Any other change sets a new target and a full count.
    if (gain < target || gain > target)
    {
      target = gain;
      r = G.count;
    }
    // A count equal to G.count marks the first step after a retarget. There the slope is taken
    // from the current value, base + slope, toward the target. Each later step adds the slope. At
    // 0 the glide lands on the target, clears the slope and goes idle at -1; negative counts
    // change nothing.
    const float sum = G.base[k][p] + G.slope[k][p];
    if (r == 0)
    {
      G.base[k][p] = target;
      G.slope[k][p] = 0.f;
      r = -1;
    }
    else if (r > 0)
    {
      if (r == G.count)
        G.slope[k][p] = (target - sum) * G.inverseCount;
      G.base[k][p] = sum;
      r -= 1;
    }
  }
}

}  // namespace

TEST(StereoPlacement, EveryPathGivesThePlainLoopsBits)
{
  // Positions scattered near and far, on the speaker diagonals (ties), on
  // the axes, at the centre, not finite; some held for several vectors so
  // that the glides run out. Every lane-width path against the plain loop.
  Voice v;
  // The voice's placement rotation at 0.4 supplies c and s (its m0 and m2), so the plain step and
  // the kernel use the same rotation.
  v.setSampleRate(48000);
  const float theta = 0.4f;
  v.placementRotation.setAngle(theta);
  const float c = v.placementRotation.m0, s = v.placementRotation.m2;
  PlacementGlides plain;
  // Short 2 ms glides let held partials reach the end of their counts. The three paths start from
  // copies of the plain glides.
  plain.setGlideTime(0.002f, 48000.f);
  PlacementGlides paths[3] = {plain, plain, plain};
  const SimdLevel levels[3] = {SimdLevel::kSse2, SimdLevel::kAvx2, SimdLevel::kAvx512};
  const float special[] = {0.f, -0.f, 1.f, -1.f, 0.003f, NAN, INFINITY, -INFINITY, 0.25f};
  uint32_t seed = 11;
  auto random = [&seed]()
  {
    seed = nextRandomState(seed);
    return 2.f * unitFloatFromState(seed) - 3.f;
  };
  alignas(64) float x[kVoicePartials], y[kVoicePartials], z[kVoicePartials];
  for (int vector = 0; vector < 10; ++vector)
  {
    for (int i = 0; i < kVoicePartials; ++i)
    {
      // After the first vector every fourth partial keeps its point, so its glides run out while
      // the others retarget.
      if (vector > 0 && i % 4 == 0)
        continue;  // held
      const float scale = i % 3 == 0 ? 0.3f : 3.f;
      x[i] = random() * scale;
      y[i] = random() * scale;
      z[i] = random() * scale;
      if (i % 7 == 1)
        z[i] = (i % 2 ? 1.f : -1.f) * x[i];  // a diagonal
      // Special values replace x on some partials and z on others: zeros of both signs, ±1, a
      // small value, 0.25, NaN and both infinities.
      if (i % 11 == 2)
        x[i] = special[(i + vector) % 9];
      if (i % 13 == 5)
        z[i] = special[(i + 2 * vector) % 9];
    }
    for (int i = 0; i < kVoicePartials; ++i)
      plainPlacementStep(x[i], y[i], z[i], c, s, v.speakerDirs, plain, i);
    // Each path steps its own copy with the same positions and must match the plain glides on
    // every speaker and partial after every vector.
    for (int n = 0; n < 3; ++n)
    {
      detail::stepPlacement({x, y, z, c, s, v.speakerDirs, &paths[n]}, levels[n]);
      for (int k = 0; k < 4; ++k)
        for (int i = 0; i < kVoicePartials; ++i)
        {
          ASSERT_EQ(bitsOf(paths[n].base[k][i]), bitsOf(plain.base[k][i])) << n << vector << k << i;
          ASSERT_EQ(bitsOf(paths[n].slope[k][i]), bitsOf(plain.slope[k][i])) << n << vector << k;
          ASSERT_EQ(bitsOf(paths[n].target[k][i]), bitsOf(plain.target[k][i])) << n << vector;
          ASSERT_EQ(paths[n].remaining[k][i], plain.remaining[k][i]) << n << vector << k << i;
        }
    }
  }
}

TEST(StereoPlacement, DisplayValues)
{
  VoiceFixture f;
  Voice& v = *f.v;
  // Every partial its own position, amplitude and gate.
  for (int i = 0; i < kVoicePartials; ++i)
  {
    const float k = static_cast<float>(i);
    v.spaceOutputs.set(i, {0.01f * k, -0.02f * k, 0.03f * k});
    v.placementAmps[static_cast<size_t>(i)] = 0.1f * static_cast<float>(i % 7);
    v.partialGates[static_cast<size_t>(i)] = 1.f / (k + 1.f);
  }
  // Partial 2 is set apart: amplitude 0.5, gate 0.5 and bank level sum 2 give its fourth display
  // value, 0.5 * 0.5 * 2 = 0.5. The display holds four floats per partial (x, y, z and that
  // product), so partial 2 starts at index 8.
  v.spaceOutputs.set(2, {0.1f, 0.2f, 0.3f});
  v.placementAmps[2] = 0.5f;
  v.partialGates[2] = 0.5f;
  v.bankLevelSum = 2.f;
  processStereoPlacement(v, f.c);
  EXPECT_EQ(v.spaceDisplay[8], 0.1f);
  EXPECT_EQ(v.spaceDisplay[9], 0.2f);
  EXPECT_EQ(v.spaceDisplay[10], 0.3f);
  EXPECT_EQ(v.spaceDisplay[11], 0.5f);
  for (int i = 0; i < kVoicePartials; ++i)
  {
    const size_t u = static_cast<size_t>(i);
    EXPECT_EQ(v.spaceDisplay[4 * i + 0], v.spaceOutputs.x[i]) << i;
    EXPECT_EQ(v.spaceDisplay[4 * i + 1], v.spaceOutputs.y[i]) << i;
    EXPECT_EQ(v.spaceDisplay[4 * i + 2], v.spaceOutputs.z[i]) << i;
    EXPECT_EQ(v.spaceDisplay[4 * i + 3], v.placementAmps[u] * v.partialGates[u] * 2.f) << i;
  }
  // A silent vector keeps the display.
  stepStereoPlacementSilent(v, f.c, true);
  EXPECT_EQ(v.spaceDisplay[4 * 63 + 2], v.spaceOutputs.z[63]);
  EXPECT_EQ(v.spaceDisplay[4 * 9 + 3], v.placementAmps[9] * v.partialGates[9] * 2.f);
}

// Resonators and output ------------------------------------------------------------

TEST(ResonatorStage, ThruPassesTheInputExactly)
{
  VoiceFixture f;
  Voice& v = *f.v;
  // Mode 3 passes each side through exactly, with mono the sum of the two sides.
  f.p.resMode = 3.f;
  f.p.resFreq = 440.f;
  for (int i = 0; i < 64; ++i)
  {
    v.stereoOut[0][i] = std::sin(0.1f * i);
    v.stereoOut[1][i] = std::cos(0.1f * i);
  }
  processResonators(v, f.c);
  for (int i = 0; i < 64; ++i)
  {
    EXPECT_EQ(v.resonatorLeft[i], v.stereoOut[0][i]);
    EXPECT_EQ(v.resonatorRight[i], v.stereoOut[1][i]);
    EXPECT_EQ(v.resonatorMono[i], v.stereoOut[0][i] + v.stereoOut[1][i]);
  }
}

TEST(VoiceOutputStage, GainFromLevelAndModulation)
{
  struct Case
  {
    float level, ampP, dest;
    float gain;
  };
  // Level 5 gives 0.25 and level 10 gives 1, as pinned; a large destination with ampP 2 reaches 8,
  // and level 0 gives 0 whatever the destination. The gain ramps over the vector from the last
  // gain, 0 on a fresh voice, so sample 0 is gain / 64 and sample 63 the gain itself. A left input
  // of ones makes outputLeft follow the ramp.
  for (const Case& k : {Case{5.f, 0.f, 3.f, 0.25f}, Case{10.f, 0.f, 0.f, 1.f},
                        Case{10.f, 2.f, 100.f, 8.f}, Case{0.f, 2.f, -1.f, 0.f}})
  {
    VoiceFixture f;
    Voice& v = *f.v;
    f.p.outLevel = k.level;
    f.p.outAmpP = k.ampP;
    v.patcherOut[patcher::kOutAmp] = filled(k.dest);
    v.resonatorLeft = filled(1.f);
    processVoiceOutput(v, f.c);
    EXPECT_FLOAT_EQ(v.outputGainRamp[63], k.gain) << k.level << " " << k.dest;
    EXPECT_FLOAT_EQ(v.outputGainRamp[0], k.gain / 64.f);
    EXPECT_FLOAT_EQ(v.outputLeft[63], k.gain);
  }
}

// Pulses --------------------------------------------------------------------------

TEST(PulseStage, DefaultSettingsPulseTogetherOncePerClockCycle)
{
  VoiceFixture f;
  Voice& v = *f.v;
  f.p.pulsesHiScale = 1.f;
  f.p.pulsesCenter = 0.5f;
  f.p.pulsesWidth = 1.f;
  f.p.pulsesProb = 2.f;  // every released request starts a pulse
  f.p.pulsesLevel1 = 1.f;
  f.c.pulseClockRate = 2.f / 48000.f;  // 2 Hz
  int starts = 0;
  // 750 vectors of 64 samples make one second at 48000 Hz, so the 2 Hz clock gives two or three
  // pulse starts. With hi scale 1, every partial's phase matches partial 0's after each vector.
  for (int n = 0; n < 750; ++n)
  {  // one second
    const uint32_t before = v.pulses.pulses.running[0];
    processPulses(v, f.c);
    for (int k = 1; k < 64; ++k)
      ASSERT_EQ(v.pulses.phases[k], v.pulses.phases[0]);
    // A start counts when partial 0 goes from not running to running over a vector.
    if (!before && v.pulses.pulses.running[0])
      ++starts;
  }
  EXPECT_GE(starts, 2);
  EXPECT_LE(starts, 3);
}

TEST(PulseStage, ProbAmpModeOutputsTheWindow)
{
  VoiceFixture f;
  Voice& v = *f.v;
  // Amp mode 3 with level 1 puts the window itself on the output. A rectangle of width 0.5 centred
  // at 0 is pinned at 1 through sample 15 and at 0 by sample 17.
  f.p.pulsesAmp1 = 3.f;
  f.p.pulsesLevel1 = 1.f;
  f.p.pulsesShape = 1.f;  // rectangle
  f.p.pulsesCenter = 0.f;
  f.p.pulsesWidth = 0.5f;
  processPulses(v, f.c);
  EXPECT_EQ(v.pulse1Out[0], 1.f);
  EXPECT_EQ(v.pulse1Out[15], 1.f);
  EXPECT_EQ(v.pulse1Out[17], 0.f);
  EXPECT_EQ(v.pulse1LowOut[40], 1.f);
  EXPECT_EQ(v.pulse1HighOut[0], 0.f);
}

TEST(PulseStage, StandingClockHoldsThePhases)
{
  VoiceFixture f;
  Voice& v = *f.v;
  // No clock rate is set in the context, so ten vectors leave every phase at 0.
  for (int n = 0; n < 10; ++n)
    processPulses(v, f.c);
  for (int k = 0; k < 64; ++k)
    EXPECT_EQ(v.pulses.phases[k], 0.f);
}

// Partials playback ---------------------------------------------------------------

TEST(PlaybackStage, NoSetGivesZeros)
{
  VoiceFixture f;
  Voice& v = *f.v;
  // With no set, the amplitudes are cleared to 0 while the time output keeps its previous value.
  v.playback.ampOut = filled(1.f);
  v.playback.timeOut = filled(0.3f);
  v.playback.process(v.patcherOut, nullptr, f.c.inverseSampleRate, f.p);
  EXPECT_EQ(v.playback.ampOut[0], 0.f);
  EXPECT_EQ(v.playback.timeOut[0], 0.3f);
}

namespace
{

// Two partials with frames at 0, 1 and 2 s; the second starts later.
ZiruPartials makeSmallSet()
{
  // Partial 1's frames are at 0.5, 1 and 2 s. calcPartialsStats fills timeRange, whose end of 2 s
  // the tests below treat as the duration.
  ZiruPartials set;
  for (int p = 0; p < 2; ++p)
  {
    ZiruPartial partial;
    partial.time = {0.f + p * 0.5f, 1.f, 2.f};
    partial.amp = {0.1f, 0.2f, 0.3f};
    partial.freq = {1.f + p, 2.f + p, 3.f + p};
    partial.bw = {0.5f, 0.25f, 0.f};
    partial.phase = {0.f, 0.f, 0.f};
    set.partials.push_back(partial);
  }
  // Partial 0 is flagged, which the shape setting reads below.
  set.partials[0].flag = true;
  calcPartialsStats(set);
  return set;
}

}  // namespace

TEST(PlaybackStage, LooksUpFramesStrictlyInsideEachPartial)
{
  const ZiruPartials set = makeSmallSet();
  ASSERT_EQ(set.timeRange.second, 2.f);
  struct Case
  {
    float position;  // fraction of the duration
    float amp0, freq0, bw0, amp1, freq1;
  };
  // Position 0.25 is 0.5 s, halfway between partial 0's first two frames: amp 0.15 (scaled by 64),
  // freq 1.5 and bw 0.375. At that time partial 1 is on its first frame, not strictly inside its
  // frames, so it is silent, while its frequency reads that frame's 2. Position 1 lands on both
  // partials' last frames and is silent again, as is anything beyond.
  for (const Case& k :
       {Case{0.f, 0.f, 1.f, 0.5f, 0.f, 2.f}, Case{0.25f, 64.f * 0.15f, 1.5f, 0.375f, 0.f, 2.f},
        Case{0.5f, 64.f * 0.2f, 2.f, 0.25f, 64.f * 0.2f, 3.f},
        Case{0.75f, 64.f * 0.25f, 2.5f, 0.125f, 64.f * 0.25f, 3.5f},
        Case{1.f, 0.f, 3.f, 0.f, 0.f, 4.f}, Case{1.5f, 0.f, 3.f, 0.f, 0.f, 4.f}})
  {
    VoiceFixture f;
    Voice& v = *f.v;
    f.p.partialsSlew = 1e-7f;  // no smoothing
    f.p.partialsTime = k.position;
    // The time glide jumps straight to the position so this single vector reads it.
    v.playback.timeGlide.setTargetNow(k.position);
    v.playback.process(v.patcherOut, &set, f.c.inverseSampleRate, f.p);
    EXPECT_NEAR(v.playback.ampOut[0], k.amp0, 1e-5f) << k.position;
    EXPECT_NEAR(v.playback.freqOut[0], k.freq0, 1e-5f);
    EXPECT_NEAR(v.playback.bwOut[0], k.bw0, 1e-5f);
    EXPECT_NEAR(v.playback.ampOut[1], k.amp1, 1e-5f);
    EXPECT_NEAR(v.playback.freqOut[1], k.freq1, 1e-5f);
    EXPECT_EQ(v.playback.ampOut[2], 0.f);  // no partial in this lane
    EXPECT_FLOAT_EQ(v.playback.timeOut[0], k.position);
  }
}

TEST(PlaybackStage, TiltShapeAndLoop)
{
  const ZiruPartials set = makeSmallSet();
  {
    VoiceFixture f;  // tilt 1: lane 0 half its amplitude
    Voice& v = *f.v;
    f.p.partialsSlew = 1e-7f;
    f.p.partialsTilt = 1.f;
    f.p.partialsTime = 0.5f;
    v.playback.timeGlide.setTargetNow(0.5f);
    v.playback.process(v.patcherOut, &set, f.c.inverseSampleRate, f.p);
    EXPECT_NEAR(v.playback.ampOut[0], 0.5f * 64.f * 0.2f, 1e-4f);
    EXPECT_NEAR(v.playback.ampOut[1], (1.f - 0.5f + 4.f / 63.f) * 64.f * 0.2f, 1e-4f);
  }
  {
    VoiceFixture f;  // shape 1: the flagged partial gets 1.5 min(16, 2a), the other nothing
    Voice& v = *f.v;
    f.p.partialsSlew = 1e-7f;
    f.p.partialsShape = 1.f;
    f.p.partialsTime = 0.5f;
    v.playback.timeGlide.setTargetNow(0.5f);
    v.playback.process(v.patcherOut, &set, f.c.inverseSampleRate, f.p);
    EXPECT_NEAR(v.playback.ampOut[0], 1.5f * std::min(16.f, 2.f * 64.f * 0.2f), 1e-4f);
    EXPECT_EQ(v.playback.ampOut[1], 0.f);
  }
  {
    VoiceFixture f;  // loop "on" between 0.2 and 0.4: a forward position wraps at the end
    Voice& v = *f.v;
    f.p.partialsSlew = 1e-7f;
    f.p.partialsLoop = 2.f;
    f.p.partialsLoopStart = 0.2f;
    f.p.partialsLoopEnd = 0.4f;
    // At 0.3 the position is inside the loop. 0.45 is past the loop end 0.4 and wraps to the start
    // 0.2. The next move of 0.05, to 0.5, carries the wrapped position on to 0.25.
    float x = 0.3f;
    f.p.partialsTime = x;
    v.playback.timeGlide.setTargetNow(x);
    v.playback.process(v.patcherOut, &set, f.c.inverseSampleRate, f.p);
    x = 0.45f;
    f.p.partialsTime = x;
    v.playback.timeGlide.setTargetNow(x);
    v.playback.process(v.patcherOut, &set, f.c.inverseSampleRate, f.p);
    EXPECT_NEAR(v.playback.timeOut[0], 0.2f, 1e-6f);
    x = 0.5f;
    f.p.partialsTime = x;
    v.playback.timeGlide.setTargetNow(x);
    v.playback.process(v.patcherOut, &set, f.c.inverseSampleRate, f.p);
    EXPECT_NEAR(v.playback.timeOut[0], 0.25f, 1e-6f);
  }
}

TEST(PlaybackStage, PartialsWithoutFramesAreSilent)
{
  ZiruPartials set = makeSmallSet();
  // Partial 1 loses every frame while partial 0 keeps its own, and the empty lane must give zero
  // amplitude and frequency.
  set.partials[1].time.clear();
  set.partials[1].amp.clear();
  set.partials[1].freq.clear();
  set.partials[1].bw.clear();
  set.partials[1].phase.clear();
  VoiceFixture f;
  Voice& v = *f.v;
  f.p.partialsSlew = 1e-7f;
  f.p.partialsTime = 0.5f;
  v.playback.timeGlide.setTargetNow(0.5f);
  v.playback.process(v.patcherOut, &set, f.c.inverseSampleRate, f.p);
  EXPECT_GT(v.playback.ampOut[0], 0.f);
  EXPECT_EQ(v.playback.ampOut[1], 0.f);
  EXPECT_EQ(v.playback.freqOut[1], 0.f);
}

TEST(PlaybackStage, KeptFramesGiveTheLookupsBits)
{
  // Partials with regular, uneven, repeated, unsorted and NaN frame times,
  // one frame or none, positions creeping forward and back, jumping, beyond
  // both ends, exactly on frame times (the sets last 4 s, so that positions
  // convert exactly) and NaN, sets replaced (one at the same address): the outputs read from the kept
  // frames equal those of a playback that looks every frame up in the set.
  ZiruPartials sets[2];
  for (int s = 0; s < 2; ++s)
  {
    for (int p = 0; p < (s == 0 ? 64 : 40); ++p)
    {
      ZiruPartial partial;
      // Partials with p % 13 == 5 get no frames and those with p % 13 == 6 get one. The rest get
      // 20 to 26 frames about 0.1 s apart, some with uneven, repeated, out-of-order or NaN times.
      const int frames = p % 13 == 5 ? 0 : p % 13 == 6 ? 1 : 20 + p % 7;
      for (int k = 0; k < frames; ++k)
      {
        float t =
            0.1f * static_cast<float>(k) + (p % 3 == 1 ? 0.03f * static_cast<float>(k % 4) : 0.f);
        if (p % 11 == 2 && k % 5 == 3)
          t = 0.1f * static_cast<float>(k - 1);  // a repeated time
        if (p % 17 == 4 && k == 7)
          t = 0.35f;  // out of order
        if (p % 19 == 8 && k == 9)
          t = NAN;
        partial.time.push_back(t + 0.001f * static_cast<float>(p % 5));
        partial.amp.push_back(0.01f * static_cast<float>((k * 7 + p) % 23) + 0.001f * s);
        partial.freq.push_back(0.1f * static_cast<float>(p) + 0.01f * static_cast<float>(k));
        partial.bw.push_back(0.02f * static_cast<float>((k + p) % 9));
        partial.phase.push_back(0.f);
      }
      // Partial 0 gets a last frame at 4 s, so each set's timeRange ends at 4 and positions
      // convert exactly.
      if (p == 0)
      {
        partial.time.push_back(4.f);
        partial.amp.push_back(0.5f);
        partial.freq.push_back(1.f);
        partial.bw.push_back(0.f);
        partial.phase.push_back(0.f);
      }
      partial.flag = p % 4 == 0;
      sets[s].partials.push_back(partial);
    }
    calcPartialsStats(sets[s]);
  }
  VoiceFixture f;
  Voice& v = *f.v;
  f.p.partialsSlew = 1e-7f;  // no smoothing: the position is the added time
  // looked starts as a copy of the playback. Clearing its framesSet before every vector makes it
  // look up each frame anew.
  PartialsPlayback looked = v.playback;
  SignalBlock& add = v.patcherOut[patcher::kPartialsTimeAdd];
  for (int vector = 0; vector < 300; ++vector)
  {
    // The first 200 vectors use the 64-partial set and the rest the 40-partial one. Positions
    // taken from frame times use partial p % 40.
    const ZiruPartials& set = sets[vector < 200 ? 0 : 1];
    const float duration = set.timeRange.second;
    ASSERT_EQ(duration, 4.f);
    for (int p = 0; p < kVoicePartials; ++p)
    {
      // Each partial creeps forward or back by its own step and returns to 0.5 every 150 vectors.
      // Some partials jump, some go beyond both ends, partial 61 goes NaN, and some sit exactly on
      // a first, middle or last frame time.
      const float step = 0.0013f * static_cast<float>(p % 4 + 1) * (p % 2 ? 1.f : -0.7f);
      float t = 0.5f + step * static_cast<float>(vector % 150);
      if (p % 9 == 3 && vector % 40 == 17)
        t = 0.1f * static_cast<float>(p % 23);  // a jump
      if (p % 23 == 7 && vector % 30 > 20)
        t = vector % 2 ? -1.f : 5.f;  // beyond the ends
      if (p == 61 && vector % 50 == 10)
        t = NAN;
      const std::vector<float>& times = set.partials[static_cast<size_t>(p % 40)].time;
      if (p % 8 == 6 && vector % 7 > 1 && !times.empty())
      {
        const size_t k = static_cast<size_t>(vector / 7 % 3);  // first, middle, last
        t = times[k == 0 ? 0 : k == 1 ? times.size() / 2 : times.size() - 1];
      }
      add[static_cast<size_t>(p)] = t / duration;
    }
    SignalBlock d[4];  // the playback's destinations, which it overwrites
    // looked reads a copy of the first four destination blocks, taken before the playback
    // overwrites them, so both playbacks see the same inputs.
    std::copy(v.patcherOut, v.patcherOut + 4, d);
    if (vector == 250)
    {
      // The set in play changed in place (a new set at the same address):
      // the kept frames must be taken again.
      for (ZiruPartial& partial : sets[1].partials)
        for (size_t k = 0; k < partial.amp.size(); ++k)
        {
          partial.amp[k] += 0.25f;
          partial.freq[k] *= 1.5f;
          partial.bw[k] += 0.125f;
        }
      // After the in-place change, both playbacks are told a new set is in play.
      v.playback.newSet();
      looked.newSet();
    }
    v.playback.process(v.patcherOut, &set, f.c.inverseSampleRate, f.p);
    looked.framesSet = nullptr;  // every frame looked up
    looked.process(d, &set, f.c.inverseSampleRate, f.p);
    for (int p = 0; p < kVoicePartials; ++p)
    {
      const size_t k = static_cast<size_t>(p);
      ASSERT_EQ(bitsOf(v.playback.ampOut[k]), bitsOf(looked.ampOut[k])) << vector << " " << p;
      ASSERT_EQ(bitsOf(v.playback.freqOut[k]), bitsOf(looked.freqOut[k])) << vector << " " << p;
      ASSERT_EQ(bitsOf(v.playback.bwOut[k]), bitsOf(looked.bwOut[k])) << vector << " " << p;
      // The frame index each lane found must match too, not only the outputs.
      ASSERT_EQ(v.playback.frameIndex[p], looked.frameIndex[p]) << vector << " " << p;
    }
  }
}

TEST(PlaybackStage, AddedTimeIsAddTimesThePowerOfTwo)
{
  // Exponents that change, return, repeat across lanes and vectors, and
  // meet zeros of both signs in the added time: every lane's position is
  // add * std::exp2(exponent) bit for bit (no smoothing, time 0).
  const ZiruPartials set = makeSmallSet();
  VoiceFixture f;
  Voice& v = *f.v;
  f.p.partialsSlew = 1e-7f;
  SignalBlock& add = v.patcherOut[patcher::kPartialsTimeAdd];
  SignalBlock& exponent = v.patcherOut[patcher::kPartialsTimeExponent];
  const float exponents[] = {0.f, -0.f, 0.5f, 0.5f, -3.25f, 0.5f, 100.f, -150.f, 1.f, 1.f};
  const float adds[] = {0.25f, -0.f, 0.f, 1.f, -2.f};
  for (int vector = 0; vector < 8; ++vector)
  {
    for (size_t k = 0; k < kFloatsPerVector; ++k)
    {
      exponent[k] = exponents[(k / 7 + static_cast<size_t>(vector) * (k % 3)) % 10];
      add[k] = adds[(k + static_cast<size_t>(vector)) % 5];
    }
    if (vector == 7)  // the lanes going NaN last, as they stay NaN
    {
      exponent[3] = 200.f;
      add[3] = 0.f;
      exponent[4] = NAN;
      add[4] = 0.f;
    }
    v.playback.process(v.patcherOut, &set, f.c.inverseSampleRate, f.p);
    for (size_t k = 0; k < kFloatsPerVector; ++k)
    {
      // The exact std::exp2 is the reference, so the playback's power of two must agree with it
      // bit for bit on these exponents, including zeros of both signs and exponents of 100 and
      // -150.
      const float x = add[k] * std::exp2(exponent[k]);
      const float expected = 1.f * x + 0.f;  // the smoothing with its weights 1 and 0
      EXPECT_EQ(bitsOf(v.playback.timeOut[k]), bitsOf(expected)) << vector << " " << k;
    }
  }
}

TEST(GateStage, EachFollowerKeepsItsOwnStateOnEveryPath)
{
  // Followers with their own pitches, targets and values (rising, falling
  // past the middle, NaN and infinite targets) step as one follower alone
  // would, on every lane-width path.
  for (SimdLevel level : {SimdLevel::kSse2, SimdLevel::kAvx2, SimdLevel::kAvx512})
  {
    VoiceFixture f;
    Voice& v = *f.v;
    f.p.gatesDecay = 0.5f;
    f.p.gatesLopass = 1.f;
    f.p.gatesLevel = 0.25f;
    SignalBlock& in1 = v.patcherOut[patcher::kGatesLevel];
    SignalBlock& in2 = v.patcherOut[patcher::kGatesLevel2];
    // The reference's scale from a pitch in Hz to the base coefficient, at decay 0.5.
    const float pitchScale = kVectorLength * f.c.inverseSampleRate * 0.0022727272f * (1.f / 0.5f);
    for (int vector = 0; vector < 6; ++vector)
    {
      // Vector 4 turns lopass off, so the base becomes 64 / rate / decay for every follower.
      f.p.gatesLopass = vector == 4 ? 0.f : 1.f;
      float before[kVoicePartials];
      for (int k = 0; k < kVoicePartials; ++k)
      {
        // Pitches grow with k squared, which pushes the higher followers' coefficients past the
        // 0.75 cap. Partial 20 has a NaN pitch, and partials 13 to 15 get NaN, infinite and -0
        // inputs.
        v.partialPitchHz[k] = k == 20 ? NAN : 20.f * static_cast<float>(k * k + 1);
        in1[k] = (k % 4 == 1) ? 3.f : 0.1f * static_cast<float>(k % 9);
        in2[k] = (k % 5 == 2) ? -0.5f : 0.f;
        if (k == 13)
          in1[k] = NAN;
        if (k == 14)
          in2[k] = INFINITY;
        if (k == 15)
          in1[k] = -0.f;
        // Each follower's value before the vector, the starting point of the reference step.
        before[k] = v.gateFollowers.value[k];
      }
      processGates(v, f.c, level);
      for (int k = 0; k < kVoicePartials; ++k)
      {
        // The target is in1 + level + in2 clamped to [0, 8]. Rising steps use the attack. Falling
        // steps blend lower and upper by 1 - 2y clamped to [0, 1]: pure upper at or above 0.5,
        // pure lower at 0.
        const float x = std::max(std::min((in1[k] + 0.25f) + in2[k], 8.f), 0.f);
        const float base = f.p.gatesLopass > 0.5f ? v.partialPitchHz[k] * pitchScale
                                                  : (f.c.inverseSampleRate * kVectorLength) / 0.5f;
        // A NaN coefficient fails the comparison and comes out as 0.75.
        auto cap = [](float c) { return c < 0.75f ? c : 0.75f; };
        const float attack = cap(base * 1100.f), upper = cap(base * 11.f), lower = cap(base * 2.2f);
        float y = before[k];
        const float e = x - y;
        if (e >= 0.f)
          y += e * attack;
        else
          y += e * ((lower - upper) * std::max(std::min(1.f - 2.f * y, 1.f), 0.f) + upper);
        EXPECT_EQ(bitsOf(v.gateFollowers.value[k]), bitsOf(y)) << vector << " " << k;
        EXPECT_EQ(bitsOf(v.partialGates[k]), bitsOf(y)) << vector << " " << k;
      }
    }
  }
}
