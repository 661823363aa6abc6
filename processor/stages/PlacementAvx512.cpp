// The placement gains on 16 lanes (partials). Built with AVX-512 enabled and
// called only when the CPU reports it (see PlacementStage.cpp).

#include "processor/dsp/simd/Lanes16.h"
#include "processor/stages/PlacementKernel.h"

namespace ko
{

void detail::stepPlacementAvx512(const PlacementKernelArgs& args)
{
  stepPlacementKernel<simd::Lanes16>(args);
}

}  // namespace ko
