#pragma once
// Eight float lanes on AVX2 (see Lanes4.h for the contract). Include only from
// files built with AVX2 enabled, and call their code only when the CPU has it.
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

struct Lanes8
{
  using F = __m256;
  using I = __m256i;
  static constexpr int kWidth = 8;

  static F set(float v) { return _mm256_set1_ps(v); }
  static F zero() { return _mm256_setzero_ps(); }
  static F load(const float* p) { return _mm256_loadu_ps(p); }
  static void store(float* p, F v) { _mm256_storeu_ps(p, v); }
  static I setInt(uint32_t v) { return _mm256_set1_epi32(int32_t(v)); }
  static I loadInt(const int32_t* p)
  {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  }
  static I loadInt(const uint32_t* p)
  {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  }
  static void storeInt(int32_t* p, I v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
  static void storeInt(uint32_t* p, I v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
  // Each pair gathered as one 64-bit element, then the pairs' halves parted.
  static void gatherPairs(const float* base, I index, F& first, F& second)
  {
    // The masked form: GCC 12 reports the plain one as reading an
    // uninitialised value.
    const double* pairs = reinterpret_cast<const double*>(base);
    const __m256d every = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
    const F low = _mm256_castpd_ps(_mm256_mask_i32gather_pd(
        _mm256_setzero_pd(), pairs, _mm256_castsi256_si128(index), every, 4));
    const F high = _mm256_castpd_ps(_mm256_mask_i32gather_pd(
        _mm256_setzero_pd(), pairs, _mm256_extracti128_si256(index, 1), every, 4));
    // Within each 128-bit half: firsts 0 1 4 5 | 2 3 6 7, then the middle
    // 64-bit quarters swap.
    const F firsts = _mm256_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0));
    const F seconds = _mm256_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1));
    first =
        _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(firsts), _MM_SHUFFLE(3, 1, 2, 0)));
    second =
        _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(seconds), _MM_SHUFFLE(3, 1, 2, 0)));
  }

  static F add(F a, F b) { return _mm256_add_ps(a, b); }
  static F sub(F a, F b) { return _mm256_sub_ps(a, b); }
  static F mul(F a, F b) { return _mm256_mul_ps(a, b); }
  static F div(F a, F b) { return _mm256_div_ps(a, b); }
  static F sqrt(F a) { return _mm256_sqrt_ps(a); }
  static F min(F a, F b) { return _mm256_min_ps(a, b); }
  static F max(F a, F b) { return _mm256_max_ps(a, b); }
  static F abs(F a) { return _mm256_andnot_ps(_mm256_set1_ps(-0.f), a); }

  static F bitAnd(F a, F b) { return _mm256_and_ps(a, b); }
  static F bitAndNot(F a, F b) { return _mm256_andnot_ps(a, b); }
  static F bitOr(F a, F b) { return _mm256_or_ps(a, b); }
  static F bitXor(F a, F b) { return _mm256_xor_ps(a, b); }
  static F allOnes() { return _mm256_castsi256_ps(_mm256_set1_epi32(-1)); }

  static F equal(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_EQ_OQ); }
  static F less(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_LT_OQ); }
  static F lessEqual(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_LE_OQ); }
  static F greater(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_GT_OQ); }
  static F select(F mask, F a, F b) { return _mm256_blendv_ps(b, a, mask); }
  static int mask(F a) { return _mm256_movemask_ps(a); }

  static I addInt(I a, I b) { return _mm256_add_epi32(a, b); }
  static I mulInt(I a, I b) { return _mm256_mullo_epi32(a, b); }
  static I orInt(I a, I b) { return _mm256_or_si256(a, b); }
  template <int kBits>
  static I shiftRight(I a)
  {
    return _mm256_srli_epi32(a, kBits);
  }
  static I equalInt(I a, I b) { return _mm256_cmpeq_epi32(a, b); }
  static I greaterInt(I a, I b) { return _mm256_cmpgt_epi32(a, b); }
  static I selectInt(I mask, I a, I b) { return _mm256_blendv_epi8(b, a, mask); }

  static F toFloat(I a) { return _mm256_cvtepi32_ps(a); }
  static I truncate(F a) { return _mm256_cvttps_epi32(a); }
  static F asFloat(I a) { return _mm256_castsi256_ps(a); }
  static I asInt(F a) { return _mm256_castps_si256(a); }

  // A square of kWidth rows: lane j of row i becomes lane i of row j. Pairs
  // of rows interleave, then pairs of pairs, then the 128-bit halves swap.
  static void transpose(F (&rows)[kWidth])
  {
    F t[8], s[8];
#pragma GCC unroll 16
    for (int i = 0; i < 8; i += 2)
    {
      t[i] = _mm256_unpacklo_ps(rows[i], rows[i + 1]);
      t[i + 1] = _mm256_unpackhi_ps(rows[i], rows[i + 1]);
    }
#pragma GCC unroll 16
    for (int i = 0; i < 8; i += 4)
    {
      s[i] = _mm256_shuffle_ps(t[i], t[i + 2], _MM_SHUFFLE(1, 0, 1, 0));
      s[i + 1] = _mm256_shuffle_ps(t[i], t[i + 2], _MM_SHUFFLE(3, 2, 3, 2));
      s[i + 2] = _mm256_shuffle_ps(t[i + 1], t[i + 3], _MM_SHUFFLE(1, 0, 1, 0));
      s[i + 3] = _mm256_shuffle_ps(t[i + 1], t[i + 3], _MM_SHUFFLE(3, 2, 3, 2));
    }
#pragma GCC unroll 16
    for (int c = 0; c < 4; ++c)
    {
      rows[c] = _mm256_permute2f128_ps(s[c], s[c + 4], 0x20);
      rows[c + 4] = _mm256_permute2f128_ps(s[c], s[c + 4], 0x31);
    }
  }
};

}  // namespace
}  // namespace simd
}  // namespace ko
