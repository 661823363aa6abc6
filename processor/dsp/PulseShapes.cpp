/*
 * Fills pulse tables by evaluating a shape function on a phase that restarts at each step of a
 * rhythm. Each step's gain, 1 or 0, is read from one bit of the rhythm's pattern.
 */
#include "processor/dsp/PulseShapes.h"

#include <cmath>

namespace ko
{

const int kPulseRhythmSteps[kPulseRhythmCount] = {1, 2, 2, 3, 3, 3, 4, 4, 4, 4, 4};
const int kPulseRhythmPatterns[kPulseRhythmCount] = {1, 3, 2, 7, 6, 4, 15, 14, 12, 10, 8};

float pulseShapeValue(int shape, float x)
{
  switch (shape)
  {
    case 0:
    {
      const float d = x - 0.5f;
      return std::exp2(-16.f * d * d);
    }
    case 1:
      return 1.f;
    case 2:
      return x;
    case 3:
    {
      if (x < 0.25f)
        return 0.25f * x;
      const float d = x - 0.2f;
      return 0.25f * x + 1.172f * d * d;
    }
    case 4:
      return 1.f - x;
    case 5:
    {
      const float d = 1.f - x;
      return d * d;
    }
    case 6:
      return x < 0.5f ? 0.5f : 1.f;
    default:
      return 0.f;
  }
}

void makeShapeTable(std::vector<float>& table, int shape, int rhythm, int)
{
  const size_t n = table.size();
  if (n == 0)
    return;
  if (rhythm < 0 || rhythm >= kPulseRhythmCount || shape < 0 || shape >= kPulseShapeCount)
  {
    for (float& v : table)
      v = 0.f;
    return;
  }
  const size_t steps = size_t(kPulseRhythmSteps[rhythm]);
  const int pattern = kPulseRhythmPatterns[rhythm];
  size_t stepLength = n / steps;
  if (stepLength == 0)
    stepLength = 1;
  const float d = 1.f / float(stepLength);

  // Gain starts at 1 because every listed pattern sets its first step's bit. Phase starts at 0,
  // and the first entry is forced to 0 at the end.
  float phase = 0.f, gain = 1.f;
  size_t j = 0, s = 0;
  for (size_t i = 0; i < n; ++i)
  {
    ++j;
    if (j >= stepLength)
    {
      ++s;
      // Example with n = 768 and rhythm 2 (2 steps, pattern 2): stepLength is 384, and at i = 383
      // s becomes 1 and gain = (2 >> 0) & 1 = 0, so the second half is silent. Once s reaches
      // steps, from entry steps·stepLength − 1 on, gain is 0.
      gain = (s < steps && ((pattern >> (steps - 1 - s)) & 1)) ? 1.f : 0.f;
      phase = 0.f;
      j = 0;
    }
    else
    {
      phase += d;
    }
    table[i] = pulseShapeValue(shape, phase) * gain;
  }
  table[0] = 0.f;
  table[n - 1] = 0.f;
}

}  // namespace ko
