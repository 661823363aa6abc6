// The envelopes' steady step on 8 lanes (partials). Built with AVX2 enabled
// and called only when the CPU reports it (see EnvelopeStage.cpp).

#include "processor/dsp/simd/Lanes8.h"
#include "processor/stages/EnvelopeKernel.h"

namespace ko
{

uint64_t detail::stepSteadyEnvelopesAvx2(const EnvelopeKernelArgs& args)
{
  return stepSteadyEnvelopesKernel<simd::Lanes8>(args);
}

}  // namespace ko
