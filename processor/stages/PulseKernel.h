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
  // The noise glides' ramp length in vectors and its inverse.
  int32_t noiseGlideCount;
  float noiseGlideInverseCount;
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
  // The generator's state for partial 0's start draw; partial k draws the
  // state k steps after it.
  uint32_t firstDraw;
};

// One path's lane work.
struct PulsePath
{
  void (*step)(const PulseKernelArgs& args);
  // The banks alone, as step runs them: for tests against their plain loops.
  void (*phasors)(PhasorBank& bank, const float* increments, float* out);
  void (*oneShots)(OneShotBank& bank, const float* increments, float* out);
  void (*glides)(ScalarGlideBank& bank, const float* targets, float* out);
};
// The path for the narrower of the given level and the CPU's.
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

  // One group of lanes from k of each bank's step; the banks' own process
  // runs them over every group. count and inverseCount are the bank's ramp
  // length and its inverse, read once per step.
  static F glideGroup(ScalarGlideBank& b, const float* targets, int k, I count, F inverseCount)
  {
    const I zeroInt = V::setInt(0u);
    const I minusOne = V::setInt(0xffffffffu);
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
    const F slope = V::select(settles, V::zero(),
                              V::select(starts, V::mul(V::sub(goal, now), inverseCount), by));
    r = V::selectInt(V::asInt(settles), minusOne,
                     V::selectInt(V::asInt(steps), V::addInt(r, minusOne), r));

    V::store(b.target + k, goal);
    V::storeInt(b.remaining + k, r);
    V::store(b.current + k, value);
    V::store(b.increment + k, slope);
    return value;
  }

  // The new phases of a phasor group, stored only where keep is set (the
  // others' phases start again at 0); returns them as floats.
  static F phasorGroup(PhasorBank& b, F increment, int k, bool keep = true)
  {
    const I moving = V::asInt(V::greater(increment, V::zero()));
    const I step = V::selectInt(moving, cycleStep(increment), V::setInt(0u));
    const I phase = V::selectInt(moving, V::addInt(V::loadInt(b.phases + k), step), V::setInt(0u));
    V::storeInt(b.phases + k, keep ? phase : V::setInt(0u));
    V::storeInt(b.steps + k, step);
    return phaseToFloat(phase);
  }

  static F oneShotGroup(OneShotBank& b, F increment, int k)
  {
    const I zero = V::setInt(0u);
    I run = V::loadInt(b.running + k);
    const I step = cycleStep(increment);
    V::storeInt(b.steps + k, step);
    I p = V::addInt(V::loadInt(b.phase + k), V::mulInt(step, run));
    const I ended = lessUnsigned(p, V::loadInt(b.previousPhase + k));
    run = V::selectInt(ended, zero, run);
    p = V::selectInt(ended, zero, p);
    V::storeInt(b.running + k, run);
    V::storeInt(b.phase + k, p);
    V::storeInt(b.previousPhase + k, p);
    return phaseToFloat(p);
  }

  static void glides(ScalarGlideBank& b, const float* targets, float* out)
  {
    const I count = V::setInt(static_cast<uint32_t>(b.getCount()));
    const F inverseCount = V::set(b.getInverseCount());
    for (int k = 0; k < kVoicePartials; k += V::kWidth)
      V::store(out + k, glideGroup(b, targets, k, count, inverseCount));
  }

  static void phasors(PhasorBank& b, const float* increments, float* out)
  {
    for (int k = 0; k < kVoicePartials; k += V::kWidth)
      V::store(out + k, phasorGroup(b, V::load(increments + k), k));
  }

  static void oneShots(OneShotBank& b, const float* increments, float* out)
  {
    for (int k = 0; k < kVoicePartials; k += V::kWidth)
      V::store(out + k, oneShotGroup(b, V::load(increments + k), k));
  }

  // One table read at the pulse phases phi of a group, with its
  // interpolation.
  static F readTable(const float* t, F y, I i)
  {
    const F f = V::sub(y, V::toFloat(i));
    F low, high;
    V::gatherPairs(t, i, low, high);
    return V::add(low, V::mul(f, V::sub(high, low)));
  }

  // The amp mode of one table's output, then its level: "× prob." scales by
  // the window, "+ rand." adds half the start draw to a running pulse,
  // "prob." is the window itself.
  static F finish(F x, int mode, F window, F phi, F startRandom, F level)
  {
    if (mode == kPulseAmpTimesProb)
      x = V::mul(x, window);
    else if (mode == kPulseAmpPlusRandom)
      x = V::select(V::greater(phi, V::zero()), V::add(x, V::mul(startRandom, V::set(0.5f))), x);
    else if (mode == kPulseAmpProb)
      x = window;
    return V::mul(x, level);
  }

  static void step(const detail::PulseKernelArgs& a);
};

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
  const float h = a.hiScale;

  // The controls, the noise, the rates, the hi-scale and noise phases and
  // offsets, the phases and their wraps and trigger edges: one pass per
  // group of lanes, each lane on its own.
  alignas(64) float inc[kVoicePartials];
  uint64_t wraps = 0, triggers = 0;
  {
    const F noiseDepth = V::set(a.noiseDepth), noise = V::set(a.noiseBase);
    const F rateDepth = V::set(a.rateDepth);
    const F probDepth = V::set(a.probDepth), prob = V::set(a.probBase);
    const F level1Depth = V::set(a.level1Depth), level1 = V::set(a.level1Base);
    const F level2Depth = V::set(a.level2Depth), level2 = V::set(a.level2Base);
    const F four = V::set(4.f), lowest = V::set(-5.f), highest = V::set(5.f);
    const F clockRate = V::set(a.clockRate), length = V::set(kVectorLength);
    const F spread = V::set(__builtin_fabsf(h)), last = V::set(63.f);
    const F flip = h < 0.f ? V::set(-0.f) : zero;
    const F minusOne = V::set(-1.f), infinity = V::set(__builtin_inff());
    const F quarter = V::set(0.25f), threshold = V::set(0.0001f);
    const I noiseGlideCount = V::setInt(static_cast<uint32_t>(a.noiseGlideCount));
    const F noiseGlideInverseCount = V::set(a.noiseGlideInverseCount);
    for (int k = 0; k < kVoicePartials; k += W)
    {
      const F noiseAmount = clampTo(V::add(V::mul(V::load(A + k), noiseDepth), noise), zero, four);
      const F rate = V::mul(V::load(R + k), rateDepth);
      V::store(A + k, noiseAmount);
      V::store(R + k, rate);
      V::store(Pr + k, V::add(V::mul(V::load(Pr + k), probDepth), prob));
      V::store(L1 + k,
               clampTo(V::add(V::mul(V::load(L1 + k), level1Depth), level1), lowest, highest));
      V::store(L2 + k,
               clampTo(V::add(V::mul(V::load(L2 + k), level2Depth), level2), lowest, highest));

      const F n = V::mul(
          glideGroup(st.noiseGlides, st.noiseTargets, k, noiseGlideCount, noiseGlideInverseCount),
          noiseAmount);
      const F r = V::mul(V::mul(fastExp2Lanes<V>(rate), clockRate), length);

      // Hi-scale: its phases start again when the spread changes sides.
      const F s = V::mul(V::div(V::mul(spread, V::load(kPartialIndices.value + k)), last), r);
      const F o = V::bitXor(phasorGroup(st.hiScalePhases, s, k, !a.clearHiScale), flip);
      V::store(st.hiScaleOffsets + k, o);

      // Noise phases and offsets: wrapped into [-1, 1); a phase that is no
      // longer a number starts again at 0.
      const F nr = V::mul(n, r);
      F x = V::add(V::load(st.noisePhases + k), nr);
      const F inside = V::bitAnd(V::lessEqual(minusOne, x), V::less(x, one));
      x = V::select(inside, x, V::select(V::lessEqual(one, x), V::sub(x, two), V::add(x, two)));
      x = V::bitAnd(V::less(V::abs(x), infinity), x);
      V::store(st.noisePhases + k, x);
      const F d = V::mul(noiseAmount, x);
      V::store(st.noiseOffsets + k, d);
      F step = V::add(V::mul(noiseAmount, nr), r);
      step = h > 0.f ? V::add(step, s) : V::sub(step, s);
      V::store(inc + k, step);

      const F m = phasorGroup(st.mainPhases, r, k);
      const F y = V::add(V::add(m, d), o);
      F ph = V::sub(y, floorLanes<V>(y));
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
  alignas(64) float grid[kVoicePartials];
  const float* u = inc;
  if (a.onGrid)
  {
    detail::pulseGridIncrements(inc, grid, a.clockRate);
    u = grid;
  }
  uint64_t released = 0;
  if (a.releaseNow)
  {
    released = st.pending;
    st.pending = 0;
  }

  // Starts: one draw per partial, in partial order (the stage has moved the
  // generator past them), looked at only when starts go.
  const float* win = st.window;
  if (released != 0)
  {
    const RandomChains<V, kVoicePartials / W> draws(a.firstDraw);
    alignas(64) float chances[kVoicePartials];
    uint64_t starts = 0;
    for (int k = 0; k < kVoicePartials; k += W)
    {
      const F chance = V::abs(bipolarFloatLanes<V>(draws.chains[k / W]));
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

  // The pulse phases and the two tables read at them, with their amp modes
  // and levels.
  {
    const F size = V::set(768.f), end = V::set(766.f);
    for (int k = 0; k < kVoicePartials; k += W)
    {
      const F phi = oneShotGroup(st.pulses, V::load(u + k), k);
      V::store(v.pulsePhases.data + k, phi);
      const F y = clampTo(V::mul(phi, size), zero, end);
      const I i = V::truncate(y);
      const F window = V::load(win + k), startRandom = V::load(st.startRandoms + k);
      const F out1 = a.table1 ? readTable(a.table1, y, i) : zero;
      const F out2 = a.table2 ? readTable(a.table2, y, i) : zero;
      V::store(v.pulse1Out.data + k,
               finish(out1, a.amp1, window, phi, startRandom, V::load(L1 + k)));
      V::store(v.pulse2Out.data + k,
               finish(out2, a.amp2, window, phi, startRandom, V::load(L2 + k)));
    }
  }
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
