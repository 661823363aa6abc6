#pragma once
// Inner loop of the partial bank, written once over a lane type V (4, 8 or 16
// floats). Included by one source file per instruction set; all code here
// has internal linkage so that no function built for a wider instruction set
// can be picked up by the baseline path.
// Audio thread; nothing allocates.

#include <cmath>
#include <cstdint>

#include "processor/dsp/SignalBlock.h"

namespace ko
{
namespace detail
{

// Per-vector inputs of the inner loop, 64 entries each.
struct BankKernelArgs
{
  const int32_t* modIncrements;  // modulator phase steps at this vector's frequencies
  // The modulators' frequencies of the last vector and this one: where they
  // differ, the modulator steps along the same straight line as its carrier.
  const float* prevModFreqs;
  const float* modFreqs;
  const float* modMasks;  // all bits set: modulator audible
  const float* prevFreqs;
  const float* freqs;
  const float* prevNoise;
  const float* noise;
  const float* fmDepths;
  const float* ampTargets;  // amps * gates * carrier level
  const float* prevAmps;
  const float* prevDepths;
  const float* amDepths;
  const float* prevModAmps;
  const float* modAmps;
  uint32_t* modPhases;
  uint32_t* carrierPhases;
  // All bits set below the audible threshold: phases reset after.
  const uint32_t* silent;
  float* lastAmpTargets;  // out: targets of sample 63
  float* sums;            // out: 64 x 64, row-major by sample
  SignalBlock* signals;   // out: the sums by partial, 64 blocks
};

// Runs the 8-lane loop; only to be called when the CPU has AVX2.
void runPartialBankAvx2(const BankKernelArgs& args, bool fm);
// The 16-lane loop; only to be called when the CPU has AVX-512.
void runPartialBankAvx512(const BankKernelArgs& args, bool fm);

}  // namespace detail

namespace
{

using detail::BankKernelArgs;

// Where sample r stands on the bank's straight lines: r / 64 (exact), read
// from a table rather than converted in every step of the inner loops.
struct BankRampPositions
{
  float v[kFloatsPerVector];
};
constexpr BankRampPositions makeBankRampPositions()
{
  BankRampPositions t{};
  for (size_t r = 0; r < kFloatsPerVector; ++r)
    t.v[r] = float(r) * kInverseVectorLength;
  return t;
}
constexpr BankRampPositions kBankRampPositions = makeBankRampPositions();

template <typename V>
inline typename V::F sineOf(typename V::I phase)
{
  using F = typename V::F;
  const F u = V::mul(V::toFloat(V::template shiftRight<1>(phase)), V::set(4.656612873077393e-10f));
  const F x = V::sub(V::mul(u, V::set(5.6568627f)), V::set(1.4142157f));
  const F folded = V::sub(V::set(2.8284314f), x);
  const F y = V::select(V::lessEqual(x, V::set(1.4142157f)), x, folded);
  return V::mul(V::mul(y, V::set(1.0606601f)),
                V::sub(V::set(1.f), V::mul(V::mul(y, y), V::set(0.16666667f))));
}

// How a group takes the AM step: not at all (in FM mode, or where every
// depth of the group is 0 this vector and the last, when the step would
// multiply each amplitude by exactly 1), along the depths' ramp, or at depths
// that hold still (the ramp would give the last depth in every sample).
enum class AmStep
{
  kNone,
  kRamp,
  kSteady,
};

// Whether every modulator of the group keeps last vector's frequency: its
// ramp would give the constant step in every sample.
inline bool modFreqsHoldStill(const BankKernelArgs& a, size_t p, size_t width)
{
  bool still = true;
  for (size_t i = p; i < p + width; ++i)
    still = still && a.modFreqs[i] - a.prevModFreqs[i] == 0.f;
  return still;
}

// Sample t's modulator step: the constant one, or on the line from last
// vector's frequency, as the carrier's, so that a carrier and a modulator at
// one frequency stay in phase whatever the pitch does.
template <typename V, bool kModRamp>
inline typename V::I modStep(typename V::I modInc, typename V::F prevM, typename V::F dM,
                             typename V::F t)
{
  if (!kModRamp)
    return modInc;
  return V::truncate(V::mul(V::add(prevM, V::mul(t, dM)), V::set(4294967296.f)));
}

// One group of V::kWidth partials from partial p.
template <typename V, bool kFm, AmStep kAm, bool kModRamp>
inline void runBankGroup(const BankKernelArgs& a, size_t p)
{
  using F = typename V::F;
  using I = typename V::I;
  const F half = V::set(0.5f), twoPow32 = V::set(4294967296.f);
  const F four = V::set(4.f), c27 = V::set(27.f), c9 = V::set(9.f), one = V::set(1.f);
  {
    const I modInc = V::loadInt(a.modIncrements + p);
    const F prevM = V::load(a.prevModFreqs + p), dM = V::sub(V::load(a.modFreqs + p), prevM);
    const F modMask = V::load(a.modMasks + p);
    const F prevF = V::load(a.prevFreqs + p), dF = V::sub(V::load(a.freqs + p), prevF);
    const F prevC = V::load(a.prevNoise + p), dC = V::sub(V::load(a.noise + p), prevC);
    const F fmDepth = V::load(a.fmDepths + p);
    const F ampTarget = V::load(a.ampTargets + p);
    const F prevA = V::load(a.prevAmps + p);
    const F prevD = V::load(a.prevDepths + p), dD = V::sub(V::load(a.amDepths + p), prevD);
    const F fourD = V::mul(four, prevD);
    const F prevY = V::load(a.prevModAmps + p), dY = V::sub(V::load(a.modAmps + p), prevY);
    I modPhase = V::loadInt(reinterpret_cast<const int32_t*>(a.modPhases + p));
    I carPhase = V::loadInt(reinterpret_cast<const int32_t*>(a.carrierPhases + p));
    F target = V::zero();
    for (size_t r = 0; r < 64; ++r)
    {
      const F t = V::set(kBankRampPositions.v[r]);
      modPhase = V::addInt(modPhase, modStep<V, kModRamp>(modInc, prevM, dM, t));
      const F m = V::bitAnd(modMask, sineOf<V>(modPhase));
      F inc = V::add(prevF, V::mul(t, dF));
      inc = V::mul(inc, V::add(prevC, V::mul(t, dC)));
      if (kFm)
        inc = V::add(inc, V::mul(m, fmDepth));
      target = V::bitAnd(V::lessEqual(V::abs(inc), half), ampTarget);
      F amp = V::add(prevA, V::mul(t, V::sub(target, prevA)));
      if (kAm != AmStep::kNone)
      {
        const F x = kAm == AmStep::kSteady ? V::mul(fourD, m)
                                           : V::mul(V::mul(four, V::add(prevD, V::mul(t, dD))), m);
        const F x2 = V::mul(x, x);
        const F n = V::mul(x, V::add(c27, x2));
        const F den = V::add(c27, V::mul(c9, x2));
        amp = V::mul(amp, V::add(one, V::div(n, den)));
      }
      carPhase = V::addInt(carPhase, V::truncate(V::mul(inc, twoPow32)));
      const F carrier = V::mul(amp, sineOf<V>(carPhase));
      const F level = V::add(prevY, V::mul(t, dY));
      V::store(a.sums + r * 64 + p, V::add(carrier, V::mul(m, level)));
    }
    V::store(a.lastAmpTargets + p, target);
    V::storeInt(reinterpret_cast<int32_t*>(a.modPhases + p), modPhase);
    V::storeInt(reinterpret_cast<int32_t*>(a.carrierPhases + p), carPhase);
  }
}

// Whether every AM depth of the group is 0 in this vector and the last.
inline bool amDepthsAreZero(const BankKernelArgs& a, size_t p, size_t width)
{
  bool zero = true;
  for (size_t i = p; i < p + width; ++i)
    zero = zero && a.prevDepths[i] == 0.f && a.amDepths[i] == 0.f;
  return zero;
}

// Whether every AM depth of the group holds still: its ramp's step is 0, so
// each sample's depth is the last one (a zero of either sign, which gives a
// factor of exactly 1 either way).
inline bool amDepthsHoldStill(const BankKernelArgs& a, size_t p, size_t width)
{
  bool still = true;
  for (size_t i = p; i < p + width; ++i)
    still = still && a.amDepths[i] - a.prevDepths[i] == 0.f;
  return still;
}

// AM depths beyond this are not numbers a zero amplitude survives (the
// control step clamps them there).
constexpr float kDepthLimit = 1.0e6f;

// Whether the group would give only zeros and leave nothing behind: every
// partial below the audible threshold (its phases are reset after the
// vector), no level this vector or the last, AM depths that keep a zero
// amplitude zero.
inline bool groupIsSilent(const BankKernelArgs& a, size_t p, size_t width)
{
  bool silent = true;
  for (size_t i = p; i < p + width; ++i)
    silent = silent && a.silent[i] != 0u && a.ampTargets[i] == 0.f && a.prevAmps[i] == 0.f &&
             a.modAmps[i] == 0.f && a.prevModAmps[i] == 0.f && a.amDepths[i] <= kDepthLimit &&
             a.amDepths[i] >= -kDepthLimit && a.prevDepths[i] <= kDepthLimit &&
             a.prevDepths[i] >= -kDepthLimit;
  return silent;
}

// Whether a group that is not silent may still give only zeros while its
// phases run on: no carrier level left from the last vector and a modulator
// that adds nothing (muted beyond half the rate, or at no level in this
// vector and the last), that leaves the carrier's increments alone under FM
// and keeps a zero amplitude zero under AM. Whether every carrier is muted
// or at no level in every sample is left to runQuietGroup.
inline bool groupMayBeQuiet(const BankKernelArgs& a, size_t p, size_t width, bool fm)
{
  constexpr float kFinite = 3.4028235e38f;
  // A carrier still fading out is the common way to fail: looked at first,
  // so that a group that sounds costs a few comparisons only.
  for (size_t i = p; i < p + width; ++i)
    if (a.prevAmps[i] != 0.f)
      return false;
  for (size_t i = p; i < p + width; ++i)
  {
    const bool modMuted = a.modMasks[i] == 0.f;
    const bool noModLevel = a.prevModAmps[i] == 0.f && a.modAmps[i] == 0.f;
    const bool finiteModLevel =
        std::fabs(a.prevModAmps[i]) <= kFinite && std::fabs(a.modAmps[i]) <= kFinite;
    if (!(noModLevel || (modMuted && finiteModLevel)))
      return false;
    const bool fmAddsNothing =
        a.fmDepths[i] == 0.f || (modMuted && std::fabs(a.fmDepths[i]) <= kFinite);
    const bool amKeepsZero =
        std::fabs(a.amDepths[i]) <= kDepthLimit && std::fabs(a.prevDepths[i]) <= kDepthLimit;
    if (!(fm ? fmAddsNothing : amKeepsZero))
      return false;
  }
  return true;
}

// A group that groupMayBeQuiet let through, with its phases stepped as the
// full loop steps them but without the sines: true when every carrier target
// of the vector is zero (muted beyond half the rate, or at no level), and
// then the group's zeros, phases and last targets are written; false, and
// nothing written, otherwise. The zeros may differ from the full loop's only
// in their sign, which no sum starting from +0 keeps.
template <typename V>
inline bool runQuietGroup(const BankKernelArgs& a, size_t p)
{
  using F = typename V::F;
  using I = typename V::I;
  const F half = V::set(0.5f), twoPow32 = V::set(4294967296.f);
  const F prevM = V::load(a.prevModFreqs + p), dM = V::sub(V::load(a.modFreqs + p), prevM);
  const F prevF = V::load(a.prevFreqs + p), dF = V::sub(V::load(a.freqs + p), prevF);
  const F prevC = V::load(a.prevNoise + p), dC = V::sub(V::load(a.noise + p), prevC);
  const F ampTarget = V::load(a.ampTargets + p);
  I modPhase = V::loadInt(reinterpret_cast<const int32_t*>(a.modPhases + p));
  I carPhase = V::loadInt(reinterpret_cast<const int32_t*>(a.carrierPhases + p));
  constexpr int kAllLanes = (1 << V::kWidth) - 1;
  F target = V::zero();
  F heard = V::zero();  // any bit of a target's magnitude in this vector
  for (size_t r = 0; r < 64; ++r)
  {
    const F t = V::set(kBankRampPositions.v[r]);
    modPhase = V::addInt(modPhase, modStep<V, true>(I{}, prevM, dM, t));
    F inc = V::add(prevF, V::mul(t, dF));
    inc = V::mul(inc, V::add(prevC, V::mul(t, dC)));
    target = V::bitAnd(V::lessEqual(V::abs(inc), half), ampTarget);
    heard = V::bitOr(heard, V::abs(target));
    // A carrier that sounds from the first sample is the common case of
    // failing: give up before the rest of the vector.
    if (r == 0 && V::mask(V::equal(heard, V::zero())) != kAllLanes)
      return false;
    carPhase = V::addInt(carPhase, V::truncate(V::mul(inc, twoPow32)));
  }
  if (V::mask(V::equal(heard, V::zero())) != kAllLanes)
    return false;
  for (size_t r = 0; r < 64; ++r)
    V::store(a.sums + r * 64 + p, V::zero());
  V::store(a.lastAmpTargets + p, target);
  V::storeInt(reinterpret_cast<int32_t*>(a.modPhases + p), modPhase);
  V::storeInt(reinterpret_cast<int32_t*>(a.carrierPhases + p), carPhase);
  return true;
}

// A silent group: zeros, and targets of 0.
template <typename V>
inline void writeSilentGroup(const BankKernelArgs& a, size_t p)
{
  for (size_t r = 0; r < 64; ++r)
    V::store(a.sums + r * 64 + p, V::zero());
  V::store(a.lastAmpTargets + p, V::zero());
}

// Block p, sample r <- sums[r][p], in squares of V::kWidth.
template <typename V>
inline void transposeSums(const float* sums, SignalBlock* signals)
{
  using F = typename V::F;
  for (size_t r = 0; r < 64; r += V::kWidth)
    for (size_t p = 0; p < 64; p += V::kWidth)
    {
      F rows[V::kWidth];
#pragma GCC unroll 16
      for (size_t i = 0; i < V::kWidth; ++i)
        rows[i] = V::load(sums + (r + i) * 64 + p);
      V::transpose(rows);
#pragma GCC unroll 16
      for (size_t i = 0; i < V::kWidth; ++i)
        V::store(signals[p + i].data + r, rows[i]);
    }
}

template <typename V, bool kFm, AmStep kAm>
inline void runBankGroup(const BankKernelArgs& a, size_t p)
{
  if (modFreqsHoldStill(a, p, V::kWidth))
    runBankGroup<V, kFm, kAm, false>(a, p);
  else
    runBankGroup<V, kFm, kAm, true>(a, p);
}

template <typename V>
inline void runBank(const BankKernelArgs& a, bool fm)
{
  for (size_t p = 0; p < 64; p += V::kWidth)
  {
    if (groupIsSilent(a, p, V::kWidth))
      writeSilentGroup<V>(a, p);
    else if (groupMayBeQuiet(a, p, V::kWidth, fm) && runQuietGroup<V>(a, p))
      continue;
    else if (fm)
      runBankGroup<V, true, AmStep::kNone>(a, p);
    else if (amDepthsAreZero(a, p, V::kWidth))
      runBankGroup<V, false, AmStep::kNone>(a, p);
    else if (amDepthsHoldStill(a, p, V::kWidth))
      runBankGroup<V, false, AmStep::kSteady>(a, p);
    else
      runBankGroup<V, false, AmStep::kRamp>(a, p);
  }
  transposeSums<V>(a.sums, a.signals);
}

}  // namespace
}  // namespace ko
