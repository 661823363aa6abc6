#pragma once
// The pulses stage's lane work written once over a lane type V whose lanes
// are partials. Included by one source file per instruction set
// (PulseStage.cpp for SSE2, PulseAvx2.cpp, PulseAvx512.cpp); internal
// linkage, as the lane types. The scalar work (tables, window, the level
// glides, the noise targets, the release grid) stays in PulseStage.cpp.
// Audio thread: allocates nothing.

#include "processor/dsp/SignalBlock.h"
#include "processor/dsp/simd/Cpu.h"
#include "processor/stages/PulseStage.h"
#include "processor/stages/StageCommon.h"
#include "processor/stages/StageLanes.h"

#include <cstdint>

namespace ko
{
namespace detail
{

// What one vector's lane work reads and writes besides the stage.
struct PulseKernelArgs
{
  PulseStage* stage;
  // The patcher's destinations, modulated in place (the trigger only read).
  float* noise;
  float* rate;
  float* prob;
  const float* trigger;
  float* level1;
  float* level2;
  // The two pulse tables (768 values each), or null.
  const float* table1;
  const float* table2;
  float noiseDepth, noiseBase;
  float rateDepth;
  float probDepth, probBase;
  float level1Depth, level1Base;
  float level2Depth, level2Base;
  float clockRate;
  // "pulses/hi_scale" - 1, and whether the hi-scale phases start again.
  float hiScale;
  bool clearHiScale;
  // Every partial requests a start (the clock started or its sync let go);
  // every partial restarts its phases (the sync let go).
  bool requestAll;
  bool restartAll;
  // The pending starts go now; the increments are moved onto the clock's grid.
  bool releaseNow;
  bool onGrid;
  int amp1, amp2;
};

// One path's lane work.
struct PulsePath
{
  void (*step)(const PulseKernelArgs& args);
  void (*phasors)(PhasorBank& bank, const float* increments, float* out);
  void (*oneShots)(OneShotBank& bank, const float* increments, float* out);
  void (*glides)(ScalarGlideBank& bank, const float* targets, float* out);
};
// The path for the widest of the given level and the CPU's.
const PulsePath& pulsePath(SimdLevel level);
// Only to be used when the CPU has the instruction set.
extern const PulsePath kPulsePathAvx2;
extern const PulsePath kPulsePathAvx512;

// The increments moved onto the clock's grid (clockRate > 0); plain code,
// defined in PulseStage.cpp.
void pulseGridIncrements(const float* increments, float* out, float clockRate);

}  // namespace detail

namespace
{

template <class V>
struct PulseLanes
{
  using F = typename V::F;
  using I = typename V::I;

  // An increment in cycles as a signed 32-bit step: truncation toward zero;
  // half a cycle or more (and NaN) gives 2^31 taken as unsigned.
  static I cycleStep(F increment) { return V::truncate(V::mul(increment, V::set(4294967296.f))); }

  static F phaseToFloat(I phase)
  {
    return V::mul(V::toFloat(V::template shiftRight<1>(phase)),
                  V::set(4.656612873077393e-10f));  // 2^-31
  }

  static I xorInt(I a, I b) { return V::asInt(V::bitXor(V::asFloat(a), V::asFloat(b))); }

  // a < b taken as unsigned, lane by lane.
  static I lessUnsigned(I a, I b)
  {
    const I bias = V::setInt(0x80000000u);
    return V::greaterInt(xorInt(b, bias), xorInt(a, bias));
  }

  // std::max(std::min(x, hi), lo) on every lane: a NaN passes through.
  static F clampTo(F x, F lo, F hi) { return stdMax<V>(stdMin<V>(x, hi), lo); }

  static uint64_t maskBits(F m, int p)
  {
    return static_cast<uint64_t>(static_cast<uint32_t>(V::mask(m))) << p;
  }

  static void glides(ScalarGlideBank& b, const float* targets, float* out)
  {
    const I count = V::setInt(static_cast<uint32_t>(b.getCount())), zeroInt = V::setInt(0u);
    const I minusOne = V::setInt(0xffffffffu);
    const F inverseCount = V::set(b.getInverseCount()), zero = V::zero();
    for (int k = 0; k < kVoicePartials; k += V::kWidth)
    {
      // NaN on either side counts as equal.
      const F t = V::load(targets + k);
      F goal = V::load(b.target + k);
      I r = V::loadInt(b.remaining + k);
      const F changed = V::bitOr(V::less(t, goal), V::greater(t, goal));
      goal = V::select(changed, t, goal);
      r = V::selectInt(V::asInt(changed), count, r);

      const F settles = V::asFloat(V::equalInt(r, zeroInt));
      const F starts = V::asFloat(V::equalInt(r, count));
      const F steps = V::asFloat(V::greaterInt(r, zeroInt));
      const F now = V::load(b.current + k), by = V::load(b.increment + k);
      const F value =
          V::select(settles, goal, V::select(starts, now, V::select(steps, V::add(now, by), now)));
      const F slope =
          V::select(settles, zero, V::select(starts, V::mul(V::sub(goal, now), inverseCount), by));
      r = V::selectInt(V::asInt(settles), minusOne,
                       V::selectInt(V::asInt(steps), V::addInt(r, minusOne), r));

      V::store(b.target + k, goal);
      V::storeInt(b.remaining + k, r);
      V::store(b.current + k, value);
      V::store(b.increment + k, slope);
      V::store(out + k, value);
    }
  }

  static void phasors(PhasorBank& b, const float* increments, float* out)
  {
    const F zero = V::zero();
    for (int k = 0; k < kVoicePartials; k += V::kWidth)
    {
      const F increment = V::load(increments + k);
      const I phase =
          V::selectInt(V::asInt(V::greater(increment, zero)),
                       V::addInt(V::loadInt(b.phases + k), cycleStep(increment)), V::setInt(0u));
      V::storeInt(b.phases + k, phase);
      V::store(out + k, phaseToFloat(phase));
    }
  }

  static void oneShots(OneShotBank& b, const float* increments, float* out)
  {
    const I zero = V::setInt(0u);
    for (int k = 0; k < kVoicePartials; k += V::kWidth)
    {
      I run = V::loadInt(b.running + k);
      I p = V::addInt(V::loadInt(b.phase + k), V::mulInt(cycleStep(V::load(increments + k)), run));
      const I ended = lessUnsigned(p, V::loadInt(b.previousPhase + k));
      run = V::selectInt(ended, zero, run);
      p = V::selectInt(ended, zero, p);
      V::storeInt(b.running + k, run);
      V::storeInt(b.phase + k, p);
      V::storeInt(b.previousPhase + k, p);
      V::store(out + k, phaseToFloat(p));
    }
  }

  // The amp mode of one table's output (PulsesState::applyAmpMode), then
  // its level.
  static void finish(float* values, const float* window, const float* phases,
                     const float* startRandoms, int mode, const float* level)
  {
    const F zero = V::zero(), half = V::set(0.5f);
    for (int k = 0; k < kVoicePartials; k += V::kWidth)
    {
      F x = V::load(values + k);
      if (mode == 1)
        x = V::mul(x, V::load(window + k));
      else if (mode == 2)
        x = V::select(V::greater(V::load(phases + k), zero),
                      V::add(x, V::mul(V::load(startRandoms + k), half)), x);
      else if (mode == 3)
        x = V::load(window + k);
      V::store(values + k, V::mul(x, V::load(level + k)));
    }
  }

  static void step(const detail::PulseKernelArgs& a);
};

// The partial indices 0 ... 63 as floats, and the jumps of the random
// generator from one state to each of the next 64.
struct PulseTables
{
  float index[kVoicePartials];
  uint32_t jumpMultiplier[kVoicePartials];
  uint32_t jumpIncrement[kVoicePartials];
};
constexpr PulseTables makePulseTables()
{
  PulseTables t{};
  for (int k = 0; k < kVoicePartials; ++k)
  {
    t.index[k] = static_cast<float>(k);
    const RandomJump j = randomJump(k + 1);
    t.jumpMultiplier[k] = j.multiplier;
    t.jumpIncrement[k] = j.increment;
  }
  return t;
}
constexpr PulseTables kPulseTables = makePulseTables();

template <class V>
void PulseLanes<V>::step(const detail::PulseKernelArgs& a)
{
  constexpr int W = V::kWidth;
  PulseStage& v = *a.stage;
  PulsesState& st = v.pulses;
  float* A = a.noise;
  float* R = a.rate;
  float* Pr = a.prob;
  float* L1 = a.level1;
  float* L2 = a.level2;
  const F zero = V::zero(), one = V::set(1.f), two = V::set(2.f);
  {
    const F noiseDepth = V::set(a.noiseDepth), noise = V::set(a.noiseBase);
    const F rateDepth = V::set(a.rateDepth);
    const F probDepth = V::set(a.probDepth), prob = V::set(a.probBase);
    const F level1Depth = V::set(a.level1Depth), level1 = V::set(a.level1Base);
    const F level2Depth = V::set(a.level2Depth), level2 = V::set(a.level2Base);
    const F four = V::set(4.f), lowest = V::set(-5.f), highest = V::set(5.f);
    for (int k = 0; k < kVoicePartials; k += W)
    {
      V::store(A + k, clampTo(V::add(V::mul(V::load(A + k), noiseDepth), noise), zero, four));
      V::store(R + k, V::mul(V::load(R + k), rateDepth));
      V::store(Pr + k, V::add(V::mul(V::load(Pr + k), probDepth), prob));
      V::store(L1 + k,
               clampTo(V::add(V::mul(V::load(L1 + k), level1Depth), level1), lowest, highest));
      V::store(L2 + k,
               clampTo(V::add(V::mul(V::load(L2 + k), level2Depth), level2), lowest, highest));
    }
  }

  alignas(64) float n[kVoicePartials], r[kVoicePartials], s[kVoicePartials], o[kVoicePartials];
  alignas(64) float inc[kVoicePartials], m[kVoicePartials], d[kVoicePartials];
  glides(st.noiseGlides, st.noiseTargets, n);
  {
    const F clockRate = V::set(a.clockRate), length = V::set(kVectorLength);
    for (int k = 0; k < kVoicePartials; k += W)
    {
      V::store(n + k, V::mul(V::load(n + k), V::load(A + k)));
      V::store(r + k, V::mul(V::mul(fastExp2Lanes<V>(V::load(R + k)), clockRate), length));
    }
  }

  // Hi-scale.
  const float h = a.hiScale;
  {
    const F spread = V::set(__builtin_fabsf(h)), last = V::set(63.f);
    for (int k = 0; k < kVoicePartials; k += W)
      V::store(s + k, V::mul(V::div(V::mul(spread, V::load(kPulseTables.index + k)), last),
                             V::load(r + k)));
  }
  phasors(st.hiScalePhases, s, o);
  {
    const F flip = h < 0.f ? V::set(-0.f) : zero;
    for (int k = 0; k < kVoicePartials; k += W)
    {
      const F x = V::bitXor(V::load(o + k), flip);
      V::store(o + k, x);
      V::store(st.hiScaleOffsets + k, x);
    }
  }
  if (a.clearHiScale)
    __builtin_memset(st.hiScalePhases.phases, 0, sizeof st.hiScalePhases.phases);

  // Noise phases and offsets: wrapped into [-1, 1); a phase that is no
  // longer a number starts again at 0.
  {
    const F minusOne = V::set(-1.f), infinity = V::set(__builtin_inff());
    for (int k = 0; k < kVoicePartials; k += W)
    {
      const F nr = V::mul(V::load(n + k), V::load(r + k));
      F x = V::add(V::load(st.noisePhases + k), nr);
      const F inside = V::bitAnd(V::lessEqual(minusOne, x), V::less(x, one));
      x = V::select(inside, x, V::select(V::lessEqual(one, x), V::sub(x, two), V::add(x, two)));
      x = V::bitAnd(V::less(V::abs(x), infinity), x);
      V::store(st.noisePhases + k, x);
      const F offset = V::mul(V::load(A + k), x);
      V::store(st.noiseOffsets + k, offset);
      V::store(d + k, offset);
      F step = V::add(V::mul(V::load(A + k), nr), V::load(r + k));
      step = h > 0.f ? V::add(step, V::load(s + k)) : V::sub(step, V::load(s + k));
      V::store(inc + k, step);
    }
  }

  phasors(st.mainPhases, r, m);
  uint64_t wraps = 0, triggers = 0;
  {
    const F quarter = V::set(0.25f), threshold = V::set(0.0001f);
    for (int k = 0; k < kVoicePartials; k += W)
    {
      const F x = V::add(V::add(V::load(m + k), V::load(d + k)), V::load(o + k));
      F ph = V::sub(x, floorLanes<V>(x));
      ph = V::bitAnd(V::bitAnd(V::lessEqual(zero, ph), V::less(ph, one)), ph);
      V::store(st.phases + k, ph);
      const F wrap = V::greater(V::sub(V::load(st.previousPhases + k), ph), quarter);
      V::store(st.previousPhases + k, ph);
      const F t = V::load(a.trigger + k);
      const F trig = V::bitAnd(V::lessEqual(V::load(st.previousTriggers + k), threshold),
                               V::greater(t, threshold));
      V::store(st.previousTriggers + k, t);
      wraps |= maskBits(wrap, k);
      triggers |= maskBits(trig, k);
    }
  }

  const uint64_t requests = a.requestAll ? ~uint64_t{0} : triggers | wraps;
  const uint64_t restarts = a.restartAll ? ~uint64_t{0} : triggers;
  st.pending |= requests;
  for (uint64_t b = restarts; b != 0; b &= b - 1)
  {
    const int k = __builtin_ctzll(b);
    st.mainPhases.phases[k] = 0;
    st.hiScalePhases.phases[k] = 0;
    st.noisePhases[k] = 0.f;
  }

  // Release.
  alignas(64) float u[kVoicePartials];
  if (a.onGrid)
    detail::pulseGridIncrements(inc, u, a.clockRate);
  else
    __builtin_memcpy(u, inc, sizeof u);
  uint64_t released = 0;
  if (a.releaseNow)
  {
    released = st.pending;
    st.pending = 0;
  }

  // Starts: one draw per partial, in partial order, released or not.
  alignas(64) uint32_t states[kVoicePartials];
  {
    const I state = V::setInt(st.randomState);
    for (int k = 0; k < kVoicePartials; k += W)
      V::storeInt(states + k,
                  V::addInt(V::mulInt(state, V::loadInt(kPulseTables.jumpMultiplier + k)),
                            V::loadInt(kPulseTables.jumpIncrement + k)));
    st.randomState = states[kVoicePartials - 1];
  }
  const float* win = st.window;
  if (released != 0)
  {
    alignas(64) float chances[kVoicePartials];
    uint64_t starts = 0;
    const F three = V::set(3.f), unitBits = V::asFloat(V::setInt(0x3f800000u));
    for (int k = 0; k < kVoicePartials; k += W)
    {
      const F unit =
          V::bitOr(V::asFloat(V::template shiftRight<9>(V::loadInt(states + k))), unitBits);
      const F chance = V::abs(V::sub(V::mul(two, unit), three));
      V::store(chances + k, chance);
      starts |= maskBits(V::lessEqual(chance, V::mul(V::load(win + k), V::load(Pr + k))), k);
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

  float* phi = v.pulsePhases.data;
  oneShots(st.pulses, u, phi);

  // The two tables, read at each partial's pulse phase.
  const float* t1 = a.table1;
  const float* t2 = a.table2;
  {
    const F size = V::set(768.f), end = V::set(766.f);
    for (int k = 0; k < kVoicePartials; k += W)
    {
      const F y = clampTo(V::mul(V::load(phi + k), size), zero, end);
      const I i = V::truncate(y);
      const F f = V::sub(y, V::toFloat(i));
      F out1 = zero, out2 = zero;
      if (t1)
      {
        F low, high;
        V::gatherPairs(t1, i, low, high);
        out1 = V::add(low, V::mul(f, V::sub(high, low)));
      }
      if (t2)
      {
        F low, high;
        V::gatherPairs(t2, i, low, high);
        out2 = V::add(low, V::mul(f, V::sub(high, low)));
      }
      V::store(v.pulse1Out.data + k, out1);
      V::store(v.pulse2Out.data + k, out2);
    }
  }
  finish(v.pulse1Out.data, win, phi, st.startRandoms, a.amp1, L1);
  finish(v.pulse2Out.data, win, phi, st.startRandoms, a.amp2, L2);
  const F low = V::set(v.pulse1Out.data[0]), high = V::set(v.pulse1Out.data[kVoicePartials - 1]);
  for (int k = 0; k < kVoicePartials; k += W)
  {
    V::store(v.pulse1LowOut.data + k, low);
    V::store(v.pulse1HighOut.data + k, high);
  }
}

template <class V>
constexpr detail::PulsePath pulsePathFor()
{
  return {&PulseLanes<V>::step, &PulseLanes<V>::phasors, &PulseLanes<V>::oneShots,
          &PulseLanes<V>::glides};
}

}  // namespace
}  // namespace ko
