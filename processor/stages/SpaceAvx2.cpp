// The space stage's per-partial pass on 8 lanes (partials). Built with
// AVX2 enabled and called only when the CPU reports it (see SpaceStage.cpp).

#include "processor/dsp/simd/Lanes8.h"
#include "processor/stages/SpaceKernel.h"

namespace ko
{

void detail::processSpaceLanesAvx2(const SpaceLaneArgs& args)
{
  processSpaceLanesKernel<simd::Lanes8>(args);
}

}  // namespace ko
