#pragma once
// The stereo mix written once over a lane type V whose lanes are samples.
// Included by one source file per instruction set; internal linkage, as the
// lane types.
// Audio thread; nothing allocates.

#include "processor/dsp/SignalBlock.h"

namespace ko
{
namespace
{

template <typename V>
inline void mixStereoKernel(const float (*base)[64], const float (*slope)[64], const float* signals,
                            float* left, float* right)
{
  using F = typename V::F;
  constexpr int kGroups = kSamplesPerVector / V::kWidth;
  F accL[kGroups], accR[kGroups], f[kGroups];
  for (int j = 0; j < kGroups; ++j)
  {
    accL[j] = accR[j] = V::zero();
    f[j] = V::load(kRampFractions.v + V::kWidth * j);
  }
  for (int i = 0; i < 64; ++i)
  {
    const float baseL = base[0][i] + base[3][i], slopeL = slope[0][i] + slope[3][i];
    const float baseR = base[1][i] + base[2][i], slopeR = slope[1][i] + slope[2][i];
    if (baseL == 0.f && slopeL == 0.f && baseR == 0.f && slopeR == 0.f)
      continue;
    const F bl = V::set(baseL), sl = V::set(slopeL);
    const F br = V::set(baseR), sr = V::set(slopeR);
    const float* s = signals + 64 * i;
    for (int j = 0; j < kGroups; ++j)
    {
      const F x = V::load(s + V::kWidth * j);
      const F gl = V::add(bl, V::mul(sl, f[j]));
      const F gr = V::add(br, V::mul(sr, f[j]));
      accL[j] = V::add(accL[j], V::mul(gl, x));
      accR[j] = V::add(accR[j], V::mul(gr, x));
    }
  }
  for (int j = 0; j < kGroups; ++j)
  {
    V::store(left + V::kWidth * j, accL[j]);
    V::store(right + V::kWidth * j, accR[j]);
  }
}

}  // namespace
}  // namespace ko
