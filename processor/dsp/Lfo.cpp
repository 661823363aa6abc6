/*
 * Builds four LFO waveform tables at static initialization and turns a phase into LFO output. A
 * free Phasor, or the tempo-locked phase built in Lfo::process, picks a table point. LfoShaper
 * interpolates that point and smooths it with a one-pole filter whose pole follows the LFO's
 * speed; the noise shape holds random draws from the shaper's seed instead. Lfo::skip advances
 * this state over many vectors at once, so the next process call continues near where real calls
 * would have left it.
 */
#include "processor/dsp/Lfo.h"

#include "core/Numeric.h"
#include "processor/dsp/Random.h"

#include <algorithm>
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
  // Entry i sits at x = i / 512. Table 0 is a sine in [0, 1] and table 1 a ramp. Table 2 falls
  // smoothly from 1 to 0 by x = 0.05, stays 0 to 0.5, rises to 1 by 0.55 and holds. Table 3 is a
  // triangle, 1 at both ends and 0 at 0.5.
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

// A non-finite value, such as 1 / 0 from a zero ratio, never counts as whole.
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

// Sample i is start plus (i + 1) steps, the same wrapped value the per-sample version reaches by
// adding step i + 1 times.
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
    // dp is cycles per sample, so the smoothing corner sits at 100 times the LFO rate: dp = 0.001
    // gives a = exp(-0.628) ≈ 0.53.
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
    // With dp = 1/4800, hold is 600 samples; holdCount reaches 640 on the tenth vector, so a new
    // value is drawn every 10 vectors. dp of 0 gives an infinite h and never draws.
    const uint64_t hold = (h >= 0.f && h < 1.8e19f) ? uint64_t(h) : UINT64_MAX;
    this->hold = hold;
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
    // On the first locked vector, the tempo speed comes from its first two samples, lastTempoPhase
    // is projected back one vector, and the phase is set straight from the tempo.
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
    // For whole ratios, the phase is pulled toward alignment with the tempo. Example: with ratio
    // 2, p0 0.3 and phase 0.58, x is -0.02, and the step grows by 4 * 0.02 / sampleRate. The clamp
    // keeps the step between half and double its nominal size.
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

void Lfo::skip(uint64_t vectors, float rate, float shape, bool sync, float inverseSampleRate)
{
  if (vectors == 0)
    return;
  const uint32_t step = phaseStep(rate * inverseSampleRate);
  phasor.phase += uint32_t(kFloatsPerVector) * step * static_cast<uint32_t>(vectors);
  // Locked again from the tempo in the next call, as after a start.
  syncPhase = -1.f;
  const int32_t k = truncateClamped<int32_t>(shape, -1, 8);
  if (k == kLfoNoiseShape)
  {
    // A draw in the vector the count passes the hold, the count starting
    // again from 0; the smoothing moves toward each value for as long as it
    // is held (a^n of the way left after n samples, a as the shaper has it).
    LfoShaper& s = shaper;
    const double dp = static_cast<double>(step) * (1.0 / 4294967296.0);
    auto left = [&](uint64_t vectorsHeld)
    { return std::exp(-6.283185307179586 * dp * 64.0 * static_cast<double>(vectorsHeld)); };
    // period is the vectors between draws (hold 600 gives 10); first is the vectors to the next
    // draw: holdCount 128 gives 8, since 128 + 8 * 64 first passes 600.
    const uint64_t period = s.hold / 64 + 1;
    const uint64_t first = s.holdCount <= s.hold ? (s.hold - s.holdCount) / 64 + 1 : 1;
    double smoothed = s.smoothed;
    if (vectors < first)
    {
      s.holdCount += 64 * vectors;
      s.smoothed = static_cast<float>(s.held + (smoothed - s.held) * left(vectors));
      return;
    }
    const uint64_t draws = 1 + (vectors - first) / period;
    const uint64_t since = (vectors - first) % period;
    // The last few values decide where the smoothing stands; what came
    // before them has faded below a millionth.
    constexpr uint64_t kRecent = 16;
    const uint64_t recent = std::min(draws, kRecent);
    // Each draw's smoothing runs for its draw vector plus the vectors after it; the last draw runs
    // since + 1. With few draws, the wait before the first draw is smoothed too.
    if (draws == recent)
      smoothed = s.held + (smoothed - s.held) * left(first - 1);
    // The seed jumps past draws that are not replayed, so later values match a run that made every
    // draw.
    uint32_t seed = randomJumpBy(draws - recent)(s.seed);
    float held = s.held;
    for (uint64_t j = 0; j < recent; ++j)
    {
      held = nextUnitFloat(seed) - 1.f;
      smoothed = held + (smoothed - held) * left(j + 1 < recent ? period : since + 1);
    }
    s.seed = seed;
    s.held = held;
    s.holdCount = 64 * since;
    s.smoothed = static_cast<float>(smoothed);
    return;
  }
  if (sync)
    return;
  // The waveform where the free phase stands.
  const float* table = lfoShapeTable(k >= 1 && k <= 3 ? k : 0);
  // Outside noise, skip sets the smoothed value straight to the waveform at the free phase, as if
  // the smoothing had settled.
  const float x = float(int32_t(phasor.phase >> 1)) * 4.656612873077393e-10f;
  float q = x * float(kLfoTableSize);
  if (!(q >= 0.f && q < 16777216.f))
    q = 0.f;
  const int32_t j = int32_t(q);
  const float w0 = table[j & (kLfoTableSize - 1)];
  const float w1 = table[(j + 1) & (kLfoTableSize - 1)];
  shaper.smoothed = w0 + (w1 - w0) * (q - float(j));
}

}  // namespace ko
