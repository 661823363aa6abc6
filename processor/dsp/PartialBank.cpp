#include "processor/dsp/PartialBank.h"

#include <cmath>
#include <cstring>

#include "processor/dsp/Numeric.h"
#include "processor/dsp/PartialBankKernel.h"
#include "processor/dsp/simd/Lanes4.h"

namespace ko
{

namespace
{

using simd::Lanes4;

inline float bitsToFloat(uint32_t bits)
{
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// The threshold below which a partial counts as silent.
constexpr float kSilence = 1.0e-6f;

// Block p, sample r <- m[r][p], in 4 x 4 tiles.
void transpose(const PartialMatrix& m, SignalBlock* out)
{
  using V = Lanes4;
  for (size_t r = 0; r < 64; r += 4)
  {
    for (size_t p = 0; p < 64; p += 4)
    {
      V::F a = V::load(m[r] + p), b = V::load(m[r + 1] + p);
      V::F c = V::load(m[r + 2] + p), d = V::load(m[r + 3] + p);
      V::transpose(a, b, c, d);
      V::store(out[p].data + r, a);
      V::store(out[p + 1].data + r, b);
      V::store(out[p + 2].data + r, c);
      V::store(out[p + 3].data + r, d);
    }
  }
}

// Phase steps of 64 cycles-per-sample increments (truncateOrIndefinite).
void phaseSteps(const float* increments, int32_t* steps)
{
  using V = Lanes4;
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
  for (size_t i = 0; i < kFloatsPerVector; ++i)
  {
    state = state * 1664525u + 1013904223u;
    values[i] = bitsToFloat((state >> 9) | 0x3f800000u) * 2.f - 3.f;
  }
  return values;
}

void SineBank::processFixed(const float* increments, const float* gains)
{
  using V = Lanes4;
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
  using V = Lanes4;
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
  alignas(32) bool silent[kPartials];
};

// Modulator jitter, constant over the vector, and the modulator's mask:
// a modulator beyond half the sample rate either way is muted.
void stepBankControl(PartialBankVoice& v, BankControl& k)
{
  const SignalBlock& n1 = v.modNoise();
  const SignalBlock& n2 = v.carrierNoise();
  const uint32_t allBits = 0xffffffffu;
  for (size_t p = 0; p < kPartials; ++p)
  {
    v.modFreqs[p] = v.modFreqs[p] * (1.f + n1[p] * v.modNoiseAmounts[p]);
    const float f = v.modFreqs[p];
    k.modMasks[p] = bitsToFloat((f <= 0.5f && f >= -0.5f) ? allBits : 0u);
    k.carrierNoise[p] = 1.f + n2[p] * v.carrierNoiseAmounts[p];
    const float loudness = v.partialAmps[p] * v.partialGates[p];
    k.silent[p] = !(loudness >= kSilence);
    k.ampTargets[p] = loudness * v.carrierLevel;
    k.modAmps[p] = loudness * v.modLevel;
  }
}

// What the next vector starts from.
void keepBankState(PartialBankVoice& v, const BankControl& k, const float* lastTargets)
{
  // Both oscillators of a silent partial start from phase 0 in the next
  // vector: reset together, carrier and modulator stay in phase when the
  // partial becomes audible (reset apart, they would cancel at some pitches).
  for (size_t p = 0; p < kPartials; ++p)
  {
    if (k.silent[p])
    {
      v.carrierPhases[p] = 0;
      v.modPhases[p] = 0;
    }
    v.prevCarrierFreqs[p] = v.carrierFreqs[p];
    v.prevCarrierNoise[p] = k.carrierNoise[p];
    v.prevCarrierAmps[p] = lastTargets[p];
    v.prevAmDepths[p] = v.amDepths[p];
    v.prevModAmps[p] = k.modAmps[p];
  }
}

}  // namespace

bool partialBankIsSilent(const PartialBankVoice& v)
{
  // Depths this large could turn the AM step's zero into a NaN (infinity
  // over infinity); below it a zero amplitude stays zero.
  constexpr float kDepthLimit = 1.0e6f;
  bool silent = true;
  for (size_t p = 0; p < kPartials; ++p)
  {
    const float loudness = v.partialAmps[p] * v.partialGates[p];
    // A partial below the threshold has its phases reset, as a skipped one
    // does; one above it would keep moving them even at a level of 0.
    silent = silent && !(loudness >= kSilence) && loudness * v.carrierLevel == 0.f &&
             loudness * v.modLevel == 0.f && v.prevCarrierAmps[p] == 0.f &&
             v.prevModAmps[p] == 0.f && std::fabs(v.amDepths[p]) <= kDepthLimit &&
             std::fabs(v.prevAmDepths[p]) <= kDepthLimit;
  }
  return silent;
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
  float* const modMasks = k.modMasks;
  float* const ampTargets = k.ampTargets;
  float* const modAmps = k.modAmps;
  float* const carrierNoise = k.carrierNoise;
  phaseSteps(v.modFreqs.data, modIncrements);
  detail::BankKernelArgs args;
  args.modIncrements = modIncrements;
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
  args.silent = k.silent;

  level = usableSimdLevel(level);
  if (level == SimdLevel::kAvx512)
    detail::runPartialBankAvx512(args, v.fmMode);
  else if (level == SimdLevel::kAvx2)
    detail::runPartialBankAvx2(args, v.fmMode);
  else
    runBank<Lanes4>(args, v.fmMode);

  keepBankState(v, k, lastTargets);
  transpose(v.partialSums, v.partialSignals);
}

}  // namespace ko
