// The patcher's block arithmetic on 8 lanes. Built with AVX2 enabled and used
// only when the CPU reports it (see Engine.cpp).

#include "processor/dsp/simd/Lanes8.h"
#include "processor/engine/PatcherKernel.h"

namespace ko
{

const detail::PatcherKernels detail::kPatcherKernelsAvx2 = {sumPatcherRowKernel<simd::Lanes8>,
                                                            clearPatcherBlockKernel<simd::Lanes8>};

}  // namespace ko
