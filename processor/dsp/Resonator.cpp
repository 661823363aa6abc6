#include "processor/dsp/Resonator.h"

#include <emmintrin.h>

#include <cmath>
#include <cstring>

namespace ko {

namespace {

inline float tanhApprox(float a)
{
  const float a2 = a * a;
  return a * (27.f + a2) / (27.f + 9.f * a2);
}

// 1 / 0.624: the ladder's stage gain against the thermal-voltage constant.
constexpr float kLadderScale = 1.6025640964508057f;

inline float bitsToFloat(uint32_t bits)
{
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

}  // namespace

void HalfbandStage::upsample(const float* in, size_t n, float* out)
{
  for (size_t i = 0; i < n; ++i)
  {
    const float x = in[i];
    const float y1 = a0 * (x - y1A) + xA;
    const float y2 = a1 * (y1 - y2A) + y1AIn;
    const float z1 = a2 * (x - z1B) + xB;
    const float z2 = a3 * (z1 - z2B) + z1BIn;
    out[2 * i] = y2;
    out[2 * i + 1] = z2;
    xA = x;
    y1A = y1;
    y1AIn = y1;
    y2A = y2;
    xB = x;
    z1B = z1;
    z1BIn = z1;
    z2B = z2;
  }
}

void HalfbandStage::downsample(const float* in, size_t n, float* out)
{
  for (size_t i = 0; i < n; ++i)
  {
    const float x0 = in[2 * i], x1 = in[2 * i + 1];
    const float y1 = a0 * (x0 - y1A) + xA;
    const float y2 = a1 * (y1 - y2A) + y1AIn;
    const float z1 = a2 * (x1 - z1B) + xB;
    const float z2 = a3 * (z1 - z2B) + z1BIn;
    out[i] = 0.5f * (y2 + zd);
    zd = z2;
    xA = x0;
    y1A = y1;
    y1AIn = y1;
    y2A = y2;
    xB = x1;
    z1B = z1;
    z1BIn = z1;
    z2B = z2;
  }
}

void HalfbandStage::clear()
{
  xA = y1A = y1AIn = y2A = 0.f;
  xB = z1B = z1BIn = z2B = 0.f;
  zd = 0.f;
}

HalfbandUpsampler::HalfbandUpsampler() : stages(2), buffer(4) {}

void HalfbandUpsampler::process(const SignalBlock& in)
{
  float level1[2 * kFloatsPerVector];
  stages[0].upsample(in.data, kFloatsPerVector, level1);
  stages[1].upsample(level1, kFloatsPerVector / 2, buffer[0].data);
  stages[1].upsample(level1 + kFloatsPerVector / 2, kFloatsPerVector / 2, buffer[1].data);
  stages[1].upsample(level1 + kFloatsPerVector, kFloatsPerVector / 2, buffer[2].data);
  stages[1].upsample(level1 + 3 * kFloatsPerVector / 2, kFloatsPerVector / 2, buffer[3].data);
  readPosition = 0;
}

const SignalBlock& HalfbandUpsampler::next()
{
  const SignalBlock& b = buffer[size_t(readPosition)];
  readPosition = (readPosition + 1) % bufferBlocks;
  return b;
}

void HalfbandUpsampler::clear()
{
  for (HalfbandStage& s : stages) s.clear();
  for (SignalBlock& b : buffer) b = SignalBlock{};
  readPosition = 0;
}

HalfbandDownsampler::HalfbandDownsampler() : stages(2), buffer(5) {}

void HalfbandDownsampler::process(const SignalBlock& in)
{
  buffer[size_t(blockCounter & 1)] = in;
  if (blockCounter & 1)
  {
    // Two blocks at four times the rate into one block at twice the rate.
    float pair[2 * kFloatsPerVector];
    std::memcpy(pair, buffer[0].data, sizeof buffer[0].data);
    std::memcpy(pair + kFloatsPerVector, buffer[1].data, sizeof buffer[1].data);
    stages[0].downsample(pair, kFloatsPerVector, buffer[2 + size_t(blockCounter >> 1)].data);
  }
  if (blockCounter == 3)
  {
    float pair[2 * kFloatsPerVector];
    std::memcpy(pair, buffer[2].data, sizeof buffer[2].data);
    std::memcpy(pair + kFloatsPerVector, buffer[3].data, sizeof buffer[3].data);
    stages[1].downsample(pair, kFloatsPerVector, buffer[4].data);
  }
  blockCounter = (blockCounter + 1) & 3;
}

void HalfbandDownsampler::clear()
{
  for (HalfbandStage& s : stages) s.clear();
  for (SignalBlock& b : buffer) b = SignalBlock{};
  blockCounter = 0;
}

bool validateBlock(const SignalBlock& block)
{
  for (float x : block)
    if (std::fabs(x) > 1e8f) return false;
  return true;
}

ResonatorFilter::Coefficients ResonatorFilter::_coefficients(const SignalBlock& cutoff, const SignalBlock& q,
                                                             float sr)
{
  // Clamp (a NaN cutoff takes the lower bound), then use the first sample.
  const float top = sr * 0.25f;
  float f = cutoff[0] > 1.f ? cutoff[0] : 1.f;
  f = f < top ? f : top;
  const float T = 1.f / sr;
  Coefficients c;
  c.h = 0.5f * T;
  c.G = float(double(0.25f * f) * 3.9207078216772118);
  const float comp = float(double(f * -3.f * T) + 1.2);
  const float q0 = q[0];
  c.K = q0 * 4.f * comp;
  c.noiseScale = q0 * q0;
  return c;
}

void ResonatorFilter::_upsampleHalf(const SignalBlock& input)
{
  SignalBlock half;
  for (size_t i = 0; i < kFloatsPerVector; ++i) half[i] = 0.5f * input[i];
  upsampler.process(half);
}

const SignalBlock& ResonatorFilter::_nextValidatedBlock()
{
  const SignalBlock& b = upsampler.next();
  if (!validateBlock(b)) ++badBlocks;
  return b;
}

void ResonatorFilter::_makeDither(float scale, float* noise)
{
  for (size_t j = 0; j < kFloatsPerVector; ++j)
  {
    uint32_t& state = noiseStates[j & 3];
    state = state * 1664525u + 1013904223u;
    const float fj = bitsToFloat((state >> 9) | 0x3f800000u);
    noise[j] = (fj * 0.00002f - 0.00003f) * scale;
  }
}

SignalBlock ResonatorFilter::_output() const
{
  SignalBlock result;
  const SignalBlock& low = downsampler.output();
  for (size_t i = 0; i < kFloatsPerVector; ++i) result[i] = 2.f * low[i];
  return result;
}

SignalBlock ResonatorFilter::process(SignalBlock input, SignalBlock cutoff, SignalBlock q, int mode, float sr)
{
  if (mode == 3) return input;

  const Coefficients c = _coefficients(cutoff, q, sr);
  const float s = kLadderScale;
  _upsampleHalf(input);

  for (int block = 0; block < 4; ++block)
  {
    const SignalBlock& b = _nextValidatedBlock();
    float noise[kFloatsPerVector];
    _makeDither(c.noiseScale, noise);

    SignalBlock out;
    for (size_t j = 0; j < kFloatsPerVector; ++j)
    {
      const float u = noise[j] + b[j] + c.K * v[3];
      float dd = (tanhApprox(-u * s) - t[0]) * c.G;
      v[0] += (dd + d[0]) * c.h;
      d[0] = dd;
      t[0] = tanhApprox(v[0] * s);
      dd = (t[0] - t[1]) * c.G;
      v[1] += (dd + d[1]) * c.h;
      d[1] = dd;
      t[1] = tanhApprox(v[1] * s);
      dd = (t[1] - t[2]) * c.G;
      v[2] += (dd + d[2]) * c.h;
      d[2] = dd;
      t[2] = tanhApprox(v[2] * s);
      dd = (t[2] - t[3]) * c.G;
      v[3] += (dd + d[3]) * c.h;
      d[3] = dd;
      t[3] = tanhApprox(v[3] * s);
      switch (mode)
      {
        case 0: out[j] = v[1]; break;
        case 1: out[j] = 2.f * (2.f * v[1] - (v[0] + v[2])); break;
        case 2: out[j] = (-u - v[2]) + 3.f * (v[1] - v[0]); break;
        default: out[j] = 0.f; break;
      }
    }
    downsampler.process(out);
  }
  return _output();
}

void ResonatorFilter::processPair(ResonatorFilter& fa, ResonatorFilter& fb, const SignalBlock& inA,
                                  const SignalBlock& inB, const SignalBlock& cutoff, const SignalBlock& q,
                                  int mode, float sr, SignalBlock& outA, SignalBlock& outB)
{
  if (mode == 3)
  {
    outA = inA;
    outB = inB;
    return;
  }
  const Coefficients c = _coefficients(cutoff, q, sr);
  fa._upsampleHalf(inA);
  fb._upsampleHalf(inB);

  // Lane 0 is the first filter, lane 1 the second; the same operations in
  // the same order as process().
  auto pack = [](float x, float y) { return _mm_set_ps(0.f, 0.f, y, x); };
  __m128 v0 = pack(fa.v[0], fb.v[0]), v1 = pack(fa.v[1], fb.v[1]);
  __m128 v2 = pack(fa.v[2], fb.v[2]), v3 = pack(fa.v[3], fb.v[3]);
  __m128 d0 = pack(fa.d[0], fb.d[0]), d1 = pack(fa.d[1], fb.d[1]);
  __m128 d2 = pack(fa.d[2], fb.d[2]), d3 = pack(fa.d[3], fb.d[3]);
  __m128 t0 = pack(fa.t[0], fb.t[0]), t1 = pack(fa.t[1], fb.t[1]);
  __m128 t2 = pack(fa.t[2], fb.t[2]), t3 = pack(fa.t[3], fb.t[3]);
  const __m128 K = _mm_set1_ps(c.K), G = _mm_set1_ps(c.G), h = _mm_set1_ps(c.h);
  const __m128 s = _mm_set1_ps(kLadderScale), signBit = _mm_set1_ps(-0.f);
  const __m128 c27 = _mm_set1_ps(27.f), c9 = _mm_set1_ps(9.f), two = _mm_set1_ps(2.f), three = _mm_set1_ps(3.f);
  auto tanhV = [&](__m128 a) {
    const __m128 a2 = _mm_mul_ps(a, a);
    return _mm_div_ps(_mm_mul_ps(a, _mm_add_ps(c27, a2)), _mm_add_ps(c27, _mm_mul_ps(c9, a2)));
  };
  auto stage = [&](__m128 in, __m128& vv, __m128& dv, __m128& tv) {
    const __m128 dd = _mm_mul_ps(_mm_sub_ps(in, tv), G);
    vv = _mm_add_ps(vv, _mm_mul_ps(_mm_add_ps(dd, dv), h));
    dv = dd;
    tv = tanhV(_mm_mul_ps(vv, s));
  };

  for (int block = 0; block < 4; ++block)
  {
    const SignalBlock& ba = fa._nextValidatedBlock();
    const SignalBlock& bb = fb._nextValidatedBlock();
    float na[kFloatsPerVector], nb[kFloatsPerVector];
    fa._makeDither(c.noiseScale, na);
    fb._makeDither(c.noiseScale, nb);

    SignalBlock oa, ob;
    for (size_t j = 0; j < kFloatsPerVector; ++j)
    {
      const __m128 u = _mm_add_ps(_mm_add_ps(pack(na[j], nb[j]), pack(ba[j], bb[j])), _mm_mul_ps(K, v3));
      const __m128 minusU = _mm_xor_ps(u, signBit);
      stage(tanhV(_mm_mul_ps(minusU, s)), v0, d0, t0);
      stage(t0, v1, d1, t1);
      stage(t1, v2, d2, t2);
      stage(t2, v3, d3, t3);
      __m128 o;
      switch (mode)
      {
        case 0: o = v1; break;
        case 1: o = _mm_mul_ps(two, _mm_sub_ps(_mm_mul_ps(two, v1), _mm_add_ps(v0, v2))); break;
        case 2: o = _mm_add_ps(_mm_sub_ps(minusU, v2), _mm_mul_ps(three, _mm_sub_ps(v1, v0))); break;
        default: o = _mm_setzero_ps(); break;
      }
      alignas(16) float lanes[4];
      _mm_store_ps(lanes, o);
      oa[j] = lanes[0];
      ob[j] = lanes[1];
    }
    fa.downsampler.process(oa);
    fb.downsampler.process(ob);
  }

  auto unpack = [](__m128 x, float& a, float& b) {
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, x);
    a = lanes[0];
    b = lanes[1];
  };
  unpack(v0, fa.v[0], fb.v[0]);
  unpack(v1, fa.v[1], fb.v[1]);
  unpack(v2, fa.v[2], fb.v[2]);
  unpack(v3, fa.v[3], fb.v[3]);
  unpack(d0, fa.d[0], fb.d[0]);
  unpack(d1, fa.d[1], fb.d[1]);
  unpack(d2, fa.d[2], fb.d[2]);
  unpack(d3, fa.d[3], fb.d[3]);
  unpack(t0, fa.t[0], fb.t[0]);
  unpack(t1, fa.t[1], fb.t[1]);
  unpack(t2, fa.t[2], fb.t[2]);
  unpack(t3, fa.t[3], fb.t[3]);
  outA = fa._output();
  outB = fb._output();
}

void ResonatorFilter::reset()
{
  upsampler.clear();
  downsampler.clear();
  for (int i = 0; i < 4; ++i) v[i] = d[i] = t[i] = 0.f;
}

}  // namespace ko
