// The envelopes: one per partial, sharing one set of settings whose times
// are spread from the lowest partial to the highest by "env/hi_scale".

#include "processor/stages/EnvelopeStage.h"

#include "processor/input/InputVoice.h"
#include "processor/engine/Patcher.h"
#include "processor/engine/Voice.h"
#include "core/Numeric.h"

#include "processor/dsp/simd/Lanes4.h"
#include "processor/stages/EnvelopeKernel.h"

#include <algorithm>
#include <cstddef>
#include <cmath>

namespace ko
{

// Returns the envelope to idle with an empty stage, but keeps inverseLength, lastOutput and the
// four stage lengths, so a later release or attack starts from the last level that was output.
void PartialEnvelope::reset()
{
  count = 0;
  length = 0;
  rate = 0.f;
  startLevel = 0.f;
  endLevel = 0.f;
  lastTrigger = 0.f;
  stage = kIdle;
}

// Starts a stage at count 0 and caches the reciprocal of its length, so that process multiplies
// rather than divides; stageLength keeps every length at least one sample, so the reciprocal is
// finite once the lengths are set.
void PartialEnvelope::_enter(int32_t newStage, float newRate, uint32_t newLength, float start,
                             float end)
{
  count = 0;
  rate = newRate;
  length = newLength;
  inverseLength = 1.f / static_cast<float>(newLength);
  startLevel = start;
  endLevel = end;
  stage = newStage;
}

// Edges of the trigger come first and override whatever stage is running; only without an edge
// does a stage that has run past its length move on to the next. Delay and idle output zeros,
// sustain outputs the sustain signal itself, and the other stages ramp from startLevel toward
// endLevel.
float PartialEnvelope::process(float g, float sustain0, float sustain63,
                               const EnvelopeSettings& settings)
{
  const float attackRate = settings.attackRate, decayRate = settings.decayRate;
  const float sustainLevel = settings.sustainLevel;
  const bool exponential = settings.exponential;
  constexpr float kThreshold = 0.0001f;
  enum Output
  {
    kZeros,
    kRamp,
    kRampToSustain,
    kSustainOut
  };
  Output out = kZeros;
  // An edge is a crossing of kThreshold between the previous vector's trigger and this one's; for
  // example, lastTrigger 0 and g 0.5 is rising, while 0.3 followed by 0.6 is no edge at all.
  const bool rising = lastTrigger <= kThreshold && g > kThreshold;
  const bool falling = lastTrigger > kThreshold && g <= kThreshold;

  if (rising)
  {
    _enter(kDelay, attackRate, delayLength, lastOutput, 0.f);
    out = kZeros;
  }
  else if (falling)
  {
    // Release ramps from whatever level was output last, so a release during attack or decay falls
    // from that level rather than from the sustain level.
    _enter(kRelease, decayRate, releaseLength, lastOutput, 0.f);
    out = kRamp;
  }
  else if (count > length)
  {
    switch (stage)
    {
      case kDelay:
        _enter(kAttack, attackRate, attackLength, lastOutput, 1.f);
        out = kRamp;
        break;
      case kAttack:
        // Decay ramps toward the live sustain samples rather than toward endLevel, so a sustain
        // level that moves during the decay is followed.
        _enter(kDecay, decayRate, decayLength, 1.f, sustainLevel);
        out = kRampToSustain;
        break;
      case kDecay:
        count = 0;
        length = 0;
        rate = 0.f;
        inverseLength = 1.f;
        startLevel = endLevel = sustainLevel;
        stage = kSustain;
        out = kSustainOut;
        break;
      case kSustain:
        out = kSustainOut;
        break;
      case kRelease:
        count = 0;
        length = 0;
        rate = 0.f;
        inverseLength = 1.f;
        startLevel = endLevel = 0.f;
        stage = kIdle;
        out = kZeros;
        break;
      default:
        out = kZeros;
        break;
    }
  }
  else
  {
    switch (stage)
    {
      case kAttack:
      case kRelease:
        out = kRamp;
        break;
      case kDecay:
        out = kRampToSustain;
        break;
      case kSustain:
        out = kSustainOut;
        break;
      default:
        out = kZeros;
        break;
    }
  }

  const uint32_t c = count;
  float first = 0.f;
  float last = 0.f;
  if (out == kSustainOut)
  {
    first = sustain0;
    last = sustain63;
  }
  else if (out != kZeros)
  {
    const float cf = static_cast<float>(c);
    // u is the fraction of the stage reached at the vector's first and last samples; the
    // exponential shape 1-(u-1)^2 rises quickly and then flattens, so u 0.5 gives 0.75.
    const float u0 = (cf + rate * kInverseVectorLength) * inverseLength;
    const float u63 = (cf + rate * 1.f) * inverseLength;
    const float s0 = exponential ? 1.f - (u0 - 1.f) * (u0 - 1.f) : u0;
    const float s63 = exponential ? 1.f - (u63 - 1.f) * (u63 - 1.f) : u63;
    const float end0 = out == kRampToSustain ? sustain0 : endLevel;
    const float end63 = out == kRampToSustain ? sustain63 : endLevel;
    first = (end0 - startLevel) * s0 + startLevel;
    last = (end63 - startLevel) * s63 + startLevel;
  }
  // The count advances by rate times kVectorLength per vector, so a rate of 2 runs every stage in
  // half its length; saturateToCount holds the sum within the count's range.
  count = saturateToCount(rate * kVectorLength + static_cast<float>(c));
  lastTrigger = g;
  lastOutput = last;
  return first;
}

PartialEnvelope::LengthSums PartialEnvelope::lengthSums(uint32_t delay, uint32_t attack,
                                                        uint32_t decay, uint32_t release)
{
  LengthSums s;
  s.attack = static_cast<float>(delay);
  s.decay = s.attack + static_cast<float>(attack);
  s.release = s.decay + static_cast<float>(decay);
  s.total = s.release + static_cast<float>(release);
  return s;
}

// Adds the lengths of the stages already finished to the count within the current one; idle
// returns 0.
float PartialEnvelope::elapsedTime(float samplePeriod) const
{
  if (stage == kSustain)
    return 1024.f;
  const LengthSums sums = lengthSums(delayLength, attackLength, decayLength, releaseLength);
  const float total = sums.total;
  float t = 0.f;
  switch (stage)
  {
    case kDelay:
      t = static_cast<float>(count);
      break;
    case kAttack:
      t = sums.attack + static_cast<float>(count);
      break;
    case kDecay:
      t = sums.decay + static_cast<float>(count);
      break;
    case kRelease:
      t = sums.release + static_cast<float>(count);
      break;
    default:
      return 0.f;
  }
  if (!(total > 0.f))
    return 0.f;
  // Equal to samplePeriod times t: the elapsed samples converted to seconds.
  return (samplePeriod * total * t) / total;
}

void EnvelopeStage::setSampleRate(int)
{
  // Only enables the elapsed-time output; the sample rate enters the stage lengths through R,
  // which is part of envLengthKey.
  envelopeRefsReady = true;
}

EnvelopeBank::EnvelopeBank()
{
  // The reciprocal of a stage length is 1 before any stage has been entered.
  std::fill(std::begin(inverseLength), std::end(inverseLength), 1.f);
}

PartialEnvelope EnvelopeBank::get(int p) const
{
  PartialEnvelope e;
  e.count = count[p];
  e.length = length[p];
  e.rate = rate[p];
  e.inverseLength = inverseLength[p];
  e.startLevel = startLevel[p];
  e.endLevel = endLevel[p];
  e.lastTrigger = lastTrigger[p];
  e.lastOutput = lastOutput[p];
  e.stage = stage[p];
  e.delayLength = delayLength[p];
  e.attackLength = attackLength[p];
  e.decayLength = decayLength[p];
  e.releaseLength = releaseLength[p];
  return e;
}

void EnvelopeBank::put(int p, const PartialEnvelope& e)
{
  count[p] = e.count;
  length[p] = e.length;
  rate[p] = e.rate;
  inverseLength[p] = e.inverseLength;
  startLevel[p] = e.startLevel;
  endLevel[p] = e.endLevel;
  lastTrigger[p] = e.lastTrigger;
  lastOutput[p] = e.lastOutput;
  stage[p] = e.stage;
  delayLength[p] = e.delayLength;
  attackLength[p] = e.attackLength;
  decayLength[p] = e.decayLength;
  releaseLength[p] = e.releaseLength;
}

void EnvelopeBank::reset()
{
  // As PartialEnvelope::reset: the inverse length and last output stay.
  std::fill(std::begin(count), std::end(count), 0u);
  std::fill(std::begin(length), std::end(length), 0u);
  std::fill(std::begin(rate), std::end(rate), 0.f);
  std::fill(std::begin(startLevel), std::end(startLevel), 0.f);
  std::fill(std::begin(endLevel), std::end(endLevel), 0.f);
  std::fill(std::begin(lastTrigger), std::end(lastTrigger), 0.f);
  std::fill(std::begin(stage), std::end(stage), int32_t{PartialEnvelope::kIdle});
}

void EnvelopeStage::reset()
{
  lastVelocity = 0.f;
  envelopes.reset();
  // Clears every output block, so no output from before the reset is read afterwards.
  envLowOut = envAllOut = envHighOut = envTimeOut = SignalBlock{};
}

namespace
{

// A stage time in seconds as a length in samples: at least one sample at any
// sample rate, at most 2^31.
inline uint32_t stageLength(float seconds, float rate)
{
  return truncateClamped<uint32_t>(std::max(seconds, 0.0001f) * rate, 1u, 2147483648u);
}

}  // namespace

// Steps the envelopes whose vectors can be done in lanes and returns a bit mask of the partials
// the kernel leaves for the scalar path.
uint64_t detail::stepSteadyEnvelopes(const EnvelopeKernelArgs& args, SimdLevel path)
{
  return pathForSimdLevel(path, &stepSteadyEnvelopesAvx512, &stepSteadyEnvelopesAvx2,
                          &stepSteadyEnvelopesKernel<simd::Lanes4>)(args);
}

void processEnvelopes(Voice& v, const VoiceContext& c)
{
  processEnvelopes(v, c, cpuSimdLevel());
}

void processEnvelopes(Voice& v, const VoiceContext& c, SimdLevel path)
{
  const VoiceParams& P = *c.params;
  // Only the last sample of the input's pitch and velocity is read; a voice with no input gets 0
  // for both.
  const float pitch = c.input ? c.input->pitch[63] : 0.f;
  const float gate = c.input ? c.input->vel[63] : 0.f;
  if (gate > 0.f)
    v.lastVelocity = gate + gate;

  const int scaleMode = truncateOrZero(P.envScale);
  // Velocity maps the attack rate from 0.0625 at velocity 0 to 4 at velocity 1, which shortens the
  // attack at high velocity.
  const float velocityFactor = (scaleMode == kEnvScaleVelocity || scaleMode == kEnvScaleBoth)
                                   ? gate * gate * 3.9375f + 0.0625f
                                   : 1.f;
  const float pitchFactor = (scaleMode == kEnvScalePitch || scaleMode == kEnvScaleBoth)
                                ? std::exp2(pitch * 0.5849625f)
                                : 1.f;

  const float H = P.envHiScale;
  const float hi = H + 0.001f;
  bool scalesChanged = false;
  // The per-partial scales are rebuilt only when hi changes; envScaleHi starts at -1, which
  // differs from any hi made from a non-negative envHiScale, so such a first call always builds
  // them.
  if (hi != v.envScaleHi)
  {
    scalesChanged = true;
    v.envScaleHi = hi;
    const float span = hi - 1.f;
    for (int i = 0; i < kVoicePartials; ++i)
    {
      if (span == 0.f)
      {
        v.envScales[i] = hi;
      }
      else
      {
        const float x = static_cast<float>(i) / 63.f;
        // Equal to hi raised to i/63: partial 0 gets 1 and partial 63 gets hi, with the partials
        // in between spaced geometrically.
        v.envScales[i] = 1.f + span * ((std::pow(hi, x) - 1.f) / span);
      }
    }
  }

  const float D = P.envDelay;
  // With to_zero on, min(H,1)*D is subtracted from every partial's delay, so the highest partial
  // starts almost at once; for example, H 0.5 and D 1 give partial 0 a delay of 0.5 s and partial
  // 63 a delay of 0.501 - 0.5 = 0.001 s.
  const float Z = P.envToZero > 0.5f ? std::min(H, 1.f) * D : 0.f;
  const float T = c.inverseSampleRate;
  const float R = 1.f / T;
  const SignalBlock& sustain = *P.envSustain;
  const bool exponential = P.envCurve > 0.5f;
  const SignalBlock& trigger = v.patcherOut[patcher::kEnvTrigger];
  const float g = P.envXVel > 0.5f ? v.lastVelocity : 1.f;
  const float level = (*P.envLevel)[0] * g;

  // The stage lengths change only with their settings.
  const float key[6] = {D, Z, P.envAttack, P.envDecay, P.envRelease, R};
  bool same = !scalesChanged;
  for (int k = 0; k < 6; ++k)
    same = same && key[k] == v.envLengthKey[k];
  // Recomputes every partial's stage lengths and cumulative sums only when one of the six settings
  // or the scales has changed, or on the first call.
  if (!same || !v.envLengthsValid)
  {
    EnvelopeBank& e = v.envelopes;
    for (int i = 0; i < kVoicePartials; ++i)
    {
      const float f = v.envScales[i];
      e.delayLength[i] = stageLength(f * D - Z, R);
      e.attackLength[i] = stageLength(f * P.envAttack, R);
      e.decayLength[i] = stageLength(f * P.envDecay, R);
      e.releaseLength[i] = stageLength(f * P.envRelease, R);
      const PartialEnvelope::LengthSums sums = PartialEnvelope::lengthSums(
          e.delayLength[i], e.attackLength[i], e.decayLength[i], e.releaseLength[i]);
      v.envLengthSums[0][i] = sums.attack;
      v.envLengthSums[1][i] = sums.decay;
      v.envLengthSums[2][i] = sums.release;
      v.envLengthSums[3][i] = sums.total;
    }
    std::copy(key, key + 6, v.envLengthKey);
    v.envLengthsValid = true;
  }

  EnvelopeSettings& settings = v.envSettings;
  settings.attackRate = velocityFactor;
  settings.decayRate = pitchFactor;
  settings.sustainLevel = sustain[0];
  settings.exponential = exponential;
  // Many envelopes at a time where none meets an edge of its trigger or the
  // end of its stage; PartialEnvelope::process for the others.
  float* time = v.envelopeRefsReady ? v.envTimeOut.data : nullptr;
  const detail::EnvelopeKernelArgs args{&v.envelopes,     trigger.data, v.envLengthSums, sustain[0],
                                        sustain[63],      exponential,  level,           T,
                                        v.envAllOut.data, time};
  // Each pass takes the lowest set bit as the partial and then clears it, so each partial the
  // kernel left is stepped exactly once by the scalar process.
  for (uint64_t b = detail::stepSteadyEnvelopes(args, path); b != 0; b &= b - 1)
  {
    const int l = __builtin_ctzll(b);
    const size_t k = static_cast<size_t>(l);
    PartialEnvelope e = v.envelopes.get(l);
    // The envelope is copied out of the bank, stepped and written back, because PartialEnvelope
    // works on a single partial while the bank is stored as rows.
    v.envAllOut[k] = e.process(trigger[k], sustain[0], sustain[63], settings) * level;
    if (time)
      time[l] = e.elapsedTime(T);
    v.envelopes.put(l, e);
  }
  // Before the first setSampleRate the time output stays zero rather than holding an earlier
  // vector's values.
  if (!time)
    v.envTimeOut = SignalBlock{};
  // The low and high outputs repeat the first and last partials' sample 0 across every lane.
  v.envLowOut.fill(v.envAllOut[0]);
  v.envHighOut.fill(v.envAllOut[63]);
}

}  // namespace ko
