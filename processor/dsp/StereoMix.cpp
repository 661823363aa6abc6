/*
 * Both entry points end in one kernel call chosen by SIMD path. The partial signals go on as one
 * flat float array, with partial p's samples at offset 64 p.
 */
#include "processor/dsp/StereoMix.h"

#include "processor/dsp/StereoMixKernel.h"
#include "processor/dsp/simd/Lanes4.h"

namespace ko
{

void mixStereoRamps(const float (*base)[64], const float (*slope)[64], const SignalBlock* signals,
                    SignalBlock& left, SignalBlock& right)
{
  // Without a given path, the CPU's own level is used.
  mixStereoRamps(base, slope, signals, left, right, cpuSimdLevel());
}

void mixStereoRamps(const float (*base)[64], const float (*slope)[64], const SignalBlock* signals,
                    SignalBlock& left, SignalBlock& right, SimdLevel path)
{
  static_assert(sizeof(SignalBlock) == 64 * sizeof(float), "partial signals lie 64 floats apart");
  pathForSimdLevel(path, &detail::mixAvx512, &detail::mixAvx2, &mixStereoKernel<simd::Lanes4>)(
      base, slope, signals[0].data, left.data, right.data);
}

}  // namespace ko
