#include "processor/dsp/PartialBank.h"

#include <emmintrin.h>

#include <cstring>

#include "processor/dsp/PartialBankKernel.h"

namespace ko
{

namespace
{

struct Lanes4
{
  using F = __m128;
  using I = __m128i;
  static constexpr size_t kWidth = 4;
  static F set(float v) { return _mm_set1_ps(v); }
  static F load(const float* p) { return _mm_load_ps(p); }
  static void store(float* p, F v) { _mm_store_ps(p, v); }
  static I loadInt(const int32_t* p) { return _mm_load_si128(reinterpret_cast<const __m128i*>(p)); }
  static void storeInt(int32_t* p, I v) { _mm_store_si128(reinterpret_cast<__m128i*>(p), v); }
  static F add(F a, F b) { return _mm_add_ps(a, b); }
  static F sub(F a, F b) { return _mm_sub_ps(a, b); }
  static F mul(F a, F b) { return _mm_mul_ps(a, b); }
  static F div(F a, F b) { return _mm_div_ps(a, b); }
  static F bitAnd(F a, F b) { return _mm_and_ps(a, b); }
  static F abs(F a) { return _mm_andnot_ps(_mm_set1_ps(-0.f), a); }
  static F lessEqual(F a, F b) { return _mm_cmple_ps(a, b); }
  static F select(F mask, F a, F b)
  {
    return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
  }
  static I addInt(I a, I b) { return _mm_add_epi32(a, b); }
  static I shiftRight1(I a) { return _mm_srli_epi32(a, 1); }
  static F toFloat(I a) { return _mm_cvtepi32_ps(a); }
  static I truncate(F a) { return _mm_cvttps_epi32(a); }
};

SimdLevel detectLevel()
{
  return cpuHasAvx512() ? SimdLevel::avx512 : (cpuHasAvx2() ? SimdLevel::avx2 : SimdLevel::sse2);
}

// Chosen once while the program starts, never on the audio thread.
const SimdLevel kChosenLevel = detectLevel();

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
  for (size_t r = 0; r < 64; r += 4)
  {
    for (size_t p = 0; p < 64; p += 4)
    {
      __m128 a = _mm_load_ps(m[r] + p), b = _mm_load_ps(m[r + 1] + p);
      __m128 c = _mm_load_ps(m[r + 2] + p), d = _mm_load_ps(m[r + 3] + p);
      _MM_TRANSPOSE4_PS(a, b, c, d);
      _mm_store_ps(out[p].data + r, a);
      _mm_store_ps(out[p + 1].data + r, b);
      _mm_store_ps(out[p + 2].data + r, c);
      _mm_store_ps(out[p + 3].data + r, d);
    }
  }
}

}  // namespace

bool cpuHasAvx2()
{
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

bool cpuHasAvx512()
{
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f");
}

SimdLevel partialBankSimdLevel()
{
  return kChosenLevel;
}

float sineApprox(uint32_t phase)
{
  const float u = float(int32_t(phase >> 1)) * 4.656612873077393e-10f;
  const float x = u * 5.6568627f - 1.4142157f;
  const float y = x <= 1.4142157f ? x : 2.8284314f - x;
  return (y * 1.0606601f) * (1.f - (y * y) * 0.16666667f);
}

int32_t phaseIncrement(float f)
{
  const float v = f * 4294967296.f;
  if (!(v > -2147483648.f && v < 2147483648.f))
    return INT32_MIN;
  return int32_t(v);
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
  alignas(16) int32_t steps[kPartials];
  for (size_t p = 0; p < kPartials; p += 4)
  {
    _mm_store_si128(
        reinterpret_cast<__m128i*>(steps + p),
        _mm_cvttps_epi32(_mm_mul_ps(_mm_loadu_ps(increments + p), _mm_set1_ps(4294967296.f))));
  }
  for (size_t p = 0; p < kPartials; p += 4)
  {
    const __m128i step = _mm_load_si128(reinterpret_cast<const __m128i*>(steps + p));
    const __m128 gain = _mm_loadu_ps(gains + p);
    __m128i phase = _mm_load_si128(reinterpret_cast<const __m128i*>(phases + p));
    for (size_t r = 0; r < kFloatsPerVector; ++r)
    {
      phase = _mm_add_epi32(phase, step);
      _mm_store_ps(outputs[r] + p, _mm_mul_ps(gain, sineOf<Lanes4>(phase)));
    }
    _mm_store_si128(reinterpret_cast<__m128i*>(phases + p), phase);
  }
}

void SineBank::processMatrix(const PartialMatrix& increments, const PartialMatrix& amps)
{
  const __m128 scale = _mm_set1_ps(4294967296.f);
  for (size_t p = 0; p < kPartials; p += 4)
  {
    __m128i phase = _mm_load_si128(reinterpret_cast<const __m128i*>(phases + p));
    for (size_t r = 0; r < kFloatsPerVector; ++r)
    {
      phase =
          _mm_add_epi32(phase, _mm_cvttps_epi32(_mm_mul_ps(_mm_load_ps(increments[r] + p), scale)));
      _mm_store_ps(outputs[r] + p, _mm_mul_ps(_mm_load_ps(amps[r] + p), sineOf<Lanes4>(phase)));
    }
    _mm_store_si128(reinterpret_cast<__m128i*>(phases + p), phase);
  }
}

void processPartialBank(PartialBankVoice& v)
{
  processPartialBank(v, kChosenLevel);
}

void processPartialBank(PartialBankVoice& v, SimdLevel level)
{
  alignas(32) int32_t modIncrements[kPartials];
  alignas(32) float modMasks[kPartials];
  alignas(32) float ampTargets[kPartials];
  alignas(32) float modAmps[kPartials];
  alignas(32) float lastTargets[kPartials];
  alignas(32) bool silent[kPartials];

  // Modulator jitter, constant over the vector, and the modulator's mask:
  // a modulator beyond half the sample rate either way is muted.
  const SignalBlock& n1 = v.modNoise();
  const SignalBlock& n2 = v.carrierNoise();
  alignas(32) float carrierNoise[kPartials];
  const uint32_t allBits = 0xffffffffu;
  for (size_t p = 0; p < kPartials; ++p)
  {
    v.modFreqs[p] = v.modFreqs[p] * (1.f + n1[p] * v.modNoiseAmounts[p]);
    const float f = v.modFreqs[p];
    modMasks[p] = bitsToFloat((f <= 0.5f && f >= -0.5f) ? allBits : 0u);
    carrierNoise[p] = 1.f + n2[p] * v.carrierNoiseAmounts[p];
    const float loudness = v.partialAmps[p] * v.partialGates[p];
    silent[p] = !(loudness >= kSilence);
    ampTargets[p] = loudness * v.carrierLevel;
    modAmps[p] = loudness * v.modLevel;
  }
  for (size_t p = 0; p < kPartials; p += 4)
  {
    _mm_store_si128(
        reinterpret_cast<__m128i*>(modIncrements + p),
        _mm_cvttps_epi32(_mm_mul_ps(_mm_load_ps(v.modFreqs.data + p), _mm_set1_ps(4294967296.f))));
  }
  bankdetail::BankKernelArgs args;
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

  if (int(level) > int(kChosenLevel))
    level = kChosenLevel;
  if (level == SimdLevel::avx512)
    bankdetail::runPartialBankAvx512(args, v.fmMode);
  else if (level == SimdLevel::avx2)
    bankdetail::runPartialBankAvx2(args, v.fmMode);
  else
    runBank<Lanes4>(args, v.fmMode);

  // Both oscillators of a silent partial start from phase 0 in the next
  // vector: reset together, carrier and modulator stay in phase when the
  // partial becomes audible (reset apart, they would cancel at some pitches).
  for (size_t p = 0; p < kPartials; ++p)
  {
    if (silent[p])
    {
      v.carrierPhases[p] = 0;
      v.modPhases[p] = 0;
    }
    v.prevCarrierFreqs[p] = v.carrierFreqs[p];
    v.prevCarrierNoise[p] = carrierNoise[p];
    v.prevCarrierAmps[p] = lastTargets[p];
    v.prevAmDepths[p] = v.amDepths[p];
    v.prevModAmps[p] = modAmps[p];
  }
  transpose(v.partialSums, v.partialSignals);
}

}  // namespace ko
