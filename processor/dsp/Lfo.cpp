#include "processor/dsp/Lfo.h"

#include "core/Numeric.h"
#include "processor/dsp/Random.h"

#include <cmath>

namespace ko
{

namespace
{

float smoothstep(float t)
{
  t = t > 0.f ? t : 0.f;
  return t * t * (3.f - 2.f * t);
}

struct ShapeTables
{
  float t[4][kLfoTableSize];
  ShapeTables()
  {
    for (int i = 0; i < kLfoTableSize; ++i)
    {
      const float x = float(i) * 0.001953125f;
      t[0][i] = std::sin(x * 6.2831855f) * 0.5f + 0.5f;
      t[1][i] = x;
      if (x < 0.5f)
      {
        const float a = 1.f - 20.f * x;
        t[2][i] = x >= 0.05f ? 0.f : smoothstep(a < 1.f ? a : 1.f);
      }
      else
      {
        const float a = 20.f * x - 10.f;
        t[2][i] = x >= 0.55f ? 1.f : smoothstep(a < 1.f ? a : 1.f);
      }
      t[3][i] = x < 0.5f ? 1.f - 2.f * x : 2.f * x - 1.f;
    }
  }
};
const ShapeTables kTables;

inline float frac(float y)
{
  return y - std::floor(y);
}

inline bool nearWhole(float y)
{
  if (!std::isfinite(y))
    return false;
  return std::fabs(y - std::round(y)) < 0.001f;
}

}  // namespace

const float* lfoShapeTable(int index)
{
  if (index < 0 || index > 3)
    index = 0;
  return kTables.t[index];
}

namespace
{

// Rounded to nearest and wrapped to 32 bits; NaN and huge values do not move.
inline uint32_t phaseStep(float cyclesPerSample)
{
  return roundWrapped(cyclesPerSample * 4294967296.f);
}

}  // namespace

SignalBlock Phasor::operator()(const SignalBlock& cps)
{
  SignalBlock out;
  for (size_t i = 0; i < kFloatsPerVector; ++i)
  {
    phase += phaseStep(cps[i]);
    out[i] = float(int32_t(phase >> 1)) * 4.656612873077393e-10f;
  }
  return out;
}

SignalBlock Phasor::operator()(float cps)
{
  const uint32_t step = phaseStep(cps);
  const uint32_t start = phase;
  SignalBlock out;
  for (uint32_t i = 0; i < kFloatsPerVector; ++i)
    out[i] = float(int32_t((start + (i + 1) * step) >> 1)) * 4.656612873077393e-10f;
  phase = start + uint32_t(kFloatsPerVector) * step;
  return out;
}

SignalBlock LfoShaper::operator()(const SignalBlock& phase, const SignalBlock& shape)
{
  const int32_t k = truncateClamped<int32_t>(shape[0], -1, 8);
  float dp = phase[1] - phase[0];
  if (dp < 0.f)
    dp += 1.f;

  SignalBlock raw;
  float a;
  if (k != kLfoNoiseShape)
  {
    a = std::exp(-628.31854f * dp);
    const float* table = lfoShapeTable(k >= 1 && k <= 3 ? k : 0);
    for (size_t i = 0; i < kFloatsPerVector; ++i)
    {
      float q = phase[i] * float(kLfoTableSize);
      if (!(q >= 0.f && q < 16777216.f))
        q = 0.f;
      const int32_t j = int32_t(q);  // floor for q >= 0
      const float w0 = table[j & (kLfoTableSize - 1)];
      const float w1 = table[(j + 1) & (kLfoTableSize - 1)];
      raw[i] = w0 + (w1 - w0) * (q - float(j));
    }
  }
  else
  {
    a = std::exp(-6.2831855f * dp);
    // One eighth of a cycle in samples; no step (or none measurable) holds forever.
    const float h = 0.125f / dp;
    const uint64_t hold = (h >= 0.f && h < 1.8e19f) ? uint64_t(h) : UINT64_MAX;
    holdCount += 64;
    if (holdCount > hold)
    {
      held = nextUnitFloat(seed) - 1.f;
      holdCount = 0;
    }
    raw.fill(held);
  }
  if (!std::isfinite(a))
    a = 0.f;

  inputGain = 1.f - a;
  feedback = a;
  SignalBlock out;
  for (size_t i = 0; i < kFloatsPerVector; ++i)
  {
    smoothed = smoothed * a + raw[i] * (1.f - a);
    out[i] = smoothed;
  }
  return out;
}

SignalBlock Lfo::process(float rate, float ratio, float shape, bool sync, float inverseSampleRate,
                         const SignalBlock& tempoPhasor)
{
  const SignalBlock freePhase = phasor(rate * inverseSampleRate);

  SignalBlock synced;
  bool haveSynced = false;
  const float p0 = tempoPhasor[0];
  if (p0 != -1.f)
  {
    float d, phase;
    if (syncPhase <= -1.f)
    {
      d = tempoPhasor[1] - p0;
      lastTempoPhase = p0 - 64.f * d;
      phase = std::fmod(p0 * ratio, 1.f);
    }
    else
    {
      float x = p0 - lastTempoPhase;
      if (x < 0.f)
        x += 1.f;
      d = x / 64.f;
      lastTempoPhase = p0;
      phase = syncPhase;
    }
    float inc = d * ratio;
    if (nearWhole(1.f / ratio) || nearWhole(ratio))
    {
      const float x = ratio >= 1.f ? phase - frac(p0 * ratio) : frac(phase / ratio) - p0;
      const float e = std::round(x) - x;
      float c = 4.f * inverseSampleRate * e;
      if (c < -inc / 2.f)
        c = -inc / 2.f;
      if (c > inc)
        c = inc;
      inc = inc + c;
    }
    for (size_t i = 0; i < kFloatsPerVector; ++i)
    {
      synced[i] = phase;
      phase = phase + inc;
      if (phase > 1.f)
        phase = phase - 1.f;
    }
    syncPhase = phase;
    haveSynced = true;
  }
  else
  {
    syncPhase = -1.f;
  }

  SignalBlock shapes;
  for (float& v : shapes)
    v = shape;
  return shaper(sync && haveSynced ? synced : freePhase, shapes);
}

}  // namespace ko
