// The stereo mix on 8 lanes (samples). Built with AVX2 enabled and called
// only when the CPU reports it (see StereoMix.cpp).

#include "processor/dsp/StereoMix.h"
#include "processor/dsp/StereoMixKernel.h"
#include "processor/dsp/simd/Lanes8.h"

namespace ko
{

void detail::mixAvx2(const float (*base)[64], const float (*slope)[64], const float* signals,
                     float* left, float* right)
{
  mixStereoKernel<simd::Lanes8>(base, slope, signals, left, right);
}

}  // namespace ko
