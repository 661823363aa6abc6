// The resonators' lane kernel on 16 lanes. Built with AVX-512 enabled and
// called only when the CPU reports it (see Resonator.cpp).

#include <immintrin.h>

#include "processor/dsp/ResonatorKernel.h"

namespace ko
{
namespace
{

struct Lanes16
{
  using F = __m512;
  using I = __m512i;
  static constexpr int kWidth = 16;
  static I bits(F a) { return _mm512_castps_si512(a); }
  static F set(float v) { return _mm512_set1_ps(v); }
  static F load(const float* p) { return _mm512_loadu_ps(p); }
  static void store(float* p, F v) { _mm512_storeu_ps(p, v); }
  static I setInt(uint32_t v) { return _mm512_set1_epi32(int32_t(v)); }
  static I loadInt(const uint32_t* p) { return _mm512_loadu_si512(p); }
  static void storeInt(uint32_t* p, I v) { _mm512_storeu_si512(p, v); }
  static F add(F a, F b) { return _mm512_add_ps(a, b); }
  static F sub(F a, F b) { return _mm512_sub_ps(a, b); }
  static F mul(F a, F b) { return _mm512_mul_ps(a, b); }
  static F div(F a, F b) { return _mm512_div_ps(a, b); }
  static F bitOr(F a, F b) { return _mm512_castsi512_ps(_mm512_or_si512(bits(a), bits(b))); }
  static F bitXor(F a, F b) { return _mm512_castsi512_ps(_mm512_xor_si512(bits(a), bits(b))); }
  static F abs(F a)
  {
    return _mm512_castsi512_ps(_mm512_and_si512(bits(a), _mm512_set1_epi32(0x7fffffff)));
  }
  // All ones where a > b, else zeros.
  static F greater(F a, F b)
  {
    return _mm512_castsi512_ps(
        _mm512_maskz_mov_epi32(_mm512_cmp_ps_mask(a, b, _CMP_GT_OQ), _mm512_set1_epi32(-1)));
  }
  static int mask(F a) { return int(_mm512_test_epi32_mask(bits(a), bits(a))); }
  static I addInt(I a, I b) { return _mm512_add_epi32(a, b); }
  static I mulInt(I a, I b) { return _mm512_mullo_epi32(a, b); }
  static I orInt(I a, I b) { return _mm512_or_si512(a, b); }
  static I shiftRight9(I a) { return _mm512_maskz_srli_epi32(__mmask16(0xffff), a, 9); }
  static F asFloat(I a) { return _mm512_castsi512_ps(a); }
};

}  // namespace

void resonatordetail::runLanesAvx512(LaneData& data)
{
  Kernel<Lanes16>::run(data);
}

}  // namespace ko
