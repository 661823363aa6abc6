// The pulses stage: a rhythmic one-shot per partial, started on phase wraps,
// trigger edges and clock events, released on the clock's grid, and read
// through two pulse tables.

#include "processor/stages/PulseStage.h"

#include "processor/engine/Patcher.h"
#include "processor/engine/Voice.h"

#include "processor/dsp/Numeric.h"
#include "processor/dsp/PulseShapes.h"

#include <algorithm>
#include <cmath>

namespace ko
{

namespace
{

// An increment in cycles as a signed 32-bit step: truncation toward zero;
// half a cycle or more (and NaN) gives 2^31 taken as unsigned.
inline uint32_t cycleStep(float increment)
{
  return static_cast<uint32_t>(truncateOrIndefinite(increment * 4294967296.f));
}

inline float phaseToFloat(uint32_t phase)
{
  return static_cast<float>(phase >> 1) * 4.656612873077393e-10f;  // 2^-31
}

}  // namespace

void PhasorBank::process(const float* increments, float* out)
{
  for (int k = 0; k < kVoicePartials; ++k)
  {
    if (increments[k] > 0.f)
      phases[k] += cycleStep(increments[k]);
    else
      phases[k] = 0;
    out[k] = phaseToFloat(phases[k]);
  }
}

void PhasorBank::clear()
{
  std::memset(phases, 0, sizeof phases);
}

void OneShotBank::process(const float* increments, float* out)
{
  for (int k = 0; k < kVoicePartials; ++k)
  {
    phase[k] += cycleStep(increments[k]) * running[k];
    if (phase[k] < previousPhase[k])
    {
      running[k] = 0;
      phase[k] = 0;
    }
    previousPhase[k] = phase[k];
    out[k] = phaseToFloat(phase[k]);
  }
}

void OneShotBank::clear()
{
  std::memset(phase, 0, sizeof phase);
  std::memset(previousPhase, 0, sizeof previousPhase);
  std::memset(running, 0, sizeof running);
}

void PulsesState::reset()
{
  level1Glide.clear();
  level2Glide.clear();
  mainPhases.clear();
  hiScalePhases.clear();
  std::memset(noisePhases, 0, sizeof noisePhases);
  pulses.clear();
  std::memset(noiseTargets, 0, sizeof noiseTargets);
  std::memset(previousTriggers, 0, sizeof previousTriggers);
  std::fill(std::begin(previousPhases), std::end(previousPhases), 1.f);
  std::memset(phases, 0, sizeof phases);
  std::memset(hiScaleOffsets, 0, sizeof hiScaleOffsets);
  std::memset(noiseOffsets, 0, sizeof noiseOffsets);
  std::memset(startRandoms, 0, sizeof startRandoms);
  std::memset(pending, 0, sizeof pending);
}

void PulsesState::applyAmpMode(const float* window, const float* phases, int mode, float* values,
                               const float* startRandoms)
{
  switch (mode)
  {
    case 1:
      for (int k = 0; k < kVoicePartials; ++k)
        values[k] *= window[k];
      break;
    case 2:
      for (int k = 0; k < kVoicePartials; ++k)
        if (phases[k] > 0.f)
          values[k] += startRandoms[k] * 0.5f;
      break;
    case 3:
      for (int k = 0; k < kVoicePartials; ++k)
        values[k] = window[k];
      break;
    default:
      break;
  }
}

void PulseStage::setSampleRate(int rate)
{
  const float r = static_cast<float>(rate);
  pulses.level1Glide.setGlideTime(0.1f, r);
  pulses.level2Glide.setGlideTime(0.1f, r);
  for (ScalarGlide& g : pulses.noiseGlides)
    g.setGlideTime(0.1f, r);
  pulseTable1.resize(768, 0.f);
  pulseTable2.resize(768, 0.f);
}

namespace
{

inline float clampTo(float x, float lo, float hi)
{
  return std::max(std::min(x, hi), lo);
}

inline float sign(float x)
{
  return x > 0.f ? 1.f : (x < 0.f ? -1.f : 0.f);
}

}  // namespace

void processPulses(Voice& v, const VoiceContext& c)
{
  const VoiceParams& P = *c.params;
  PulsesState& st = v.pulses;

  // Tables.
  const int shape1 = truncateOrZero(P.pulsesShape1), rhythm1 = truncateOrZero(P.pulsesRhythm1),
            amp1 = truncateOrZero(P.pulsesAmp1);
  const int shape2 = truncateOrZero(P.pulsesShape2), rhythm2 = truncateOrZero(P.pulsesRhythm2),
            amp2 = truncateOrZero(P.pulsesAmp2);
  if (!v.pulseTable1.empty() && (shape1 != v.pulseTableKeys[0] || rhythm1 != v.pulseTableKeys[1] ||
                                 amp1 != v.pulseTableKeys[2]))
    makeShapeTable(v.pulseTable1, shape1, rhythm1);
  if (!v.pulseTable2.empty() && (shape2 != v.pulseTableKeys[3] || rhythm2 != v.pulseTableKeys[4] ||
                                 amp2 != v.pulseTableKeys[5]))
    makeShapeTable(v.pulseTable2, shape2, rhythm2);
  v.pulseTableKeys[0] = shape1;
  v.pulseTableKeys[1] = rhythm1;
  v.pulseTableKeys[2] = amp1;
  v.pulseTableKeys[3] = shape2;
  v.pulseTableKeys[4] = rhythm2;
  v.pulseTableKeys[5] = amp2;

  const float g1 = st.level1Glide(P.pulsesLevel1P);
  const float g2 = st.level2Glide(P.pulsesLevel2P);

  SignalBlock& A = v.patcherOut[patcher::kPulsesNoise];
  SignalBlock& R = v.patcherOut[patcher::kPulsesRate];
  SignalBlock& Pr = v.patcherOut[patcher::kPulsesProb];
  const SignalBlock& T = v.patcherOut[patcher::kPulsesTrigger];
  SignalBlock& L1 = v.patcherOut[patcher::kPulsesLevel1];
  SignalBlock& L2 = v.patcherOut[patcher::kPulsesLevel2];
  for (int k = 0; k < kVoicePartials; ++k)
  {
    A[k] = clampTo(A[k] * P.pulsesNoiseP + P.pulsesNoise, 0.f, 4.f);
    R[k] = R[k] * P.pulsesRateP;
    Pr[k] = Pr[k] * P.pulsesProbP + P.pulsesProb;
    L1[k] = clampTo(L1[k] * g1 + P.pulsesLevel1, -5.f, 5.f);
    L2[k] = clampTo(L2[k] * g2 + P.pulsesLevel2, -5.f, 5.f);
  }

  // Noise targets, every sixteenth of a second.
  const int32_t refresh = static_cast<int32_t>(static_cast<float>(c.sampleRate) * 0.0625f);
  if (st.noiseCounter + kSamplesPerVector > refresh)
  {
    st.noiseCounter = st.noiseCounter + kSamplesPerVector - refresh;
    uint32_t x = st.randomState;
    for (int k = 0; k < kVoicePartials; ++k)
    {
      x = x * 389569705u + 1196435762u;  // two generator steps
      st.noiseTargets[k] = 2.f * unitFloatFromState(x) - 3.f;
    }
    st.randomState = x;
  }
  else
  {
    st.noiseCounter += kSamplesPerVector;
  }

  float n[kVoicePartials], r[kVoicePartials], a[kVoicePartials], o[kVoicePartials];
  float inc[kVoicePartials], m[kVoicePartials], d[kVoicePartials];
  for (int k = 0; k < kVoicePartials; ++k)
  {
    n[k] = st.noiseGlides[k](st.noiseTargets[k]) * A[k];
    r[k] = fastExp2(R[k]) * c.pulseClockRate * kVectorLength;
  }

  // Hi-scale.
  const float h = P.pulsesHiScale - 1.f;
  const float spread = std::fabs(h);
  for (int k = 0; k < kVoicePartials; ++k)
    a[k] = (spread * static_cast<float>(k) / 63.f) * r[k];
  st.hiScalePhases.process(a, o);
  if (h < 0.f)
    for (float& x : o)
      x = -x;
  std::copy(o, o + kVoicePartials, st.hiScaleOffsets);
  if (sign(h) != sign(st.previousSpread))
    st.hiScalePhases.clear();
  st.previousSpread = h;

  // Noise phases and offsets.
  for (int k = 0; k < kVoicePartials; ++k)
  {
    float x = st.noisePhases[k] + n[k] * r[k];
    if (x >= -1.f && x < 1.f)
    {
    }
    else if (x >= 1.f)
    {
      x -= 2.f;
    }
    else
    {
      x += 2.f;
    }
    if (!std::isfinite(x))
      x = 0.f;
    st.noisePhases[k] = x;
    st.noiseOffsets[k] = d[k] = A[k] * x;
  }

  for (int k = 0; k < kVoicePartials; ++k)
  {
    inc[k] = A[k] * (n[k] * r[k]) + r[k];
    inc[k] = h > 0.f ? inc[k] + a[k] : inc[k] - a[k];
  }

  st.mainPhases.process(r, m);
  bool wrap[kVoicePartials], trig[kVoicePartials];
  for (int k = 0; k < kVoicePartials; ++k)
  {
    const float x = m[k] + d[k] + o[k];
    float ph = x - std::floor(x);
    if (!(ph >= 0.f && ph < 1.f))
      ph = 0.f;
    st.phases[k] = ph;
    wrap[k] = st.previousPhases[k] - ph > 0.25f;
    st.previousPhases[k] = ph;
    trig[k] = st.previousTriggers[k] <= 0.0001f && T[k] > 0.0001f;
    st.previousTriggers[k] = T[k];
  }

  for (int k = 0; k < kVoicePartials; ++k)
  {
    if (c.pulseSyncReleased || trig[k] || wrap[k] || c.pulseClockStarted)
      st.pending[k] = true;
    if (c.pulseSyncReleased || trig[k])
    {
      st.mainPhases.phases[k] = 0;
      st.hiScalePhases.phases[k] = 0;
      st.noisePhases[k] = 0.f;
    }
  }

  // Release.
  static const int kQuantSteps[5] = {0, 32, 16, 8, 4};
  const int quantIndex = truncateOrZero(P.pulsesQuant);
  const int q = quantIndex >= 0 && quantIndex < 5 ? kQuantSteps[quantIndex] : 0;
  float u[kVoicePartials];
  bool released[kVoicePartials] = {};
  if (q == 0)
  {
    std::copy(inc, inc + kVoicePartials, u);
    for (int k = 0; k < kVoicePartials; ++k)
    {
      released[k] = st.pending[k];
      st.pending[k] = false;
    }
  }
  else
  {
    if (c.pulseClockRate > 0.f)
    {
      const float G = std::max(0.001953125f / c.pulseClockRate, 1.f);
      const float gFloat = std::min(G, 2147483647.f);
      const int64_t gInt = std::max<int64_t>(1, static_cast<int64_t>(gFloat));
      for (int k = 0; k < kVoicePartials; ++k)
      {
        const float t = 1.f / std::max(inc[k], 1e-5f);
        const float tc = std::min(t, 2147483647.f);
        const int64_t j = tc >= 0.f ? static_cast<int64_t>(tc) : 0;
        const float t2 = std::max(t - static_cast<float>(j % gInt), G);
        u[k] = 1.f / t2;
      }
    }
    else
    {
      std::copy(inc, inc + kVoicePartials, u);
    }
    const float now = c.pulseClock0;
    const float before = c.previousPulseClock0;
    bool tick;
    if (q > 4)
      tick = std::floor(now * static_cast<float>(q) / 4.f) !=
             std::floor(before * static_cast<float>(q) / 4.f);
    else
      tick = now < before;
    if (tick)
      for (int k = 0; k < kVoicePartials; ++k)
      {
        released[k] = st.pending[k];
        st.pending[k] = false;
      }
  }

  // Window.
  float win[kVoicePartials];
  const int windowShape = truncateOrZero(P.pulsesShape);
  const float width = P.pulsesWidth;
  const float half = 0.5f * width;
  for (int k = 0; k < kVoicePartials; ++k)
  {
    const float delta = static_cast<float>(k) / 63.f - P.pulsesCenter;
    const bool inside = std::fabs(delta) <= half;
    switch (windowShape)
    {
      case 0:
        win[k] = std::exp2(-delta * delta / (half * half + 0.0001f));
        break;
      case 1:
        win[k] = inside ? 1.f : 0.f;
        break;
      case 2:
      {
        const float y = delta / width + 0.5f;
        win[k] = inside ? y * y : 0.f;
        break;
      }
      case 3:
      {
        const float y = 0.5f - delta / width;
        win[k] = inside ? y * y : 0.f;
        break;
      }
      case 4:
        win[k] = 1.f - std::exp2(-delta * delta / (half * half + 0.0001f));
        break;
      default:
        win[k] = 0.f;
        break;
    }
  }

  // Starts.
  uint32_t x = st.randomState;
  for (int k = 0; k < kVoicePartials; ++k)
  {
    x = nextRandomState(x);
    const float chance = std::fabs(2.f * unitFloatFromState(x) - 3.f);
    if (released[k] && chance <= win[k] * Pr[k])
    {
      st.pulses.phase[k] = 0;
      st.pulses.previousPhase[k] = 0;
      st.pulses.running[k] = 1;
      st.startRandoms[k] = chance;
    }
  }
  st.randomState = x;

  float phi[kVoicePartials];
  st.pulses.process(u, phi);
  for (int k = 0; k < kVoicePartials; ++k)
    v.pulsePhases[k] = phi[k];

  const float* t1 = v.pulseTable1.empty() ? nullptr : v.pulseTable1.data();
  const float* t2 = v.pulseTable2.empty() ? nullptr : v.pulseTable2.data();
  for (int k = 0; k < kVoicePartials; ++k)
  {
    const float y = clampTo(phi[k] * 768.f, 0.f, 766.f);
    const int i = static_cast<int>(y);
    const float f = y - static_cast<float>(i);
    v.pulse1Out[k] = t1 ? t1[i] + f * (t1[i + 1] - t1[i]) : 0.f;
    v.pulse2Out[k] = t2 ? t2[i] + f * (t2[i + 1] - t2[i]) : 0.f;
  }
  PulsesState::applyAmpMode(win, phi, amp1, v.pulse1Out.data, st.startRandoms);
  PulsesState::applyAmpMode(win, phi, amp2, v.pulse2Out.data, st.startRandoms);
  for (int k = 0; k < kVoicePartials; ++k)
  {
    v.pulse1Out[k] *= L1[k];
    v.pulse2Out[k] *= L2[k];
  }
  for (int k = 0; k < kVoicePartials; ++k)
  {
    v.pulse1LowOut[k] = v.pulse1Out[0];
    v.pulse1HighOut[k] = v.pulse1Out[63];
  }
}

}  // namespace ko
