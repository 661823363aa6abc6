#include "processor/dsp/SoftClip.h"

#include <emmintrin.h>

namespace ko
{

SignalBlock softClip(SignalBlock in)
{
  SignalBlock out;
  const __m128 quarter = _mm_set1_ps(0.25f), half = _mm_set1_ps(0.5f);
  const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.f);
  const __m128 ten = _mm_set1_ps(10.f), three = _mm_set1_ps(3.f), two = _mm_set1_ps(2.f);
  const __m128 minusFive = _mm_set1_ps(-5.f), minusOne = _mm_set1_ps(-1.f);
  for (size_t i = 0; i < kFloatsPerVector; i += 4)
  {
    __m128 t = _mm_add_ps(_mm_mul_ps(_mm_load_ps(in.data + i), quarter), half);
    t = _mm_max_ps(t, zero);  // a NaN takes the bound 0
    t = _mm_min_ps(t, one);
    const __m128 t3 = _mm_mul_ps(_mm_mul_ps(t, t), t);
    // 10 t^3 + 3 t t^3 (2t - 5)
    const __m128 s =
        _mm_add_ps(_mm_mul_ps(ten, t3), _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(three, t), t3),
                                                   _mm_add_ps(_mm_mul_ps(two, t), minusFive)));
    _mm_store_ps(out.data + i, _mm_add_ps(_mm_mul_ps(two, s), minusOne));
  }
  return out;
}

}  // namespace ko
