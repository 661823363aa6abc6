// The gates' followers on 8 lanes (partials). Built with AVX2 enabled and
// called only when the CPU reports it (see GateStage.cpp).

#include "processor/dsp/simd/Lanes8.h"
#include "processor/stages/GateKernel.h"

namespace ko
{

void detail::stepGatesAvx2(const GateKernelArgs& args)
{
  stepGatesKernel<simd::Lanes8>(args);
}

}  // namespace ko
