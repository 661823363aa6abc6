// The oscillators stage: per partial, the carrier and modulator frequencies,
// modulation depths, jitter amounts and amplitude for the partial bank.

#include "processor/stages/OscillatorStage.h"

#include "processor/engine/Patcher.h"
#include "processor/engine/Voice.h"

#include "processor/dsp/simd/Lanes4.h"
#include "processor/stages/StageLanes.h"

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

  using V = simd::Lanes4;
  using F = V::F;
  const F g0 = V::set(g[0]), g1 = V::set(g[1]), g2 = V::set(g[2]), g3 = V::set(g[3]);
  const F g4 = V::set(g[4]), g5 = V::set(g[5]), g6 = V::set(g[6]);
  const F offsetBase = V::set(P.oscOffset), ratioBase = V::set(P.oscRatio);
  const F indexBase = V::set(0.1f * P.oscModIndex), ampBase = V::set(P.oscAmp);
  const F carrierNoiseBase = V::set(P.oscCarrierNoise), modNoiseBase = V::set(P.oscModNoise);
  const F quarter = V::set(0.25f), tenth = V::set(0.1f), ten = V::set(10.f);
  const F hz = V::set(pitchHz), period = V::set(T);
  for (size_t p = 0; p < kFloatsPerVector; p += V::kWidth)
  {
    const F o = V::add(V::mul(V::load(&offset[p]), g0), offsetBase);
    const F r = V::add(V::mul(V::load(&ratio[p]), g1), ratioBase);
    const F mn = V::add(V::mul(V::load(&modNoise[p]), g2), modNoiseBase);
    const F ix =
        stdMax<V>(stdMin<V>(V::add(V::mul(V::load(&index[p]), g3), indexBase), ten), V::zero());
    const F a = V::add(V::mul(V::load(&amp[p]), g4), ampBase);
    const F pt = V::add(V::load(&pitchAdd[p]), V::mul(V::load(&pitch[p]), g5));
    const F cn = V::add(V::mul(V::load(&carrierNoise[p]), g6), carrierNoiseBase);
    V::store(&offset[p], o);
    V::store(&ratio[p], r);
    V::store(&modNoise[p], mn);
    V::store(&index[p], ix);
    V::store(&amp[p], a);
    V::store(&pitch[p], pt);
    V::store(&carrierNoise[p], cn);
    V::store(&v.partialAmps[p], a);
    V::store(&v.carrierNoiseAmounts[p], V::mul(quarter, cn));
    V::store(&v.modNoiseAmounts[p], V::mul(quarter, mn));

    const F E = fastExp2Lanes<V>(pt);
    const F Fd = V::load(&v.dopplerRatios[p]);
    const F Ehz = V::mul(E, hz);
    const F M = V::add(V::mul(V::mul(V::mul(r, E), hz), Fd), o);
    const F C = V::mul(Ehz, Fd);
    V::store(&v.amDepths[p], ix);
    V::store(&v.fmDepths[p], V::mul(tenth, ix));
    V::store(&v.modFreqs[p], V::mul(M, period));
    V::store(&v.carrierFreqs[p], V::mul(C, period));
    V::store(&v.partialPitchHz[p], Ehz);
    V::store(&v.placementAmps[p], a);
  }
}

}  // namespace ko
