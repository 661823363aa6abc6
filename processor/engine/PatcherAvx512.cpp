// The patcher's block arithmetic on 16 lanes. Built with AVX-512 enabled and used
// only when the CPU reports it (see Engine.cpp).

#include "processor/dsp/simd/Lanes16.h"
#include "processor/engine/PatcherKernel.h"

namespace ko
{

const detail::PatcherKernels detail::kPatcherKernelsAvx512 = {
    sumPatcherRowKernel<simd::Lanes16>, clearPatcherBlockKernel<simd::Lanes16>};

}  // namespace ko
