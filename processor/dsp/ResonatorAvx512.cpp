// The resonators' lane kernel on 16 lanes. Built with AVX-512 enabled and
// called only when the CPU reports it (see Resonator.cpp).

#include "processor/dsp/ResonatorKernel.h"
#include "processor/dsp/simd/Lanes16.h"

namespace ko
{
void detail::runLanesAvx512(LaneData& data)
{
  Kernel<simd::Lanes16>::run(data);
}

}  // namespace ko
