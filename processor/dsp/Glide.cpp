/*
 * Turns a glide time into whole vectors (0.1 s at 48000 Hz gives 75) and steps BlockRamp. start
 * begins from the previous block's last sample so consecutive ramps join without a jump, step
 * shifts the whole block by one increment per vector, and settle pins every sample to the target.
 */
#include "processor/dsp/Glide.h"

#include "core/Numeric.h"

namespace ko
{

int32_t glideVectorCount(float seconds, float sampleRate)
{
  // NaN and anything below 1 give 1; the upper bound keeps the conversion exact.
  return truncateClamped<int32_t>(sampleRate * (seconds / 64.f), 1, 16777216);
}

void BlockRamp::start(float target, float inverseCount)
{
  const float s = current[kFloatsPerVector - 1];
  const float d = (target - s) * inverseCount;
  increment.fill(d);
  for (size_t i = 0; i < kFloatsPerVector; ++i)
    current[i] = s + d * kRampFractions.v[i];
}

void BlockRamp::step()
{
  for (size_t i = 0; i < kFloatsPerVector; ++i)
    current[i] += increment[i];
}

void BlockRamp::settle(float target)
{
  current.fill(target);
  increment.fill(0.f);
}

void BlockRamp::clear()
{
  current = SignalBlock{};
  increment = SignalBlock{};
}

}  // namespace ko
