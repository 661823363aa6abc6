// The gates' followers on 16 lanes (partials). Built with AVX-512 enabled and
// called only when the CPU reports it (see GateStage.cpp).

#include "processor/dsp/simd/Lanes16.h"
#include "processor/stages/GateKernel.h"

namespace ko
{

void detail::stepGatesAvx512(const GateKernelArgs& args)
{
  stepGatesKernel<simd::Lanes16>(args);
}

}  // namespace ko
