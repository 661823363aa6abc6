// The voice output: the voice's gain ramp on the resonators' channels.

#include "processor/stages/OutputStage.h"

#include "processor/engine/Patcher.h"
#include "processor/engine/Voice.h"

#include <algorithm>
#include <cmath>

namespace ko
{

// Only a non-finite gain is zeroed; a finite one survives, so the next vector ramps on from it.
void OutputStage::reset()
{
  if (!std::isfinite(lastOutputGain))
    lastOutputGain = 0.f;
}

// The gain is outAmpP times the mean of the amp destination over the partials, plus (0.1 * level)
// squared, clamped to [0, 8]: level 10 with outAmpP 0 gives 1. It ramps over the vector from the
// previous gain.
void processVoiceOutput(Voice& v, const VoiceContext& c)
{
  const VoiceParams& P = *c.params;
  float sum = 0.f;
  for (int k = 0; k < kVoicePartials; ++k)
    sum += v.patcherOut[patcher::kOutAmp][k];
  const float m = sum * kInverseVoicePartials;
  const float level = 0.1f * P.outLevel;
  float g = P.outAmpP * m + level * level;
  g = std::min(g, 8.f);
  g = std::max(g, 0.f);
  v.outputGainRamp.ramp(v.lastOutputGain, g);
  v.lastOutputGain = g;
  for (int i = 0; i < kSamplesPerVector; ++i)
  {
    v.outputLeft[i] = v.outputGainRamp[i] * v.resonatorLeft[i];
    v.outputRight[i] = v.outputGainRamp[i] * v.resonatorRight[i];
  }
}

}  // namespace ko
