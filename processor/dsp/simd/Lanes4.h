#pragma once
// Four float lanes on SSE2, the instruction set every x86-64 CPU has. One of
// the lane types the kernels are written over (Lanes4, Lanes8, Lanes16): each
// offers the same operations, named for what they compute, so that a kernel
// written once gives the same bits on every width. Comparisons give lanes of
// all ones or all zeros; min and max return the second operand when either
// is a NaN, as the instructions do.
//
// Everything here has internal linkage: a file built for a wider instruction
// set may include this header, and none of its copies may be picked up by
// code that runs on the baseline.
// Any thread; nothing allocates.

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

namespace ko
{
namespace simd
{
namespace
{

struct Lanes4
{
  using F = __m128;
  using I = __m128i;
  static constexpr int kWidth = 4;

  static F set(float v) { return _mm_set1_ps(v); }
  static F zero() { return _mm_setzero_ps(); }
  static F load(const float* p) { return _mm_loadu_ps(p); }
  static void store(float* p, F v) { _mm_storeu_ps(p, v); }
  static I setInt(uint32_t v) { return _mm_set1_epi32(int32_t(v)); }
  static I loadInt(const int32_t* p)
  {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  }
  static I loadInt(const uint32_t* p)
  {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  }
  static void storeInt(int32_t* p, I v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
  static void storeInt(uint32_t* p, I v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
  // Lane l: base[lane l of index] in first, the float after it in second
  // (SSE2 has no gather: eight loads).
  static void gatherPairs(const float* base, I index, F& first, F& second)
  {
    alignas(16) int32_t k[kWidth];
    storeInt(k, index);
    first = _mm_setr_ps(base[k[0]], base[k[1]], base[k[2]], base[k[3]]);
    second = _mm_setr_ps(base[k[0] + 1], base[k[1] + 1], base[k[2] + 1], base[k[3] + 1]);
  }

  static F add(F a, F b) { return _mm_add_ps(a, b); }
  static F sub(F a, F b) { return _mm_sub_ps(a, b); }
  static F mul(F a, F b) { return _mm_mul_ps(a, b); }
  static F div(F a, F b) { return _mm_div_ps(a, b); }
  static F sqrt(F a) { return _mm_sqrt_ps(a); }
  static F min(F a, F b) { return _mm_min_ps(a, b); }
  static F max(F a, F b) { return _mm_max_ps(a, b); }
  static F abs(F a) { return _mm_andnot_ps(_mm_set1_ps(-0.f), a); }

  static F bitAnd(F a, F b) { return _mm_and_ps(a, b); }
  // ~a & b
  static F bitAndNot(F a, F b) { return _mm_andnot_ps(a, b); }
  static F bitOr(F a, F b) { return _mm_or_ps(a, b); }
  static F bitXor(F a, F b) { return _mm_xor_ps(a, b); }
  static F allOnes() { return _mm_castsi128_ps(_mm_set1_epi32(-1)); }

  static F equal(F a, F b) { return _mm_cmpeq_ps(a, b); }
  static F less(F a, F b) { return _mm_cmplt_ps(a, b); }
  static F lessEqual(F a, F b) { return _mm_cmple_ps(a, b); }
  static F greater(F a, F b) { return _mm_cmpgt_ps(a, b); }
  // mask ? a : b, lane by lane.
  static F select(F mask, F a, F b)
  {
    return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
  }
  // Bit l set when lane l of a comparison's result is all ones.
  static int mask(F a) { return _mm_movemask_ps(a); }

  static I addInt(I a, I b) { return _mm_add_epi32(a, b); }
  // The low 32 bits of each product (SSE2 has no 32-bit multiply).
  static I mulInt(I a, I b)
  {
    const I even = _mm_mul_epu32(a, b);
    const I odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), _mm_srli_epi64(b, 32));
    return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                              _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
  }
  static I orInt(I a, I b) { return _mm_or_si128(a, b); }
  template <int kBits>
  static I shiftRight(I a)
  {
    return _mm_srli_epi32(a, kBits);
  }
  static I equalInt(I a, I b) { return _mm_cmpeq_epi32(a, b); }
  static I greaterInt(I a, I b) { return _mm_cmpgt_epi32(a, b); }
  static I selectInt(I mask, I a, I b)
  {
    return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
  }

  // Signed integers to floats, rounding as the current mode does.
  static F toFloat(I a) { return _mm_cvtepi32_ps(a); }
  // Toward zero; out of range and NaN give INT32_MIN (truncateOrIndefinite).
  static I truncate(F a) { return _mm_cvttps_epi32(a); }
  static F asFloat(I a) { return _mm_castsi128_ps(a); }
  static I asInt(F a) { return _mm_castps_si128(a); }

  // Rows a, b, c, d become columns.
  static void transpose(F& a, F& b, F& c, F& d) { _MM_TRANSPOSE4_PS(a, b, c, d); }
  // The same for a square of kWidth rows: lane j of row i becomes lane i of
  // row j (every width has it).
  static void transpose(F (&rows)[kWidth]) { transpose(rows[0], rows[1], rows[2], rows[3]); }
};

}  // namespace
}  // namespace simd
}  // namespace ko
