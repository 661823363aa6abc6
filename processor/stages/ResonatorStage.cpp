// The resonators: cutoff and q of the vector, the two filters, the mono sum
// the reverb is sent.

#include "processor/stages/ResonatorStage.h"

#include "processor/engine/Patcher.h"
#include "processor/engine/Voice.h"
#include "core/Numeric.h"

#include <algorithm>
#include <cmath>

namespace ko
{

void ResonatorStage::setSampleRate(int rate)
{
  // Glide 2 keeps its default length.
  for (int i : {0, 1, 3, 4})
    resonatorGlides[i].setGlideTime(0.1f, static_cast<float>(rate));
}

void ResonatorStage::reset()
{
  for (LinearGlide& g : resonatorGlides)
    g.clear();
  resonatorFilters[0].reset();
  resonatorFilters[1].reset();
}

void ResonatorStage::wake(uint64_t vectors, int)
{
  for (LinearGlide& g : resonatorGlides)
    g.skip(vectors);
}

// The cutoff and q of the vector (the glides step) and the two filter jobs.
int prepareResonators(Voice& v, const VoiceContext& c, ResonatorJob jobs[2])
{
  const VoiceParams& P = *c.params;
  const int mode = truncateOrZero(P.resMode);
  // Only the voice-wide sums of the resonators' destinations count.
  float cutoffSum = 0.f, cutoffModSum = 0.f, qSum = 0.f;
  for (int k = 0; k < kVoicePartials; ++k)
  {
    cutoffSum += v.patcherOut[patcher::kResCutoff][k];
    cutoffModSum += v.patcherOut[patcher::kResCutoffMod][k];
    qSum += v.patcherOut[patcher::kResQ][k];
  }
  const float gF = v.resonatorGlides[3](P.resFreqP)[0];
  const float cut = std::exp2(gF * (cutoffModSum * 0.0625f) + cutoffSum * kInverseVoicePartials);
  const float target =
      std::max(std::min(qSum * kInverseVoicePartials * P.resQP + P.resQ, 0.99f), 0.01f);
  v.resonatorQ = v.resonatorGlides[1](target);
  const float q0 = v.resonatorQ[0];
  const float k = 1.f + 0.05f * std::max(std::min((q0 - 0.75f) / 0.25f, 1.f), 0.f);
  const float fc = cut * P.resFreq * k;
  v.resonatorCutoff.fill(fc);
  v.resonatorFilters[0].setDither(c.dither);
  v.resonatorFilters[1].setDither(c.dither);
  jobs[0] = {&v.resonatorFilters[0], &v.stereoOut[0], &v.resonatorCutoff, &v.resonatorQ,
             &v.resonatorLeft};
  jobs[1] = {&v.resonatorFilters[1], &v.stereoOut[1], &v.resonatorCutoff, &v.resonatorQ,
             &v.resonatorRight};
  return mode;
}

void finishResonators(Voice& v)
{
  for (int i = 0; i < kVoicePartials; ++i)
    v.resonatorMono[i] = v.resonatorLeft[i] + v.resonatorRight[i];
}

void processResonators(Voice& v, const VoiceContext& c)
{
  ResonatorJob jobs[2];
  const int mode = prepareResonators(v, c, jobs);
  ResonatorFilter::processGroup(jobs, 2, mode, static_cast<float>(c.sampleRate));
  finishResonators(v);
}

}  // namespace ko
