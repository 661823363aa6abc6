#include "processor/dsp/StereoMix.h"

#include "processor/dsp/StereoMixKernel.h"
#include "processor/dsp/simd/Lanes4.h"

namespace ko
{

void mixStereoRamps(const float (*base)[64], const float (*slope)[64], const SignalBlock* signals,
                    SignalBlock& left, SignalBlock& right)
{
  mixStereoRamps(base, slope, signals, left, right, cpuSimdLevel());
}

void mixStereoRamps(const float (*base)[64], const float (*slope)[64], const SignalBlock* signals,
                    SignalBlock& left, SignalBlock& right, SimdLevel path)
{
  static_assert(sizeof(SignalBlock) == 64 * sizeof(float), "partial signals lie 64 floats apart");
  switch (usableSimdLevel(path))
  {
    case SimdLevel::kAvx512:
      detail::mixAvx512(base, slope, signals[0].data, left.data, right.data);
      break;
    case SimdLevel::kAvx2:
      detail::mixAvx2(base, slope, signals[0].data, left.data, right.data);
      break;
    default:
      mixStereoKernel<simd::Lanes4>(base, slope, signals[0].data, left.data, right.data);
      break;
  }
}

}  // namespace ko
