// The oscillators stage: per partial, the carrier and modulator frequencies,
// modulation depths, jitter amounts and amplitude for the partial bank.

#include "processor/stages/OscillatorStage.h"

#include "processor/engine/Patcher.h"
#include "processor/engine/Voice.h"

#include <algorithm>

namespace ko
{

void OscillatorStage::setSampleRate(int rate)
{
  for (LinearGlide& g : oscDepthGlides)
    g.setGlideTime(0.1f, static_cast<float>(rate));
}

void processOscillators(Voice& v, const VoiceContext& c)
{
  const VoiceParams& P = *c.params;
  v.fmMode = P.oscAmfm > 0.5f;

  // The depths in the order of the depth glides; the amplitude's is squared.
  const float depths[7] = {P.oscOffsetP,          P.oscRatioP, P.oscModNoiseP,    P.oscModIndexP,
                           P.oscAmpP * P.oscAmpP, P.oscPitchP, P.oscCarrierNoiseP};
  float g[7];
  for (int k = 0; k < 7; ++k)
    g[k] = v.oscDepthGlides[k](depths[k])[0];

  SignalBlock& offset = v.patcherOut[patcher::kOscOffset];
  SignalBlock& ratio = v.patcherOut[patcher::kOscRatio];
  SignalBlock& modNoise = v.patcherOut[patcher::kOscModNoise];
  SignalBlock& index = v.patcherOut[patcher::kOscModIndex];
  SignalBlock& amp = v.patcherOut[patcher::kOscAmp];
  SignalBlock& pitch = v.patcherOut[patcher::kOscPitch];
  const SignalBlock& pitchAdd = v.patcherOut[patcher::kOscPitchAdd];
  SignalBlock& carrierNoise = v.patcherOut[patcher::kOscCarrierNoise];
  const float T = c.inverseSampleRate;
  const float pitchHz = P.oscPitch;

  for (int p = 0; p < kVoicePartials; ++p)
  {
    offset[p] = offset[p] * g[0] + P.oscOffset;
    ratio[p] = ratio[p] * g[1] + P.oscRatio;
    modNoise[p] = modNoise[p] * g[2];
    index[p] = index[p] * g[3];
    amp[p] = amp[p] * g[4];
    pitch[p] = pitchAdd[p] + pitch[p] * g[5];
    carrierNoise[p] = carrierNoise[p] * g[6];

    index[p] = std::max(std::min(index[p] + 0.1f * P.oscModIndex, 10.f), 0.f);
    amp[p] += P.oscAmp;
    v.partialAmps[p] = amp[p];
    carrierNoise[p] += P.oscCarrierNoise;
    v.carrierNoiseAmounts[p] = 0.25f * carrierNoise[p];
    modNoise[p] += P.oscModNoise;
    v.modNoiseAmounts[p] = 0.25f * modNoise[p];

    const float E = fastExp2(pitch[p]);
    const float F = v.dopplerRatios[p];
    const float M = ((ratio[p] * E) * pitchHz) * F + offset[p];
    const float C = (E * pitchHz) * F;
    v.amDepths[p] = index[p];
    v.fmDepths[p] = 0.1f * index[p];
    v.modFreqs[p] = M * T;
    v.carrierFreqs[p] = C * T;
    v.partialPitchHz[p] = E * pitchHz;
    v.placementAmps[p] = amp[p];
  }
}

}  // namespace ko
