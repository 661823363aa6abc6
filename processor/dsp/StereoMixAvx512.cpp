// The stereo mix on 16 lanes (samples). Built with AVX-512 enabled and called
// only when the CPU reports it (see StereoMix.cpp).

#include <immintrin.h>

#include "processor/dsp/StereoMix.h"

namespace ko
{

// Keeps four 16-lane accumulators per channel, one per quarter of the vector, and the matching (i
// + 1) / 64 fractions. Each partial's gain ramp, base + slope * fraction, is then built in
// registers and multiplied into that partial's samples. Here i counts partials, not samples.
void stereomixdetail::mixAvx512(const float (*base)[64], const float (*slope)[64],
                                const float* signals, float* left, float* right)
{
  __m512 accL[4], accR[4], f[4];
  for (int j = 0; j < 4; ++j)
  {
    accL[j] = accR[j] = _mm512_setzero_ps();
    f[j] = _mm512_loadu_ps(kRampFractions.v + 16 * j);
  }
  for (int i = 0; i < 64; ++i)
  {
    const float baseL = base[0][i] + base[3][i], slopeL = slope[0][i] + slope[3][i];
    const float baseR = base[1][i] + base[2][i], slopeR = slope[1][i] + slope[2][i];
    // A partial whose channel gains are zero at every sample adds nothing and is skipped.
    if (baseL == 0.f && slopeL == 0.f && baseR == 0.f && slopeR == 0.f)
      continue;
    const __m512 bl = _mm512_set1_ps(baseL), sl = _mm512_set1_ps(slopeL);
    const __m512 br = _mm512_set1_ps(baseR), sr = _mm512_set1_ps(slopeR);
    const float* s = signals + 64 * i;
    for (int j = 0; j < 4; ++j)
    {
      const __m512 x = _mm512_loadu_ps(s + 16 * j);
      const __m512 gl = _mm512_add_ps(bl, _mm512_mul_ps(sl, f[j]));
      const __m512 gr = _mm512_add_ps(br, _mm512_mul_ps(sr, f[j]));
      accL[j] = _mm512_add_ps(accL[j], _mm512_mul_ps(gl, x));
      accR[j] = _mm512_add_ps(accR[j], _mm512_mul_ps(gr, x));
    }
  }
  for (int j = 0; j < 4; ++j)
  {
    // Left and right are overwritten, not added to.
    _mm512_storeu_ps(left + 16 * j, accL[j]);
    _mm512_storeu_ps(right + 16 * j, accR[j]);
  }
}

}  // namespace ko
