// The oscillators stage on 16 lanes (partials). Built with AVX-512 enabled and
// called only when the CPU reports it (see OscillatorStage.cpp).

#include "processor/dsp/simd/Lanes16.h"
#include "processor/stages/OscillatorKernel.h"

namespace ko
{

void detail::runOscillatorsAvx512(const OscillatorKernelArgs& args)
{
  stepOscillatorKernel<simd::Lanes16>(args);
}

}  // namespace ko
