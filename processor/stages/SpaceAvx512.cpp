// The space stage's per-partial pass on 16 lanes (partials). Built with
// AVX-512 enabled and called only when the CPU reports it (see SpaceStage.cpp).

#include "processor/dsp/simd/Lanes16.h"
#include "processor/stages/SpaceKernel.h"

namespace ko
{

void detail::processSpaceLanesAvx512(const SpaceLaneArgs& args)
{
  processSpaceLanesKernel<simd::Lanes16>(args);
}

}  // namespace ko
