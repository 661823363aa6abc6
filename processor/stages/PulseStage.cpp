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
  count_ = glideVectorCount(seconds, sampleRate);
  inverseCount_ = 1.f / float(count_);
}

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
  std::memset(phases, 0, sizeof phases);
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
}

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
  pulseTable1.resize(768, 0.f);
  pulseTable2.resize(768, 0.f);
}

namespace
{

inline float sign(float x)
{
  return x > 0.f ? 1.f : (x < 0.f ? -1.f : 0.f);
}

// Which partials may start a pulse, and how strongly: a window over the
// partial index.
void makeWindow(float* win, int windowShape, float center, float width)
{
  const float half = 0.5f * width;
  for (int k = 0; k < kVoicePartials; ++k)
  {
    const float delta = static_cast<float>(k) / 63.f - center;
    const bool inside = std::fabs(delta) <= half;
    switch (windowShape)
    {
      case kPulseWindowGauss:
        win[k] = std::exp2(-delta * delta / (half * half + 0.0001f));
        break;
      case kPulseWindowRectangle:
        win[k] = inside ? 1.f : 0.f;
        break;
      case kPulseWindowRampUp:
      {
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
  const float G = std::max(0.001953125f / clockRate, 1.f);
  const float gFloat = std::min(G, 2147483647.f);
  const int64_t gInt = std::max<int64_t>(1, static_cast<int64_t>(gFloat));
  for (int k = 0; k < kVoicePartials; ++k)
  {
    const float t = 1.f / std::max(inc[k], 1e-5f);
    const float tc = std::min(t, 2147483647.f);
    const int64_t j = tc >= 0.f ? static_cast<int64_t>(tc) : 0;
    const float t2 = std::max(t - static_cast<float>(j % gInt), G);
    u[k] = 1.f / t2;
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
  if (st.noiseCounter + kSamplesPerVector > refresh)
  {
    st.noiseCounter = st.noiseCounter + kSamplesPerVector - refresh;
    constexpr RandomJump kTwoSteps = randomJump(2);
    uint32_t x = st.randomState;
    for (int k = 0; k < kVoicePartials; ++k)
    {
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
  const bool clearHiScale = sign(h) != sign(st.previousSpread);
  st.previousSpread = h;

  // Release: at once, or on the clock's grid.
  static const int kQuantSteps[5] = {0, 32, 16, 8, 4};
  const int quantIndex = truncateOrZero(P.pulsesQuant);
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
