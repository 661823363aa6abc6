// The space stage's motion and outputs on 8 lanes (partials). Built with
// AVX2 enabled and called only when the CPU reports it (see SpaceStage.cpp).

#include "processor/dsp/simd/Lanes8.h"
#include "processor/stages/SpaceKernel.h"

namespace ko
{

void detail::moveSpacePointsAvx2(const SpaceKernelArgs& args)
{
  moveSpacePointsKernel<simd::Lanes8>(args);
}

void detail::writeSpaceOutputsAvx2(const SpaceOutputArgs& args)
{
  writeSpaceOutputsKernel<simd::Lanes8>(args);
}

}  // namespace ko
