// The envelopes' steady step on 16 lanes (partials). Built with AVX-512 enabled
// and called only when the CPU reports it (see EnvelopeStage.cpp).

#include "processor/dsp/simd/Lanes16.h"
#include "processor/stages/EnvelopeKernel.h"

namespace ko
{

uint64_t detail::stepSteadyEnvelopesAvx512(const EnvelopeKernelArgs& args)
{
  return stepSteadyEnvelopesKernel<simd::Lanes16>(args);
}

}  // namespace ko
