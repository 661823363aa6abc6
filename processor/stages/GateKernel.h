#pragma once
// The gates' followers written once over a lane type V whose lanes are
// partials. Included by one source file per instruction set (GateStage.cpp
// for SSE2, GateAvx2.cpp, GateAvx512.cpp); internal linkage, as the lane
// types. Audio thread: allocates nothing.

#include "processor/dsp/simd/Cpu.h"
#include "processor/stages/GateStage.h"
#include "processor/stages/StageLanes.h"

namespace ko
{
namespace detail
{

// What one vector's step reads and writes besides the followers.
struct GateKernelArgs
{
  GateFollowers* followers;
  // The patcher's two level destinations, scaled in place by their depths.
  float* level1;
  float* level2;
  float level1Depth;
  float level2Depth;
  float levelBase;  // "gates/level"
  // Each partial's pitch in Hz, read when the followers low-pass.
  const float* pitchHz;
  bool lopass;
  // The base of the coefficients without the low-pass, and the pitch's
  // scale with it.
  float sharedBase;
  float pitchScale;
  float* gates;  // out: each partial's gate
};

// The step on the given path: the narrower of it and the CPU's; every path
// gives the same bits.
void stepGates(const GateKernelArgs& args, SimdLevel path);
// Only to be called when the CPU has the instruction set.
void stepGatesAvx2(const GateKernelArgs& args);
void stepGatesAvx512(const GateKernelArgs& args);

}  // namespace detail

namespace
{

template <class V>
void stepGatesKernel(const detail::GateKernelArgs& a)
{
  using F = typename V::F;
  GateFollowers& g = *a.followers;
  const F level1 = V::set(a.level1Depth), level2 = V::set(a.level2Depth);
  const F levelBase = V::set(a.levelBase);
  const F eight = V::set(8.f), zero = V::zero(), one = V::set(1.f), two = V::set(2.f);
  const F most = V::set(0.75f);
  const F shared = V::set(a.sharedBase), scale = V::set(a.pitchScale);
  const F attackScale = V::set(1100.f), upperScale = V::set(11.f), lowerScale = V::set(2.2f);
  for (int k = 0; k < kVoicePartials; k += V::kWidth)
  {
    const F l1 = V::mul(V::load(a.level1 + k), level1);
    const F l2 = V::mul(V::load(a.level2 + k), level2);
    V::store(a.level1 + k, l1);
    V::store(a.level2 + k, l2);
    const F x = stdMax<V>(stdMin<V>(V::add(V::add(l1, levelBase), l2), eight), zero);
    const F base = a.lopass ? V::mul(V::load(a.pitchHz + k), scale) : shared;
    // The smaller of each and 0.75; a NaN gives 0.75.
    const F attack = V::min(V::mul(base, attackScale), most);
    const F upper = V::min(V::mul(base, upperScale), most);
    const F lower = V::min(V::mul(base, lowerScale), most);

    F y = V::load(g.value + k);
    const F e = V::sub(x, y);
    const F h = stdMax<V>(stdMin<V>(V::sub(one, V::mul(two, y)), one), zero);
    const F rising = V::add(y, V::mul(e, attack));
    const F falling = V::add(y, V::mul(e, V::add(V::mul(V::sub(lower, upper), h), upper)));
    y = V::select(V::lessEqual(zero, e), rising, falling);
    V::store(a.gates + k, y);
    V::store(g.value + k, y);
  }
}

}  // namespace
}  // namespace ko
