// The envelopes: one per partial, sharing one set of settings whose times
// are spread from the lowest partial to the highest by "env/hi_scale".

#include "processor/stages/EnvelopeStage.h"

#include "processor/input/InputVoice.h"
#include "processor/engine/Patcher.h"
#include "processor/engine/Voice.h"
#include "processor/dsp/Numeric.h"

#include "processor/dsp/simd/Lanes4.h"

#include <algorithm>
#include <cstddef>
#include <cmath>

namespace ko
{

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

float PartialEnvelope::process(float g, float sustain0, float sustain63)
{
  constexpr float kThreshold = 0.0001f;
  enum Output
  {
    kZeros,
    kRamp,
    kRampToSustain,
    kSustainOut
  };
  Output out = kZeros;
  const bool rising = lastTrigger <= kThreshold && g > kThreshold;
  const bool falling = lastTrigger > kThreshold && g <= kThreshold;

  if (rising)
  {
    _enter(kDelay, attackRate, delayLength, lastOutput, 0.f);
    out = kZeros;
  }
  else if (falling)
  {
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
    const float u0 = (cf + rate * kInverseVectorLength) * inverseLength;
    const float u63 = (cf + rate * 1.f) * inverseLength;
    const float s0 = exponential ? 1.f - (u0 - 1.f) * (u0 - 1.f) : u0;
    const float s63 = exponential ? 1.f - (u63 - 1.f) * (u63 - 1.f) : u63;
    const float end0 = out == kRampToSustain ? sustain0 : endLevel;
    const float end63 = out == kRampToSustain ? sustain63 : endLevel;
    first = (end0 - startLevel) * s0 + startLevel;
    last = (end63 - startLevel) * s63 + startLevel;
  }
  count = saturateToCount(rate * kVectorLength + static_cast<float>(c));
  lastTrigger = g;
  lastOutput = last;
  return first;
}

PartialEnvelope::LengthSums PartialEnvelope::lengthSums() const
{
  LengthSums s;
  s.attack = static_cast<float>(delayLength);
  s.decay = s.attack + static_cast<float>(attackLength);
  s.release = s.decay + static_cast<float>(decayLength);
  s.total = s.release + static_cast<float>(releaseLength);
  return s;
}

float PartialEnvelope::elapsedTime() const
{
  if (stage == kSustain)
    return 1024.f;
  const LengthSums sums = lengthSums();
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
  return (samplePeriod * total * t) / total;
}

void EnvelopeStage::setSampleRate(int)
{
  envelopeRefsReady = true;
}

void EnvelopeStage::reset()
{
  lastVelocity = 0.f;
  for (PartialEnvelope& e : envelopes)
    e.reset();
  envLowOut = envAllOut = envHighOut = envTimeOut = SignalBlock{};
}

namespace
{

using V = simd::Lanes4;
using F = V::F;
using I = V::I;

// Unsigned lanes as floats, each rounded as its scalar conversion is: both
// halves convert exactly, so their sum rounds once.
inline F countToFloat(I u)
{
  const I high = V::shiftRight<16>(u);
  const I low = V::asInt(V::bitAnd(V::asFloat(u), V::asFloat(V::setInt(0xffffu))));
  return V::add(V::mul(V::toFloat(high), V::set(65536.f)), V::toFloat(low));
}

// saturateToCount in every lane.
inline I saturateToCountLanes(F x)
{
  const F half = V::set(2147483648.f);
  const I below = V::truncate(x);
  const I above = V::addInt(V::truncate(V::sub(x, half)), V::setInt(0x80000000u));
  I r = V::selectInt(V::asInt(V::less(x, half)), below, above);
  r = V::selectInt(V::asInt(V::lessEqual(V::set(static_cast<float>(kLargestFloatCount)), x)),
                   V::setInt(kLargestFloatCount), r);
  return V::asInt(V::bitAnd(V::lessEqual(V::zero(), x), V::asFloat(r)));  // NaN and below 0: 0
}

// One vector of the voice's envelopes p ... p + 3 as PartialEnvelope::process
// steps them when none changes its stage: out[l] is sample 0 times level,
// time[l] (unless null) the elapsed time as PartialEnvelope::elapsedTime
// gives it after the step. Returns false, changing nothing, when one of them
// would change its stage.
bool stepSteadyEnvelopes(EnvelopeStage& stage, int p, const float* trigger, float sustain0,
                         float sustain63, bool exponential, float level, float samplePeriod,
                         float* out, float* time)
{
  PartialEnvelope* e = stage.envelopes + p;
  static_assert(offsetof(PartialEnvelope, count) == 0 && offsetof(PartialEnvelope, length) == 4 &&
                    offsetof(PartialEnvelope, rate) == 8 &&
                    offsetof(PartialEnvelope, inverseLength) == 12 &&
                    offsetof(PartialEnvelope, startLevel) == 16 &&
                    offsetof(PartialEnvelope, endLevel) == 20 &&
                    offsetof(PartialEnvelope, lastTrigger) == 24 &&
                    offsetof(PartialEnvelope, lastOutput) == 28,
                "the running state lies in two rows of four");
  F count = V::load(reinterpret_cast<const float*>(&e[0].count));
  F length = V::load(reinterpret_cast<const float*>(&e[1].count));
  F rate = V::load(reinterpret_cast<const float*>(&e[2].count));
  F inverseLength = V::load(reinterpret_cast<const float*>(&e[3].count));
  V::transpose(count, length, rate, inverseLength);
  F start = V::load(&e[0].startLevel), end = V::load(&e[1].startLevel);
  F lastTrigger = V::load(&e[2].startLevel), lastOutput = V::load(&e[3].startLevel);
  V::transpose(start, end, lastTrigger, lastOutput);

  const F threshold = V::set(0.0001f);
  const F g = V::load(trigger);
  const F rising = V::bitAnd(V::lessEqual(lastTrigger, threshold), V::greater(g, threshold));
  const F falling = V::bitAnd(V::greater(lastTrigger, threshold), V::lessEqual(g, threshold));
  const F sign = V::asFloat(V::setInt(0x80000000u));
  const F ended = V::asFloat(
      V::greaterInt(V::asInt(V::bitXor(count, sign)), V::asInt(V::bitXor(length, sign))));
  if (V::mask(V::bitOr(V::bitOr(rising, falling), ended)) != 0)
    return false;

  alignas(16) const int32_t stages[4] = {e[0].stage, e[1].stage, e[2].stage, e[3].stage};
  const I stageLanes = V::loadInt(stages);
  auto is = [&stageLanes](int32_t s)
  { return V::asFloat(V::equalInt(stageLanes, V::setInt(static_cast<uint32_t>(s)))); };
  const F toSustain = is(PartialEnvelope::kDecay);
  const F ramp =
      V::bitOr(V::bitOr(is(PartialEnvelope::kAttack), is(PartialEnvelope::kRelease)), toSustain);
  const F sustaining = is(PartialEnvelope::kSustain);

  const I c = V::asInt(count);
  const F cf = countToFloat(c);
  const F one = V::set(1.f);
  F s0 = V::mul(V::add(cf, V::mul(rate, V::set(kInverseVectorLength))), inverseLength);
  F s63 = V::mul(V::add(cf, rate), inverseLength);  // rate * 1 is rate
  if (exponential)
  {
    s0 = V::sub(one, V::mul(V::sub(s0, one), V::sub(s0, one)));
    s63 = V::sub(one, V::mul(V::sub(s63, one), V::sub(s63, one)));
  }
  const F sus0 = V::set(sustain0), sus63 = V::set(sustain63);
  const F end0 = V::select(toSustain, sus0, end);
  const F end63 = V::select(toSustain, sus63, end);
  F first = V::add(V::mul(V::sub(end0, start), s0), start);
  F last = V::add(V::mul(V::sub(end63, start), s63), start);
  first = V::select(sustaining, sus0, V::bitAnd(ramp, first));
  last = V::select(sustaining, sus63, V::bitAnd(ramp, last));
  const I newCount = saturateToCountLanes(V::add(V::mul(rate, V::set(kVectorLength)), cf));
  count = V::asFloat(newCount);

  V::store(out, V::mul(first, V::set(level)));
  if (time)
  {
    // elapsedTime: the start of the stage plus the count, scaled by the
    // total; 1024 while sustaining, 0 where idle or the total is 0.
    const float(*sums)[kVoicePartials] = stage.envLengthSums;
    const F total = V::load(sums[3] + p);
    F begin = V::bitAnd(is(PartialEnvelope::kAttack), V::load(sums[0] + p));
    begin = V::bitOr(begin, V::bitAnd(toSustain, V::load(sums[1] + p)));
    begin = V::bitOr(begin, V::bitAnd(is(PartialEnvelope::kRelease), V::load(sums[2] + p)));
    const F t = V::add(begin, countToFloat(newCount));
    const F counted =
        V::bitAnd(V::bitOr(ramp, is(PartialEnvelope::kDelay)), V::greater(total, V::zero()));
    const F elapsed =
        V::bitAnd(counted, V::div(V::mul(V::mul(V::set(samplePeriod), total), t), total));
    V::store(time, V::select(sustaining, V::set(1024.f), elapsed));
  }
  V::transpose(count, length, rate, inverseLength);
  V::store(reinterpret_cast<float*>(&e[0].count), count);
  V::store(reinterpret_cast<float*>(&e[1].count), length);
  V::store(reinterpret_cast<float*>(&e[2].count), rate);
  V::store(reinterpret_cast<float*>(&e[3].count), inverseLength);
  lastTrigger = g;
  lastOutput = last;
  V::transpose(start, end, lastTrigger, lastOutput);
  V::store(&e[0].startLevel, start);
  V::store(&e[1].startLevel, end);
  V::store(&e[2].startLevel, lastTrigger);
  V::store(&e[3].startLevel, lastOutput);
  return true;
}

// A stage time in seconds as a length in samples: at least one sample at any
// sample rate, at most 2^31.
inline uint32_t stageLength(float seconds, float rate)
{
  return truncateClamped<uint32_t>(std::max(seconds, 0.0001f) * rate, 1u, 2147483648u);
}

}  // namespace

void processEnvelopes(Voice& v, const VoiceContext& c)
{
  const VoiceParams& P = *c.params;
  const float pitch = c.input ? c.input->pitch[63] : 0.f;
  const float gate = c.input ? c.input->vel[63] : 0.f;
  if (gate > 0.f)
    v.lastVelocity = gate + gate;

  const int scaleMode = truncateOrZero(P.envScale);
  const float velocityFactor =
      (scaleMode == 1 || scaleMode == 3) ? gate * gate * 3.9375f + 0.0625f : 1.f;
  const float pitchFactor =
      (scaleMode == 2 || scaleMode == 3) ? std::exp2(pitch * 0.5849625f) : 1.f;

  const float H = P.envHiScale;
  const float hi = H + 0.001f;
  bool scalesChanged = false;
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
        v.envScales[i] = 1.f + span * ((std::pow(hi, x) - 1.f) / span);
      }
    }
  }

  const float D = P.envDelay;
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
  if (!same || !v.envLengthsValid)
  {
    for (int i = 0; i < kVoicePartials; ++i)
    {
      PartialEnvelope& e = v.envelopes[i];
      const float f = v.envScales[i];
      e.delayLength = stageLength(f * D - Z, R);
      e.attackLength = stageLength(f * P.envAttack, R);
      e.decayLength = stageLength(f * P.envDecay, R);
      e.releaseLength = stageLength(f * P.envRelease, R);
      const PartialEnvelope::LengthSums sums = e.lengthSums();
      v.envLengthSums[0][i] = sums.attack;
      v.envLengthSums[1][i] = sums.decay;
      v.envLengthSums[2][i] = sums.release;
      v.envLengthSums[3][i] = sums.total;
    }
    std::copy(key, key + 6, v.envLengthKey);
    v.envLengthsValid = true;
  }

  for (int i = 0; i < kVoicePartials; ++i)
  {
    PartialEnvelope& e = v.envelopes[i];
    e.attackRate = velocityFactor;
    e.decayRate = pitchFactor;
    e.sustainLevel = sustain[0];
    e.exponential = exponential;
    e.samplePeriod = T;
  }
  // Four envelopes at a time where none of them meets an edge of its trigger
  // or the end of its stage; PartialEnvelope::process for the others.
  float* time = v.envelopeRefsReady ? v.envTimeOut.data : nullptr;
  for (int i = 0; i < kVoicePartials; i += V::kWidth)
  {
    const size_t u = static_cast<size_t>(i);
    if (stepSteadyEnvelopes(v, i, &trigger[u], sustain[0], sustain[63], exponential, level, T,
                            &v.envAllOut[u], time ? time + i : nullptr))
      continue;
    for (int l = i; l < i + V::kWidth; ++l)
    {
      PartialEnvelope& e = v.envelopes[l];
      const size_t k = static_cast<size_t>(l);
      v.envAllOut[k] = e.process(trigger[k], sustain[0], sustain[63]) * level;
      if (time)
        time[l] = e.elapsedTime();
    }
  }
  if (!time)
    v.envTimeOut = SignalBlock{};
  v.envLowOut.fill(v.envAllOut[0]);
  v.envHighOut.fill(v.envAllOut[63]);
}

}  // namespace ko
