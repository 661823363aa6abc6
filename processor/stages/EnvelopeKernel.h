#pragma once
// The envelopes' steady step written once over a lane type V whose lanes are
// partials. Included by one source file per instruction set
// (EnvelopeStage.cpp for SSE2, EnvelopeAvx2.cpp, EnvelopeAvx512.cpp);
// internal linkage, as the lane types. Audio thread: allocates nothing.

#include "core/Numeric.h"
#include "processor/dsp/simd/Cpu.h"
#include "processor/stages/EnvelopeStage.h"

#include <cstdint>

namespace ko
{
namespace detail
{

// What one vector's steady step reads and writes.
struct EnvelopeKernelArgs
{
  EnvelopeBank* bank;
  const float* trigger;  // kVoicePartials
  // Where each partial's attack, decay and release start and their total.
  const float (*lengthSums)[kVoicePartials];
  float sustain0;
  float sustain63;
  bool exponential;
  float level;
  float samplePeriod;
  float* out;   // kVoicePartials: sample 0 times level
  float* time;  // kVoicePartials, or null: the elapsed time after the step
};

// Steps every envelope that neither meets an edge of its trigger nor reaches
// the end of its stage, as PartialEnvelope::process and elapsedTime would;
// returns bit p set for each partial p left unstepped (its out and time
// lanes hold nothing then). The path is the widest of the given one and the
// CPU's; every path gives the same bits.
uint64_t stepSteadyEnvelopes(const EnvelopeKernelArgs& args, SimdLevel path);
// Only to be called when the CPU has the instruction set.
uint64_t stepSteadyEnvelopesAvx2(const EnvelopeKernelArgs& args);
uint64_t stepSteadyEnvelopesAvx512(const EnvelopeKernelArgs& args);

}  // namespace detail

namespace
{

// Unsigned lanes as floats, each rounded as its scalar conversion is: both
// halves convert exactly, so their sum rounds once.
template <class V>
typename V::F countToFloat(typename V::I u)
{
  using I = typename V::I;
  const I high = V::template shiftRight<16>(u);
  const I low = V::asInt(V::bitAnd(V::asFloat(u), V::asFloat(V::setInt(0xffffu))));
  return V::add(V::mul(V::toFloat(high), V::set(65536.f)), V::toFloat(low));
}

// saturateToCount in every lane.
template <class V>
typename V::I saturateToCountLanes(typename V::F x)
{
  using F = typename V::F;
  using I = typename V::I;
  const F half = V::set(2147483648.f);
  const I below = V::truncate(x);
  const I above = V::addInt(V::truncate(V::sub(x, half)), V::setInt(0x80000000u));
  I r = V::selectInt(V::asInt(V::less(x, half)), below, above);
  r = V::selectInt(V::asInt(V::lessEqual(V::set(static_cast<float>(kLargestFloatCount)), x)),
                   V::setInt(kLargestFloatCount), r);
  return V::asInt(V::bitAnd(V::lessEqual(V::zero(), x), V::asFloat(r)));  // NaN and below 0: 0
}

template <class V>
uint64_t stepSteadyEnvelopesKernel(const detail::EnvelopeKernelArgs& a)
{
  using F = typename V::F;
  using I = typename V::I;
  EnvelopeBank& b = *a.bank;
  const F threshold = V::set(0.0001f), one = V::set(1.f);
  const I sign = V::setInt(0x80000000u);
  const F sus0 = V::set(a.sustain0), sus63 = V::set(a.sustain63);
  const F level = V::set(a.level), period = V::set(a.samplePeriod);
  uint64_t left = 0;
  for (int p = 0; p < kVoicePartials; p += V::kWidth)
  {
    const I count = V::loadInt(b.count + p);
    const I length = V::loadInt(b.length + p);
    const F lastTrigger = V::load(b.lastTrigger + p);
    const F g = V::load(a.trigger + p);
    const F rising = V::bitAnd(V::lessEqual(lastTrigger, threshold), V::greater(g, threshold));
    const F falling = V::bitAnd(V::greater(lastTrigger, threshold), V::lessEqual(g, threshold));
    // count > length, unsigned
    const F ended =
        V::asFloat(V::greaterInt(V::asInt(V::bitXor(V::asFloat(count), V::asFloat(sign))),
                                 V::asInt(V::bitXor(V::asFloat(length), V::asFloat(sign)))));
    const F moves = V::bitOr(V::bitOr(rising, falling), ended);
    const int moving = V::mask(moves);
    left |= static_cast<uint64_t>(static_cast<uint32_t>(moving)) << p;
    if (moving == (1 << V::kWidth) - 1)
      continue;

    const F rate = V::load(b.rate + p), inverseLength = V::load(b.inverseLength + p);
    const F start = V::load(b.startLevel + p), end = V::load(b.endLevel + p);
    const I stageLanes = V::loadInt(b.stage + p);
    auto is = [&stageLanes](int32_t s)
    { return V::asFloat(V::equalInt(stageLanes, V::setInt(static_cast<uint32_t>(s)))); };
    const F toSustain = is(PartialEnvelope::kDecay);
    const F attack = is(PartialEnvelope::kAttack), release = is(PartialEnvelope::kRelease);
    const F ramp = V::bitOr(V::bitOr(attack, release), toSustain);
    const F sustaining = is(PartialEnvelope::kSustain);

    const F cf = countToFloat<V>(count);
    F s0 = V::mul(V::add(cf, V::mul(rate, V::set(kInverseVectorLength))), inverseLength);
    F s63 = V::mul(V::add(cf, rate), inverseLength);  // rate * 1 is rate
    if (a.exponential)
    {
      s0 = V::sub(one, V::mul(V::sub(s0, one), V::sub(s0, one)));
      s63 = V::sub(one, V::mul(V::sub(s63, one), V::sub(s63, one)));
    }
    const F end0 = V::select(toSustain, sus0, end);
    const F end63 = V::select(toSustain, sus63, end);
    F first = V::add(V::mul(V::sub(end0, start), s0), start);
    F last = V::add(V::mul(V::sub(end63, start), s63), start);
    first = V::select(sustaining, sus0, V::bitAnd(ramp, first));
    last = V::select(sustaining, sus63, V::bitAnd(ramp, last));
    const I newCount = saturateToCountLanes<V>(V::add(V::mul(rate, V::set(kVectorLength)), cf));

    V::store(a.out + p, V::mul(first, level));
    if (a.time)
    {
      // elapsedTime: the start of the stage plus the count, scaled by the
      // total; 1024 while sustaining, 0 where idle or the total is 0.
      const F total = V::load(a.lengthSums[3] + p);
      F begin = V::bitAnd(attack, V::load(a.lengthSums[0] + p));
      begin = V::bitOr(begin, V::bitAnd(toSustain, V::load(a.lengthSums[1] + p)));
      begin = V::bitOr(begin, V::bitAnd(release, V::load(a.lengthSums[2] + p)));
      const F t = V::add(begin, countToFloat<V>(newCount));
      const F counted =
          V::bitAnd(V::bitOr(ramp, is(PartialEnvelope::kDelay)), V::greater(total, V::zero()));
      const F elapsed = V::bitAnd(counted, V::div(V::mul(V::mul(period, total), t), total));
      V::store(a.time + p, V::select(sustaining, V::set(1024.f), elapsed));
    }
    V::storeInt(b.count + p, V::selectInt(V::asInt(moves), count, newCount));
    V::store(b.lastTrigger + p, V::select(moves, lastTrigger, g));
    V::store(b.lastOutput + p, V::select(moves, V::load(b.lastOutput + p), last));
  }
  return left;
}

}  // namespace
}  // namespace ko
