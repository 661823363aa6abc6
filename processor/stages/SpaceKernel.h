#pragma once
// The space stage's per-partial motion and outputs written once over a lane
// type V whose lanes are partials; each lane performs the scalar steps in the
// scalar order, so every path gives the same bits. Included by one source
// file per instruction set (SpaceStage.cpp for SSE2, SpaceAvx2.cpp,
// SpaceAvx512.cpp); internal linkage, as the lane types. Audio thread:
// allocates nothing.

#include <cmath>
#include <cstdint>

#include "processor/dsp/simd/Cpu.h"
#include "processor/stages/SpaceStage.h"

namespace ko
{
namespace detail
{

// What one vector's motion reads and writes; every array has kVoicePartials
// entries, by coordinate.
struct SpaceKernelArgs
{
  // The positions, and where the field takes them.
  const float* x;
  const float* y;
  const float* z;
  float* movedX;
  float* movedY;
  float* movedZ;
  const SpacePointArrays* noise;
  const float* speed;  // the speed destination
  // The field's rotation (PlaneRotation's entries).
  float m0, m1, m2, m3;
  int field;
  // Out: bit i set where partial i flew too far or is no longer a number,
  // for the scalar rules to bring back.
  uint64_t* odd;
};

// What one vector's outputs read and write.
struct SpaceOutputArgs
{
  // The positions after the motion, copied to `positions`; the offset
  // destinations.
  const float* x;
  const float* y;
  const float* z;
  SpacePointArrays* positions;
  const float* offsetX;
  const float* offsetY;
  const float* offsetZ;
  const SpacePointArrays* noise;
  // The outputs: the last vector's in, copied to `previous`; this
  // vector's out.
  SpacePointArrays* outputs;
  SpacePointArrays* previous;
  float rate;  // the sample rate's share of the speed of sound
  float* dopplerRatios;
  float* dopplerTargets;
};

// The steps on the given path: the widest of it and the CPU's.
void moveSpacePoints(const SpaceKernelArgs& args, SimdLevel path);
void writeSpaceOutputs(const SpaceOutputArgs& args, SimdLevel path);
// Only to be called when the CPU has the instruction set.
void moveSpacePointsAvx2(const SpaceKernelArgs& args);
void moveSpacePointsAvx512(const SpaceKernelArgs& args);
void writeSpaceOutputsAvx2(const SpaceOutputArgs& args);
void writeSpaceOutputsAvx512(const SpaceOutputArgs& args);

}  // namespace detail

namespace
{

// Points, one per lane.
template <class V>
struct PointLanes
{
  using F = typename V::F;
  F x, y, z;

  PointLanes operator+(const PointLanes& b) const
  {
    return {V::add(x, b.x), V::add(y, b.y), V::add(z, b.z)};
  }
  PointLanes scaled(F s) const { return {V::mul(x, s), V::mul(y, s), V::mul(z, s)}; }
  F lengthSquared() const { return V::add(V::add(V::mul(x, x), V::mul(y, y)), V::mul(z, z)); }
  F isFinite() const
  {
    const F infinity = V::set(INFINITY);
    return V::bitAnd(V::bitAnd(V::less(V::abs(x), infinity), V::less(V::abs(y), infinity)),
                     V::less(V::abs(z), infinity));
  }
};

// The same steps as the scalar fourth-order Runge-Kutta increment.
template <class V, typename Field>
PointLanes<V> rungeKutta4Lanes(Field f, const PointLanes<V>& p, typename V::F h)
{
  using P = PointLanes<V>;
  const typename V::F half = V::mul(h, V::set(0.5f));
  const P k1 = f(p);
  const P k2 = f(p + k1.scaled(half));
  const P k3 = f(p + k2.scaled(half));
  const P k4 = f(p + k3.scaled(h));
  const P sum = (k1 + k4) + (k2 + k3).scaled(V::set(2.f));
  return sum.scaled(V::mul(h, V::set(0.16666667f)));
}

// getVectorField lane by lane, bit for bit as the scalar function.
template <class V>
PointLanes<V> vectorFieldLanes(int field, const PointLanes<V>& p, typename V::F h)
{
  using F = typename V::F;
  using P = PointLanes<V>;
  const F zero = V::zero();
  switch (field)
  {
    case 1:
      return rungeKutta4Lanes<V>(
          [zero](const P& q) {
            return P{q.z, zero, V::bitXor(q.x, V::set(-0.f))};
          },
          p, h);
    case 2:
      return p.scaled(V::mul(h, V::set(0.125f)));
    case 3:
    {
      const F x2 = V::mul(V::set(2.f), p.x);
      const F w = V::sub(V::mul(V::set(2.f), V::sub(x2, floorLanes<V>(x2))), V::set(1.f));
      return {V::mul(h, V::set(0.125f)), V::mul(V::mul(h, w), V::sub(V::set(1.f), V::abs(w))),
              zero};
    }
    case 4:
      return rungeKutta4Lanes<V>(
          [](const P& q)
          {
            const F a = V::set(-1.414f), four = V::set(4.f);
            return P{V::sub(V::sub(V::sub(V::mul(a, q.x), V::mul(four, q.y)), V::mul(four, q.z)),
                            V::mul(q.y, q.y)),
                     V::sub(V::sub(V::sub(V::mul(a, q.y), V::mul(four, q.z)), V::mul(four, q.x)),
                            V::mul(q.z, q.z)),
                     V::sub(V::sub(V::sub(V::mul(a, q.z), V::mul(four, q.x)), V::mul(four, q.y)),
                            V::mul(q.x, q.x))};
          },
          p.scaled(V::set(8.f)), V::mul(h, V::set(0.00625f)));
    default:
      return {h, zero, zero};
  }
}

// Each position rotated into the field's frame, jittered, moved by the field
// and rotated back; the ones that flew too far or broke are flagged.
template <class V>
void moveSpacePointsKernel(const detail::SpaceKernelArgs& a)
{
  using F = typename V::F;
  using P = PointLanes<V>;
  const F m0 = V::set(a.m0), m1 = V::set(a.m1), m2 = V::set(a.m2), m3 = V::set(a.m3);
  const F hundredth = V::set(0.01f), farAway = V::set(1024.f);
  uint64_t odd = 0;
  for (int i = 0; i < kVoicePartials; i += V::kWidth)
  {
    P p{V::load(a.x + i), V::load(a.y + i), V::load(a.z + i)};
    const P noise{V::load(a.noise->x + i), V::load(a.noise->y + i), V::load(a.noise->z + i)};
    const P q{V::add(V::add(V::mul(m0, p.x), V::mul(m1, p.z)), noise.x), V::add(p.y, noise.y),
              V::add(V::add(V::mul(m2, p.x), V::mul(m3, p.z)), noise.z)};
    const P f = vectorFieldLanes<V>(a.field, q, V::mul(V::load(a.speed + i), hundredth));
    // Back from the field's frame: the inverse (transposed) rotation.
    p.x = V::add(p.x, V::add(V::mul(m0, f.x), V::mul(m2, f.z)));
    p.y = V::add(p.y, f.y);
    p.z = V::add(p.z, V::add(V::mul(m1, f.x), V::mul(m3, f.z)));
    const F flagged =
        V::bitOr(V::greater(p.lengthSquared(), farAway), V::bitXor(p.isFinite(), V::allOnes()));
    odd |= static_cast<uint64_t>(static_cast<unsigned>(V::mask(flagged))) << i;
    V::store(a.movedX + i, p.x);
    V::store(a.movedY + i, p.y);
    V::store(a.movedZ + i, p.z);
  }
  *a.odd = odd;
}

// The outputs (position, offset and jitter; the position alone where that
// is no longer a number) and the Doppler ratios from the change of distance:
// ratio = 1 / (1 + rate * (|out| - |previous out|)) within [0.5, 2].
// Coming closer faster than sound would make the denominator 0 or negative:
// the ratio then stands at its upper bound.
template <class V>
void writeSpaceOutputsKernel(const detail::SpaceOutputArgs& a)
{
  using F = typename V::F;
  using P = PointLanes<V>;
  const F zero = V::zero(), rate = V::set(a.rate), one = V::set(1.f);
  const F lower = V::set(0.5f), upper = V::set(2.f), step = V::set(kInverseVectorLength);
  for (int i = 0; i < kVoicePartials; i += V::kWidth)
  {
    const P p{V::load(a.x + i), V::load(a.y + i), V::load(a.z + i)};
    V::store(a.positions->x + i, p.x);
    V::store(a.positions->y + i, p.y);
    V::store(a.positions->z + i, p.z);
    const P previous{V::load(a.outputs->x + i), V::load(a.outputs->y + i),
                     V::load(a.outputs->z + i)};
    V::store(a.previous->x + i, previous.x);
    V::store(a.previous->y + i, previous.y);
    V::store(a.previous->z + i, previous.z);
    P out{V::add(V::add(V::load(a.offsetX + i), p.x), V::load(a.noise->x + i)),
          V::add(V::add(V::load(a.offsetY + i), p.y), V::load(a.noise->y + i)),
          V::add(V::add(V::load(a.offsetZ + i), p.z), V::load(a.noise->z + i))};
    const F finite = out.isFinite();
    out = {V::select(finite, out.x, p.x), V::select(finite, out.y, p.y),
           V::select(finite, out.z, p.z)};
    V::store(a.outputs->x + i, out.x);
    V::store(a.outputs->y + i, out.y);
    V::store(a.outputs->z + i, out.z);

    const F delta = V::sub(V::sqrt(out.lengthSquared()), V::sqrt(previous.lengthSquared()));
    const F denominator = V::add(one, V::mul(rate, delta));
    F ratio = V::div(one, denominator);
    ratio =
        V::select(V::less(ratio, lower), lower, V::select(V::greater(ratio, upper), upper, ratio));
    ratio = V::select(V::greater(denominator, zero), ratio, upper);
    const F last = V::load(a.dopplerTargets + i);
    V::store(a.dopplerRatios + i, V::add(last, V::mul(V::sub(ratio, last), step)));
    V::store(a.dopplerTargets + i, ratio);
  }
}

}  // namespace
}  // namespace ko
