#include "processor/dsp/PartialBank.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "core/Numeric.h"
#include "processor/dsp/PartialBankKernel.h"
#include "processor/dsp/Random.h"
#include "processor/dsp/simd/Lanes4.h"

namespace ko
{

namespace
{

using simd::Lanes4;
using V = Lanes4;

// The threshold below which a partial counts as silent.
constexpr float kSilence = 1.0e-6f;

// Partials p ... p + 3: their loudness (amplitude times gate), and all bits
// set where it is below kSilence (or a NaN).
V::F loudnessLanes(const PartialBankVoice& v, size_t p)
{
  return V::mul(V::load(v.partialAmps.data + p), V::load(v.partialGates.data + p));
}
V::F silentLanes(V::F loudness)
{
  return V::bitXor(V::lessEqual(V::set(kSilence), loudness), V::allOnes());
}

// Phase steps of 64 cycles-per-sample increments (truncateOrIndefinite).
void phaseSteps(const float* increments, int32_t* steps)
{
  for (size_t p = 0; p < kPartials; p += V::kWidth)
    V::storeInt(steps + p, V::truncate(V::mul(V::load(increments + p), V::set(4294967296.f))));
}

}  // namespace

float sineApprox(uint32_t phase)
{
  const float u = float(int32_t(phase >> 1)) * 4.656612873077393e-10f;
  const float x = u * 5.6568627f - 1.4142157f;
  const float y = x <= 1.4142157f ? x : 2.8284314f - x;
  return (y * 1.0606601f) * (1.f - (y * y) * 0.16666667f);
}

int32_t phaseIncrement(float f)
{
  return truncateOrIndefinite(f * 4294967296.f);
}

const SignalBlock& NoiseGen::operator()()
{
  // Sixteen steps side by side in four chains of four lanes.
  constexpr int kChains = 4;
  RandomChains<V, kChains> chains(nextRandomState(state));
  for (size_t i = 0; i < kFloatsPerVector; i += size_t(chains.kLanes))
  {
    if (i > 0)
      chains.advance();
    for (size_t k = 0; k < kChains; ++k)
      V::store(values.data + i + k * V::kWidth, bipolarFloatLanes<V>(chains.chains[k]));
  }
  state = chains.last();
  return values;
}

void SineBank::processFixed(const float* increments, const float* gains)
{
  alignas(16) int32_t steps[kPartials];
  phaseSteps(increments, steps);
  for (size_t p = 0; p < kPartials; p += V::kWidth)
  {
    const V::I step = V::loadInt(steps + p);
    const V::F gain = V::load(gains + p);
    V::I phase = V::loadInt(phases + p);
    for (size_t r = 0; r < kFloatsPerVector; ++r)
    {
      phase = V::addInt(phase, step);
      V::store(outputs[r] + p, V::mul(gain, sineOf<V>(phase)));
    }
    V::storeInt(phases + p, phase);
  }
}

void SineBank::processMatrix(const PartialMatrix& increments, const PartialMatrix& amps)
{
  const V::F scale = V::set(4294967296.f);
  for (size_t p = 0; p < kPartials; p += V::kWidth)
  {
    V::I phase = V::loadInt(phases + p);
    for (size_t r = 0; r < kFloatsPerVector; ++r)
    {
      phase = V::addInt(phase, V::truncate(V::mul(V::load(increments[r] + p), scale)));
      V::store(outputs[r] + p, V::mul(V::load(amps[r] + p), sineOf<V>(phase)));
    }
    V::storeInt(phases + p, phase);
  }
}

void processPartialBank(PartialBankVoice& v)
{
  processPartialBank(v, cpuSimdLevel());
}

namespace
{

// The per-vector values the kernel reads besides the voice's own fields.
struct BankControl
{
  alignas(32) float modMasks[kPartials];
  alignas(32) float ampTargets[kPartials];
  alignas(32) float modAmps[kPartials];
  alignas(32) float carrierNoise[kPartials];
  alignas(32) uint32_t silent[kPartials];  // all bits set below the audible threshold
};

// Modulator jitter, constant over the vector, and the modulator's mask:
// a modulator beyond half the sample rate either way is muted.
void stepBankControl(PartialBankVoice& v, BankControl& k)
{
  const SignalBlock& n1 = v.modNoise();
  const SignalBlock& n2 = v.carrierNoise();
  const V::F one = V::set(1.f), half = V::set(0.5f), minusHalf = V::set(-0.5f);
  const V::F carrierLevel = V::set(v.carrierLevel), modLevel = V::set(v.modLevel);
  for (size_t p = 0; p < kPartials; p += V::kWidth)
  {
    const V::F f =
        V::mul(V::load(v.modFreqs.data + p),
               V::add(one, V::mul(V::load(n1.data + p), V::load(v.modNoiseAmounts.data + p))));
    V::store(v.modFreqs.data + p, f);
    V::store(k.modMasks + p, V::bitAnd(V::lessEqual(f, half), V::lessEqual(minusHalf, f)));
    V::store(k.carrierNoise + p,
             V::add(one, V::mul(V::load(n2.data + p), V::load(v.carrierNoiseAmounts.data + p))));
    const V::F loudness = loudnessLanes(v, p);
    const V::F silent = silentLanes(loudness);
    V::storeInt(k.silent + p, V::asInt(silent));
    // A partial below the threshold is not played: it fades to 0.
    V::store(k.ampTargets + p, V::bitAndNot(silent, V::mul(loudness, carrierLevel)));
    V::store(k.modAmps + p, V::bitAndNot(silent, V::mul(loudness, modLevel)));
  }
}

// A partial that was silent in the last vector (both amplitudes 0) starts
// at this vector's frequency, noise and AM depth instead of gliding there
// from the last vector's: what it would have glided from is not heard, and
// a voice that rested does not know it.
void startSilentPartialsInPlace(PartialBankVoice& v, const BankControl& k)
{
  const V::F zero = V::zero();
  for (size_t p = 0; p < kPartials; p += V::kWidth)
  {
    const V::F silent = V::bitAnd(V::equal(V::load(v.prevCarrierAmps.data + p), zero),
                                  V::equal(V::load(v.prevModAmps.data + p), zero));
    V::store(v.prevCarrierFreqs.data + p, V::select(silent, V::load(v.carrierFreqs.data + p),
                                                    V::load(v.prevCarrierFreqs.data + p)));
    V::store(v.prevCarrierNoise.data + p,
             V::select(silent, V::load(k.carrierNoise + p), V::load(v.prevCarrierNoise.data + p)));
    V::store(v.prevAmDepths.data + p,
             V::select(silent, V::load(v.amDepths.data + p), V::load(v.prevAmDepths.data + p)));
  }
}

// What the next vector starts from.
void keepBankState(PartialBankVoice& v, const BankControl& k, const float* lastTargets)
{
  // Both oscillators of a silent partial start from phase 0 in the next
  // vector: reset together, carrier and modulator stay in phase when the
  // partial becomes audible (reset apart, they would cancel at some pitches).
  for (size_t p = 0; p < kPartials; p += V::kWidth)
  {
    const V::F silent = V::asFloat(V::loadInt(k.silent + p));
    for (uint32_t* phases : {v.carrierPhases, v.modPhases})
      V::storeInt(phases + p, V::asInt(V::bitAndNot(silent, V::asFloat(V::loadInt(phases + p)))));
  }
  v.prevCarrierFreqs = v.carrierFreqs;
  v.prevModFreqs = v.modFreqs;
  std::memcpy(v.prevCarrierNoise.data, k.carrierNoise, sizeof k.carrierNoise);
  std::memcpy(v.prevCarrierAmps.data, lastTargets, sizeof v.prevCarrierAmps.data);
  v.prevAmDepths = v.amDepths;
  std::memcpy(v.prevModAmps.data, k.modAmps, sizeof k.modAmps);
}

}  // namespace

bool partialBankIsSilent(const PartialBankVoice& v)
{
  // Depths this large could turn the AM step's zero into a NaN (infinity
  // over infinity); below it a zero amplitude stays zero.
  const V::F depthLimit = V::set(kDepthLimit), zero = V::zero();
  constexpr int kAllLanes = (1 << V::kWidth) - 1;
  for (size_t p = 0; p < kPartials; p += V::kWidth)
  {
    const V::F loudness = loudnessLanes(v, p);
    // A partial below the threshold is not played and has its phases reset,
    // as a skipped one does; one above it would keep moving them even at a
    // level of 0.
    if (V::mask(silentLanes(loudness)) != kAllLanes)
      return false;
    V::F quiet = V::equal(V::load(v.prevCarrierAmps.data + p), zero);
    quiet = V::bitAnd(quiet, V::equal(V::load(v.prevModAmps.data + p), zero));
    quiet = V::bitAnd(quiet, V::lessEqual(V::abs(V::load(v.amDepths.data + p)), depthLimit));
    quiet = V::bitAnd(quiet, V::lessEqual(V::abs(V::load(v.prevAmDepths.data + p)), depthLimit));
    if (V::mask(quiet) != kAllLanes)
      return false;
  }
  return true;
}

void skipPartialBank(PartialBankVoice& v, bool clearOutputs)
{
  BankControl k;
  stepBankControl(v, k);
  // Every partial is silent: every target of the last sample is 0.
  alignas(32) const float lastTargets[kPartials] = {};
  keepBankState(v, k, lastTargets);
  if (clearOutputs)
  {
    v.partialSums = PartialMatrix{};
    for (SignalBlock& b : v.partialSignals)
      b = SignalBlock{};
  }
}

void processPartialBank(PartialBankVoice& v, SimdLevel level)
{
  alignas(32) int32_t modIncrements[kPartials];
  alignas(32) float lastTargets[kPartials];
  BankControl k;
  stepBankControl(v, k);
  startSilentPartialsInPlace(v, k);
  float* const modMasks = k.modMasks;
  float* const ampTargets = k.ampTargets;
  float* const modAmps = k.modAmps;
  float* const carrierNoise = k.carrierNoise;
  phaseSteps(v.modFreqs.data, modIncrements);
  detail::BankKernelArgs args;
  args.modIncrements = modIncrements;
  args.prevModFreqs = v.prevModFreqs.data;
  args.modFreqs = v.modFreqs.data;
  args.modMasks = modMasks;
  args.prevFreqs = v.prevCarrierFreqs.data;
  args.freqs = v.carrierFreqs.data;
  args.prevNoise = v.prevCarrierNoise.data;
  args.noise = carrierNoise;
  args.fmDepths = v.fmDepths.data;
  args.ampTargets = ampTargets;
  args.prevAmps = v.prevCarrierAmps.data;
  args.prevDepths = v.prevAmDepths.data;
  args.amDepths = v.amDepths.data;
  args.prevModAmps = v.prevModAmps.data;
  args.modAmps = modAmps;
  args.modPhases = v.modPhases;
  args.carrierPhases = v.carrierPhases;
  args.lastAmpTargets = lastTargets;
  args.sums = &v.partialSums.data[0][0];
  args.signals = v.partialSignals;
  args.silent = k.silent;

  pathForSimdLevel(level, &detail::runPartialBankAvx512, &detail::runPartialBankAvx2,
                   &runBank<Lanes4>)(args, v.fmMode);

  keepBankState(v, k, lastTargets);
}

}  // namespace ko
