// The pulses stage: a rhythmic one-shot per partial, started on phase wraps,
// trigger edges and clock events, released on the clock's grid, and read
// through two pulse tables.

#include "processor/stages/PulseStage.h"
#include "processor/stages/StageLanes.h"

#include "processor/engine/Patcher.h"
#include "processor/engine/Voice.h"

#include "core/Numeric.h"
#include "processor/dsp/PulseShapes.h"
#include "processor/dsp/simd/Lanes4.h"
#include "processor/stages/PulseKernel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ko
{

// Every glide starts with remaining at -1. As skipPulses reads it, a negative remaining means no
// ramp is under way, and any value from 0 up is the number of vectors still to go.
ScalarGlideBank::ScalarGlideBank()
{
  std::fill(std::begin(remaining), std::end(remaining), -1);
}

int32_t ScalarGlideBank::getCount() const
{
  return count_;
}

float ScalarGlideBank::getInverseCount() const
{
  return inverseCount_;
}

void ScalarGlideBank::setGlideTime(float seconds, float sampleRate)
{
  // The ramp length is counted in vectors, not samples. Its reciprocal is kept alongside so the
  // kernels and skipPulses can multiply by it instead of dividing.
  count_ = glideVectorCount(seconds, sampleRate);
  inverseCount_ = 1.f / float(count_);
}

// Picks the table of kernel functions for a SIMD level. The SSE2 table is built here from the
// four-lane type, and pathForSimdLevel chooses between it and the AVX2 and AVX-512 tables.
const detail::PulsePath& detail::pulsePath(SimdLevel level)
{
  static constexpr PulsePath kSse2 = pulsePathFor<simd::Lanes4>();
  return *pathForSimdLevel(level, &kPulsePathAvx512, &kPulsePathAvx2, &kSse2);
}

void ScalarGlideBank::process(const float* targets, float* out, SimdLevel path)
{
  detail::pulsePath(path).glides(*this, targets, out);
}

void PhasorBank::process(const float* increments, float* out, SimdLevel path)
{
  detail::pulsePath(path).phasors(*this, increments, out);
}

void PhasorBank::clear()
{
  // A step of 0 is how skipPulses tells that a phase is held at 0, so clearing the steps also
  // keeps a woken voice's phases at 0.
  std::memset(phases, 0, sizeof phases);
  std::memset(steps, 0, sizeof steps);
}

void OneShotBank::process(const float* increments, float* out, SimdLevel path)
{
  detail::pulsePath(path).oneShots(*this, increments, out);
}

void OneShotBank::clear()
{
  std::memset(phase, 0, sizeof phase);
  std::memset(previousPhase, 0, sizeof previousPhase);
  std::memset(running, 0, sizeof running);
  std::memset(steps, 0, sizeof steps);
}

// Clears the voice's running state, but leaves noiseGlides, noiseCounter, randomState,
// previousSpread and the window cache as they were. previousPhases start at 1 rather than 0.
void PulsesState::reset()
{
  level1Glide.clear();
  level2Glide.clear();
  mainPhases.clear();
  hiScalePhases.clear();
  std::memset(noisePhases, 0, sizeof noisePhases);
  pulses.clear();
  std::memset(noiseTargets, 0, sizeof noiseTargets);
  std::memset(previousTriggers, 0, sizeof previousTriggers);
  std::fill(std::begin(previousPhases), std::end(previousPhases), 1.f);
  std::memset(phases, 0, sizeof phases);
  std::memset(hiScaleOffsets, 0, sizeof hiScaleOffsets);
  std::memset(noiseOffsets, 0, sizeof noiseOffsets);
  std::memset(startRandoms, 0, sizeof startRandoms);
  pending = 0;
}

void PulseStage::setSampleRate(int rate)
{
  const float r = static_cast<float>(rate);
  pulses.level1Glide.setGlideTime(0.1f, r);
  pulses.level2Glide.setGlideTime(0.1f, r);
  pulses.noiseGlides.setGlideTime(0.1f, r);
  // The tables are resized only here. pulseTableKeys start at -1, so the first processPulses after
  // this call fills them.
  pulseTable1.resize(768, 0.f);
  pulseTable2.resize(768, 0.f);
}

namespace
{

inline float sign(float x)
{
  // Zero, and any NaN, gives 0. So in processPulses a spread of exactly 0 counts as a side of its
  // own.
  return x > 0.f ? 1.f : (x < 0.f ? -1.f : 0.f);
}

// Which partials may start a pulse, and how strongly: a window over the
// partial index.
void makeWindow(float* win, int windowShape, float center, float width)
{
  const float half = 0.5f * width;
  for (int k = 0; k < kVoicePartials; ++k)
  {
    // Partial k sits at k/63, so partial 0 is at 0 and partial 63 is at 1. For example, with
    // center 0.5 and width 0.5 (half 0.25), partial 16 has delta -0.246 and is inside the window.
    const float delta = static_cast<float>(k) / 63.f - center;
    const bool inside = std::fabs(delta) <= half;
    switch (windowShape)
    {
      case kPulseWindowGauss:
        // At the window's edge, where delta equals half, this gives 0.5. The 0.0001 keeps the
        // division finite when width is 0.
        win[k] = std::exp2(-delta * delta / (half * half + 0.0001f));
        break;
      case kPulseWindowRectangle:
        win[k] = inside ? 1.f : 0.f;
        break;
      case kPulseWindowRampUp:
      {
        // y runs from 0 at the left edge to 1 at the right edge, and squaring it bends the ramp.
        const float y = delta / width + 0.5f;
        win[k] = inside ? y * y : 0.f;
        break;
      }
      case kPulseWindowRampDown:
      {
        const float y = 0.5f - delta / width;
        win[k] = inside ? y * y : 0.f;
        break;
      }
      case kPulseWindowGaussInverse:
        win[k] = 1.f - std::exp2(-delta * delta / (half * half + 0.0001f));
        break;
      default:
        win[k] = 0.f;
        break;
    }
  }
}

}  // namespace

void detail::pulseGridIncrements(const float* inc, float* u, float clockRate)
{
  // G is the grid length, at least 1; 0.001953125 is 1/512. A clockRate of 0 makes G infinite, and
  // the next line clamps it so the cast stays in range.
  const float G = std::max(0.001953125f / clockRate, 1.f);
  const float gFloat = std::min(G, 2147483647.f);
  const int64_t gInt = std::max<int64_t>(1, static_cast<int64_t>(gFloat));
  for (int k = 0; k < kVoicePartials; ++k)
  {
    const float t = 1.f / std::max(inc[k], 1e-5f);
    const float tc = std::min(t, 2147483647.f);
    const int64_t j = tc >= 0.f ? static_cast<int64_t>(tc) : 0;
    // The period t is shortened by its whole part taken modulo the grid, but never below G. For
    // example, with G = 10 and inc 0.04: t = 25, 25 % 10 = 5, t2 = 20, u = 0.05. With inc 0.2: t =
    // 5, t - 5 = 0, which is raised to 10, so u = 0.1.
    const float t2 = std::max(t - static_cast<float>(j % gInt), G);
    u[k] = 1.f / t2;
  }
}

namespace
{

// The noise targets' refresh interval in samples, as processPulses has it.
int32_t noiseRefresh(int sampleRate)
{
  // At 48000 Hz this is 3000 samples. Below 16 Hz it is 0.
  return static_cast<int32_t>(static_cast<float>(sampleRate) * 0.0625f);
}

int64_t floorDivide(int64_t a, int64_t b)
{
  // Rounds toward minus infinity, for example (-1, 3) gives -1 rather than 0.
  const int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// A phase of the banks as the kernels read it: 2^-31 times its top 31 bits.
float phaseToFloat(uint32_t phase)
{
  // The shift leaves a non-negative int32, so the result lies in [0, 1). For example, 0x80000000
  // gives 0.5.
  return static_cast<float>(static_cast<int32_t>(phase >> 1)) * 4.656612873077393e-10f;
}

}  // namespace

void PulseStage::wake(uint64_t vectors, int sampleRate)
{
  skipPulses(*this, vectors, sampleRate);
}

void skipPulses(PulseStage& v, uint64_t vectors, int sampleRate)
{
  // Zero vectors leave every part of the state unchanged.
  if (vectors == 0)
    return;
  PulsesState& st = v.pulses;
  st.level1Glide.skip(vectors);
  st.level2Glide.skip(vectors);

  // Phases: a phase held at 0 stays there. n times the step, wrapped.
  const uint32_t n32 = static_cast<uint32_t>(vectors);
  // Unsigned arithmetic wraps modulo 2^32. For that reason, truncating vectors to 32 bits gives
  // the same phase as the full count would.
  for (PhasorBank* bank : {&st.mainPhases, &st.hiScalePhases})
    for (int k = 0; k < kVoicePartials; ++k)
      bank->phases[k] = bank->steps[k] != 0 ? bank->phases[k] + bank->steps[k] * n32 : 0u;
  // A one-shot ends in the vector its phase wraps.
  OneShotBank& shots = st.pulses;
  for (int k = 0; k < kVoicePartials; ++k)
  {
    const uint64_t step = shots.steps[k];
    if (shots.running[k] == 0 || step == 0)
      continue;
    const uint64_t left = (uint64_t{1} << 32) - shots.phase[k];
    // This is the number of vectors until the phase passes 2^32, rounded up. For example, phase
    // 0xC0000000 with step 0x10000000 leaves 0x40000000, which is 4 vectors. step * vectors stays
    // below 2^64 on the else branch.
    const uint64_t untilEnd = (left + step - 1) / step;
    if (vectors >= untilEnd)
      shots.phase[k] = shots.running[k] = 0;
    else
      shots.phase[k] += static_cast<uint32_t>(step * vectors);
    // The next vector then sees a previous phase equal to the current one.
    shots.previousPhase[k] = shots.phase[k];
  }

  // The noise targets' refreshes in these vectors: the counter c goes up by
  // 64 a vector and down by R where it passes R.
  const int64_t R = std::max<int32_t>(1, noiseRefresh(sampleRate));
  int64_t c = st.noiseCounter;
  uint64_t left = vectors;
  uint64_t stepsBefore = 0;  // generator steps before the remaining vectors
  // Each of these vectors refreshes, taking two generator steps per partial for the targets plus
  // one per partial for the start draw.
  while (left > 0 && c > R)
  {
    // Out of its usual range (the rate went down): one vector at a time.
    c = c + kSamplesPerVector - R;
    stepsBefore += 2 * kVoicePartials + kVoicePartials;
    --left;
  }
  const int64_t total = c + int64_t(kSamplesPerVector) * static_cast<int64_t>(left);
  // A refresh happens only when the counter plus 64 passes R strictly, hence total - 1. With R =
  // 3000 and c = 2990, one vector gives total 3054, one refresh and a counter of 54. With c =
  // 2936, total is 3000, there is no refresh and the counter is 3000, as processPulses would have
  // it.
  const int64_t refreshes = left > 0 ? floorDivide(total - 1, R) : 0;
  st.noiseCounter = static_cast<int32_t>(total - R * refreshes);
  uint32_t x = randomJumpBy(stepsBefore)(st.randomState);
  if (refreshes > 0)
  {
    // The last refresh: its vector, and the generator before its draws.
    const int64_t last = (R * refreshes - c + kSamplesPerVector) / kSamplesPerVector;
    // Skips the start draws of the earlier vectors and the draws of the earlier refreshes. Within
    // a vector, processPulses draws the targets before the start draw.
    uint32_t y = randomJumpBy(uint64_t(kVoicePartials) * uint64_t(last - 1) +
                              uint64_t(2 * kVoicePartials) * uint64_t(refreshes - 1))(x);
    constexpr RandomJump kTwoSteps = randomJump(2);
    for (int k = 0; k < kVoicePartials; ++k)
    {
      y = kTwoSteps(y);
      st.noiseTargets[k] = bipolarFloatFromState(y);
    }
    // The glides took them in that vector and ran on since.
    const uint64_t since = left - static_cast<uint64_t>(last) + 1;
    ScalarGlideBank& g = st.noiseGlides;
    for (int k = 0; k < kVoicePartials; ++k)
    {
      const float t = st.noiseTargets[k];
      // A ramp that had fully run by now lands on its target. Otherwise it is placed since - 1
      // increments along, with count - since vectors left.
      if (since > static_cast<uint64_t>(g.getCount()))
      {
        g.current[k] = g.target[k] = t;
        g.increment[k] = 0.f;
        g.remaining[k] = -1;
      }
      else
      {
        g.target[k] = t;
        g.increment[k] = (t - g.current[k]) * g.getInverseCount();
        g.current[k] += g.increment[k] * static_cast<float>(since - 1);
        g.remaining[k] = g.getCount() - static_cast<int32_t>(since);
      }
    }
  }
  else
  {
    ScalarGlideBank& g = st.noiseGlides;
    for (int k = 0; k < kVoicePartials; ++k)
      if (g.remaining[k] >= 0 && left > static_cast<uint64_t>(g.remaining[k]))
      {
        g.current[k] = g.target[k];
        g.increment[k] = 0.f;
        g.remaining[k] = -1;
      }
  }
  // Leaves the generator where every remaining vector's start draw and every refresh's draws would
  // have.
  st.randomState = randomJumpBy(uint64_t(kVoicePartials) * left +
                                uint64_t(2 * kVoicePartials) * uint64_t(refreshes))(x);

  // What the next vector compares its phases with: this vector's, as the
  // kernel makes them from the phases (the noise offsets held).
  const bool flip = st.previousSpread < 0.f;
  for (int k = 0; k < kVoicePartials; ++k)
  {
    float o = phaseToFloat(st.hiScalePhases.phases[k]);
    if (flip)
      o = -o;
    st.hiScaleOffsets[k] = o;
    const float y = phaseToFloat(st.mainPhases.phases[k]) + st.noiseOffsets[k] + o;
    float ph = y - std::floor(y);
    if (!(ph >= 0.f && ph < 1.f))
      ph = 0.f;
    st.phases[k] = ph;
    st.previousPhases[k] = ph;
  }
}

void processPulses(Voice& v, const VoiceContext& c)
{
  processPulses(v, c, cpuSimdLevel());
}

void processPulses(Voice& v, const VoiceContext& c, SimdLevel path)
{
  const VoiceParams& P = *c.params;
  PulsesState& st = v.pulses;

  // Tables.
  const int shape1 = truncateOrZero(P.pulsesShape1), rhythm1 = truncateOrZero(P.pulsesRhythm1),
            amp1 = truncateOrZero(P.pulsesAmp1);
  const int shape2 = truncateOrZero(P.pulsesShape2), rhythm2 = truncateOrZero(P.pulsesRhythm2),
            amp2 = truncateOrZero(P.pulsesAmp2);
  if (!v.pulseTable1.empty() && (shape1 != v.pulseTableKeys[0] || rhythm1 != v.pulseTableKeys[1] ||
                                 amp1 != v.pulseTableKeys[2]))
    makeShapeTable(v.pulseTable1, shape1, rhythm1);
  if (!v.pulseTable2.empty() && (shape2 != v.pulseTableKeys[3] || rhythm2 != v.pulseTableKeys[4] ||
                                 amp2 != v.pulseTableKeys[5]))
    makeShapeTable(v.pulseTable2, shape2, rhythm2);
  v.pulseTableKeys[0] = shape1;
  v.pulseTableKeys[1] = rhythm1;
  v.pulseTableKeys[2] = amp1;
  v.pulseTableKeys[3] = shape2;
  v.pulseTableKeys[4] = rhythm2;
  v.pulseTableKeys[5] = amp2;

  const float g1 = st.level1Glide(P.pulsesLevel1P);
  const float g2 = st.level2Glide(P.pulsesLevel2P);

  // Noise targets, every sixteenth of a second.
  const int32_t refresh = static_cast<int32_t>(static_cast<float>(c.sampleRate) * 0.0625f);
  // Same interval as noiseRefresh. Since the counter gains 64 a vector, at 48000 Hz the targets
  // change roughly every 47 vectors.
  if (st.noiseCounter + kSamplesPerVector > refresh)
  {
    st.noiseCounter = st.noiseCounter + kSamplesPerVector - refresh;
    constexpr RandomJump kTwoSteps = randomJump(2);
    uint32_t x = st.randomState;
    for (int k = 0; k < kVoicePartials; ++k)
    {
      // These are two generator steps per target, taken before the start draw. skipPulses relies
      // on that order.
      x = kTwoSteps(x);
      st.noiseTargets[k] = bipolarFloatFromState(x);
    }
    st.randomState = x;
  }
  else
  {
    st.noiseCounter += kSamplesPerVector;
  }

  // Hi-scale: its phases start again when the spread changes sides.
  const float h = P.pulsesHiScale - 1.f;
  // previousSpread starts at 1, so the first vector clears only if the spread is 0 or negative.
  const bool clearHiScale = sign(h) != sign(st.previousSpread);
  st.previousSpread = h;

  // Release: at once, or on the clock's grid.
  static const int kQuantSteps[5] = {0, 32, 16, 8, 4};
  const int quantIndex = truncateOrZero(P.pulsesQuant);
  // Index 0, or any index out of range, releases at once. For q above 4, a release happens when
  // floor(clock * q / 4) changes: with q = 8, before 0.49 and now 0.51 give 1 and 2, so a release
  // occurs. With q = 4, a release happens only when the clock wraps.
  const int q = quantIndex >= 0 && quantIndex < 5 ? kQuantSteps[quantIndex] : 0;
  bool releaseNow = true;
  if (q != 0)
  {
    const float now = c.pulseClock0;
    const float before = c.previousPulseClock0;
    if (q > 4)
      releaseNow = std::floor(now * static_cast<float>(q) / 4.f) !=
                   std::floor(before * static_cast<float>(q) / 4.f);
    else
      releaseNow = now < before;
  }

  // Window.
  const int windowShape = truncateOrZero(P.pulsesShape);
  uint32_t windowKey[3] = {static_cast<uint32_t>(windowShape), 0u, 0u};
  std::memcpy(windowKey + 1, &P.pulsesCenter, sizeof(float));
  std::memcpy(windowKey + 2, &P.pulsesWidth, sizeof(float));
  // The key compares the floats' bits, so -0 and 0 count as different.
  if (!st.windowValid || std::memcmp(windowKey, st.windowKey, sizeof windowKey) != 0)
  {
    makeWindow(st.window, windowShape, P.pulsesCenter, P.pulsesWidth);
    std::memcpy(st.windowKey, windowKey, sizeof windowKey);
    st.windowValid = true;
  }

  detail::PulseKernelArgs args{};
  args.stage = &v;
  args.noise = v.patcherOut[patcher::kPulsesNoise].data;
  args.rate = v.patcherOut[patcher::kPulsesRate].data;
  args.prob = v.patcherOut[patcher::kPulsesProb].data;
  args.trigger = v.patcherOut[patcher::kPulsesTrigger].data;
  args.level1 = v.patcherOut[patcher::kPulsesLevel1].data;
  args.level2 = v.patcherOut[patcher::kPulsesLevel2].data;
  args.table1 = v.pulseTable1.empty() ? nullptr : v.pulseTable1.data();
  args.table2 = v.pulseTable2.empty() ? nullptr : v.pulseTable2.data();
  args.noiseDepth = P.pulsesNoiseP;
  args.noiseBase = P.pulsesNoise;
  args.rateDepth = P.pulsesRateP;
  args.probDepth = P.pulsesProbP;
  args.probBase = P.pulsesProb;
  args.level1Depth = g1;
  args.level1Base = P.pulsesLevel1;
  args.level2Depth = g2;
  args.level2Base = P.pulsesLevel2;
  args.clockRate = c.pulseClockRate;
  args.noiseGlideCount = st.noiseGlides.getCount();
  args.noiseGlideInverseCount = st.noiseGlides.getInverseCount();
  args.hiScale = h;
  args.clearHiScale = clearHiScale;
  // A clock start requests starts on every partial, but only a sync release also restarts the
  // running ones.
  args.requestAll = c.pulseSyncReleased || c.pulseClockStarted;
  args.restartAll = c.pulseSyncReleased;
  args.releaseNow = releaseNow;
  args.onGrid = q != 0 && c.pulseClockRate > 0.f;
  args.amp1 = amp1;
  args.amp2 = amp2;
  // One start draw per partial every vector, whether starts go or not.
  args.firstDraw = nextRandomState(st.randomState);
  st.randomState = randomJump(kVoicePartials)(st.randomState);
  detail::pulsePath(path).step(args);
}

}  // namespace ko
