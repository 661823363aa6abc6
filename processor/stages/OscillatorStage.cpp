// The oscillators stage: per partial, the carrier and modulator frequencies,
// modulation depths, jitter amounts and amplitude for the partial bank.

#include "processor/stages/OscillatorStage.h"

#include "processor/engine/Patcher.h"
#include "processor/engine/Voice.h"

#include "processor/dsp/simd/Lanes4.h"
#include "processor/stages/OscillatorKernel.h"

#include <algorithm>

namespace ko
{

// Sets every one of the seven depth glides to a 0.1 second glide at the new rate, so a depth
// change takes about that long to settle.
void OscillatorStage::setSampleRate(int rate)
{
  for (LinearGlide& g : oscDepthGlides)
    g.setGlideTime(0.1f, static_cast<float>(rate));
}

// Only a glide whose state is not finite is cleared; a finite glide keeps its position, because a
// NaN or infinity would otherwise stay in the glide and reach every later depth.
void OscillatorStage::reset()
{
  for (LinearGlide& g : oscDepthGlides)
    clearIfNotFinite(g);
}

// Advances each depth glide by the vectors that were skipped, so the glides continue from where
// stepping every vector would have left them; the sample rate is not used.
void OscillatorStage::wake(uint64_t vectors, int)
{
  for (LinearGlide& g : oscDepthGlides)
    g.skip(vectors);
}

void processOscillators(Voice& v, const VoiceContext& c)
{
  const VoiceParams& P = *c.params;
  // The AM/FM switch is a continuous parameter read as on above its midpoint: 0.7 selects FM, and
  // 0.5 does not.
  v.fmMode = P.oscAmfm > 0.5f;

  // The depths in the order of the depth glides; the amplitude's is squared.
  const float depths[7] = {P.oscOffsetP,          P.oscRatioP, P.oscModNoiseP,    P.oscModIndexP,
                           P.oscAmpP * P.oscAmpP, P.oscPitchP, P.oscCarrierNoiseP};
  // Each glide steps one vector toward its depth, and only its first sample is taken, so a depth
  // holds for the whole vector; g[k] must stay in the order of depths[k] and of the glides.
  float g[7];
  for (int k = 0; k < 7; ++k)
    g[k] = v.oscDepthGlides[k](depths[k])[0];

  SignalBlock* d = v.patcherOut;
  // Aggregate initialisation fills the fields by position, so this order must match
  // OscillatorKernelArgs. The mod index base is scaled here and its depth is not: an index of 5
  // reaches the kernel as 0.5.
  detail::OscillatorKernelArgs args{d[patcher::kOscOffset].data,
                                    d[patcher::kOscRatio].data,
                                    d[patcher::kOscModNoise].data,
                                    d[patcher::kOscModIndex].data,
                                    d[patcher::kOscAmp].data,
                                    d[patcher::kOscPitch].data,
                                    d[patcher::kOscCarrierNoise].data,
                                    d[patcher::kOscPitchAdd].data,
                                    v.dopplerRatios.data,
                                    v.partialAmps.data,
                                    v.carrierNoiseAmounts.data,
                                    v.modNoiseAmounts.data,
                                    v.amDepths.data,
                                    v.fmDepths.data,
                                    v.modFreqs.data,
                                    v.carrierFreqs.data,
                                    v.partialPitchHz.data,
                                    v.placementAmps.data,
                                    {g[0], g[1], g[2], g[3], g[4], g[5], g[6]},
                                    P.oscOffset,
                                    P.oscRatio,
                                    P.oscModNoise,
                                    0.1f * P.oscModIndex,
                                    P.oscAmp,
                                    P.oscCarrierNoise,
                                    P.oscPitch,
                                    c.inverseSampleRate};
  // The CPU's SIMD level is read on every call, and runOscillators picks the kernel from it.
  detail::runOscillators(args, cpuSimdLevel());
}

// pathForSimdLevel returns one of the AVX-512, AVX2 or four-lane kernels for the given level, and
// that kernel is called once with the same arguments.
void detail::runOscillators(const OscillatorKernelArgs& args, SimdLevel path)
{
  pathForSimdLevel(path, &runOscillatorsAvx512, &runOscillatorsAvx2,
                   &stepOscillatorKernel<simd::Lanes4>)(args);
}

}  // namespace ko
