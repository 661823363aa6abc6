/*
 * Keeps the tempo phasor in step with the host transport and steps it, with the note converter,
 * once per 64-sample vector. setTime runs once per host block and sets phase and increment.
 * processVector writes one phasor block from them and counts the samples since the last setTime,
 * which the next setTime uses to measure the rate.
 */
#include "processor/input/AudioContext.h"

#include <cmath>

namespace ko
{

void TempoClock::setTime(bool playing, double position, double bpm, double sampleRate)
{
  // A non-finite position or tempo leaves every field as it was, samplesSinceTime included.
  if (!std::isfinite(position) || !std::isfinite(bpm))
    return;
  const bool moving = playing && position != lastPosition;
  const bool started = playing && !wasPlaying;
  double fraction = 0.0;
  if (moving)
  {
    fraction = position > 0.0 ? position - std::floor(position) : position;
    phase = static_cast<float>(fraction);
    if (started)
    {
      phase = 0.f;
      // Quarter notes per sample: 120 bpm at 48000 Hz gives 2/48000, about 4.2e-5.
      const double rate = 1.0 / sampleRate / 60.0 * bpm;
      // A host rate or tempo that gives no usable number runs the phasor at 0.
      increment = std::isfinite(rate) && rate > 0.0 ? (rate > 1.0 ? 1.0 : rate) : 0.0;
    }
    else if (samplesSinceTime > 0)
    {
      // Fraction moved since the last block, wrapped across the beat: from 0.9 to 0.1 over 4800
      // samples gives 0.2/4800.
      double d = fraction - lastFraction;
      if (d < 0.0)
        d += 1.0;
      double rate = d / static_cast<double>(samplesSinceTime);
      if (!(rate >= 0.0))
        rate = 0.0;
      else if (rate > 1.0)
        rate = 1.0;
      increment = rate;
    }
    // No vector since the previous block: keep the rate measured before.
  }
  else
  {
    // With increment 0, processVector writes -1 in every sample.
    phase = -1.f;
    increment = 0.0;
    fraction = 0.0;
  }
  lastPosition = position;
  lastFraction = fraction;
  wasPlaying = playing;
  samplesSinceTime = 0;
}

void TempoClock::processVector()
{
  for (size_t i = 0; i < kFloatsPerVector; ++i)
  {
    phasor[i] = phase;
    phase = static_cast<float>(static_cast<double>(phase) + increment);
    if (phase > 1.f)
      phase = phase - 1.f;
  }
  samplesSinceTime += kFloatsPerVector;
}

AudioContext::AudioContext(size_t inputCount, size_t outputCount)
    : inputs(inputCount), outputs(outputCount)
{
}

void AudioContext::setSampleRate(int sampleRate)
{
  converter.setSampleRate(static_cast<double>(sampleRate));
}

void AudioContext::setTime(bool playing, double position, double bpm, double sampleRate)
{
  clock.setTime(playing, position, bpm, sampleRate);
}

void AudioContext::processVector(int startOffset)
{
  clock.processVector();
  converter.processVector(startOffset);
}

void AudioContext::clear()
{
  // With wasPlaying false, the next playing setTime counts as a start, so the rate is taken from
  // bpm again.
  clock.increment = 0.0;
  clock.wasPlaying = false;
  converter.clear();
}

}  // namespace ko
