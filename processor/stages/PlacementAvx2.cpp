// The placement gains on 8 lanes (partials). Built with AVX2 enabled and
// called only when the CPU reports it (see PlacementStage.cpp).

#include "processor/dsp/simd/Lanes8.h"
#include "processor/stages/PlacementKernel.h"

namespace ko
{

void detail::stepPlacementAvx2(const PlacementKernelArgs& args)
{
  stepPlacementKernel<simd::Lanes8>(args);
}

}  // namespace ko
