// The space stage's motion and outputs on 16 lanes (partials). Built with
// AVX-512 enabled and called only when the CPU reports it (see SpaceStage.cpp).

#include "processor/dsp/simd/Lanes16.h"
#include "processor/stages/SpaceKernel.h"

namespace ko
{

void detail::moveSpacePointsAvx512(const SpaceKernelArgs& args)
{
  moveSpacePointsKernel<simd::Lanes16>(args);
}

void detail::writeSpaceOutputsAvx512(const SpaceOutputArgs& args)
{
  writeSpaceOutputsKernel<simd::Lanes16>(args);
}

}  // namespace ko
