// The space and pulses stages run on float lanes. Each is checked bit for bit
// against a plain per-partial loop of the same rules, over many vectors of
// scattered inputs with NaNs, infinities, zeros of both signs and far-flung
// points among them, for every field, far rule, window shape, quantisation
// and amp mode. The lane helpers they share are checked against their scalar
// functions on edge values.

#include "processor/input/InputVoice.h"
#include "partials/ZiruPartials.h"
#include "processor/engine/Patcher.h"
#include "processor/engine/Voice.h"
#include "core/Numeric.h"
#include "processor/dsp/PulseShapes.h"
#include "processor/dsp/simd/Lanes4.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

using namespace ko;

namespace
{

using V = simd::Lanes4;

// Reads the float's 32-bit pattern through memcpy, so comparisons tell -0 from 0 and one NaN
// payload from another.
uint32_t bits(float x)
{
  uint32_t u;
  std::memcpy(&u, &x, sizeof u);
  return u;
}

::testing::AssertionResult sameBits(const float* a, const float* b, int n, const char* what)
{
  // Stops at the first index whose patterns differ and prints both values with their hex patterns.
  for (int i = 0; i < n; ++i)
    if (bits(a[i]) != bits(b[i]))
      return ::testing::AssertionFailure()
             << what << "[" << i << "]: " << a[i] << " (0x" << std::hex << bits(a[i])
             << ") against " << b[i] << " (0x" << bits(b[i]) << ")";
  return ::testing::AssertionSuccess();
}

// The same, but for the sign and payload of NaNs, which the scalar code's
// operand order decides where two NaNs meet.
::testing::AssertionResult sameBitsOrNaN(const float* a, const float* b, int n, const char* what)
{
  // Any two NaNs count as equal here, whatever their sign or payload bits.
  for (int i = 0; i < n; ++i)
    if (bits(a[i]) != bits(b[i]) && !(std::isnan(a[i]) && std::isnan(b[i])))
      return ::testing::AssertionFailure()
             << what << "[" << i << "]: " << a[i] << " (0x" << std::hex << bits(a[i])
             << ") against " << b[i] << " (0x" << bits(b[i]) << ")";
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult samePoints(const SpacePointArrays& a, const SpacePointArrays& b,
                                      const char* what)
{
  ::testing::AssertionResult same = sameBits(a.x, b.x, kVoicePartials, what);
  // y is compared only if x matched, and z only if y matched, so the message names the first field
  // that differs.
  if (same)
    same = sameBits(a.y, b.y, kVoicePartials, what);
  if (same)
    same = sameBits(a.z, b.z, kVoicePartials, what);
  return same;
}

// Scattered test values: mostly ordinary, now and then a NaN, an infinity,
// a huge or a tiny number.
struct Scatter
{
  // Each draw advances the seed by one generator step; callers treat unit() as a value in [0, 1).
  uint32_t seed;
  float unit()
  {
    seed = nextRandomState(seed);
    return unitFloatFromState(seed) - 1.f;
  }
  float value(float range, float oddChance = 0.02f)
  {
    // With chance oddChance one of the eight odd values comes back, and masking with 7 keeps the
    // index in 0 to 7. Otherwise the value lies between -range and range.
    if (unit() < oddChance)
    {
      const float odd[] = {NAN, INFINITY, -INFINITY, 1e30f, -1e30f, 1e-40f, -0.f, 0.f};
      return odd[static_cast<int>(unit() * 8.f) & 7];
    }
    return (2.f * unit() - 1.f) * range;
  }
};

struct Fixture
{
  Fixture()
  {
    // Both voices are built alike with the same sample rate and a reset, so any later difference
    // comes from the stage under test.
    for (std::unique_ptr<Voice>* v : {&lanes, &plain})
    {
      *v = std::make_unique<Voice>();
      (*v)->setSampleRate(48000);
      (*v)->reset();
    }
    // The context points at this fixture's own params and input voice.
    c.params = &p;
    c.input = &input;
    c.sampleRate = 48000;
    c.inverseSampleRate = 1.f / 48000.f;
  }
  std::unique_ptr<Voice> lanes, plain;
  VoiceParams p;
  VoiceContext c;
  InputVoice input;
};

// Space --------------------------------------------------------------------------

SpacePoint scalePoint(SpacePoint a, float s)
{
  return {a.x * s, a.y * s, a.z * s};
}
float lengthSquared(SpacePoint a)
{
  return a.x * a.x + a.y * a.y + a.z * a.z;
}
bool isFinite(SpacePoint a)
{
  return std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.z);
}

// The space stage's rules, one partial at a time.
void plainSpace(Voice& v, const VoiceContext& c)
{
  // Each destination's depth comes from its own glide. Y's depth glides toward the negated
  // parameter, and the Y offset is subtracted rather than added.
  const VoiceParams& P = *c.params;
  v.homeScale = P.spaceHomeScale;
  const float dx = v.spaceDepthGlides[0](P.spaceXP)[0];
  const float dy = v.spaceDepthGlides[1](-P.spaceYP)[0];
  const float dz = v.spaceDepthGlides[2](P.spaceZP)[0];
  const float ds = v.spaceDepthGlides[3](P.spaceSpeedP)[0];
  const float dn = v.spaceDepthGlides[4](P.spaceNoiseP)[0];
  SignalBlock& X = v.patcherOut[patcher::kSpaceX];
  SignalBlock& S = v.patcherOut[patcher::kSpaceSpeed];
  SignalBlock& Y = v.patcherOut[patcher::kSpaceY];
  SignalBlock& N = v.patcherOut[patcher::kSpaceNoise];
  SignalBlock& Z = v.patcherOut[patcher::kSpaceZ];
  for (int k = 0; k < kVoicePartials; ++k)
  {
    X[k] = X[k] * dx + P.spaceX;
    Y[k] = Y[k] * dy - P.spaceY;
    Z[k] = Z[k] * dz + P.spaceZ;
    S[k] = S[k] * ds + P.spaceSpeed;
    const float n = N[k] * dn + P.spaceNoise;
    // Noise is clamped to 0 to 4; a NaN fails both tests and becomes 0.
    N[k] = n > 4.f ? 4.f : (n > 0.f ? n : 0.f);
  }
  // Home, field, far rule and plane are taken as whole numbers through truncateOrZero.
  const int home = truncateOrZero(P.spaceHome);
  const int field = truncateOrZero(P.spaceField);
  const int far = truncateOrZero(P.spaceFar);
  const int plane = truncateOrZero(P.spacePlane);
  const SignalBlock& reset = v.patcherOut[patcher::kSpaceReset];
  // A new home or plane rebuilds the home points and sends every partial back. The reset inputs
  // are copied into memory unchanged, so they cannot also fire an edge in this vector.
  if (home != v.lastHome || plane != v.lastPlane)
  {
    makeHomePositions(v.homePositions, home, plane);
    for (int i = 0; i < kVoicePartials; ++i)
      v.resetMemory[i] = reset[i];
    v.resetSpacePositions();
  }
  else
  {
    for (int i = 0; i < kVoicePartials; ++i)
    {
      const float r = reset[i], before = v.resetMemory[i];
      v.resetMemory[i] = r;
      // A reset input rising past 0.0001 sends only that partial back to its home point, scaled by
      // homeScale.
      if (before <= 0.0001f && r > 0.0001f)
        v.spacePositions.set(i, scalePoint(v.homePositions[i], v.homeScale));
    }
  }
  v.lastHome = home;
  v.lastPlane = plane;

  SpacePoint noise[kVoicePartials];
  uint32_t seed = v.spaceNoiseSeed;
  // Three draws per partial, in x, y, z order, come from the voice's own noise seed. Each is 2u -
  // 3 times a quarter of the clamped noise, so noise at most 4 gives at most 0.5 per axis.
  for (int i = 0; i < kVoicePartials; ++i)
  {
    const float n = N[i] * 0.125f;
    float xyz[3];
    for (float& q : xyz)
    {
      seed = nextRandomState(seed);
      q = (2.f * unitFloatFromState(seed) - 3.f) * n;
    }
    noise[i] = {xyz[0], xyz[1], xyz[2]};
  }
  // The lane code must take the same 192 draws for the seeds to match.
  v.spaceNoiseSeed = seed;

  // Degrees to radians: 0.017453294 is about pi / 180.
  v.fieldRotation.setAngle(P.spaceFieldTheta * 0.017453294f);
  const PlaneRotation& rot = v.fieldRotation;
  // At 48 kHz this rate is 48000 x 3.030303e-05, about 1.4545.
  const float rate = static_cast<float>(c.sampleRate) * 3.030303e-05f;
  for (int i = 0; i < kVoicePartials; ++i)
  {
    SpacePoint p = v.spacePositions.at(i);
    const SpacePoint r = rot.apply(p);
    const SpacePoint q{r.x + noise[i].x, r.y + noise[i].y, r.z + noise[i].z};
    // The field is sampled at the rotated, noisy point, with speed scaled by 0.01. Its step is
    // mapped back through the rotation's four entries on x and z, while y is added as is.
    const SpacePoint f = getVectorField(field, q, S[i] * 0.01f);
    const SpacePoint old = p;
    p.x += rot.m0 * f.x + rot.m2 * f.z;
    p.y += f.y;
    p.z += rot.m1 * f.x + rot.m3 * f.z;
    // A point past squared length 1024 (length 32) follows the far rule. Rule 0 keeps the old
    // point only past 65536 (length 256). Rule 1 jumps to the unscaled home point. Rule 2 mirrors
    // the old point. Rule 3 draws four numbers from the context's shared seed and places the point
    // along a random direction at signed radius 4d - 6. Any other rule keeps the moved point.
    if (lengthSquared(p) > 1024.f)
    {
      if (far == 0 && lengthSquared(p) > 65536.f)
        p = old;
      else if (far == 1)
        p = v.homePositions[i];
      else if (far == 2)
        p = scalePoint(old, -1.f);
      else if (far == 3)
      {
        float draw[4];
        for (float& d : draw)
        {
          *c.spaceRandomSeed = nextRandomState(*c.spaceRandomSeed);
          d = unitFloatFromState(*c.spaceRandomSeed);
        }
        const float a = 2.f * draw[0] - 3.f, b = 2.f * draw[1] - 3.f, cc = 2.f * draw[2] - 3.f;
        const float len = std::sqrt(a * a + b * b + cc * cc);
        p = scalePoint(SpacePoint{a, b, cc}, (4.f * draw[3] - 6.f) / len);
      }
    }
    // A point that is not finite falls back to its scaled home point, and if that too is not
    // finite, to the origin.
    if (!isFinite(p))
    {
      p = scalePoint(v.homePositions[i], v.homeScale);
      if (!isFinite(p))
        p = {0.f, 0.f, 0.f};
    }
    v.spacePositions.set(i, p);
    // The previous output is saved before the new one replaces it.
    v.spacePrevOutputs.set(i, v.spaceOutputs.at(i));
    SpacePoint out{X[i] + p.x + noise[i].x, Y[i] + p.y + noise[i].y, Z[i] + p.z + noise[i].z};
    if (!isFinite(out))
      out = p;
    v.spaceOutputs.set(i, out);

    // The change in distance from the origin sets the ratio 1 / (1 + rate x delta), clamped to 0.5
    // to 2. For example, delta 0.1 at 48 kHz gives 1 / 1.14545, about 0.873. When the denominator
    // is not above 0, including NaN, the ratio is 2.
    const float delta =
        std::sqrt(lengthSquared(out)) - std::sqrt(lengthSquared(v.spacePrevOutputs.at(i)));
    const float denominator = 1.f + rate * delta;
    float ratio = 1.f / denominator;
    ratio = ratio < 0.5f ? 0.5f : (ratio > 2.f ? 2.f : ratio);
    ratio = denominator > 0.f ? ratio : 2.f;
    const float last = v.dopplerTargets[i];
    // The output ratio steps from the previous target toward the new one by kInverseVectorLength,
    // and the new ratio is kept as the next target.
    v.dopplerRatios[i] = last + (ratio - last) * kInverseVectorLength;
    v.dopplerTargets[i] = ratio;
  }
}

struct SpaceCase
{
  int field, far, home, plane;
  float speed, theta, homeScale;
};

TEST(SpaceStageLanes, EqualsThePlainLoopBitForBit)
{
  // Alongside ordinary settings, the cases take field 7, home 9 and plane 4, far rule 4, a NaN
  // theta, and infinite or NaN home scales.
  const SpaceCase cases[] = {
      {0, 0, 0, 0, 0.5f, 0.f, 1.f},     {1, 1, 2, 0, 3.f, 30.f, 1.f},
      {2, 2, 3, 1, 3.f, -75.f, 2.f},    {3, 3, 4, 2, 2.f, 120.f, -1.5f},
      {4, 3, 5, 0, 3.f, 10.f, 1.f},     {4, 0, 1, 1, -3.f, 0.f, 0.5f},
      {1, 3, 5, 2, 1.f, -180.f, 1.f},   {3, 2, 2, 0, -2.f, 45.f, 1.f},
      {7, 1, 9, 4, 1.f, NAN, INFINITY}, {2, 0, 3, 0, 3.f, 90.f, NAN},
      {3, 4, 1, 0, 1.f, 0.f, 1.f},      {4, 4, 2, 0, 2.f, 0.f, 1.f},
      {1, 4, 3, 1, 1.f, 60.f, 1.f},
  };
  // Where the fields' arithmetic has its edges: whole and half numbers for the
  // wave's floor, beyond 2^23 and 2^31, zeros of both signs.
  const float edges[] = {0.f,   -0.f,     0.25f,     -0.25f,      0.5f,         -0.5f,
                         1.f,   -3.75f,   8388608.f, -8388609.5f, 3e9f,         -3e9f,
                         1e30f, INFINITY, NAN,       1e-40f,      2147483648.f, -1.f};
  for (SimdLevel level : {SimdLevel::kSse2, SimdLevel::kAvx2, SimdLevel::kAvx512})
    for (const SpaceCase& k : cases)
    {
      Fixture f;
      // Both paths start from the same shared far-rule seed.
      uint32_t laneSeed = 11, plainSeed = 11;
      f.p.spaceField = static_cast<float>(k.field);
      f.p.spaceFar = static_cast<float>(k.far);
      f.p.spaceHome = static_cast<float>(k.home);
      f.p.spacePlane = static_cast<float>(k.plane);
      f.p.spaceHomeScale = k.homeScale;
      f.p.spaceFieldTheta = k.theta;
      // The scatter seed comes from the case, so each case draws its own inputs.
      Scatter s{static_cast<uint32_t>(k.field * 31 + k.far * 7 + k.home)};
      for (int vector = 0; vector < 450; ++vector)
      {
        // From vector 300 on, a noise depth gliding to 0 and staying there,
        // under base amounts mostly giving no noise, and the offsets and
        // some points at zeros of both signs, where the signs of the zero
        // noise show.
        const bool quiet = vector >= 300;
        const float quietNoise[] = {0.f, -0.5f, -0.f, NAN, 0.25f};
        f.p.spaceSpeed = k.speed;
        // The base noise switches between 0.3 and 1 every 25 vectors.
        f.p.spaceNoise = quiet ? quietNoise[vector % 5] : (vector % 50 < 25 ? 0.3f : 1.f);
        f.p.spaceX = quiet ? -0.f : s.value(2.f, 0.01f);
        f.p.spaceY = quiet ? 0.f : s.value(2.f, 0.f);
        f.p.spaceZ = quiet ? -0.f : s.value(2.f, 0.f);
        // The X and speed depths switch periodically, so their depth glides keep moving.
        f.p.spaceXP = vector % 40 < 20 ? 1.f : -4.f;
        f.p.spaceYP = 0.5f;
        f.p.spaceZP = 2.f;
        f.p.spaceSpeedP = vector % 60 < 30 ? 8.f : 0.f;
        f.p.spaceNoiseP = quiet ? 0.f : 2.f;
        // Changing the plane at vector 150 sends the run through the rebuild branch.
        if (vector == 150)
          f.p.spacePlane = static_cast<float>((k.plane + 1) % 3);  // the home points made again
        for (int d : {patcher::kSpaceX, patcher::kSpaceY, patcher::kSpaceZ, patcher::kSpaceSpeed,
                      patcher::kSpaceNoise, patcher::kSpaceReset})
          for (int i = 0; i < kVoicePartials; ++i)
          {
            // Reset inputs are 1 one time in ten and 0 otherwise. The speed inputs range four
            // times wider than the others. Both voices receive the very same values.
            float x = d == patcher::kSpaceReset ? (s.unit() < 0.1f ? 1.f : 0.f)
                                                : s.value(d == patcher::kSpaceSpeed ? 4.f : 1.f);
            if (quiet && d != patcher::kSpaceReset && d != patcher::kSpaceNoise && s.unit() < 0.5f)
              x = s.unit() < 0.5f ? 0.f : -0.f;
            f.lanes->patcherOut[d][i] = f.plain->patcherOut[d][i] = x;
          }
        // On vectors 3, 10, 17 and so on, six random partials are moved: the even ones far out, up
        // to about 300 on x with odd values likely, and the odd ones onto edge values.
        if (vector % 7 == 3)  // points thrown out far, or broken
          for (int j = 0; j < 6; ++j)
          {
            // Masking with 63 keeps the partial index in range.
            const int i = static_cast<int>(s.unit() * 64.f) & 63;
            const float e = edges[static_cast<int>(s.unit() * 18.f) % 18];
            const SpacePoint q =
                j % 2 == 0 ? SpacePoint{s.value(300.f, 0.2f), s.value(40.f), s.value(40.f)}
                           : SpacePoint{e, 0.5f * s.value(1.f), e};
            f.lanes->spacePositions.set(i, q);
            f.plain->spacePositions.set(i, q);
          }
        if (quiet)
          for (int j = 0; j < 16; ++j)
          {
            const int i = static_cast<int>(s.unit() * 64.f) & 63;
            const auto zero = [&s] { return s.unit() < 0.5f ? 0.f : -0.f; };
            const SpacePoint q{zero(), zero(), zero()};
            f.lanes->spacePositions.set(i, q);
            f.plain->spacePositions.set(i, q);
          }
        // Each path gets its own copy of the shared seed, so their draws can be compared
        // afterwards.
        f.c.spaceRandomSeed = &laneSeed;
        processSpace(*f.lanes, f.c, level);
        f.c.spaceRandomSeed = &plainSeed;
        plainSpace(*f.plain, f.c);

        const Voice& a = *f.lanes;
        const Voice& b = *f.plain;
        SCOPED_TRACE(::testing::Message()
                     << "path " << static_cast<int>(level) << " field " << k.field << " far "
                     << k.far << " home " << k.home << " vector " << vector);
        // ASSERT ends the case at the first mismatch, so later vectors never report a difference
        // that is only a consequence.
        ASSERT_TRUE(samePoints(a.spacePositions, b.spacePositions, "position"));
        ASSERT_TRUE(samePoints(a.spaceOutputs, b.spaceOutputs, "output"));
        ASSERT_TRUE(samePoints(a.spacePrevOutputs, b.spacePrevOutputs, "previous output"));
        ASSERT_TRUE(sameBits(a.dopplerRatios.data, b.dopplerRatios.data, 64, "ratio"));
        ASSERT_TRUE(sameBits(a.dopplerTargets.data, b.dopplerTargets.data, 64, "target"));
        for (int d : {patcher::kSpaceX, patcher::kSpaceY, patcher::kSpaceZ, patcher::kSpaceSpeed,
                      patcher::kSpaceNoise})
          ASSERT_TRUE(sameBits(a.patcherOut[d].data, b.patcherOut[d].data, 64, "control"));
        // Equal seeds show that both paths took the same number of draws.
        ASSERT_EQ(a.spaceNoiseSeed, b.spaceNoiseSeed);
        ASSERT_EQ(laneSeed, plainSeed);
      }
    }
}

// Pulses -------------------------------------------------------------------------

// The pulses stage's state kept as plain per-partial records.
struct PlainPulses
{
  // Holds the lane stage's state as per-partial arrays. Because previousPhases starts at 1, the
  // first vector whose phase is below 0.75 counts as a wrap.
  ScalarGlide level1Glide, level2Glide;
  ScalarGlide noiseGlides[kVoicePartials];
  uint32_t randomState = 0;
  uint32_t mainPhases[kVoicePartials] = {}, hiScalePhases[kVoicePartials] = {};
  uint32_t phase[kVoicePartials] = {}, previousPhase[kVoicePartials] = {};
  uint32_t running[kVoicePartials] = {};
  float noisePhases[kVoicePartials] = {}, noiseTargets[kVoicePartials] = {};
  float previousTriggers[kVoicePartials] = {}, phases[kVoicePartials] = {};
  float previousPhases[kVoicePartials], startRandoms[kVoicePartials] = {};
  // previousSpread starts at 1, so a first hi scale at or below 1 changes the sign and zeroes the
  // hi-scale phases.
  float previousSpread = 1.f;
  int32_t noiseCounter = 0;
  bool pending[kVoicePartials] = {};

  PlainPulses()
  {
    std::fill(std::begin(previousPhases), std::end(previousPhases), 1.f);
    // The level and noise glides all take 0.1 s at 48 kHz.
    for (ScalarGlide* g : {&level1Glide, &level2Glide})
      g->setGlideTime(0.1f, 48000.f);
    for (ScalarGlide& g : noiseGlides)
      g.setGlideTime(0.1f, 48000.f);
  }
};

uint32_t cycleStep(float increment)
{
  // Turns cycles per vector into 32-bit fixed point: 0.25 becomes 0x40000000.
  return static_cast<uint32_t>(truncateOrIndefinite(increment * 4294967296.f));
}
float phaseToFloat(uint32_t phase)
{
  // Keeps the top 31 bits and multiplies by 2^-31, giving [0, 1): 0x80000000 gives 0.5.
  return static_cast<float>(phase >> 1) * 4.656612873077393e-10f;
}
void plainPhasors(uint32_t* phases, const float* increments, float* out)
{
  for (int k = 0; k < kVoicePartials; ++k)
  {
    // A positive increment steps the phase, wrapping mod 2^32. Zero, a negative increment or NaN
    // sets the phase to 0.
    phases[k] = increments[k] > 0.f ? phases[k] + cycleStep(increments[k]) : 0u;
    out[k] = phaseToFloat(phases[k]);
  }
}
void plainOneShots(PlainPulses& st, const float* increments, float* out)
{
  for (int k = 0; k < kVoicePartials; ++k)
  {
    // The step is scaled by the running flag. When the phase wraps below its previous value, the
    // shot stops at phase 0, so one start gives one cycle.
    st.phase[k] += cycleStep(increments[k]) * st.running[k];
    if (st.phase[k] < st.previousPhase[k])
      st.running[k] = st.phase[k] = 0;
    st.previousPhase[k] = st.phase[k];
    out[k] = phaseToFloat(st.phase[k]);
  }
}
float clampTo(float x, float lo, float hi)
{
  // A NaN x comes through as NaN, since neither std::min nor std::max replaces it.
  return std::max(std::min(x, hi), lo);
}
float sign(float x)
{
  // Zero and NaN both give 0.
  return x > 0.f ? 1.f : (x < 0.f ? -1.f : 0.f);
}

// The pulses stage's rules, one partial at a time; v holds the tables, the
// destinations and the outputs.
// An amp mode on one table's output, one partial at a time.
void plainAmpMode(const float* window, const float* phases, int mode, float* values,
                  const float* startRandoms)
{
  // Mode 1 scales by the window, mode 2 adds half the start random while the phase is above 0, and
  // mode 3 replaces the value with the window; any other mode leaves it.
  switch (mode)
  {
    case 1:
      for (int k = 0; k < kVoicePartials; ++k)
        values[k] *= window[k];
      break;
    case 2:
      for (int k = 0; k < kVoicePartials; ++k)
        if (phases[k] > 0.f)
          values[k] += startRandoms[k] * 0.5f;
      break;
    case 3:
      for (int k = 0; k < kVoicePartials; ++k)
        values[k] = window[k];
      break;
    default:
      break;
  }
}

void plainPulses(PlainPulses& st, Voice& v, const VoiceContext& c)
{
  const VoiceParams& P = *c.params;
  const int shape1 = truncateOrZero(P.pulsesShape1), rhythm1 = truncateOrZero(P.pulsesRhythm1);
  const int shape2 = truncateOrZero(P.pulsesShape2), rhythm2 = truncateOrZero(P.pulsesRhythm2);
  const int amp1 = truncateOrZero(P.pulsesAmp1), amp2 = truncateOrZero(P.pulsesAmp2);
  // Both shape tables are rebuilt every vector from their shape and rhythm.
  makeShapeTable(v.pulseTable1, shape1, rhythm1);
  makeShapeTable(v.pulseTable2, shape2, rhythm2);
  const float g1 = st.level1Glide(P.pulsesLevel1P);
  const float g2 = st.level2Glide(P.pulsesLevel2P);
  SignalBlock& A = v.patcherOut[patcher::kPulsesNoise];
  SignalBlock& R = v.patcherOut[patcher::kPulsesRate];
  SignalBlock& Pr = v.patcherOut[patcher::kPulsesProb];
  const SignalBlock& T = v.patcherOut[patcher::kPulsesTrigger];
  SignalBlock& L1 = v.patcherOut[patcher::kPulsesLevel1];
  SignalBlock& L2 = v.patcherOut[patcher::kPulsesLevel2];
  for (int k = 0; k < kVoicePartials; ++k)
  {
    // The rate input has a depth but no base offset. Noise is clamped to 0 to 4 and the levels to
    // plus or minus 5.
    A[k] = clampTo(A[k] * P.pulsesNoiseP + P.pulsesNoise, 0.f, 4.f);
    R[k] = R[k] * P.pulsesRateP;
    Pr[k] = Pr[k] * P.pulsesProbP + P.pulsesProb;
    L1[k] = clampTo(L1[k] * g1 + P.pulsesLevel1, -5.f, 5.f);
    L2[k] = clampTo(L2[k] * g2 + P.pulsesLevel2, -5.f, 5.f);
  }
  // New noise targets come every sampleRate / 16 samples, which is 3000 at 48 kHz. The counter
  // keeps the overshoot so refreshes stay on that grid, and each target takes two generator steps.
  const int32_t refresh = static_cast<int32_t>(static_cast<float>(c.sampleRate) * 0.0625f);
  if (st.noiseCounter + kSamplesPerVector > refresh)
  {
    st.noiseCounter = st.noiseCounter + kSamplesPerVector - refresh;
    for (int k = 0; k < kVoicePartials; ++k)
    {
      st.randomState = nextRandomState(nextRandomState(st.randomState));
      st.noiseTargets[k] = 2.f * unitFloatFromState(st.randomState) - 3.f;
    }
  }
  else
  {
    st.noiseCounter += kSamplesPerVector;
  }
  float n[64], r[64], a[64], o[64], inc[64], m[64], d[64], u[64], win[64], phi[64];
  for (int k = 0; k < kVoicePartials; ++k)
  {
    n[k] = st.noiseGlides[k](st.noiseTargets[k]) * A[k];
    // Partial k's rate is 2^R times the clock rate times kVectorLength.
    r[k] = fastExp2(R[k]) * c.pulseClockRate * kVectorLength;
  }
  const float h = P.pulsesHiScale - 1.f;
  const float spread = std::fabs(h);
  for (int k = 0; k < kVoicePartials; ++k)
    a[k] = (spread * static_cast<float>(k) / 63.f) * r[k];
  plainPhasors(st.hiScalePhases, a, o);
  if (h < 0.f)
    for (float& x : o)
      x = -x;
  if (sign(h) != sign(st.previousSpread))
    std::fill(std::begin(st.hiScalePhases), std::end(st.hiScalePhases), 0u);
  st.previousSpread = h;
  for (int k = 0; k < kVoicePartials; ++k)
  {
    // The noise phase wraps into [-1, 1). A NaN goes through the +2 branch, then fails the finite
    // test and becomes 0.
    float x = st.noisePhases[k] + n[k] * r[k];
    if (x >= 1.f)
      x -= 2.f;
    else if (!(x >= -1.f))
      x += 2.f;
    if (!std::isfinite(x))
      x = 0.f;
    st.noisePhases[k] = x;
    d[k] = A[k] * x;
    // The one-shot increment adds the noise-scaled rate to the base rate, then adds or subtracts
    // the hi-scale rate according to the sign of h.
    inc[k] = A[k] * (n[k] * r[k]) + r[k];
    inc[k] = h > 0.f ? inc[k] + a[k] : inc[k] - a[k];
  }
  plainPhasors(st.mainPhases, r, m);
  for (int k = 0; k < kVoicePartials; ++k)
  {
    const float x = m[k] + d[k] + o[k];
    // Only the fractional part is kept; whatever is not in [0, 1), NaN included, becomes 0.
    float ph = x - std::floor(x);
    if (!(ph >= 0.f && ph < 1.f))
      ph = 0.f;
    st.phases[k] = ph;
    // A drop of more than 0.25 counts as a wrap of the phase.
    const bool wrap = st.previousPhases[k] - ph > 0.25f;
    st.previousPhases[k] = ph;
    const bool trig = st.previousTriggers[k] <= 0.0001f && T[k] > 0.0001f;
    st.previousTriggers[k] = T[k];
    // Sync release, a trigger edge, a wrap or a clock start marks a start as pending. Only sync
    // release and a trigger also zero the phases.
    if (c.pulseSyncReleased || trig || wrap || c.pulseClockStarted)
      st.pending[k] = true;
    if (c.pulseSyncReleased || trig)
    {
      st.mainPhases[k] = st.hiScalePhases[k] = 0;
      st.noisePhases[k] = 0.f;
    }
  }
  // Quant 0 and any value outside 0 to 4 mean no quantisation.
  static const int kQuantSteps[5] = {0, 32, 16, 8, 4};
  const int quantIndex = truncateOrZero(P.pulsesQuant);
  const int q = quantIndex >= 0 && quantIndex < 5 ? kQuantSteps[quantIndex] : 0;
  bool released[64] = {};
  bool tick = true;
  std::copy(inc, inc + 64, u);
  if (q != 0)
  {
    if (c.pulseClockRate > 0.f)
    {
      // Here 0.001953125 is 2^-9. For clock rate 1e-4, G is 19.53 and gInt is 19. An increment of
      // 0.01 gives t = 100, j = 100, 100 mod 19 = 5, so u = 1/95.
      const float G = std::max(0.001953125f / c.pulseClockRate, 1.f);
      const int64_t gInt = std::max<int64_t>(1, static_cast<int64_t>(std::min(G, 2147483647.f)));
      for (int k = 0; k < kVoicePartials; ++k)
      {
        const float t = 1.f / std::max(inc[k], 1e-5f);
        const float tc = std::min(t, 2147483647.f);
        const int64_t j = tc >= 0.f ? static_cast<int64_t>(tc) : 0;
        u[k] = 1.f / std::max(t - static_cast<float>(j % gInt), G);
      }
    }
    const float now = c.pulseClock0, before = c.previousPulseClock0;
    // For 32, 16 or 8 steps, a tick comes when floor(clock x q / 4) changes: 8, 4 or 2 per clock
    // cycle. For 4 steps, a tick comes only when the clock wraps.
    tick = q > 4 ? std::floor(now * static_cast<float>(q) / 4.f) !=
                       std::floor(before * static_cast<float>(q) / 4.f)
                 : now < before;
  }
  if (tick)
    for (int k = 0; k < kVoicePartials; ++k)
    {
      // Pending starts are let go only on a tick, and clear once let go.
      released[k] = st.pending[k];
      st.pending[k] = false;
    }
  const int windowShape = truncateOrZero(P.pulsesShape);
  const float half = 0.5f * P.pulsesWidth;
  for (int k = 0; k < kVoicePartials; ++k)
  {
    // Delta is the partial's place 0 to 1 less the center. The shapes are Gaussian, flat inside
    // the width, a rising square, a falling square and one minus Gaussian; any other shape gives
    // 0.
    const float delta = static_cast<float>(k) / 63.f - P.pulsesCenter;
    const bool inside = std::fabs(delta) <= half;
    const float up = delta / P.pulsesWidth + 0.5f, down = 0.5f - delta / P.pulsesWidth;
    // At delta equal to half the width, the Gaussian is close to 2^-1 = 0.5.
    const float gauss = std::exp2(-delta * delta / (half * half + 0.0001f));
    const float shapes[5] = {gauss, inside ? 1.f : 0.f, inside ? up * up : 0.f,
                             inside ? down * down : 0.f, 1.f - gauss};
    win[k] = windowShape >= 0 && windowShape < 5 ? shapes[windowShape] : 0.f;
  }
  for (int k = 0; k < kVoicePartials; ++k)
  {
    // One draw per partial per vector, whether or not it starts, so the state moves 64 steps each
    // vector plus the refresh draws.
    st.randomState = nextRandomState(st.randomState);
    const float chance = std::fabs(2.f * unitFloatFromState(st.randomState) - 3.f);
    // A released partial starts when |2u - 3| is at most window times probability.
    if (released[k] && chance <= win[k] * Pr[k])
    {
      st.phase[k] = st.previousPhase[k] = 0;
      st.running[k] = 1;
      st.startRandoms[k] = chance;
    }
  }
  plainOneShots(st, u, phi);
  std::copy(phi, phi + 64, v.pulsePhases.data);
  const float* t1 = v.pulseTable1.data();
  const float* t2 = v.pulseTable2.data();
  for (int k = 0; k < kVoicePartials; ++k)
  {
    // Phase times 768 is clamped to [0, 766], so the table is read between entries i and i + 1, up
    // to entry 767. Phase 0.5 gives y = 384, i = 384, f = 0.
    const float y = clampTo(phi[k] * 768.f, 0.f, 766.f);
    const int i = static_cast<int>(y);
    const float f = y - static_cast<float>(i);
    v.pulse1Out[k] = t1[i] + f * (t1[i + 1] - t1[i]);
    v.pulse2Out[k] = t2[i] + f * (t2[i + 1] - t2[i]);
  }
  plainAmpMode(win, phi, amp1, v.pulse1Out.data, st.startRandoms);
  plainAmpMode(win, phi, amp2, v.pulse2Out.data, st.startRandoms);
  for (int k = 0; k < kVoicePartials; ++k)
  {
    // Levels are applied after the amp modes.
    v.pulse1Out[k] *= L1[k];
    v.pulse2Out[k] *= L2[k];
  }
}

struct PulseCase
{
  float hiScale;
  int quant, shape, amp1, amp2;
  float center, width, clockRate;
};

TEST(PulseStageLanes, EqualsThePlainLoopBitForBit)
{
  // Beside the ordinary cases, these take quant 7, shape 5, a NaN center, infinite width and
  // clock, and zero and negative clock rates.
  const PulseCase cases[] = {
      {1.f, 0, 0, 0, 0, 0.5f, 1.f, 2.f / 48000.f},   {2.5f, 0, 1, 1, 2, 0.25f, 0.5f, 1e-4f},
      {0.25f, 1, 2, 2, 3, 0.75f, 0.25f, 4e-4f},      {4.f, 2, 3, 3, 1, 0.1f, 0.9f, 1e-3f},
      {0.5f, 3, 4, 1, 0, 0.f, 0.015625f, 2e-3f},     {8.f, 4, 0, 2, 2, 1.f, 0.3f, 5e-5f},
      {1.5f, 1, 5, 0, 3, 0.5f, 0.5f, 0.f},           {0.125f, 7, 1, 3, 3, NAN, 0.5f, 1e-4f},
      {0.75f, 2, 0, 1, 1, 0.5f, INFINITY, INFINITY}, {3.f, 4, 2, 0, 0, 0.3f, 0.6f, -1e-4f},
  };
  for (SimdLevel level : {SimdLevel::kSse2, SimdLevel::kAvx2, SimdLevel::kAvx512})
    for (const PulseCase& k : cases)
    {
      Fixture f;
      PlainPulses plain;
      f.p.pulsesHiScale = k.hiScale;
      f.p.pulsesQuant = static_cast<float>(k.quant);
      f.p.pulsesShape = static_cast<float>(k.shape);
      f.p.pulsesAmp1 = static_cast<float>(k.amp1);
      f.p.pulsesAmp2 = static_cast<float>(k.amp2);
      f.p.pulsesShape1 = 3.f;
      f.p.pulsesRhythm1 = 4.f;
      f.p.pulsesShape2 = 6.f;
      f.p.pulsesRhythm2 = 9.f;
      f.p.pulsesNoiseP = 1.f;
      f.p.pulsesRateP = 2.f;
      f.p.pulsesProbP = 0.5f;
      f.p.pulsesLevel1P = 1.f;
      f.p.pulsesLevel2P = -2.f;
      f.p.pulsesProb = 1.2f;
      f.p.pulsesLevel1 = 1.f;
      f.p.pulsesLevel2 = -0.5f;
      f.c.pulseClockRate = k.clockRate;
      Scatter s{static_cast<uint32_t>(k.quant * 13 + k.shape * 5 + k.amp1)};
      float clock = 0.f;
      for (int vector = 0; vector < 400; ++vector)
      {
        f.p.pulsesNoise = vector % 100 < 50 ? 0.3f : 1.f;
        f.p.pulsesCenter = vector % 90 < 60 ? k.center : 0.6f;  // the window made again
        f.p.pulsesWidth = k.width;
        if (vector == 200)
          f.p.pulsesHiScale = 2.f - k.hiScale;  // the spread changes sides
        f.c.previousPulseClock0 = clock;
        // The clock moves 0.05 to 0.15 per vector and wraps into [0, 1), while the previous value
        // is kept for the tick test.
        clock += 0.05f + 0.1f * s.unit();
        if (clock >= 1.f)
          clock -= 1.f;
        f.c.pulseClock0 = clock;
        // Clock starts and sync releases fall on a few scattered vectors.
        f.c.pulseClockStarted = vector % 97 == 5;
        f.c.pulseSyncReleased = vector % 131 == 17;
        for (int d : {patcher::kPulsesNoise, patcher::kPulsesRate, patcher::kPulsesProb,
                      patcher::kPulsesTrigger, patcher::kPulsesLevel1, patcher::kPulsesLevel2})
          for (int i = 0; i < kVoicePartials; ++i)
          {
            // Triggers are 1 one time in twenty and 0 otherwise; rates range up to 3, with odd
            // values seldom.
            const float x = d == patcher::kPulsesTrigger ? (s.unit() < 0.05f ? 1.f : 0.f)
                            : d == patcher::kPulsesRate  ? s.value(3.f, 0.005f)
                                                         : s.value(1.f);
            f.lanes->patcherOut[d][i] = f.plain->patcherOut[d][i] = x;
          }
        processPulses(*f.lanes, f.c, level);
        plainPulses(plain, *f.plain, f.c);

        const Voice& a = *f.lanes;
        const Voice& b = *f.plain;
        // The lane stage keeps its state in the voice's pulses record, with pending as a bit mask
        // of partials.
        const PulsesState& st = a.pulses;
        SCOPED_TRACE(::testing::Message()
                     << "path " << static_cast<int>(level) << " quant " << k.quant << " shape "
                     << k.shape << " amp " << k.amp1 << " vector " << vector);
        ASSERT_TRUE(sameBits(st.phases, plain.phases, 64, "phase"));
        ASSERT_TRUE(sameBits(st.noisePhases, plain.noisePhases, 64, "noise phase"));
        ASSERT_TRUE(sameBits(a.pulsePhases.data, b.pulsePhases.data, 64, "pulse phase"));
        ASSERT_TRUE(sameBits(a.pulse1Out.data, b.pulse1Out.data, 64, "pulse 1"));
        ASSERT_TRUE(sameBits(a.pulse2Out.data, b.pulse2Out.data, 64, "pulse 2"));
        ASSERT_TRUE(sameBits(st.startRandoms, plain.startRandoms, 64, "start random"));
        for (int i = 0; i < kVoicePartials; ++i)
          ASSERT_EQ(bits(st.noiseGlides.current[i]), bits(plain.noiseGlides[i].getCurrent())) << i;
        for (int d : {patcher::kPulsesNoise, patcher::kPulsesRate, patcher::kPulsesProb,
                      patcher::kPulsesLevel1, patcher::kPulsesLevel2})
          ASSERT_TRUE(sameBits(a.patcherOut[d].data, b.patcherOut[d].data, 64, "control"));
        for (int i = 0; i < kVoicePartials; ++i)
        {
          ASSERT_EQ(st.mainPhases.phases[i], plain.mainPhases[i]) << i;
          ASSERT_EQ(st.hiScalePhases.phases[i], plain.hiScalePhases[i]) << i;
          ASSERT_EQ(st.pulses.running[i], plain.running[i]) << i;
          // Bit i of the mask must match the plain flag for partial i.
          ASSERT_EQ((st.pending >> i) & 1u, plain.pending[i] ? 1u : 0u) << i;
        }
        ASSERT_EQ(st.randomState, plain.randomState);
        // These two checks tie pulse1LowOut[9] to pulse1Out[0] and pulse1HighOut[9] to
        // pulse1Out[63].
        ASSERT_EQ(bits(a.pulse1LowOut[9]), bits(a.pulse1Out[0]));
        ASSERT_EQ(bits(a.pulse1HighOut[9]), bits(a.pulse1Out[63]));
      }
    }
}

TEST(PulseStageSkip, TakesThePhasesGeneratorAndRefreshesWhereTheVectorsWould)
{
  // A voice stepped vector by vector with inputs that hold still, against a
  // copy that skips the same vectors at once. The noise walk and the noise
  // glides are left out: they may stand still while skipped. Runs that end
  // just before, on and after a refresh, and long ones.
  for (const uint64_t vectors : {1ull, 2ull, 46ull, 47ull, 48ull, 93ull, 94ull, 500ull, 4321ull})
  {
    SCOPED_TRACE(::testing::Message() << vectors << " vectors");
    // Noise is 0 and the rates are fixed, so only the phasors, targets, random state and counter
    // need to match.
    Fixture f;
    f.p.pulsesHiScale = 2.5f;
    f.p.pulsesProb = 1.f;
    f.p.pulsesLevel1 = 1.f;
    f.p.pulsesRateP = 2.f;
    f.p.pulsesNoise = 0.f;
    f.c.pulseClockRate = 2.f / 48000.f;
    Scatter s{7u};
    SignalBlock rates;
    for (int i = 0; i < kVoicePartials; ++i)
      rates[i] = s.value(3.f, 0.f);
    auto vector = [&](Voice& v)
    {
      // Every destination is zeroed, then the fixed rates are put back, so the inputs stay still
      // from vector to vector.
      for (SignalBlock& d : v.patcherOut)
        d = SignalBlock{};
      v.patcherOut[patcher::kPulsesRate] = rates;
      processPulses(v, f.c);
    };
    // Some vectors first, so that one-shots run and the counter stands
    // anywhere.
    for (int i = 0; i < 30; ++i)
      vector(*f.lanes);
    *f.plain = *f.lanes;
    for (uint64_t i = 0; i < vectors; ++i)
      vector(*f.lanes);
    skipPulses(*f.plain, vectors, 48000);
    const PulsesState& a = f.lanes->pulses;
    const PulsesState& b = f.plain->pulses;
    EXPECT_EQ(a.randomState, b.randomState);
    EXPECT_EQ(a.noiseCounter, b.noiseCounter);
    for (int i = 0; i < kVoicePartials; ++i)
    {
      SCOPED_TRACE(i);
      EXPECT_EQ(a.mainPhases.phases[i], b.mainPhases.phases[i]);
      EXPECT_EQ(a.hiScalePhases.phases[i], b.hiScalePhases.phases[i]);
      EXPECT_EQ(bits(a.noiseTargets[i]), bits(b.noiseTargets[i]));
      EXPECT_EQ(bits(a.phases[i]), bits(b.phases[i]));
      EXPECT_EQ(bits(a.previousPhases[i]), bits(b.previousPhases[i]));
    }
    // Both then run on alike: the next vector finds the same wraps.
    vector(*f.lanes);
    vector(*f.plain);
    EXPECT_EQ(a.pending, b.pending);
  }
}

TEST(PulseStageLanes, BanksEqualPlainLoopsOnEdgeIncrements)
{
  // The edges include zeros of both signs, values close to half and whole cycles, huge and
  // infinite values, NaN, and increments too small for one step of 2^-32.
  const float edges[] = {0.f,   -0.f,     1e-10f,    0.25f, 0.4999999f, 0.5f,      0.75f,
                         1.f,   -0.25f,   -0.75f,    1e9f,  INFINITY,   -INFINITY, NAN,
                         1e-3f, 2.3e-10f, -2.3e-10f, 0.3f,  0.125f,     0.01f};
  for (SimdLevel level : {SimdLevel::kSse2, SimdLevel::kAvx2, SimdLevel::kAvx512})
  {
    PhasorBank phasors;
    OneShotBank shots;
    PlainPulses plain;
    Scatter s{5};
    for (int vector = 0; vector < 50; ++vector)
    {
      float increments[kVoicePartials];
      for (int k = 0; k < kVoicePartials; ++k)
        increments[k] = (vector + k) % 3 == 0 ? edges[(vector + k) % 20] : s.unit() * 0.3f;
      for (int k = 0; k < kVoicePartials; k += 5)
      {  // starts, with running flags other than 1 among them
        shots.running[k] = plain.running[k] = static_cast<uint32_t>(vector % 4);
        // Running flags take 0 to 3 on every fifth partial, and phases 0, 0x7ffffff0 or
        // 0xffffffe0; the last sits just short of a wrap.
        shots.phase[k] = plain.phase[k] = 0x7ffffff0u * static_cast<uint32_t>(vector % 3);
      }
      float a[kVoicePartials], b[kVoicePartials];
      phasors.process(increments, a, level);
      plainPhasors(plain.mainPhases, increments, b);
      ASSERT_TRUE(sameBits(a, b, 64, "phasor"));
      shots.process(increments, a, level);
      plainOneShots(plain, increments, b);
      ASSERT_TRUE(sameBits(a, b, 64, "one-shot"));
      for (int k = 0; k < kVoicePartials; ++k)
      {
        ASSERT_EQ(phasors.phases[k], plain.mainPhases[k]);
        ASSERT_EQ(shots.phase[k], plain.phase[k]);
        ASSERT_EQ(shots.previousPhase[k], plain.previousPhase[k]);
        ASSERT_EQ(shots.running[k], plain.running[k]);
      }
    }
  }
}

TEST(PulseStageLanes, GlideBankEqualsScalarGlides)
{
  for (SimdLevel level : {SimdLevel::kSse2, SimdLevel::kAvx2, SimdLevel::kAvx512})
    for (float seconds : {0.1f, 0.f, 0.002f})
    {
      ScalarGlideBank bank;
      ScalarGlide glides[kVoicePartials];
      // The glide times include 0, and both sides must agree on the count.
      bank.setGlideTime(seconds, 48000.f);
      for (ScalarGlide& g : glides)
        g.setGlideTime(seconds, 48000.f);
      ASSERT_EQ(bank.getCount(), glides[0].getCount());
      Scatter s{3};
      float targets[kVoicePartials] = {};
      for (int vector = 0; vector < 300; ++vector)
      {
        for (int k = 0; k < kVoicePartials; ++k)
          if (s.unit() < 0.03f)  // new targets now and then, NaNs among them
            targets[k] = s.value(3.f, 0.1f);
        float out[kVoicePartials], expected[kVoicePartials];
        bank.process(targets, out, level);
        for (int k = 0; k < kVoicePartials; ++k)
          expected[k] = glides[k](targets[k]);
        ASSERT_TRUE(sameBits(out, expected, 64, "glide")) << seconds << " " << vector;
        for (int k = 0; k < kVoicePartials; ++k)
          ASSERT_EQ(bank.remaining[k], glides[k].getRemaining());
      }
    }
}

// Playback ---------------------------------------------------------------------------

// The playback's rules, one partial at a time, on a playback's own state
// (its kept frames unused: every frame looked up in the set).
void plainPlayback(PartialsPlayback& s, SignalBlock* d, const ZiruPartials& set,
                   float inverseSampleRate, const PlaybackParams& P)
{
  // Partials past the set's size, or past kVoicePartials, still get a time but output zero amp.
  const int n = static_cast<int>(std::min<size_t>(set.partials.size(), kVoicePartials));
  const float duration = set.timeRange.second;
  const float tp = s.timeGlide(P.partialsTime)[0];
  const float mp = s.timeModGlide(P.partialsTimeP)[0];
  // A change of duration restarts every partial's loop state below.
  const bool durationChanged = duration != s.durationSeen;
  s.durationSeen = duration;
  if (P.partialsSlew != s.slewSeen)
  {
    // Coefficients are recomputed only when the slew parameter differs from the value last stored,
    // which is clamped to at least 1e-7. At slew 0.002 and 48 kHz the exponent is 402.12387 /
    // 48000 / 0.002, about 4.189, so e is about 0.0152.
    const float k = std::max(P.partialsSlew, 1e-7f);
    s.slewSeen = k;
    const float e = std::exp(-402.12387f * inverseSampleRate / k);
    s.timeSlew[0] = s.ampSlew[0] = 1.f - e;
    s.timeSlew[1] = s.ampSlew[1] = e;
  }
  const float shape = P.partialsShape;
  for (int p = 0; p < kVoicePartials; ++p)
  {
    const size_t u = static_cast<size_t>(p);
    const float add = d[patcher::kPartialsTimeAdd][u];
    const float exponent = d[patcher::kPartialsTimeExponent][u];
    // A zero add with exponent below 128 passes through with its own signed zero. At 128 or more,
    // 2^128 overflows to infinity and 0 times infinity gives NaN, as does any NaN exponent.
    const float product = add == 0.f && exponent < 128.f ? add : add * std::exp2(exponent);
    float x = d[patcher::kPartialsTime][u] * mp + tp + product;
    if (p < n)
    {
      const float g = d[patcher::kPartialsLoopGate][u];
      // The gate changing to a value above 0.0001, or a change of duration, restarts the loop:
      // offset 0, and previous and smoothed time set to x. A NaN gate fails the threshold.
      if ((!(g == s.previousGate[p]) && g > 0.0001f) || durationChanged)
      {
        s.loopOffset[p] = 0.f;
        s.previousTime[p] = x;
        s.smoothedTime[p] = x;
      }
      s.previousGate[p] = g;
      // Loop mode above 0.5 loops while the gate is open, and above 1.5 loops always.
      const bool active =
          P.partialsLoop > 0.5f && (s.previousGate[p] > 0.0001f || P.partialsLoop > 1.5f);
      const float inLoop = x - s.loopOffset[p];
      // Moving forward past the loop end jumps to the loop start, with an offset such that x -
      // offset equals the start. Moving back before the start jumps to the end the same way.
      if (active && x > s.previousTime[p] && inLoop > P.partialsLoopEnd)
      {
        s.loopOffset[p] = x - P.partialsLoopStart;
        s.smoothedTime[p] = P.partialsLoopStart;
      }
      else if (active && x < s.previousTime[p] && inLoop < P.partialsLoopStart)
      {
        s.loopOffset[p] = x - P.partialsLoopEnd;
        s.smoothedTime[p] = P.partialsLoopEnd;
      }
    }
    s.previousTime[p] = x;
    // A one-pole slew toward the looped time; its result becomes the next smoothed time.
    x = s.timeSlew[0] * (x - s.loopOffset[p]) + s.timeSlew[1] * s.smoothedTime[p];
    s.smoothedTime[p] = x;
    s.timeOut[u] = x;

    float amp = 0.f, freq = 0.f, bw = 0.f;
    bool flagged = false;
    if (p < n)
    {
      const ZiruPartial& partial = set.partials[u];
      flagged = partial.flag;
      // Frames are limited to the shortest of the four arrays.
      const size_t frames = std::min(std::min(partial.time.size(), partial.amp.size()),
                                     std::min(partial.freq.size(), partial.bw.size()));
      const float t = x * duration;
      if (frames == 0)
      {
      }
      else if (!(t > partial.time[0]))
      {
        freq = partial.freq[0];
        bw = partial.bw[0];
      }
      else if (t >= partial.time[frames - 1])
      {
        freq = partial.freq[frames - 1];
        bw = partial.bw[frames - 1];
      }
      else
      {
        const size_t last = frames - 1;
        // The search starts from last vector's frame, clamped to last - 1. It walks forward and
        // then back only when that pair does not bracket t, so out-of-order times still end inside
        // 0 to last - 1.
        size_t k = std::min<size_t>(s.frameIndex[p], last - 1);
        if (!(partial.time[k] <= t && t < partial.time[k + 1]))
        {
          while (k + 1 < last && partial.time[k + 1] <= t)
            ++k;
          while (k > 0 && partial.time[k] > t)
            --k;
        }
        s.frameIndex[p] = static_cast<uint32_t>(k);
        const float span = partial.time[k + 1] - partial.time[k];
        // Repeated frame times give a zero span, and the earlier frame is used as is.
        const float f = span > 0.f ? (t - partial.time[k]) / span : 0.f;
        amp = (partial.amp[k] + f * (partial.amp[k + 1] - partial.amp[k])) * 64.f;
        freq = partial.freq[k] + f * (partial.freq[k + 1] - partial.freq[k]);
        bw = partial.bw[k] + f * (partial.bw[k + 1] - partial.bw[k]);
      }
    }
    // The tilt factor is 1 + tilt x (-0.5 + 4p / 63), floored at 0. At tilt 0.7 that is 0.65 for
    // partial 0 and 3.45 for partial 63.
    amp *= std::max(1.f + P.partialsTilt * (-0.5f + 4.f * static_cast<float>(p) / 63.f), 0.f);
    const float base = std::min(16.f / static_cast<float>(p + 1), 2.f * amp);
    // A positive shape pulls flagged partials toward 1.5 x base and the rest toward 0. A zero or
    // negative shape aims at 0.5 x base for flagged partials and 2 x base for the rest. The blend
    // is |shape|, so shape 0 leaves amp as it was.
    const float target =
        shape > 0.f ? (flagged ? base * 1.5f : 0.f) : base * (flagged ? 0.5f : 2.f);
    amp = amp + std::fabs(shape) * (target - amp);
    s.smoothedAmp[p] = s.ampSlew[0] * amp + s.ampSlew[1] * s.smoothedAmp[p];
    // Partials past n keep a smoothed amp but output 0.
    s.ampOut[u] = p < n ? s.smoothedAmp[p] : 0.f;
    s.freqOut[u] = freq;
    s.bwOut[u] = bw;
  }
}

TEST(PlaybackLanes, EqualsThePlainLoopBitForBit)
{
  // Two sets (64 partials, 37 with uneven, repeated and out-of-order frame
  // times, partials without frames), positions that creep, jump, leave both
  // ends and are not numbers, exponents and added times with zeros of both
  // signs and edge values, gates that open and close, the loop in each
  // mode, tilts and shapes of both signs.
  ZiruPartials sets[2];
  for (int k = 0; k < 2; ++k)
  {
    Scatter s{static_cast<uint32_t>(21 + k)};
    for (int p = 0; p < (k == 0 ? 64 : 37); ++p)
    {
      ZiruPartial partial;
      // Partials at p % 15 of 4 have no frames and those at 5 have one. Those at p % 7 of 2 repeat
      // some frame times, and at p % 13 of 3 frame 11 steps back in time.
      const int frames = p % 15 == 4 ? 0 : p % 15 == 5 ? 1 : 30 + p % 9;
      float t = 0.01f * static_cast<float>(p % 6);
      for (int f = 0; f < frames; ++f)
      {
        partial.time.push_back(t);
        t += p % 7 == 2 && f % 6 == 1 ? 0.f : 0.02f + 0.05f * s.unit();
        if (p % 13 == 3 && f == 10)
          t -= 0.1f;  // out of order
        partial.amp.push_back(s.unit());
        partial.freq.push_back(s.value(3.f, 0.f));
        partial.bw.push_back(s.unit());
        partial.phase.push_back(0.f);
      }
      partial.flag = p % 3 == 0;
      sets[k].partials.push_back(partial);
    }
    // Each set's stats are worked out before use.
    calcPartialsStats(sets[k]);
  }
  const float edges[] = {0.f, -0.f, 1.f, -1.f, 127.99f, 128.f, -150.f, NAN, INFINITY, -INFINITY};
  for (SimdLevel level : {SimdLevel::kSse2, SimdLevel::kAvx2, SimdLevel::kAvx512})
    for (int mode = 0; mode < 3; ++mode)
    {
      Fixture f;
      PartialsPlayback& a = f.lanes->playback;
      PartialsPlayback& b = f.plain->playback;
      f.p.partialsLoop = static_cast<float>(mode);
      f.p.partialsLoopStart = 0.2f;
      f.p.partialsLoopEnd = 0.6f;
      // Loop modes 0, 1 and 2; mode 1 uses the smallest slew.
      f.p.partialsSlew = mode == 1 ? 1e-7f : 0.002f;
      f.p.partialsTimeP = 1.f;
      Scatter s{static_cast<uint32_t>(7 + mode)};
      SignalBlock d[4];
      for (int vector = 0; vector < 400; ++vector)
      {
        // At vector 250 the run switches to the 37-partial set.
        const ZiruPartials& set = sets[vector < 250 ? 0 : 1];
        f.p.partialsTilt = vector % 100 < 50 ? 0.7f : -1.5f;
        f.p.partialsShape = vector % 60 < 20 ? 0.f : vector % 60 < 40 ? 0.6f : -0.8f;
        f.p.partialsTime = 0.001f * static_cast<float>(vector % 300);
        for (int p = 0; p < kVoicePartials; ++p)
        {
          const size_t u = static_cast<size_t>(p);
          // Every 25th vector renews all partials' time inputs; otherwise one partial in five is
          // renewed.
          if (vector % 25 == 0 || p % 5 == vector % 5)
          {
            d[patcher::kPartialsTime][u] = s.unit() < 0.02f ? NAN : 0.3f + 0.2f * s.unit();
            d[patcher::kPartialsTimeAdd][u] = s.unit() < 0.1f ? edges[p % 10]
                                              : p % 4 == 0    ? 0.f
                                                              : 0.2f * s.unit() - 0.1f;
            d[patcher::kPartialsTimeExponent][u] = s.unit() < 0.1f ? edges[(p + vector) % 10]
                                                   : p % 3 == 0    ? 0.5f
                                                                   : s.unit();
          }
          if (s.unit() < 0.03f)
            d[patcher::kPartialsLoopGate][u] = s.unit() < 0.5f ? 1.f : s.unit() < 0.5f ? 0.f : NAN;
        }
        // Each path gets its own copy of the inputs.
        SignalBlock e[4];
        std::copy(d, d + 4, e);
        a.process(d, &set, f.c.inverseSampleRate, f.p, level);
        plainPlayback(b, e, set, f.c.inverseSampleRate, f.p);
        SCOPED_TRACE(::testing::Message() << "path " << static_cast<int>(level) << " mode " << mode
                                          << " vector " << vector);
        ASSERT_TRUE(sameBitsOrNaN(a.timeOut.data, b.timeOut.data, 64, "time"));
        ASSERT_TRUE(sameBitsOrNaN(a.ampOut.data, b.ampOut.data, 64, "amp"));
        ASSERT_TRUE(sameBitsOrNaN(a.freqOut.data, b.freqOut.data, 64, "freq"));
        ASSERT_TRUE(sameBitsOrNaN(a.bwOut.data, b.bwOut.data, 64, "bw"));
        ASSERT_TRUE(sameBitsOrNaN(a.loopOffset, b.loopOffset, 64, "loop offset"));
        ASSERT_TRUE(sameBitsOrNaN(a.smoothedTime, b.smoothedTime, 64, "smoothed time"));
        ASSERT_TRUE(sameBitsOrNaN(a.smoothedAmp, b.smoothedAmp, 64, "smoothed amp"));
        ASSERT_TRUE(sameBitsOrNaN(a.previousTime, b.previousTime, 64, "previous time"));
        for (int p = 0; p < kVoicePartials; ++p)
          ASSERT_EQ(a.frameIndex[p], b.frameIndex[p]) << p;
      }
    }
}

// Shared lane helpers ------------------------------------------------------------------

TEST(StageLaneHelpers, FastExp2AndFloorEqualTheirScalarFunctions)
{
  // Edge values sit around exponent overflow and underflow, around 2^23 where floats become whole
  // numbers, around 2^31, at denormals, at infinities and at NaNs of both signs.
  std::vector<float> xs = {
      0.f,          -0.f,          0.5f,          -0.5f,
      1.f,          -1.f,          -126.99f,      -127.f,
      -150.f,       127.99f,       128.f,         200.f,
      8388607.5f,   8388608.f,     -8388607.5f,   -8388609.f,
      2147483648.f, -2147483648.f, -2147483904.f, 1e30f,
      -1e30f,       1e-40f,        -1e-40f,       std::numeric_limits<float>::denorm_min(),
      INFINITY,     -INFINITY,     NAN,           -NAN};
  Scatter s{9};
  for (int i = 0; i < 4000; ++i)
    xs.push_back(s.value(i < 2000 ? 140.f : 3e7f, 0.f));
  // Padding makes the count a multiple of 4, so every load takes a full four lanes.
  while (xs.size() % 4 != 0)
    xs.push_back(0.75f);
  for (size_t i = 0; i < xs.size(); i += 4)
  {
    float e[4], f[4];
    V::store(e, fastExp2Lanes<V>(V::load(&xs[i])));
    V::store(f, floorLanes<V>(V::load(&xs[i])));
    for (int j = 0; j < 4; ++j)
    {
      const float x = xs[i + j];
      EXPECT_EQ(bits(e[j]), bits(fastExp2(x))) << x;
      const float floor = std::floor(x);
      // For a NaN input, floor only has to give some NaN.
      if (std::isnan(x))
        EXPECT_TRUE(std::isnan(f[j]));
      else
        EXPECT_EQ(bits(f[j]), bits(floor)) << x;
    }
  }
}

TEST(StageLaneHelpers, RandomJumpsTakeTheGeneratorsSteps)
{
  // The jump's multiplier and increment must turn the seed into its seventh successor in one
  // affine step.
  constexpr RandomJump kSeven = randomJump(7);
  uint32_t x = 12345u;
  for (int k = 0; k < 7; ++k)
    x = nextRandomState(x);
  EXPECT_EQ(12345u * kSeven.multiplier + kSeven.increment, x);
}

}  // namespace
