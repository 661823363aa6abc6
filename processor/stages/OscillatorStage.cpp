// The oscillators stage: per partial, the carrier and modulator frequencies,
// modulation depths, jitter amounts and amplitude for the partial bank.

#include "processor/Voice.h"

#include <algorithm>

namespace ko
{

void processOscillators(Voice& v, const VoiceContext& c)
{
  const VoiceParams& P = *c.params;
  v.fmMode = P.oscAmfm > 0.5f;

  float g[7];
  for (int k = 0; k < 7; ++k)
  {
    const float depth = k == 4 ? P.oscDepths[4] * P.oscDepths[4] : P.oscDepths[k];
    g[k] = v.oscDepthGlides[k](depth)[0];
  }

  SignalBlock& d12 = v.patcherOut[12];
  SignalBlock& d13 = v.patcherOut[13];
  SignalBlock& d14 = v.patcherOut[14];
  SignalBlock& d15 = v.patcherOut[15];
  SignalBlock& d16 = v.patcherOut[16];
  SignalBlock& d17 = v.patcherOut[17];
  const SignalBlock& d18 = v.patcherOut[18];
  SignalBlock& d19 = v.patcherOut[19];
  const float T = c.inverseSampleRate;
  const float pitchHz = P.oscPitch;

  for (int p = 0; p < kVoicePartials; ++p)
  {
    d12[p] = d12[p] * g[0] + P.oscOffset;
    d13[p] = d13[p] * g[1] + P.oscRatio;
    d14[p] = d14[p] * g[2];
    d15[p] = d15[p] * g[3];
    d16[p] = d16[p] * g[4];
    d17[p] = d18[p] + d17[p] * g[5];
    d19[p] = d19[p] * g[6];

    const float index = d15[p] + 0.1f * P.oscModIndex;
    d15[p] = std::max(std::min(index, 10.f), 0.f);
    d16[p] += P.oscAmp;
    v.partialAmps[p] = d16[p];
    d19[p] += P.oscCarrierNoise;
    v.carrierNoiseAmounts[p] = 0.25f * d19[p];
    d14[p] += P.oscModNoise;
    v.modNoiseAmounts[p] = 0.25f * d14[p];

    const float E = fastExp2(d17[p]);
    const float F = v.dopplerRatios[p];
    const float M = ((d13[p] * E) * pitchHz) * F + d12[p];
    const float C = (E * pitchHz) * F;
    v.amDepths[p] = d15[p];
    v.fmDepths[p] = 0.1f * d15[p];
    v.modFreqs[p] = M * T;
    v.carrierFreqs[p] = C * T;
    v.partialPitchHz[p] = E * pitchHz;
    v.placementAmps[p] = d16[p];
  }
}

}  // namespace ko
