// The resonators' lane kernel on 8 lanes. Built with AVX2 enabled and called
// only when the CPU reports AVX2 (see Resonator.cpp).

#include <immintrin.h>

#include "processor/dsp/ResonatorKernel.h"

namespace ko
{
namespace
{

struct Lanes8
{
  using F = __m256;
  using I = __m256i;
  static constexpr int kWidth = 8;
  static F set(float v) { return _mm256_set1_ps(v); }
  static F load(const float* p) { return _mm256_loadu_ps(p); }
  static void store(float* p, F v) { _mm256_storeu_ps(p, v); }
  static I setInt(uint32_t v) { return _mm256_set1_epi32(int32_t(v)); }
  static I loadInt(const uint32_t* p)
  {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  }
  static void storeInt(uint32_t* p, I v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
  static F add(F a, F b) { return _mm256_add_ps(a, b); }
  static F sub(F a, F b) { return _mm256_sub_ps(a, b); }
  static F mul(F a, F b) { return _mm256_mul_ps(a, b); }
  static F div(F a, F b) { return _mm256_div_ps(a, b); }
  static F bitOr(F a, F b) { return _mm256_or_ps(a, b); }
  static F bitXor(F a, F b) { return _mm256_xor_ps(a, b); }
  static F abs(F a) { return _mm256_andnot_ps(_mm256_set1_ps(-0.f), a); }
  static F greater(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_GT_OQ); }
  static int mask(F a) { return _mm256_movemask_ps(a); }
  static I addInt(I a, I b) { return _mm256_add_epi32(a, b); }
  static I mulInt(I a, I b) { return _mm256_mullo_epi32(a, b); }
  static I orInt(I a, I b) { return _mm256_or_si256(a, b); }
  static I shiftRight9(I a) { return _mm256_srli_epi32(a, 9); }
  static F asFloat(I a) { return _mm256_castsi256_ps(a); }
};

}  // namespace

void resonatordetail::runLanesAvx2(LaneData& data, int lanes)
{
  if (lanes > 8)
    Kernel<Multi<Lanes8, 2>>::run(data);
  else
    Kernel<Lanes8>::run(data);
}

}  // namespace ko
