// The partial bank's inner loop on 16 lanes. Built with AVX-512 enabled and
// called only when the CPU reports it (see PartialBank.cpp). Comparisons give
// all-ones lanes as on the narrower paths.

#include <immintrin.h>

#include "processor/dsp/PartialBankKernel.h"

namespace ko
{
namespace
{

struct Lanes16
{
  using F = __m512;
  using I = __m512i;
  static constexpr size_t kWidth = 16;
  static I bits(F a) { return _mm512_castps_si512(a); }
  static __mmask16 lanes(F mask) { return _mm512_test_epi32_mask(bits(mask), bits(mask)); }
  static F set(float v) { return _mm512_set1_ps(v); }
  static F load(const float* p) { return _mm512_loadu_ps(p); }
  static void store(float* p, F v) { _mm512_storeu_ps(p, v); }
  static I loadInt(const int32_t* p) { return _mm512_loadu_si512(p); }
  static void storeInt(int32_t* p, I v) { _mm512_storeu_si512(p, v); }
  static F add(F a, F b) { return _mm512_add_ps(a, b); }
  static F sub(F a, F b) { return _mm512_sub_ps(a, b); }
  static F mul(F a, F b) { return _mm512_mul_ps(a, b); }
  static F div(F a, F b) { return _mm512_div_ps(a, b); }
  static F bitAnd(F a, F b) { return _mm512_castsi512_ps(_mm512_and_si512(bits(a), bits(b))); }
  static F abs(F a)
  {
    return _mm512_castsi512_ps(_mm512_and_si512(bits(a), _mm512_set1_epi32(0x7fffffff)));
  }
  static F lessEqual(F a, F b)
  {
    return _mm512_castsi512_ps(
        _mm512_maskz_mov_epi32(_mm512_cmp_ps_mask(a, b, _CMP_LE_OQ), _mm512_set1_epi32(-1)));
  }
  static F select(F mask, F a, F b) { return _mm512_mask_blend_ps(lanes(mask), b, a); }
  static I addInt(I a, I b) { return _mm512_add_epi32(a, b); }
  static I shiftRight1(I a) { return _mm512_maskz_srli_epi32(__mmask16(0xffff), a, 1); }
  static F toFloat(I a) { return _mm512_maskz_cvtepi32_ps(__mmask16(0xffff), a); }
  static I truncate(F a) { return _mm512_maskz_cvttps_epi32(__mmask16(0xffff), a); }
};

}  // namespace

void bankdetail::runPartialBankAvx512(const BankKernelArgs& args, bool fm)
{
  runBank<Lanes16>(args, fm);
}

}  // namespace ko
