/*
 * Builds a wider lane type out of M copies of V by running each V operation once per part. Part m
 * stands for the V::kWidth floats that begin at m * V::kWidth, so loads, stores and masks keep
 * memory order across the parts. A kernel written over the lane types can take Multi<V, M> in
 * place of V if it uses only the operations offered here. All members are static; the type holds
 * no state of its own.
 */
#pragma once
// M lane vectors of one type side by side as one wider lane type: independent
// chains that the processor overlaps while each waits on a long operation
// (a division). Offers the operations of the lane types that the kernels
// built on it use; each acts on the M parts in turn.
// Any thread; nothing allocates.

#include <cstdint>

namespace ko
{
namespace simd
{
namespace
{

template <class V, int M>
struct Multi
{
  // Wrapping the parts in a struct lets an M-part value be returned and assigned as one object,
  // which a bare array cannot be.
  struct F
  {
    typename V::F x[M];
  };
  struct I
  {
    typename V::I x[M];
  };
  // With Lanes8 and M = 2 this is 16, so a kernel stepping by kWidth advances 16 floats per step.
  static constexpr int kWidth = V::kWidth * M;
  static F set(float v)
  {
    F r;
    for (int m = 0; m < M; ++m)
      r.x[m] = V::set(v);
    return r;
  }
  static F load(const float* p)
  {
    F r;
    // With Lanes4 and M = 3, the parts read from p, p + 4 and p + 8: twelve consecutive floats.
    for (int m = 0; m < M; ++m)
      r.x[m] = V::load(p + m * V::kWidth);
    return r;
  }
  static void store(float* p, const F& v)
  {
    for (int m = 0; m < M; ++m)
      V::store(p + m * V::kWidth, v.x[m]);
  }
  static I setInt(uint32_t v)
  {
    I r;
    for (int m = 0; m < M; ++m)
      r.x[m] = V::setInt(v);
    return r;
  }
  static I loadInt(const uint32_t* p)
  {
    I r;
    for (int m = 0; m < M; ++m)
      r.x[m] = V::loadInt(p + m * V::kWidth);
    return r;
  }
  static void storeInt(uint32_t* p, const I& v)
  {
    for (int m = 0; m < M; ++m)
      V::storeInt(p + m * V::kWidth, v.x[m]);
  }
  static F add(const F& a, const F& b)
  {
    F r;
    for (int m = 0; m < M; ++m)
      r.x[m] = V::add(a.x[m], b.x[m]);
    return r;
  }
  static F sub(const F& a, const F& b)
  {
    F r;
    for (int m = 0; m < M; ++m)
      r.x[m] = V::sub(a.x[m], b.x[m]);
    return r;
  }
  static F mul(const F& a, const F& b)
  {
    F r;
    for (int m = 0; m < M; ++m)
      r.x[m] = V::mul(a.x[m], b.x[m]);
    return r;
  }
  static F div(const F& a, const F& b)
  {
    F r;
    for (int m = 0; m < M; ++m)
      r.x[m] = V::div(a.x[m], b.x[m]);
    return r;
  }
  static F bitOr(const F& a, const F& b)
  {
    F r;
    for (int m = 0; m < M; ++m)
      r.x[m] = V::bitOr(a.x[m], b.x[m]);
    return r;
  }
  static F bitXor(const F& a, const F& b)
  {
    F r;
    for (int m = 0; m < M; ++m)
      r.x[m] = V::bitXor(a.x[m], b.x[m]);
    return r;
  }
  static F greater(const F& a, const F& b)
  {
    F r;
    for (int m = 0; m < M; ++m)
      r.x[m] = V::greater(a.x[m], b.x[m]);
    return r;
  }
  static F abs(const F& a)
  {
    F r;
    for (int m = 0; m < M; ++m)
      r.x[m] = V::abs(a.x[m]);
    return r;
  }
  static int mask(const F& a)
  {
    int r = 0;
    // Part m's bits move up by m * V::kWidth. With Lanes4 and M = 2, a second part whose mask is
    // 0b0011 adds 0x30.
    for (int m = 0; m < M; ++m)
      r |= V::mask(a.x[m]) << (m * V::kWidth);
    return r;
  }
  static I addInt(const I& a, const I& b)
  {
    I r;
    for (int m = 0; m < M; ++m)
      r.x[m] = V::addInt(a.x[m], b.x[m]);
    return r;
  }
  static I mulInt(const I& a, const I& b)
  {
    I r;
    for (int m = 0; m < M; ++m)
      r.x[m] = V::mulInt(a.x[m], b.x[m]);
    return r;
  }
  static I orInt(const I& a, const I& b)
  {
    I r;
    for (int m = 0; m < M; ++m)
      r.x[m] = V::orInt(a.x[m], b.x[m]);
    return r;
  }
  template <int kBits>
  static I shiftRight(const I& a)
  {
    I r;
    // The template keyword is needed here because shiftRight is a member template of a type that
    // depends on V.
    for (int m = 0; m < M; ++m)
      r.x[m] = V::template shiftRight<kBits>(a.x[m]);
    return r;
  }
  static F asFloat(const I& a)
  {
    F r;
    for (int m = 0; m < M; ++m)
      r.x[m] = V::asFloat(a.x[m]);
    return r;
  }
};

}  // namespace
}  // namespace simd
}  // namespace ko
