#pragma once
// Sixteen float lanes on AVX-512F (see Lanes4.h for the contract).
// Comparisons give lanes of all ones, as on the narrower types, so kernels
// can treat every width alike. Include only from files built with AVX-512
// enabled, and call their code only when the CPU has it.
// Any thread; nothing allocates.

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

namespace ko
{
namespace simd
{
namespace
{

struct Lanes16
{
  using F = __m512;
  using I = __m512i;
  static constexpr int kWidth = 16;
  // Every lane. Operations whose unmasked form GCC 12 reports as reading an
  // uninitialised value use their zero-masked form over all lanes instead.
  static constexpr __mmask16 kAll = 0xffff;

  static I bits(F a) { return _mm512_castps_si512(a); }
  static __mmask16 lanes(F mask) { return _mm512_test_epi32_mask(bits(mask), bits(mask)); }
  static F fromMask(__mmask16 m)
  {
    return _mm512_castsi512_ps(_mm512_maskz_mov_epi32(m, _mm512_set1_epi32(-1)));
  }

  static F set(float v) { return _mm512_set1_ps(v); }
  static F zero() { return _mm512_setzero_ps(); }
  static F load(const float* p) { return _mm512_loadu_ps(p); }
  static void store(float* p, F v) { _mm512_storeu_ps(p, v); }
  static I setInt(uint32_t v) { return _mm512_set1_epi32(int32_t(v)); }
  static I loadInt(const int32_t* p) { return _mm512_loadu_si512(p); }
  static I loadInt(const uint32_t* p) { return _mm512_loadu_si512(p); }
  static void storeInt(int32_t* p, I v) { _mm512_storeu_si512(p, v); }
  static void storeInt(uint32_t* p, I v) { _mm512_storeu_si512(p, v); }
  // Each pair gathered as one 64-bit element, then the pairs' halves parted.
  static void gatherPairs(const float* base, I index, F& first, F& second)
  {
    constexpr __mmask8 kAllPairs = 0xff, kAllQuarters = 0xf;
    const F low = _mm512_castpd_ps(
        _mm512_mask_i32gather_pd(_mm512_setzero_pd(), kAllPairs,
                                 _mm512_maskz_extracti64x4_epi64(kAllQuarters, index, 0), base, 4));
    const F high = _mm512_castpd_ps(
        _mm512_mask_i32gather_pd(_mm512_setzero_pd(), kAllPairs,
                                 _mm512_maskz_extracti64x4_epi64(kAllQuarters, index, 1), base, 4));
    const I firsts = _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
    const I seconds = _mm512_setr_epi32(1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31);
    first = _mm512_permutex2var_ps(low, firsts, high);
    second = _mm512_permutex2var_ps(low, seconds, high);
  }

  static F add(F a, F b) { return _mm512_add_ps(a, b); }
  static F sub(F a, F b) { return _mm512_sub_ps(a, b); }
  static F mul(F a, F b) { return _mm512_mul_ps(a, b); }
  static F div(F a, F b) { return _mm512_div_ps(a, b); }
  static F sqrt(F a) { return _mm512_maskz_sqrt_ps(kAll, a); }
  static F min(F a, F b) { return _mm512_maskz_min_ps(kAll, a, b); }
  static F max(F a, F b) { return _mm512_maskz_max_ps(kAll, a, b); }
  static F abs(F a)
  {
    return _mm512_castsi512_ps(_mm512_and_si512(bits(a), _mm512_set1_epi32(0x7fffffff)));
  }

  static F bitAnd(F a, F b) { return _mm512_castsi512_ps(_mm512_and_si512(bits(a), bits(b))); }
  static F bitAndNot(F a, F b)
  {
    return _mm512_castsi512_ps(_mm512_maskz_andnot_epi32(kAll, bits(a), bits(b)));
  }
  static F bitOr(F a, F b) { return _mm512_castsi512_ps(_mm512_or_si512(bits(a), bits(b))); }
  static F bitXor(F a, F b) { return _mm512_castsi512_ps(_mm512_xor_si512(bits(a), bits(b))); }
  static F allOnes() { return _mm512_castsi512_ps(_mm512_set1_epi32(-1)); }

  static F equal(F a, F b) { return fromMask(_mm512_cmp_ps_mask(a, b, _CMP_EQ_OQ)); }
  static F less(F a, F b) { return fromMask(_mm512_cmp_ps_mask(a, b, _CMP_LT_OQ)); }
  static F lessEqual(F a, F b) { return fromMask(_mm512_cmp_ps_mask(a, b, _CMP_LE_OQ)); }
  static F greater(F a, F b) { return fromMask(_mm512_cmp_ps_mask(a, b, _CMP_GT_OQ)); }
  static F select(F mask, F a, F b) { return _mm512_mask_blend_ps(lanes(mask), b, a); }
  static int mask(F a) { return int(lanes(a)); }

  static I addInt(I a, I b) { return _mm512_add_epi32(a, b); }
  static I mulInt(I a, I b) { return _mm512_mullo_epi32(a, b); }
  static I orInt(I a, I b) { return _mm512_or_si512(a, b); }
  template <int kBits>
  static I shiftRight(I a)
  {
    return _mm512_maskz_srli_epi32(kAll, a, kBits);
  }
  static I equalInt(I a, I b)
  {
    return _mm512_maskz_mov_epi32(_mm512_cmpeq_epi32_mask(a, b), _mm512_set1_epi32(-1));
  }
  static I greaterInt(I a, I b)
  {
    return _mm512_maskz_mov_epi32(_mm512_cmpgt_epi32_mask(a, b), _mm512_set1_epi32(-1));
  }
  static I selectInt(I mask, I a, I b)
  {
    return _mm512_mask_blend_epi32(_mm512_test_epi32_mask(mask, mask), b, a);
  }

  static F toFloat(I a) { return _mm512_maskz_cvtepi32_ps(kAll, a); }
  static I truncate(F a) { return _mm512_maskz_cvttps_epi32(kAll, a); }
  static F asFloat(I a) { return _mm512_castsi512_ps(a); }
  static I asInt(F a) { return _mm512_castps_si512(a); }

  // A square of kWidth rows: lane j of row i becomes lane i of row j. Pairs
  // of rows interleave, then pairs of pairs, leaving in 128-bit block k of
  // u[4g + c] rows 4g ... 4g + 3 of column 4k + c; the blocks then gather.
  static void transpose(F (&rows)[kWidth])
  {
    constexpr __mmask8 kAllPairs = 0xff;  // every 64-bit lane
    F t[16], u[16];
#pragma GCC unroll 16
    for (int i = 0; i < 16; i += 2)
    {
      t[i] = _mm512_maskz_unpacklo_ps(kAll, rows[i], rows[i + 1]);
      t[i + 1] = _mm512_maskz_unpackhi_ps(kAll, rows[i], rows[i + 1]);
    }
#pragma GCC unroll 16
    for (int i = 0; i < 16; i += 4)
    {
      const __m512d a = _mm512_castps_pd(t[i]), b = _mm512_castps_pd(t[i + 1]);
      const __m512d c = _mm512_castps_pd(t[i + 2]), d = _mm512_castps_pd(t[i + 3]);
      u[i] = _mm512_castpd_ps(_mm512_maskz_unpacklo_pd(kAllPairs, a, c));
      u[i + 1] = _mm512_castpd_ps(_mm512_maskz_unpackhi_pd(kAllPairs, a, c));
      u[i + 2] = _mm512_castpd_ps(_mm512_maskz_unpacklo_pd(kAllPairs, b, d));
      u[i + 3] = _mm512_castpd_ps(_mm512_maskz_unpackhi_pd(kAllPairs, b, d));
    }
#pragma GCC unroll 16
    for (int c = 0; c < 4; ++c)
    {
      const F low01 = _mm512_maskz_shuffle_f32x4(kAll, u[c], u[c + 4], 0x44);
      const F low23 = _mm512_maskz_shuffle_f32x4(kAll, u[c + 8], u[c + 12], 0x44);
      const F high01 = _mm512_maskz_shuffle_f32x4(kAll, u[c], u[c + 4], 0xee);
      const F high23 = _mm512_maskz_shuffle_f32x4(kAll, u[c + 8], u[c + 12], 0xee);
      rows[c] = _mm512_maskz_shuffle_f32x4(kAll, low01, low23, 0x88);
      rows[c + 4] = _mm512_maskz_shuffle_f32x4(kAll, low01, low23, 0xdd);
      rows[c + 8] = _mm512_maskz_shuffle_f32x4(kAll, high01, high23, 0x88);
      rows[c + 12] = _mm512_maskz_shuffle_f32x4(kAll, high01, high23, 0xdd);
    }
  }
};

}  // namespace
}  // namespace simd
}  // namespace ko
