#include "processor/dsp/StereoMix.h"

#include <emmintrin.h>

namespace ko
{

StereoMixPath stereoMixPath()
{
  static const StereoMixPath path = (__builtin_cpu_init(), __builtin_cpu_supports("avx512f"))
                                        ? StereoMixPath::avx512
                                        : StereoMixPath::sse2;
  return path;
}

void mixStereoRamps(const float (*base)[64], const float (*slope)[64], const SignalBlock* signals,
                    SignalBlock& left, SignalBlock& right)
{
  mixStereoRamps(base, slope, signals, left, right, stereoMixPath());
}

void mixStereoRamps(const float (*base)[64], const float (*slope)[64], const SignalBlock* signals,
                    SignalBlock& left, SignalBlock& right, StereoMixPath path)
{
  static_assert(sizeof(SignalBlock) == 64 * sizeof(float), "partial signals lie 64 floats apart");
  if (path == StereoMixPath::avx512 && stereoMixPath() == StereoMixPath::avx512)
  {
    stereomixdetail::mixAvx512(base, slope, signals[0].data, left.data, right.data);
    return;
  }
  __m128 accL[16], accR[16];
  for (int j = 0; j < 16; ++j)
    accL[j] = accR[j] = _mm_setzero_ps();
  for (int i = 0; i < 64; ++i)
  {
    const float baseL = base[0][i] + base[3][i], slopeL = slope[0][i] + slope[3][i];
    const float baseR = base[1][i] + base[2][i], slopeR = slope[1][i] + slope[2][i];
    if (baseL == 0.f && slopeL == 0.f && baseR == 0.f && slopeR == 0.f)
      continue;
    const __m128 bl = _mm_set1_ps(baseL), sl = _mm_set1_ps(slopeL);
    const __m128 br = _mm_set1_ps(baseR), sr = _mm_set1_ps(slopeR);
    const float* s = signals[i].data;
    for (int j = 0; j < 16; ++j)
    {
      const __m128 x = _mm_loadu_ps(s + 4 * j);
      const __m128 f = _mm_load_ps(kRampFractions.v + 4 * j);
      const __m128 gl = _mm_add_ps(bl, _mm_mul_ps(sl, f));
      const __m128 gr = _mm_add_ps(br, _mm_mul_ps(sr, f));
      accL[j] = _mm_add_ps(accL[j], _mm_mul_ps(gl, x));
      accR[j] = _mm_add_ps(accR[j], _mm_mul_ps(gr, x));
    }
  }
  for (int j = 0; j < 16; ++j)
  {
    _mm_storeu_ps(left.data + 4 * j, accL[j]);
    _mm_storeu_ps(right.data + 4 * j, accR[j]);
  }
}

}  // namespace ko
