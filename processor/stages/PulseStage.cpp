// The pulses stage: a rhythmic one-shot per partial, started on phase wraps,
// trigger edges and clock events, released on the clock's grid, and read
// through two pulse tables.

#include "processor/stages/PulseStage.h"
#include "processor/stages/StageLanes.h"

#include "processor/engine/Patcher.h"
#include "processor/engine/Voice.h"

#include "processor/dsp/Numeric.h"
#include "processor/dsp/PulseShapes.h"
#include "processor/dsp/simd/Lanes4.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ko
{

namespace
{

using V = simd::Lanes4;
using F = V::F;
using I = V::I;
constexpr int kWidth = V::kWidth;

// An increment in cycles as a signed 32-bit step: truncation toward zero;
// half a cycle or more (and NaN) gives 2^31 taken as unsigned.
inline I cycleStep(F increment)
{
  return V::truncate(V::mul(increment, V::set(4294967296.f)));
}

inline F phaseToFloat(I phase)
{
  return V::mul(V::toFloat(V::shiftRight<1>(phase)), V::set(4.656612873077393e-10f));  // 2^-31
}

inline I xorInt(I a, I b)
{
  return V::asInt(V::bitXor(V::asFloat(a), V::asFloat(b)));
}

// a < b taken as unsigned, lane by lane.
inline I lessUnsigned(I a, I b)
{
  const I bias = V::setInt(0x80000000u);
  return V::greaterInt(xorInt(b, bias), xorInt(a, bias));
}

// The partial indices 0 ... 63 as floats.
struct PartialIndices
{
  float v[kVoicePartials];
};
constexpr PartialIndices makePartialIndices()
{
  PartialIndices t{};
  for (int k = 0; k < kVoicePartials; ++k)
    t.v[k] = static_cast<float>(k);
  return t;
}
constexpr PartialIndices kPartialIndices = makePartialIndices();

}  // namespace

ScalarGlideBank::ScalarGlideBank()
{
  std::fill(std::begin(remaining), std::end(remaining), -1);
}

void ScalarGlideBank::setGlideTime(float seconds, float sampleRate)
{
  count_ = glideVectorCount(seconds, sampleRate);
  inverseCount_ = 1.f / float(count_);
}

void ScalarGlideBank::process(const float* targets, float* out)
{
  const I count = V::setInt(static_cast<uint32_t>(count_)), zeroInt = V::setInt(0u);
  const I minusOne = V::setInt(0xffffffffu);
  const F inverseCount = V::set(inverseCount_), zero = V::zero();
  for (int k = 0; k < kVoicePartials; k += kWidth)
  {
    // NaN on either side counts as equal.
    const F t = V::load(targets + k);
    F goal = V::load(target + k);
    I r = V::loadInt(remaining + k);
    const F changed = V::bitOr(V::less(t, goal), V::greater(t, goal));
    goal = V::select(changed, t, goal);
    r = V::selectInt(V::asInt(changed), count, r);

    const F settles = V::asFloat(V::equalInt(r, zeroInt));
    const F starts = V::asFloat(V::equalInt(r, count));
    const F steps = V::asFloat(V::greaterInt(r, zeroInt));
    const F now = V::load(current + k), by = V::load(increment + k);
    const F value =
        V::select(settles, goal, V::select(starts, now, V::select(steps, V::add(now, by), now)));
    const F slope =
        V::select(settles, zero, V::select(starts, V::mul(V::sub(goal, now), inverseCount), by));
    r = V::selectInt(V::asInt(settles), minusOne,
                     V::selectInt(V::asInt(steps), V::addInt(r, minusOne), r));

    V::store(target + k, goal);
    V::storeInt(remaining + k, r);
    V::store(current + k, value);
    V::store(increment + k, slope);
    V::store(out + k, value);
  }
}

void PhasorBank::process(const float* increments, float* out)
{
  const F zero = V::zero();
  for (int k = 0; k < kVoicePartials; k += kWidth)
  {
    const F increment = V::load(increments + k);
    const I phase =
        V::selectInt(V::asInt(V::greater(increment, zero)),
                     V::addInt(V::loadInt(phases + k), cycleStep(increment)), V::setInt(0u));
    V::storeInt(phases + k, phase);
    V::store(out + k, phaseToFloat(phase));
  }
}

void PhasorBank::clear()
{
  std::memset(phases, 0, sizeof phases);
}

void OneShotBank::process(const float* increments, float* out)
{
  const I zero = V::setInt(0u);
  for (int k = 0; k < kVoicePartials; k += kWidth)
  {
    I run = V::loadInt(running + k);
    I p = V::addInt(V::loadInt(phase + k), V::mulInt(cycleStep(V::load(increments + k)), run));
    const I ended = lessUnsigned(p, V::loadInt(previousPhase + k));
    run = V::selectInt(ended, zero, run);
    p = V::selectInt(ended, zero, p);
    V::storeInt(running + k, run);
    V::storeInt(phase + k, p);
    V::storeInt(previousPhase + k, p);
    V::store(out + k, phaseToFloat(p));
  }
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

void PulsesState::applyAmpMode(const float* window, const float* phases, int mode, float* values,
                               const float* startRandoms)
{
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

// std::max(std::min(x, hi), lo) on every lane: a NaN passes through.
inline F clampTo(F x, F lo, F hi)
{
  return stdMax<V>(stdMin<V>(x, hi), lo);
}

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
      case 0:
        win[k] = std::exp2(-delta * delta / (half * half + 0.0001f));
        break;
      case 1:
        win[k] = inside ? 1.f : 0.f;
        break;
      case 2:
      {
        const float y = delta / width + 0.5f;
        win[k] = inside ? y * y : 0.f;
        break;
      }
      case 3:
      {
        const float y = 0.5f - delta / width;
        win[k] = inside ? y * y : 0.f;
        break;
      }
      case 4:
        win[k] = 1.f - std::exp2(-delta * delta / (half * half + 0.0001f));
        break;
      default:
        win[k] = 0.f;
        break;
    }
  }
}

}  // namespace

void processPulses(Voice& v, const VoiceContext& c)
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

  SignalBlock& A = v.patcherOut[patcher::kPulsesNoise];
  SignalBlock& R = v.patcherOut[patcher::kPulsesRate];
  SignalBlock& Pr = v.patcherOut[patcher::kPulsesProb];
  const SignalBlock& T = v.patcherOut[patcher::kPulsesTrigger];
  SignalBlock& L1 = v.patcherOut[patcher::kPulsesLevel1];
  SignalBlock& L2 = v.patcherOut[patcher::kPulsesLevel2];
  const F zero = V::zero(), one = V::set(1.f), two = V::set(2.f);
  {
    const F noiseDepth = V::set(P.pulsesNoiseP), noise = V::set(P.pulsesNoise);
    const F rateDepth = V::set(P.pulsesRateP);
    const F probDepth = V::set(P.pulsesProbP), prob = V::set(P.pulsesProb);
    const F level1Depth = V::set(g1), level1 = V::set(P.pulsesLevel1);
    const F level2Depth = V::set(g2), level2 = V::set(P.pulsesLevel2);
    const F four = V::set(4.f), lowest = V::set(-5.f), highest = V::set(5.f);
    for (int k = 0; k < kVoicePartials; k += kWidth)
    {
      V::store(A.data + k,
               clampTo(V::add(V::mul(V::load(A.data + k), noiseDepth), noise), zero, four));
      V::store(R.data + k, V::mul(V::load(R.data + k), rateDepth));
      V::store(Pr.data + k, V::add(V::mul(V::load(Pr.data + k), probDepth), prob));
      V::store(L1.data + k,
               clampTo(V::add(V::mul(V::load(L1.data + k), level1Depth), level1), lowest, highest));
      V::store(L2.data + k,
               clampTo(V::add(V::mul(V::load(L2.data + k), level2Depth), level2), lowest, highest));
    }
  }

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

  alignas(16) float n[kVoicePartials], r[kVoicePartials], a[kVoicePartials], o[kVoicePartials];
  alignas(16) float inc[kVoicePartials], m[kVoicePartials], d[kVoicePartials];
  st.noiseGlides.process(st.noiseTargets, n);
  {
    const F clockRate = V::set(c.pulseClockRate), length = V::set(kVectorLength);
    for (int k = 0; k < kVoicePartials; k += kWidth)
    {
      V::store(n + k, V::mul(V::load(n + k), V::load(A.data + k)));
      V::store(r + k, V::mul(V::mul(fastExp2Lanes<V>(V::load(R.data + k)), clockRate), length));
    }
  }

  // Hi-scale.
  const float h = P.pulsesHiScale - 1.f;
  const float spread = std::fabs(h);
  {
    const F spreadV = V::set(spread), last = V::set(63.f);
    for (int k = 0; k < kVoicePartials; k += kWidth)
      V::store(a + k, V::mul(V::div(V::mul(spreadV, V::load(kPartialIndices.v + k)), last),
                             V::load(r + k)));
  }
  st.hiScalePhases.process(a, o);
  if (h < 0.f)
    for (int k = 0; k < kVoicePartials; k += kWidth)
      V::store(o + k, V::bitXor(V::load(o + k), V::set(-0.f)));
  std::copy(o, o + kVoicePartials, st.hiScaleOffsets);
  if (sign(h) != sign(st.previousSpread))
    st.hiScalePhases.clear();
  st.previousSpread = h;

  // Noise phases and offsets: wrapped into [-1, 1); a phase that is no
  // longer a number starts again at 0.
  {
    const F minusOne = V::set(-1.f), infinity = V::set(INFINITY);
    for (int k = 0; k < kVoicePartials; k += kWidth)
    {
      const F nr = V::mul(V::load(n + k), V::load(r + k));
      F x = V::add(V::load(st.noisePhases + k), nr);
      const F inside = V::bitAnd(V::lessEqual(minusOne, x), V::less(x, one));
      x = V::select(inside, x, V::select(V::lessEqual(one, x), V::sub(x, two), V::add(x, two)));
      x = V::bitAnd(V::less(V::abs(x), infinity), x);
      V::store(st.noisePhases + k, x);
      const F offset = V::mul(V::load(A.data + k), x);
      V::store(st.noiseOffsets + k, offset);
      V::store(d + k, offset);
      F step = V::add(V::mul(V::load(A.data + k), nr), V::load(r + k));
      step = h > 0.f ? V::add(step, V::load(a + k)) : V::sub(step, V::load(a + k));
      V::store(inc + k, step);
    }
  }

  st.mainPhases.process(r, m);
  uint64_t wraps = 0, triggers = 0;
  {
    const F quarter = V::set(0.25f), threshold = V::set(0.0001f);
    for (int k = 0; k < kVoicePartials; k += kWidth)
    {
      const F x = V::add(V::add(V::load(m + k), V::load(d + k)), V::load(o + k));
      F ph = V::sub(x, floorLanes<V>(x));
      ph = V::bitAnd(V::bitAnd(V::lessEqual(zero, ph), V::less(ph, one)), ph);
      V::store(st.phases + k, ph);
      const F wrap = V::greater(V::sub(V::load(st.previousPhases + k), ph), quarter);
      V::store(st.previousPhases + k, ph);
      const F t = V::load(T.data + k);
      const F trig = V::bitAnd(V::lessEqual(V::load(st.previousTriggers + k), threshold),
                               V::greater(t, threshold));
      V::store(st.previousTriggers + k, t);
      wraps |= static_cast<uint64_t>(V::mask(wrap)) << k;
      triggers |= static_cast<uint64_t>(V::mask(trig)) << k;
    }
  }

  const uint64_t requests =
      c.pulseSyncReleased || c.pulseClockStarted ? ~uint64_t{0} : triggers | wraps;
  const uint64_t restarts = c.pulseSyncReleased ? ~uint64_t{0} : triggers;
  st.pending |= requests;
  for (uint64_t b = restarts; b != 0; b &= b - 1)
  {
    const int k = __builtin_ctzll(b);
    st.mainPhases.phases[k] = 0;
    st.hiScalePhases.phases[k] = 0;
    st.noisePhases[k] = 0.f;
  }

  // Release.
  static const int kQuantSteps[5] = {0, 32, 16, 8, 4};
  const int quantIndex = truncateOrZero(P.pulsesQuant);
  const int q = quantIndex >= 0 && quantIndex < 5 ? kQuantSteps[quantIndex] : 0;
  alignas(16) float u[kVoicePartials];
  uint64_t released = 0;
  auto releasePending = [&]
  {
    released = st.pending;
    st.pending = 0;
  };
  if (q == 0)
  {
    std::copy(inc, inc + kVoicePartials, u);
    releasePending();
  }
  else
  {
    if (c.pulseClockRate > 0.f)
    {
      const float G = std::max(0.001953125f / c.pulseClockRate, 1.f);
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
    else
    {
      std::copy(inc, inc + kVoicePartials, u);
    }
    const float now = c.pulseClock0;
    const float before = c.previousPulseClock0;
    bool tick;
    if (q > 4)
      tick = std::floor(now * static_cast<float>(q) / 4.f) !=
             std::floor(before * static_cast<float>(q) / 4.f);
    else
      tick = now < before;
    if (tick)
      releasePending();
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
  const float* win = st.window;

  // Starts: one draw per partial, in partial order, released or not.
  uint32_t states[kVoicePartials];
  st.randomState = fillRandomStates<V>(st.randomState, states, kVoicePartials);
  if (released != 0)
  {
    alignas(16) float chances[kVoicePartials];
    uint64_t starts = 0;
    for (int k = 0; k < kVoicePartials; k += kWidth)
    {
      const F chance = V::abs(bipolarFloatLanes<V>(V::loadInt(states + k)));
      V::store(chances + k, chance);
      starts |= static_cast<uint64_t>(
                    V::mask(V::lessEqual(chance, V::mul(V::load(win + k), V::load(Pr.data + k)))))
                << k;
    }
    for (uint64_t b = starts & released; b != 0; b &= b - 1)
    {
      const int k = __builtin_ctzll(b);
      st.pulses.phase[k] = 0;
      st.pulses.previousPhase[k] = 0;
      st.pulses.running[k] = 1;
      st.startRandoms[k] = chances[k];
    }
  }

  alignas(16) float phi[kVoicePartials];
  st.pulses.process(u, phi);
  std::copy(phi, phi + kVoicePartials, v.pulsePhases.data);

  // The two tables, read at each partial's pulse phase.
  alignas(16) int32_t index[kVoicePartials];
  alignas(16) float fraction[kVoicePartials];
  {
    const F size = V::set(768.f), end = V::set(766.f);
    for (int k = 0; k < kVoicePartials; k += kWidth)
    {
      const F y = clampTo(V::mul(V::load(phi + k), size), zero, end);
      const I i = V::truncate(y);
      V::storeInt(index + k, i);
      V::store(fraction + k, V::sub(y, V::toFloat(i)));
    }
  }
  const float* t1 = v.pulseTable1.empty() ? nullptr : v.pulseTable1.data();
  const float* t2 = v.pulseTable2.empty() ? nullptr : v.pulseTable2.data();
  for (int k = 0; k < kVoicePartials; ++k)
  {
    const int i = index[k];
    const float f = fraction[k];
    v.pulse1Out[k] = t1 ? t1[i] + f * (t1[i + 1] - t1[i]) : 0.f;
    v.pulse2Out[k] = t2 ? t2[i] + f * (t2[i + 1] - t2[i]) : 0.f;
  }
  PulsesState::applyAmpMode(win, phi, amp1, v.pulse1Out.data, st.startRandoms);
  PulsesState::applyAmpMode(win, phi, amp2, v.pulse2Out.data, st.startRandoms);
  for (int k = 0; k < kVoicePartials; ++k)
  {
    v.pulse1Out[k] *= L1[k];
    v.pulse2Out[k] *= L2[k];
  }
  for (int k = 0; k < kVoicePartials; ++k)
  {
    v.pulse1LowOut[k] = v.pulse1Out[0];
    v.pulse1HighOut[k] = v.pulse1Out[63];
  }
}

}  // namespace ko
