// The partial bank's inner loop on 8 lanes. Built with AVX2 enabled and
// called only when the CPU reports AVX2 (see PartialBank.cpp).

#include <immintrin.h>

#include "processor/dsp/PartialBankKernel.h"

namespace ko
{
namespace
{

struct Lanes8
{
  using F = __m256;
  using I = __m256i;
  static constexpr size_t kWidth = 8;
  static F set(float v) { return _mm256_set1_ps(v); }
  static F load(const float* p) { return _mm256_loadu_ps(p); }
  static void store(float* p, F v) { _mm256_storeu_ps(p, v); }
  static I loadInt(const int32_t* p)
  {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  }
  static void storeInt(int32_t* p, I v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
  static F add(F a, F b) { return _mm256_add_ps(a, b); }
  static F sub(F a, F b) { return _mm256_sub_ps(a, b); }
  static F mul(F a, F b) { return _mm256_mul_ps(a, b); }
  static F div(F a, F b) { return _mm256_div_ps(a, b); }
  static F bitAnd(F a, F b) { return _mm256_and_ps(a, b); }
  static F abs(F a) { return _mm256_andnot_ps(_mm256_set1_ps(-0.f), a); }
  static F lessEqual(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_LE_OQ); }
  static F select(F mask, F a, F b) { return _mm256_blendv_ps(b, a, mask); }
  static I addInt(I a, I b) { return _mm256_add_epi32(a, b); }
  static I shiftRight1(I a) { return _mm256_srli_epi32(a, 1); }
  static F toFloat(I a) { return _mm256_cvtepi32_ps(a); }
  static I truncate(F a) { return _mm256_cvttps_epi32(a); }
};

}  // namespace

void bankdetail::runPartialBankAvx2(const BankKernelArgs& args, bool fm)
{
  runBank<Lanes8>(args, fm);
}

}  // namespace ko
