// The oscillators stage on 8 lanes (partials). Built with AVX2 enabled and
// called only when the CPU reports it (see OscillatorStage.cpp).

#include "processor/dsp/simd/Lanes8.h"
#include "processor/stages/OscillatorKernel.h"

namespace ko
{

void detail::runOscillatorsAvx2(const OscillatorKernelArgs& args)
{
  stepOscillatorKernel<simd::Lanes8>(args);
}

}  // namespace ko
