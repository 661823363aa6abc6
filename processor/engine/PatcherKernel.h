#pragma once
// The patcher's block arithmetic written once over a lane type V: a
// destination's sum of weighted source blocks, and the clearing of an
// unrouted destination. Included by one source file per instruction set
// (Engine.cpp for SSE2, PatcherAvx2.cpp, PatcherAvx512.cpp); internal
// linkage, as the lane types. Audio thread: allocates nothing.

#include "processor/dsp/SignalBlock.h"
#include "processor/dsp/simd/Cpu.h"

namespace ko
{
namespace detail
{

// dest = (s + blocks[0] * gains[0] + ... + blocks[count - 1] * gains[count - 1])
// * destGain, sample by sample, summed in that order.
using PatcherRowSum = void (*)(float* dest, float s, const float* const* blocks, const float* gains,
                               int count, float destGain);
// Zeros in every sample.
using PatcherClear = void (*)(float* dest);

struct PatcherKernels
{
  PatcherRowSum sumRow;
  PatcherClear clear;
};

// The kernels of the given path: the narrower of it and the CPU's; every path
// gives the same bits.
const PatcherKernels& choosePatcherKernels(SimdLevel path);
// Only to be used when the CPU has the instruction set.
extern const PatcherKernels kPatcherKernelsAvx2;
extern const PatcherKernels kPatcherKernelsAvx512;

}  // namespace detail

namespace
{

// Four lane vectors at a time, so that the sums stay in registers.
template <class V>
void sumPatcherRowKernel(float* dest, float s, const float* const* blocks, const float* gains,
                         int count, float destGain)
{
  using F = typename V::F;
  const F start = V::set(s), scale = V::set(destGain);
  for (int k = 0; k < kSamplesPerVector; k += 4 * V::kWidth)
  {
    F a0 = start, a1 = start, a2 = start, a3 = start;
    for (int r = 0; r < count; ++r)
    {
      const float* x = blocks[r] + k;
      const F g = V::set(gains[r]);
      a0 = V::add(a0, V::mul(V::load(x), g));
      a1 = V::add(a1, V::mul(V::load(x + V::kWidth), g));
      a2 = V::add(a2, V::mul(V::load(x + 2 * V::kWidth), g));
      a3 = V::add(a3, V::mul(V::load(x + 3 * V::kWidth), g));
    }
    float* d = dest + k;
    V::store(d, V::mul(a0, scale));
    V::store(d + V::kWidth, V::mul(a1, scale));
    V::store(d + 2 * V::kWidth, V::mul(a2, scale));
    V::store(d + 3 * V::kWidth, V::mul(a3, scale));
  }
}

// Plain stores, not a string instruction: most destinations are cleared in
// every vector and the string's start-up cost outweighs the stores.
template <class V>
void clearPatcherBlockKernel(float* dest)
{
  const typename V::F z = V::zero();
  for (int k = 0; k < kSamplesPerVector; k += 4 * V::kWidth)
  {
    V::store(dest + k, z);
    V::store(dest + k + V::kWidth, z);
    V::store(dest + k + 2 * V::kWidth, z);
    V::store(dest + k + 3 * V::kWidth, z);
  }
}

}  // namespace
}  // namespace ko
