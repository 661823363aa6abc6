#pragma once
// The oscillators stage's per-partial arithmetic written once over a lane
// type V whose lanes are partials. Included by one source file per
// instruction set (OscillatorStage.cpp for SSE2, OscillatorAvx2.cpp,
// OscillatorAvx512.cpp); internal linkage, as the lane types. Audio thread:
// allocates nothing.

#include "processor/dsp/simd/Cpu.h"
#include "processor/stages/StageCommon.h"
#include "processor/stages/StageLanes.h"

namespace ko
{
namespace detail
{

// One vector's blocks, kVoicePartials floats each, and settings.
struct OscillatorKernelArgs
{
  // Patcher destinations, rewritten with their values after depth and base.
  float* offset;
  float* ratio;
  float* modNoise;
  float* index;
  float* amp;
  float* pitch;
  float* carrierNoise;
  const float* pitchAdd;
  const float* dopplerRatios;
  // What the stage fills.
  float* partialAmps;
  float* carrierNoiseAmounts;
  float* modNoiseAmounts;
  float* amDepths;
  float* fmDepths;
  float* modFreqs;
  float* carrierFreqs;
  float* partialPitchHz;
  float* placementAmps;
  // The glided depths: offset, ratio, modulator noise, index, amplitude,
  // pitch, carrier noise.
  float depths[7];
  float offsetBase;
  float ratioBase;
  float modNoiseBase;
  float indexBase;  // already times 0.1
  float ampBase;
  float carrierNoiseBase;
  float pitchHz;
  float samplePeriod;
};

// The kernel on the given path: the narrower of it and the CPU's; every path
// gives the same bits.
void runOscillators(const OscillatorKernelArgs& args, SimdLevel path);
// Only to be called when the CPU has the instruction set.
void runOscillatorsAvx2(const OscillatorKernelArgs& args);
void runOscillatorsAvx512(const OscillatorKernelArgs& args);

}  // namespace detail

namespace
{

template <class V>
void stepOscillatorKernel(const detail::OscillatorKernelArgs& a)
{
  using F = typename V::F;
  const F g0 = V::set(a.depths[0]), g1 = V::set(a.depths[1]), g2 = V::set(a.depths[2]);
  const F g3 = V::set(a.depths[3]), g4 = V::set(a.depths[4]), g5 = V::set(a.depths[5]);
  const F g6 = V::set(a.depths[6]);
  const F offsetBase = V::set(a.offsetBase), ratioBase = V::set(a.ratioBase);
  const F indexBase = V::set(a.indexBase), ampBase = V::set(a.ampBase);
  const F carrierNoiseBase = V::set(a.carrierNoiseBase), modNoiseBase = V::set(a.modNoiseBase);
  const F quarter = V::set(0.25f), tenth = V::set(0.1f), ten = V::set(10.f);
  const F hz = V::set(a.pitchHz), period = V::set(a.samplePeriod);
  for (int p = 0; p < kVoicePartials; p += V::kWidth)
  {
    const F o = V::add(V::mul(V::load(a.offset + p), g0), offsetBase);
    const F r = V::add(V::mul(V::load(a.ratio + p), g1), ratioBase);
    const F mn = V::add(V::mul(V::load(a.modNoise + p), g2), modNoiseBase);
    const F ix =
        stdMax<V>(stdMin<V>(V::add(V::mul(V::load(a.index + p), g3), indexBase), ten), V::zero());
    const F am = V::add(V::mul(V::load(a.amp + p), g4), ampBase);
    const F pt = V::add(V::load(a.pitchAdd + p), V::mul(V::load(a.pitch + p), g5));
    const F cn = V::add(V::mul(V::load(a.carrierNoise + p), g6), carrierNoiseBase);
    V::store(a.offset + p, o);
    V::store(a.ratio + p, r);
    V::store(a.modNoise + p, mn);
    V::store(a.index + p, ix);
    V::store(a.amp + p, am);
    V::store(a.pitch + p, pt);
    V::store(a.carrierNoise + p, cn);
    V::store(a.partialAmps + p, am);
    V::store(a.carrierNoiseAmounts + p, V::mul(quarter, cn));
    V::store(a.modNoiseAmounts + p, V::mul(quarter, mn));

    const F E = fastExp2Lanes<V>(pt);
    const F doppler = V::load(a.dopplerRatios + p);
    const F Ehz = V::mul(E, hz);
    const F M = V::add(V::mul(V::mul(V::mul(r, E), hz), doppler), o);
    const F C = V::mul(Ehz, doppler);
    V::store(a.amDepths + p, ix);
    V::store(a.fmDepths + p, V::mul(tenth, ix));
    V::store(a.modFreqs + p, V::mul(M, period));
    V::store(a.carrierFreqs + p, V::mul(C, period));
    V::store(a.partialPitchHz + p, Ehz);
    V::store(a.placementAmps + p, am);
  }
}

}  // namespace
}  // namespace ko
