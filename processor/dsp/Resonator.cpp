#include "processor/dsp/Resonator.h"

#include <cmath>
#include <cstring>

namespace ko {

namespace {

inline float tanhApprox(float a)
{
  const float a2 = a * a;
  return a * (27.f + a2) / (27.f + 9.f * a2);
}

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

SignalBlock ResonatorFilter::process(SignalBlock input, SignalBlock cutoff, SignalBlock q, int mode,
                                     float sr)
{
  if (mode == 3) return input;

  // Clamp (a NaN cutoff takes the lower bound), then use the first sample.
  const float top = sr * 0.25f;
  float f = cutoff[0] > 1.f ? cutoff[0] : 1.f;
  f = f < top ? f : top;
  const float T = 1.f / sr;
  const float h = 0.5f * T;
  const float G = float(double(0.25f * f) * 3.9207078216772118);
  const float comp = float(double(f * -3.f * T) + 1.2);
  const float q0 = q[0];
  const float K = q0 * 4.f * comp;
  const float noiseScale = q0 * q0;
  const float s = 1.6025640964508057f;

  SignalBlock halfInput;
  for (size_t i = 0; i < kFloatsPerVector; ++i) halfInput[i] = 0.5f * input[i];
  upsampler.process(halfInput);

  for (int block = 0; block < 4; ++block)
  {
    const SignalBlock& b = upsampler.next();
    if (!validateBlock(b)) ++badBlocks;

    float noise[kFloatsPerVector];
    for (size_t j = 0; j < kFloatsPerVector; ++j)
    {
      uint32_t& state = noiseStates[j & 3];
      state = state * 1664525u + 1013904223u;
      const float fj = bitsToFloat((state >> 9) | 0x3f800000u);
      noise[j] = (fj * 0.00002f - 0.00003f) * noiseScale;
    }

    SignalBlock out;
    for (size_t j = 0; j < kFloatsPerVector; ++j)
    {
      const float u = noise[j] + b[j] + K * v[3];
      float dd = (tanhApprox(-u * s) - t[0]) * G;
      v[0] += (dd + d[0]) * h;
      d[0] = dd;
      t[0] = tanhApprox(v[0] * s);
      dd = (t[0] - t[1]) * G;
      v[1] += (dd + d[1]) * h;
      d[1] = dd;
      t[1] = tanhApprox(v[1] * s);
      dd = (t[1] - t[2]) * G;
      v[2] += (dd + d[2]) * h;
      d[2] = dd;
      t[2] = tanhApprox(v[2] * s);
      dd = (t[2] - t[3]) * G;
      v[3] += (dd + d[3]) * h;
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

  SignalBlock result;
  const SignalBlock& low = downsampler.output();
  for (size_t i = 0; i < kFloatsPerVector; ++i) result[i] = 2.f * low[i];
  return result;
}

void ResonatorFilter::reset()
{
  upsampler.clear();
  downsampler.clear();
  for (int i = 0; i < 4; ++i) v[i] = d[i] = t[i] = 0.f;
}

}  // namespace ko
