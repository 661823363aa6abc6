/*
 * Sets up and clears the per-voice state declared in Voice.h and holds the small per-partial
 * engines the stages step once per 64-sample vector: the envelope state machine, the integer phase
 * banks and the pulse amplitude modes. setSampleRate gives every glide its length in vectors,
 * sizes the two pulse tables and builds the four speaker directions. reset zeroes running state
 * but keeps glide lengths, envelope settings, speaker directions and home positions. The envelope
 * and phase banks advance one vector's worth per call, so each expects exactly one call per
 * vector.
 */
#include "processor/Voice.h"
#include "processor/dsp/Numeric.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ko
{

// The entries form the rotation [c, -s; s, c] on (x, z): for theta = pi/2, apply maps (1, 0, 0) to
// (0, 0, 1) and (0, 0, 1) to (-1, 0, 0). The defaults (angle 0, identity entries) agree, so a
// first call with 0 can skip the rebuild.
void PlaneRotation::setAngle(float theta)
{
  // An unordered comparison (a NaN angle) keeps the entries as they are.
  if (!(theta < angle || theta > angle))
    return;
  angle = theta;
  const float s = std::sin(theta);
  const float c = std::cos(theta);
  m0 = c;
  m1 = -s;
  m2 = s;
  m3 = c;
}

Voice::Voice()
{
  // Every glide starts idle with a count of 32 vectors (their own defaults).
}

// Each 0.1 s glide gets trunc(rate * 0.1 / 64) vectors, at least 1: at 48000 Hz that is 75, and
// the 0.01 s placement glides get 7.
void Voice::setSampleRate(int rate)
{
  sampleRate = rate;
  const float r = static_cast<float>(rate);
  playback.setSampleRate(rate);
  pulses.level1Glide.setGlideTime(0.1f, r);
  pulses.level2Glide.setGlideTime(0.1f, r);
  for (ScalarGlide& g : pulses.noiseGlides)
    g.setGlideTime(0.1f, r);
  for (LinearGlide& g : oscDepthGlides)
    g.setGlideTime(0.1f, r);
  for (ScalarGlide& g : gateGlides)
    g.setGlideTime(0.1f, r);
  for (LinearGlide& g : spaceDepthGlides)
    g.setGlideTime(0.1f, r);
  for (int i : {0, 1, 3, 4})
    resonatorGlides[i].setGlideTime(0.1f, r);

  // resize keeps what the tables hold and allocates only while they are shorter than 768.
  pulseTable1.resize(768, 0.f);
  pulseTable2.resize(768, 0.f);

  placementGlides.setGlideTime(0.01f, r);

  // The four speakers at the corners of a square, sorted by angle.
  const SpacePoint corners[4] = {
      {-1.f, 0.f, 1.f}, {-1.f, 0.f, -1.f}, {1.f, 0.f, -1.f}, {1.f, 0.f, 1.f}};
  SpacePoint dirs[4];
  for (int k = 0; k < 4; ++k)
  {
    const SpacePoint& c = corners[k];
    // Each corner has length sqrt(2), so every direction component is about ±0.7071; the 0.001
    // floor only guards a zero vector.
    const float len = std::max(std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z), 0.001f);
    dirs[k] = {c.x / len, c.y / len, c.z / len};
  }
  // Sorting by atan2(z, x) orders the speakers (-1,0,-1), (1,0,-1), (1,0,1), (-1,0,1) at about
  // -135, -45, 45 and 135 degrees, so speakerAngles rise.
  std::sort(dirs, dirs + 4,
            [](const SpacePoint& a, const SpacePoint& b)
            { return std::atan2(a.z, a.x) < std::atan2(b.z, b.x); });
  for (int k = 0; k < 4; ++k)
  {
    speakerDirs[k] = dirs[k];
    speakerAngles[k] = std::atan2(dirs[k].z, dirs[k].x);
  }
  envelopeRefsReady = true;
}

void Voice::resetSpacePositions()
{
  for (int i = 0; i < kVoicePartials; ++i)
    spacePositions[i] = {homeScale * homePositions[i].x, homeScale * homePositions[i].y,
                         homeScale * homePositions[i].z};
}

void Voice::reset()
{
  playback.reset();

  lastVelocity = 0.f;
  for (PartialEnvelope& e : envelopes)
    e.reset();
  envLowOut = envAllOut = envHighOut = envTimeOut = SignalBlock{};

  pulses.reset();

  for (ScalarGlide& g : gateGlides)
    g.clear();
  for (GateFollower& f : gateFollowers)
    f.value = 0.f;

  for (LinearGlide& g : resonatorGlides)
    g.clear();
  resonatorFilters[0].reset();
  resonatorFilters[1].reset();

  resetSpacePositions();

  for (SignalBlock& b : patcherOut)
    b = SignalBlock{};
}

// Partials playback ---------------------------------------------------------

void PartialsPlayback::setSampleRate(int rate)
{
  timeModGlide.setGlideTime(0.1f, static_cast<float>(rate));
  timeGlide.setGlideTime(0.1f, static_cast<float>(rate));
  // A one-pole coefficient for a 3200 Hz corner: at 48000 Hz, e = exp(-0.419) ≈ 0.658, so each
  // pair is about {0.342, 0.658}.
  const float e = std::exp(-6.2831855f * 3200.f / static_cast<float>(rate));
  timeSlew[0] = ampSlew[0] = 1.f - e;
  timeSlew[1] = ampSlew[1] = e;
}

void PartialsPlayback::reset()
{
  timeModGlide.clear();
  durationSeen = 1.f;
  std::memset(frameIndex, 0, sizeof frameIndex);
  std::memset(loopOffset, 0, sizeof loopOffset);
  std::memset(previousGate, 0, sizeof previousGate);
  std::memset(previousTime, 0, sizeof previousTime);
  std::memset(smoothedTime, 0, sizeof smoothedTime);
  std::memset(smoothedAmp, 0, sizeof smoothedAmp);
  slewSeen = 0.f;
  ampOut = freqOut = bwOut = SignalBlock{};
}

// Placement gains ----------------------------------------------------------

PlacementGlides::PlacementGlides()
{
  // -1 marks every speaker and partial ramp idle, the value a Glide's countdown holds when it has
  // nothing left to ramp.
  for (auto& row : remaining)
    std::fill(std::begin(row), std::end(row), -1);
}

void PlacementGlides::setGlideTime(float seconds, float sampleRate)
{
  count = glideVectorCount(seconds, sampleRate);
  inverseCount = 1.f / static_cast<float>(count);
}

// Envelopes -----------------------------------------------------------------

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

// count restarts at 0, and the stage then ramps from start to end over newLength counts at newRate
// counts per sample.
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

// Edges are judged against 0.0001 using the previous call's trigger, so a trigger that stays high
// never restarts the envelope, and after reset any trigger above the threshold counts as a rise.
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
    // A rise outputs zeros for the delay; since a zeros vector stores 0 as lastOutput, the attack
    // that follows ramps from 0 even when the rise cut a release short.
    _enter(kDelay, attackRate, delayLength, lastOutput, 0.f);
    out = kZeros;
  }
  else if (falling)
  {
    // The release starts from the last sample output and ramps in this same vector, so there is no
    // gap.
    _enter(kRelease, decayRate, releaseLength, lastOutput, 0.f);
    out = kRamp;
  }
  else if (count > length)
  {
    // A stage ends only once count has passed its length at the start of a call, so each stage
    // lasts whole vectors: with rate 1, length 100 and 64 samples per vector, counts run 0, 64,
    // 128 and the change comes in the third call.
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
      // Sustain holds length 0 and rate 0, so count stays 0, never passes length, and only a
      // falling trigger leaves it.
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
  // Sustain copies the sustain signal's two samples, so the level follows that signal rather than
  // the sustainLevel stored at decay.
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
    // The exponential shape 1 - (u - 1)^2 rises fast, then flattens. For example, u = 0.5 gives
    // 0.75, so a ramp from 0.2 toward 1 sits at 0.8, against 0.6 on the straight line.
    const float s0 = exponential ? 1.f - (u0 - 1.f) * (u0 - 1.f) : u0;
    const float s63 = exponential ? 1.f - (u63 - 1.f) * (u63 - 1.f) : u63;
    // Decay aims at the live sustain samples, so its ramp ends where the sustain output begins.
    const float end0 = out == kRampToSustain ? sustain0 : endLevel;
    const float end63 = out == kRampToSustain ? sustain63 : endLevel;
    first = (end0 - startLevel) * s0 + startLevel;
    last = (end63 - startLevel) * s63 + startLevel;
  }
  count = saturateToCount(rate * static_cast<float>(kSamplesPerVector) + static_cast<float>(c));
  lastTrigger = g;
  // Only sample 63 is kept, as the start level for an edge arriving in the next call.
  lastOutput = last;
  return first;
}

// Adds the finished stages' lengths to count and scales by samplePeriod: with delayLength 480,
// count 240 in attack and samplePeriod 1/48000, t is 720 and the result 0.015 s.
float PartialEnvelope::elapsedTime() const
{
  if (stage == kSustain)
    return 1024.f;
  const float total = static_cast<float>(delayLength) + static_cast<float>(attackLength) +
                      static_cast<float>(decayLength) + static_cast<float>(releaseLength);
  float t = 0.f;
  switch (stage)
  {
    case kDelay:
      t = static_cast<float>(count);
      break;
    case kAttack:
      t = static_cast<float>(delayLength) + static_cast<float>(count);
      break;
    case kDecay:
      t = static_cast<float>(delayLength) + static_cast<float>(attackLength) +
          static_cast<float>(count);
      break;
    case kRelease:
      t = static_cast<float>(delayLength) + static_cast<float>(attackLength) +
          static_cast<float>(decayLength) + static_cast<float>(count);
      break;
    default:
      return 0.f;
  }
  if (!(total > 0.f))
    return 0.f;
  return (samplePeriod * total * t) / total;
}

// Pulses --------------------------------------------------------------------

namespace
{

// An increment in cycles as a signed 32-bit step: truncation toward zero;
// half a cycle or more (and NaN) gives 2^31 taken as unsigned.
inline uint32_t cycleStep(float increment)
{
  return static_cast<uint32_t>(truncateOrIndefinite(increment * 4294967296.f));
}

// Drops the low bit so the value fits 31 bits, then scales by 2^-31: phase 2^31 gives 0.5.
inline float phaseToFloat(uint32_t phase)
{
  return static_cast<float>(phase >> 1) * 4.656612873077393e-10f;  // 2^-31
}

}  // namespace

void PhasorBank::process(const float* increments, float* out)
{
  // Phases wrap through unsigned overflow: an increment of 0.25 adds 2^30, giving 0.25, 0.5, 0.75,
  // 0 over four calls. A zero, negative or NaN increment holds the partial at phase 0.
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
    // running multiplies the step, so a partial whose running is 0 stays where it is.
    phase[k] += cycleStep(increments[k]) * running[k];
    // An unsigned phase that drops below its last value has wrapped, so the pulse ends at 0 and
    // the partial stops: from 0.75 with a step of 0.5, the sum wraps to 0.25, and both become 0.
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

// Mode 1 scales each value by its window; mode 2 adds half of startRandoms where the partial's
// phase is above 0; mode 3 replaces the values with the window. Any other mode leaves the values
// unchanged.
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

}  // namespace ko
