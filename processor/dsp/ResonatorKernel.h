#pragma once
// The resonator's per-vector work on several filters at once, one filter per
// vector lane: half-band upsampling to four times the rate, the dithered
// ladder, half-band downsampling. Each lane performs the same operations in
// the same order as ResonatorFilter::process, so every lane's results equal
// that filter's single-filter results exactly. Included by Resonator.cpp
// (SSE2), ResonatorAvx2.cpp and ResonatorAvx512.cpp.
// Audio thread; nothing allocates.

#include <cstddef>
#include <cstdint>

#include "processor/dsp/Random.h"
#include "processor/dsp/Resonator.h"
#include "processor/dsp/simd/Multi.h"

#define ZIRU_ALWAYS_INLINE __attribute__((always_inline))

namespace ko
{
namespace detail
{

using simd::Multi;

constexpr int kMaxLanes = 16;
// Fields of a half-band stage in the order of HalfbandStage.
constexpr int kStageFields = 13;
enum StageField
{
  kXA,
  kY1A,
  kA0,
  kY1AIn,
  kY2A,
  kA1,
  kXB,
  kZ1B,
  kA2,
  kZ1BIn,
  kZ2B,
  kA3,
  kZd
};

// State and data of up to kMaxLanes filters; per-lane rows are kMaxLanes
// wide, sample arrays are interleaved with the kernel's lane count as stride.
struct LaneData
{
  alignas(32) float input[64 * kMaxLanes];  // 0.5 × input
  alignas(32) float output[64 * kMaxLanes];
  alignas(32) float up[2][kStageFields][kMaxLanes];
  alignas(32) float down[2][kStageFields][kMaxLanes];
  alignas(32) uint32_t noise[4][kMaxLanes];
  alignas(32) float v[4][kMaxLanes];
  alignas(32) float d[4][kMaxLanes];
  alignas(32) float t[4][kMaxLanes];
  alignas(32) float G[kMaxLanes];
  alignas(32) float K[kMaxLanes];
  alignas(32) float noiseScale[kMaxLanes];
  uint32_t badBlocks[kMaxLanes];  // runaway blocks found in this vector
  float h = 0.f;
  int mode = 0;
};

void runLanesAvx2(LaneData& data, int lanes);
void runLanesAvx512(LaneData& data);

template <class V>
struct Kernel
{
  using F = typename V::F;
  using I = typename V::I;
  static constexpr int kN = V::kWidth;

  struct Stage
  {
    F xA, y1A, a0, y1AIn, y2A, a1, xB, z1B, a2, z1BIn, z2B, a3, zd;
    explicit Stage(float (&s)[kStageFields][kMaxLanes])
        : xA(V::load(s[kXA])), y1A(V::load(s[kY1A])), a0(V::load(s[kA0])),
          y1AIn(V::load(s[kY1AIn])), y2A(V::load(s[kY2A])), a1(V::load(s[kA1])),
          xB(V::load(s[kXB])), z1B(V::load(s[kZ1B])), a2(V::load(s[kA2])),
          z1BIn(V::load(s[kZ1BIn])), z2B(V::load(s[kZ2B])), a3(V::load(s[kA3])), zd(V::load(s[kZd]))
    {
    }
    // One sample through both allpass branches (HalfbandStage::_step).
    ZIRU_ALWAYS_INLINE void step(F a, F b, F& outA, F& outB)
    {
      const F y1 = V::add(V::mul(a0, V::sub(a, y1A)), xA);
      const F y2 = V::add(V::mul(a1, V::sub(y1, y2A)), y1AIn);
      const F z1 = V::add(V::mul(a2, V::sub(b, z1B)), xB);
      const F z2 = V::add(V::mul(a3, V::sub(z1, z2B)), z1BIn);
      xA = a;
      y1A = y1;
      y1AIn = y1;
      y2A = y2;
      xB = b;
      z1B = z1;
      z1BIn = z1;
      z2B = z2;
      outA = y2;
      outB = z2;
    }
    void save(float (&s)[kStageFields][kMaxLanes]) const
    {
      V::store(s[kXA], xA);
      V::store(s[kY1A], y1A);
      V::store(s[kY1AIn], y1AIn);
      V::store(s[kY2A], y2A);
      V::store(s[kXB], xB);
      V::store(s[kZ1B], z1B);
      V::store(s[kZ1BIn], z1BIn);
      V::store(s[kZ2B], z2B);
      V::store(s[kZd], zd);
    }
  };

  // One output of a half-band downsampling stage from two inputs (as
  // HalfbandStage::downsample).
  static ZIRU_ALWAYS_INLINE F downsampleStep(Stage& s, F x0, F x1, F half)
  {
    F y2, z2;
    s.step(x0, x1, y2, z2);
    const F out = V::mul(half, V::add(y2, s.zd));
    s.zd = z2;
    return out;
  }

  static void run(LaneData& data)
  {
    F v0 = V::load(data.v[0]), v1 = V::load(data.v[1]), v2 = V::load(data.v[2]),
      v3 = V::load(data.v[3]);
    F d0 = V::load(data.d[0]), d1 = V::load(data.d[1]), d2 = V::load(data.d[2]),
      d3 = V::load(data.d[3]);
    F t0 = V::load(data.t[0]), t1 = V::load(data.t[1]), t2 = V::load(data.t[2]),
      t3 = V::load(data.t[3]);
    I n0 = V::loadInt(data.noise[0]), n1 = V::loadInt(data.noise[1]);
    I n2 = V::loadInt(data.noise[2]), n3 = V::loadInt(data.noise[3]);
    const F K = V::load(data.K), G = V::load(data.G), h = V::set(data.h);
    const F scale = V::load(data.noiseScale);
    const F s = V::set(1.6025640964508057f), signBit = V::set(-0.f);
    const F c27 = V::set(27.f), c9 = V::set(9.f), two = V::set(2.f), three = V::set(3.f);
    const F ditherGain = V::set(0.00002f), ditherOffset = V::set(0.00003f);
    const int mode = data.mode;

    // Inlined: the ladder's state must stay in registers, not behind the
    // references of a called lambda, or every stage waits on memory.
    auto tanhV = [&](F a) ZIRU_ALWAYS_INLINE
    {
      const F a2 = V::mul(a, a);
      return V::div(V::mul(a, V::add(c27, a2)), V::add(c27, V::mul(c9, a2)));
    };
    auto stage = [&](F in, F& vv, F& dv, F& tv) ZIRU_ALWAYS_INLINE
    {
      const F dd = V::mul(V::sub(in, tv), G);
      vv = V::add(vv, V::mul(V::add(dd, dv), h));
      dv = dd;
      tv = tanhV(V::mul(vv, s));
    };
    auto dither = [&](I& state) ZIRU_ALWAYS_INLINE
    {
      state = nextRandomLanes<V>(state);
      const F f = unitFloatLanes<V>(state);
      return V::mul(V::sub(V::mul(f, ditherGain), ditherOffset), scale);
    };
    auto step = [&](F in, F noise) ZIRU_ALWAYS_INLINE -> F
    {
      const F u = V::add(V::add(noise, in), V::mul(K, v3));
      const F minusU = V::bitXor(u, signBit);
      stage(tanhV(V::mul(minusU, s)), v0, d0, t0);
      stage(t0, v1, d1, t1);
      stage(t1, v2, d2, t2);
      stage(t2, v3, d3, t3);
      F o;
      switch (mode)
      {
        case kResonatorLowpass:
          o = v1;
          break;
        case kResonatorBandpass:
          o = V::mul(two, V::sub(V::mul(two, v1), V::add(v0, v2)));
          break;
        case kResonatorHighpass:
          o = V::add(V::sub(minusU, v2), V::mul(three, V::sub(v1, v0)));
          break;
        default:
          o = V::set(0.f);
          break;
      }
      return o;
    };
    // Each input sample becomes four at the ladder's rate. The ladder's
    // steps wait on each other; the half-band stages around it only on the
    // samples before them. Upsampling one input sample ahead and
    // downsampling right behind, they run in the ladder's shadow.
    Stage up0(data.up[0]), up1(data.up[1]), down0(data.down[0]), down1(data.down[1]);
    const F half = V::set(0.5f), twoOut = V::set(2.f);
    auto upsampleInput = [&](size_t i, F(&fast)[4]) ZIRU_ALWAYS_INLINE
    {
      F l0, l1;
      // Upsampling sends the one input through both branches (as
      // HalfbandStage::upsample).
      const F x = V::load(data.input + i * kN);
      up0.step(x, x, l0, l1);
      up1.step(l0, l0, fast[0], fast[1]);
      up1.step(l1, l1, fast[2], fast[3]);
    };
    // Runaway blocks: a ladder input of magnitude above 1e8 (a NaN is not
    // one); a block is 64 ladder samples, 16 input samples.
    const F limit = V::set(1e8f);
    F found = V::set(0.f);
    F next[4];
    upsampleInput(0, next);
    for (size_t i = 0; i < 64; ++i)
    {
      const F f0 = next[0], f1 = next[1], f2 = next[2], f3 = next[3];
      if (i + 1 < 64)
        upsampleInput(i + 1, next);
      found = V::bitOr(
          found, V::bitOr(V::bitOr(V::greater(V::abs(f0), limit), V::greater(V::abs(f1), limit)),
                          V::bitOr(V::greater(V::abs(f2), limit), V::greater(V::abs(f3), limit))));
      if (i % 16 == 15)
      {
        const int mask = V::mask(found);
        for (int l = 0; l < kN; ++l)
          if (mask & (1 << l))
            ++data.badBlocks[l];
        found = V::set(0.f);
      }
      // Ladder sample j draws its dither from generator j mod 4 of its filter.
      const F o0 = step(f0, dither(n0));
      const F o1 = step(f1, dither(n1));
      const F o2 = step(f2, dither(n2));
      const F o3 = step(f3, dither(n3));
      const F l0 = downsampleStep(down0, o0, o1, half);
      const F l1 = downsampleStep(down0, o2, o3, half);
      V::store(data.output + i * kN, V::mul(twoOut, downsampleStep(down1, l0, l1, half)));
    }
    up0.save(data.up[0]);
    up1.save(data.up[1]);
    down0.save(data.down[0]);
    down1.save(data.down[1]);

    V::store(data.v[0], v0);
    V::store(data.v[1], v1);
    V::store(data.v[2], v2);
    V::store(data.v[3], v3);
    V::store(data.d[0], d0);
    V::store(data.d[1], d1);
    V::store(data.d[2], d2);
    V::store(data.d[3], d3);
    V::store(data.t[0], t0);
    V::store(data.t[1], t1);
    V::store(data.t[2], t2);
    V::store(data.t[3], t3);
    V::storeInt(data.noise[0], n0);
    V::storeInt(data.noise[1], n1);
    V::storeInt(data.noise[2], n2);
    V::storeInt(data.noise[3], n3);
  }
};

}  // namespace detail
}  // namespace ko
