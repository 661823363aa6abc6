// The resonators' lane kernel on 8 lanes. Built with AVX2 enabled and called
// only when the CPU reports AVX2 (see Resonator.cpp).

#include "processor/dsp/ResonatorKernel.h"
#include "processor/dsp/simd/Lanes8.h"

namespace ko
{
void detail::runLanesAvx2(LaneData& data, int lanes)
{
  if (lanes > 8)
    Kernel<Multi<simd::Lanes8, 2>>::run(data);
  else
    Kernel<simd::Lanes8>::run(data);
}

}  // namespace ko
