#pragma once
// The partials playback's lane work written once over a lane type V whose
// lanes are partials. Included by one source file per instruction set
// (PlaybackStage.cpp for SSE2, PlaybackAvx2.cpp, PlaybackAvx512.cpp);
// internal linkage, as the lane types. The lookups in the set stay in
// PlaybackStage.cpp. Audio thread: allocates nothing.

#include "processor/dsp/simd/Cpu.h"
#include "processor/stages/PlaybackStage.h"
#include "processor/stages/StageLanes.h"

#include <cstdint>

namespace ko
{
namespace detail
{

// Per lane: the tilt weight -0.5 + 4 i / 63 and the shape cap 16 / (i + 1).
struct PlaybackLaneTables
{
  alignas(64) float tilt[kVoicePartials];
  alignas(64) float cap[kVoicePartials];
};

// What the positions' step reads besides the playback.
struct PlaybackPositionArgs
{
  PartialsPlayback* playback;
  // The patcher's destinations.
  const float* time;
  const float* add;
  const float* exponent;
  const float* gate;
  // The glided "partials/time_p" and "partials/time".
  float timeDepth;
  float timeBase;
  // Partials in the set (at most kVoicePartials), and the set's duration.
  int count;
  float duration;
  bool durationChanged;
  // "partials/loop" on (and whether always, not only while gated), its ends.
  bool loop;
  bool loopAlways;
  float loopStart;
  float loopEnd;
  // Out: each lane's position (fraction of the duration) after smoothing.
  float* positions;
};

// What the amplitudes' step reads besides the playback.
struct PlaybackAmpArgs
{
  PartialsPlayback* playback;
  const PlaybackLaneTables* lanes;
  int count;
  float tilt;
  float shape;
};

// One path's lane work.
struct PlaybackPath
{
  // The positions, looped and smoothed; the frames read from the kept copies
  // where a position stays between them. Returns bit p set for each partial
  // p below the count to be looked up in the set.
  uint64_t (*positions)(const PlaybackPositionArgs& args);
  // Tilt, shape and smoothing of the amplitudes; lanes from the count on
  // silent.
  void (*amps)(const PlaybackAmpArgs& args);
};
// The path for the narrower of the given level and the CPU's.
const PlaybackPath& playbackPath(SimdLevel level);
// Only to be used when the CPU has the instruction set.
extern const PlaybackPath kPlaybackPathAvx2;
extern const PlaybackPath kPlaybackPathAvx512;

}  // namespace detail

namespace
{

template <class V>
struct PlaybackLanes
{
  using F = typename V::F;
  static constexpr int kW = V::kWidth;

  // Lanes l ... l + kW - 1 below n: all ones, else zeros.
  static F lanesBelow(int l, int n)
  {
    return V::less(V::load(kPartialIndices.value + l), V::set(static_cast<float>(n)));
  }

  static uint64_t positions(const detail::PlaybackPositionArgs& a)
  {
    using I = typename V::I;
    PartialsPlayback& s = *a.playback;
    const int n = a.count;
    const F mpv = V::set(a.timeDepth), tpv = V::set(a.timeBase);
    const F finitePower = V::set(128.f);
    const F threshold = V::set(0.0001f);
    const F restartAll = a.durationChanged ? V::allOnes() : V::zero();
    const F start = V::set(a.loopStart), end = V::set(a.loopEnd);
    const F loopAlways = a.loopAlways ? V::allOnes() : V::zero();
    const F s0 = V::set(s.timeSlew[0]), s1 = V::set(s.timeSlew[1]);
    const F dur = V::set(a.duration), zero = V::zero(), scale = V::set(64.f);
    auto kindIs = [](I kinds, int32_t k)
    { return V::asFloat(V::equalInt(kinds, V::setInt(static_cast<uint32_t>(k)))); };
    // Lanes mostly share one exponent (a note's value fills the block).
    float lastExponent = __builtin_nanf("");
    float lastPower = 1.f;
    uint64_t lookUp = 0;
    // One pass per group of lanes, each lane on its own: the position, the
    // loop, the smoothing and the frames.
    for (int i = 0; i < kVoicePartials; i += kW)
    {
      // The added time is add * 2^exponent. std::exp2 runs only for an
      // exponent other than the lane's last one and the last one raised (the
      // patcher's blocks mostly hold the same values from vector to vector
      // and often one value in every lane), and only where the product can be
      // other than add itself: with add ±0 and the power finite, the product
      // is add.
      const F e = V::load(a.exponent + i);
      const F ad = V::load(a.add + i);
      const F addItself = V::bitAnd(V::equal(ad, V::zero()), V::less(e, finitePower));
      const F changed =
          V::bitAndNot(V::bitOr(V::equal(e, V::load(s.exponentSeen + i)), addItself), V::allOnes());
      if (V::mask(changed) != 0)
      {
        // Lanes with the exponent last raised take its power at once.
        const F same = V::bitAnd(changed, V::equal(e, V::set(lastExponent)));
        V::store(s.exponentSeen + i, V::select(changed, e, V::load(s.exponentSeen + i)));
        V::store(s.exponentPower + i,
                 V::select(same, V::set(lastPower), V::load(s.exponentPower + i)));
        for (uint32_t rest = static_cast<uint32_t>(V::mask(V::bitAndNot(same, changed))); rest != 0;
             rest &= rest - 1)
        {
          const int l = i + __builtin_ctz(rest);
          const float el = s.exponentSeen[l];
          if (!(el == lastExponent))
          {
            lastExponent = el;
            lastPower = __builtin_exp2f(el);  // std::exp2's own function
          }
          s.exponentPower[l] = lastPower;
        }
      }
      const F product = V::select(addItself, ad, V::mul(ad, V::load(s.exponentPower + i)));
      const F x = V::add(V::add(V::mul(V::load(a.time + i), mpv), tpv), product);

      F offset = V::load(s.loopOffset + i);
      F previous = V::load(s.previousTime + i);
      F smoothed = V::load(s.smoothedTime + i);
      if (i < n)
      {
        // A gate's rising edge (or a new duration) starts the partial's
        // time again.
        const F below = lanesBelow(i, n);
        const F g = V::load(a.gate + i);
        const F prev = V::load(s.previousGate + i);
        const F edge = V::bitAndNot(V::equal(g, prev), V::greater(g, threshold));
        const F restart = V::bitAnd(below, V::bitOr(edge, restartAll));
        offset = V::select(restart, V::zero(), offset);
        previous = V::select(restart, x, previous);
        smoothed = V::select(restart, x, smoothed);
        const F gate = V::select(below, g, prev);
        V::store(s.previousGate + i, gate);

        if (a.loop)
        {
          const F active = V::bitAnd(below, V::bitOr(V::greater(gate, threshold), loopAlways));
          const F inLoop = V::sub(x, offset);
          const F pastEnd =
              V::bitAnd(active, V::bitAnd(V::greater(x, previous), V::greater(inLoop, end)));
          const F beforeStart = V::bitAndNot(
              pastEnd, V::bitAnd(active, V::bitAnd(V::less(x, previous), V::less(inLoop, start))));
          F o = V::select(pastEnd, V::sub(x, start), offset);
          offset = V::select(beforeStart, V::sub(x, end), o);
          smoothed = V::select(pastEnd, start, V::select(beforeStart, end, smoothed));
        }
      }

      const F sm = V::add(V::mul(s0, V::sub(x, offset)), V::mul(s1, smoothed));
      V::store(s.loopOffset + i, offset);
      V::store(s.previousTime + i, x);
      V::store(s.smoothedTime + i, sm);
      V::store(s.timeOut.data + i, sm);
      V::store(a.positions + i, sm);

      // The frames: where a lookup in the set would find what the partial's
      // last one found, from the copies of it (the same operations as the
      // lookup).
      const F tt = V::mul(sm, dur);
      const I kinds = V::loadInt(s.frameKinds + i);
      const F first = V::load(s.frameTimes[0] + i), last = V::load(s.frameTimes[1] + i);
      const F t0 = V::load(s.frameTimes[2] + i), t1 = V::load(s.frameTimes[3] + i);
      const F afterFirst = V::greater(tt, first);
      const F between =
          V::bitAnd(V::bitAnd(kindIs(kinds, PartialsPlayback::kBetweenFrames), afterFirst),
                    V::bitAnd(V::bitAnd(V::less(tt, last), V::lessEqual(t0, tt)), V::less(tt, t1)));
      F held = V::bitAndNot(afterFirst, kindIs(kinds, PartialsPlayback::kBeforeFirst));
      held = V::bitOr(held, V::bitAnd(kindIs(kinds, PartialsPlayback::kPastLast),
                                      V::bitAnd(afterFirst, V::lessEqual(last, tt))));
      held = V::bitOr(held, kindIs(kinds, PartialsPlayback::kNoFrames));
      const F found = V::bitOr(between, held);
      lookUp |=
          static_cast<uint64_t>(static_cast<uint32_t>(V::mask(found)) ^ ((uint32_t{1} << kW) - 1u))
          << i;
      const F span = V::sub(t1, t0);
      const F f = V::bitAnd(V::greater(span, zero), V::div(V::sub(tt, t0), span));
      auto interpolated = [&](int row)
      {
        const F lo = V::load(s.frameValues[row] + i);
        return V::add(lo, V::mul(f, V::sub(V::load(s.frameValues[row + 1] + i), lo)));
      };
      auto heldOr = [&](int row) {
        return V::select(between, interpolated(row),
                         V::bitAnd(held, V::load(s.frameValues[row] + i)));
      };
      // Lanes looked up below are written there; those from the count on
      // (never kept) stay silent, as no lookup writes them.
      V::store(s.ampOut.data + i, V::bitAnd(between, V::mul(interpolated(0), scale)));
      V::store(s.freqOut.data + i, heldOr(2));
      V::store(s.bwOut.data + i, heldOr(4));
    }
    if (n < kVoicePartials)
      lookUp &= (uint64_t{1} << n) - 1u;
    return lookUp;
  }

  static void amps(const detail::PlaybackAmpArgs& a)
  {
    PartialsPlayback& s = *a.playback;
    const detail::PlaybackLaneTables& t = *a.lanes;
    const F tilt = V::set(a.tilt);
    const float shape = a.shape;
    const F depth = V::set(__builtin_fabsf(shape));
    const F one = V::set(1.f), two = V::set(2.f);
    // Shape > 0: flagged partials get 1.5 base, the others 0; else 0.5 or 2 base.
    const bool keepFlagged = shape > 0.f;
    const F onFlag = V::set(keepFlagged ? 1.5f : 0.5f);
    const F a0 = V::set(s.ampSlew[0]), a1 = V::set(s.ampSlew[1]);
    for (int i = 0; i < kVoicePartials; i += kW)
    {
      F amp = V::load(s.ampOut.data + i);
      amp = V::mul(amp, stdMax<V>(V::add(one, V::mul(tilt, V::load(t.tilt + i))), V::zero()));
      const F flag = V::asFloat(V::loadInt(s.flagMasks + i));
      const F base = stdMin<V>(V::load(t.cap + i), V::mul(two, amp));
      const F target = keepFlagged ? V::bitAnd(flag, V::mul(base, onFlag))
                                   : V::mul(base, V::select(flag, onFlag, two));
      amp = V::add(amp, V::mul(depth, V::sub(target, amp)));
      const F sm = V::add(V::mul(a0, amp), V::mul(a1, V::load(s.smoothedAmp + i)));
      V::store(s.smoothedAmp + i, sm);
      const F below = lanesBelow(i, a.count);
      V::store(s.ampOut.data + i, V::bitAnd(below, sm));
      V::store(s.freqOut.data + i, V::bitAnd(below, V::load(s.freqOut.data + i)));
      V::store(s.bwOut.data + i, V::bitAnd(below, V::load(s.bwOut.data + i)));
    }
  }
};

template <class V>
constexpr detail::PlaybackPath playbackPathFor()
{
  return {&PlaybackLanes<V>::positions, &PlaybackLanes<V>::amps};
}

}  // namespace
}  // namespace ko
