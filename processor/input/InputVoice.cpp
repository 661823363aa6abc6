/*
 * Builds one voice's per-vector note signals: the gate (vel), pitch with its glide and drift, and
 * time since the note began, plus the gliding bend, mod, x, y and pressure blocks. Each vector
 * runs beginVector, then handleEvent for each event in time order, then endVector. Each event
 * fills the sample blocks up to its time, and endVector fills the rest and adds bend and drift to
 * pitch. position is the first sample not yet filled.
 */
#include "processor/input/InputVoice.h"

#include "processor/dsp/Random.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace ko
{

namespace
{

// Float-to-int conversions from outside values: NaN gives 0, the rest is
// clamped into [lo, hi] before truncation.
int32_t truncClamped(double v, int32_t lo, int32_t hi)
{
  if (!(v == v))
    return lo;
  if (v <= static_cast<double>(lo))
    return lo;
  if (v >= static_cast<double>(hi))
    return hi;
  return static_cast<int32_t>(v);
}

}  // namespace

void setGlideCount(LinearGlide& glide, int32_t count)
{
  glide.setCount(count < 1 ? 1 : count);
}

namespace
{

// The glide lands on 0 at its next call.
void landOnZero(LinearGlide& glide)
{
  glide.setTargetNow(0.f);
}

}  // namespace

void InputVoice::PitchGlide::setCount(int32_t c)
{
  count = c < 1 ? 1 : c;
  inverseCount = 1.f / static_cast<float>(count);
}

float InputVoice::PitchGlide::next(float np)
{
  // A new target, or NaN on either side, restarts the ramp from the current value. With count 4
  // from 0 to 1 the calls return 0, 0.25, 0.5 and 0.75, then land on 1 and hold it.
  if (np != target || std::isnan(np) || std::isnan(target))
  {
    target = np;
    remaining = count;
  }
  const int32_t r = remaining;
  if (r < 0)
    return value;
  if (r == 0)
  {
    value = target;
    step = 0.f;
    remaining = -1;
    return target;
  }
  if (r == count)
  {
    step = (target - value) * inverseCount;
    remaining = r - 1;
    return value;
  }
  value += step;
  remaining = r - 1;
  return value;
}

InputVoice::InputVoice() = default;

int32_t InputVoice::controllerGlideCount(double rate)
{
  // The controller glides count vectors, not samples: 48000 Hz gives 960 samples, which is 15
  // vectors.
  const float samples = static_cast<float>(rate * 0.02);  // 20 ms
  const int32_t c = truncClamped(static_cast<double>(samples) / 64.0, 0, 1 << 24);
  return c < 1 ? 1 : c;
}

int32_t InputVoice::driftGlideCount(double rate)
{
  // 8 s at 48000 Hz is 384000 samples, which is 6000 vectors.
  const float samples = static_cast<float>(rate * 8.0);  // 8 s
  const int32_t c = truncClamped(static_cast<double>(samples) / 64.0, 0, 1 << 24);
  return c < 1 ? 1 : c;
}

void InputVoice::setSampleRate(double rate)
{
  sampleRate = rate;
  rateChanged = true;
}

void InputVoice::setGlideTime(float seconds)
{
  // Set every vector: the counts are worked out again only for a new time.
  if (std::memcmp(&seconds, &glideSeconds, sizeof seconds) == 0)
    return;
  // Reached only for a new bit pattern: the same NaN counts as unchanged, while 0 and -0 differ.
  glideSeconds = seconds;
  rateChanged = true;
}

void InputVoice::setDriftAmount(float amount)
{
  driftAmount = amount;
}

void InputVoice::reset()
{
  // The drift seed follows the voice index, so voices with different indices draw different drift.
  seed = 232u * index;
  landOnZero(bendGlide);
  landOnZero(modGlide);
  landOnZero(xGlide);
  landOnZero(yGlide);
  landOnZero(zGlide);
  position = 0;
  gate = 0.f;
  notePitch = 0.f;
  bendTarget = modTarget = xTarget = yTarget = zTarget = 0.f;
  owner = 0;
  held = false;
  timeCounter = 0;
  timeStep = 0;
}

void InputVoice::beginVector()
{
  if (rateChanged)
  {
    inverseSampleRate = sampleRate > 0.0 ? 1.0 / sampleRate : 0.0;
    // glideSamples counts samples, since pitchGlide steps once a sample. It stays out of the glide
    // while the last note started without glide (glideOff).
    glideSamples = truncClamped(static_cast<double>(glideSeconds) * sampleRate, 0, 1 << 30);
    if (!glideOff)
      pitchGlide.setCount(glideSamples);
    const int32_t c = controllerGlideCount(sampleRate);
    setGlideCount(bendGlide, c);
    setGlideCount(modGlide, c);
    setGlideCount(xGlide, c);
    setGlideCount(yGlide, c);
    setGlideCount(zGlide, c);
    setGlideCount(driftGlide, driftGlideCount(sampleRate));
    rateChanged = false;
  }
  position = 0;

  driftCounter += 64;
  if (driftCounter >= driftPeriod)
  {
    driftTarget = nextBipolarFloat(seed);
    driftCounter = 0;
    const double period =
        (static_cast<double>(std::fabs(nextBipolarFloat(seed))) + 1.0) * sampleRate * 8.0;
    // Clamped so that adding 64 to driftCounter cannot overflow. The period is 8 s times one plus
    // the magnitude of a second draw.
    driftPeriod = truncClamped(period, 0, std::numeric_limits<int32_t>::max() - 64);
  }
}

void InputVoice::_fill(int32_t from, int32_t to)
{
  if (from < 0)
    from = 0;
  if (to > 64)
    to = 64;
  if (from >= to)
    return;
  for (int32_t j = from; j < to; ++j)
    vel[j] = gate;
  if (pitchGlide.remaining < 0 && notePitch == pitchGlide.target)
  {
    // The glide is idle on this pitch: every sample is the same.
    const float p = pitchGlide.value;
    for (int32_t j = from; j < to; ++j)
      pitch[j] = p;
  }
  else
  {
    for (int32_t j = from; j < to; ++j)
      pitch[j] = pitchGlide.next(notePitch);
  }
  const float rate = static_cast<float>(sampleRate);
  uint32_t counter = timeCounter;
  // timeStep 0 (no note since reset) freezes time. The bound keeps base plus 64 steps below 2^31.
  if (rate > 0.f && timeStep <= 1 && counter < 0x7fffff00u)
  {
    // Below 2^31 the signed conversion gives the same float as the unsigned
    // one, and the loop has no carried dependency.
    const int32_t base = static_cast<int32_t>(counter);
    const int32_t step = static_cast<int32_t>(timeStep);
    // time reads the count after the sample's step: the first sample after a restart is 1/rate.
    for (int32_t j = from; j < to; ++j)
      time[j] = static_cast<float>(base + (j - from + 1) * step) / rate;
    counter += static_cast<uint32_t>(to - from) * timeStep;
  }
  else
  {
    for (int32_t j = from; j < to; ++j)
    {
      counter += timeStep;
      time[j] = rate > 0.f ? static_cast<float>(counter) / rate : 0.f;
    }
  }
  timeCounter = counter;
}

void InputVoice::handleEvent(const NoteEvent& event, int newOwner, bool glide, bool restartTime)
{
  int32_t t = event.time < 64 ? event.time : 64;
  if (t < 0)
    t = 0;
  switch (event.type)
  {
    case NoteEvent::kNoteOff:
      owner = 0;
      held = false;
      // Samples before the note off keep the old gate; from t on, the gate is 0.
      if (position < t)
        _fill(position, t);
      position = t;
      gate = 0.f;
      break;
    case NoteEvent::kSteal:
    {
      owner = static_cast<uint64_t>(newOwner);
      held = true;
      if (restartTime)
        timeCounter = 0;
      timeStep = 1;
      // With t = 10, samples up to 8 take the old state, sample 9 is the zero and the new gate
      // starts at 10. At t = 0 the zero is sample 0 and filling resumes at 1. The glide setting of
      // the note before carries on.
      const int32_t s = t > 0 ? t - 1 : 0;
      if (position < s)
        _fill(position, s);
      _fill(s, s + 1);
      vel[s] = 0.f;  // one sample of silence in the gate marks the retrigger
      notePitch = event.value;
      gate = event.velocity;
      position = t > 0 ? t : 1;
      break;
    }
    case NoteEvent::kNoteOn:
      owner = static_cast<uint64_t>(newOwner);
      held = true;
      if (restartTime)
        timeCounter = 0;
      timeStep = 1;
      glideOff = !glide;
      // Even without glide, the count of 1 takes two samples: the first returns the old pitch and
      // the next lands on the new one.
      pitchGlide.setCount(glide ? glideSamples : 1);
      if (position < t)
        _fill(position, t);
      position = t;
      notePitch = event.value;
      gate = event.velocity;
      break;
    default:
      break;
  }
}

void InputVoice::endVector(float bendRange)
{
  if (position < 64)
    _fill(position, 64);
  const SignalBlock bend = bendGlide(bendTarget);
  const SignalBlock drift = driftGlide(driftTarget);
  mod = modGlide(modTarget);
  x = xGlide(xTarget);
  y = yGlide(yTarget);
  // Pressure falls back to 0 when a note ends. The MPE main voice (record 0)
  // never plays a note of its own, so its pressure stays as received.
  if (gate == 0.f && index != 0)
  {
    zTarget = 0.f;
    z = zGlide(0.f);
  }
  else
  {
    z = zGlide(zTarget);
  }
  const float twelfth = 1.f / 12.f;
  // Bend is scaled by bendRange and divided by 12. Drift, a glide toward a target drawn in
  // beginVector, is scaled by driftAmount and 0.02.
  for (size_t j = 0; j < 64; ++j)
    pitch[j] = pitch[j] + (bend[j] * bendRange) * twelfth + (drift[j] * driftAmount) * 0.02f;
}

}  // namespace ko
