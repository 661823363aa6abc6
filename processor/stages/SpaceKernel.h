#pragma once
// The space stage's per-partial work written once over a lane type V whose
// lanes are partials: the controls, the reset edges, the noise, the motion
// and the outputs in one pass; each lane performs the scalar steps in the
// scalar order, so every path gives the same bits. Included by one source
// file per instruction set (SpaceStage.cpp for SSE2, SpaceAvx2.cpp,
// SpaceAvx512.cpp); internal linkage, as the lane types. Audio thread:
// allocates nothing.

#include <cmath>
#include <cstdint>

#include "processor/dsp/Random.h"
#include "processor/dsp/simd/Cpu.h"
#include "processor/stages/SpaceStage.h"

namespace ko
{
namespace detail
{

// What one vector of the stage reads and writes past its scalar rules;
// every array has kVoicePartials entries, by coordinate.
struct SpaceLaneArgs
{
  // The destinations, overwritten with the final controls: offsets, speed
  // and noise amount (within [0, 4]); their depths and base values.
  float* offsetX;
  float* offsetY;
  float* offsetZ;
  float* speed;
  float* noise;
  float depthX, depthY, depthZ, depthSpeed, depthNoise;
  float baseX, baseY, baseZ, baseSpeed, baseNoise;
  // Where a rising edge of reset sends its partial home (scaled), when
  // edges is set; resetMemory holds the last vector's reset.
  const float* reset;
  float* resetMemory;
  bool edges;
  const SpacePoint* homes;
  float homeScale;
  // The noise generator's state before this vector's draws: x, y and z of
  // partial i take states 3i + 1, 3i + 2 and 3i + 3 after it.
  uint32_t noiseSeed;
  // The positions, moved in place.
  SpacePointArrays* positions;
  // The field's rotation (PlaneRotation's entries).
  float m0, m1, m2, m3;
  int field;
  // The scalar rules for partial i that flew too far or is no longer a
  // number: gets where the field took it and where it was, gives where it
  // goes. Called in partial order.
  SpacePoint (*bringBack)(const void* context, int i, SpacePoint moved, SpacePoint old);
  const void* bringBackContext;
  // The outputs: the last vector's in, copied to `previous`; this vector's
  // out.
  SpacePointArrays* outputs;
  SpacePointArrays* previous;
  float rate;  // the sample rate's share of the speed of sound
  float* dopplerRatios;
  float* dopplerTargets;
};

// The pass on the given path: the narrower of it and the CPU's.
void processSpaceLanes(const SpaceLaneArgs& args, SimdLevel path);
// Only to be called when the CPU has the instruction set.
void processSpaceLanesAvx2(const SpaceLaneArgs& args);
void processSpaceLanesAvx512(const SpaceLaneArgs& args);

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
__attribute__((always_inline)) inline PointLanes<V>
rungeKutta4Lanes(Field f, const PointLanes<V>& p, typename V::F h)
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

// getVectorField lane by lane, bit for bit as the scalar function. Inlined
// into each pass: a call per block would pass the points through memory.
template <class V>
__attribute__((always_inline)) inline PointLanes<V>
vectorFieldLanes(int field, const PointLanes<V>& p, typename V::F h)
{
  using F = typename V::F;
  using P = PointLanes<V>;
  const F zero = V::zero();
  switch (field)
  {
    case kSpaceFieldRotate:
      return rungeKutta4Lanes<V>(
          [zero](const P& q) {
            return P{q.z, zero, V::bitXor(q.x, V::set(-0.f))};
          },
          p, h);
    case kSpaceFieldScale:
      return p.scaled(V::mul(h, V::set(0.125f)));
    case kSpaceFieldWave:
    {
      const F x2 = V::mul(V::set(2.f), p.x);
      const F w = V::sub(V::mul(V::set(2.f), V::sub(x2, floorLanes<V>(x2))), V::set(1.f));
      return {V::mul(h, V::set(0.125f)), V::mul(V::mul(h, w), V::sub(V::set(1.f), V::abs(w))),
              zero};
    }
    case kSpaceFieldHalvorsen:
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

// Partial i's generator jump from the first state of its axis: 3i steps.
constexpr RandomLaneJumps<kVoicePartials> kSpaceNoiseJumps =
    makeRandomLaneJumps<kVoicePartials, 3>();

// One pass over the partials, W at a time: the controls; the reset edges;
// the noise (each lane's state jumped straight from its axis's first, so no
// lane waits on another's; with no noise anywhere, only the signs of its
// zeros); each position rotated into the field's frame, jittered, moved by
// the field and rotated back, the ones that flew too far or broke handed to
// the scalar rules; then the outputs (position, offset and jitter; the
// position alone where that is no longer a number) and the Doppler ratios
// from the change of distance: ratio = 1 / (1 + rate * (|out| - |previous
// out|)) within [0.5, 2]. Coming closer faster than sound would make the
// denominator 0 or negative: the ratio then stands at its upper bound.
template <class V, bool kNoNoise>
void processSpaceLanesPass(const detail::SpaceLaneArgs& a)
{
  using F = typename V::F;
  using I = typename V::I;
  using P = PointLanes<V>;
  const F zero = V::zero();
  const F depthX = V::set(a.depthX), depthY = V::set(a.depthY), depthZ = V::set(a.depthZ);
  const F depthSpeed = V::set(a.depthSpeed), depthNoise = V::set(a.depthNoise);
  const F baseX = V::set(a.baseX), baseY = V::set(a.baseY), baseZ = V::set(a.baseZ);
  const F baseSpeed = V::set(a.baseSpeed), baseNoise = V::set(a.baseNoise), most = V::set(4.f);
  const F threshold = V::set(0.0001f), eighth = V::set(0.125f), signBit = V::set(-0.f);
  const uint32_t firstX = nextRandomState(a.noiseSeed);
  const uint32_t firstY = nextRandomState(firstX);
  const I firstsX = V::setInt(firstX), firstsY = V::setInt(firstY);
  const I firstsZ = V::setInt(nextRandomState(firstY));
  const F m0 = V::set(a.m0), m1 = V::set(a.m1), m2 = V::set(a.m2), m3 = V::set(a.m3);
  const F hundredth = V::set(0.01f), farAway = V::set(1024.f);
  const F rate = V::set(a.rate), one = V::set(1.f);
  const F lower = V::set(0.5f), upper = V::set(2.f), step = V::set(kInverseVectorLength);
  SpacePointArrays& positions = *a.positions;
  for (int i = 0; i < kVoicePartials; i += V::kWidth)
  {
    const F offsetX = V::add(V::mul(V::load(a.offsetX + i), depthX), baseX);
    const F offsetY = V::sub(V::mul(V::load(a.offsetY + i), depthY), baseY);
    const F offsetZ = V::add(V::mul(V::load(a.offsetZ + i), depthZ), baseZ);
    const F speed = V::add(V::mul(V::load(a.speed + i), depthSpeed), baseSpeed);
    // Within [0, 4]; a NaN gives 0.
    F amount = V::add(V::mul(V::load(a.noise + i), depthNoise), baseNoise);
    amount = V::select(V::greater(amount, most), most, V::bitAnd(V::greater(amount, zero), amount));
    V::store(a.offsetX + i, offsetX);
    V::store(a.offsetY + i, offsetY);
    V::store(a.offsetZ + i, offsetZ);
    V::store(a.speed + i, speed);
    V::store(a.noise + i, amount);

    if (a.edges)
    {
      const F r = V::load(a.reset + i);
      int rising = V::mask(
          V::bitAnd(V::lessEqual(V::load(a.resetMemory + i), threshold), V::greater(r, threshold)));
      V::store(a.resetMemory + i, r);
      for (; rising != 0; rising &= rising - 1)
      {
        const int j = i + __builtin_ctz(static_cast<unsigned>(rising));
        const SpacePoint home = a.homes[j];
        positions.set(j, {home.x * a.homeScale, home.y * a.homeScale, home.z * a.homeScale});
      }
    }

    const I jumpMultipliers = V::loadInt(kSpaceNoiseJumps.multipliers + i);
    const I jumpIncrements = V::loadInt(kSpaceNoiseJumps.increments + i);
    const I statesX = V::addInt(V::mulInt(firstsX, jumpMultipliers), jumpIncrements);
    const I statesY = V::addInt(V::mulInt(firstsY, jumpMultipliers), jumpIncrements);
    const I statesZ = V::addInt(V::mulInt(firstsZ, jumpMultipliers), jumpIncrements);
    const F scale = V::mul(amount, eighth);
    P noise;
    if constexpr (kNoNoise)
    {
      // +0 times a draw leaves the draw's sign: -0 where the draw is below
      // 0, which is where its state's top bit is clear.
      noise = {V::bitAndNot(V::asFloat(statesX), signBit),
               V::bitAndNot(V::asFloat(statesY), signBit),
               V::bitAndNot(V::asFloat(statesZ), signBit)};
    }
    else
      noise = {V::mul(bipolarFloatLanes<V>(statesX), scale),
               V::mul(bipolarFloatLanes<V>(statesY), scale),
               V::mul(bipolarFloatLanes<V>(statesZ), scale)};

    const P old{V::load(positions.x + i), V::load(positions.y + i), V::load(positions.z + i)};
    const P q{V::add(V::add(V::mul(m0, old.x), V::mul(m1, old.z)), noise.x), V::add(old.y, noise.y),
              V::add(V::add(V::mul(m2, old.x), V::mul(m3, old.z)), noise.z)};
    const P f = vectorFieldLanes<V>(a.field, q, V::mul(speed, hundredth));
    // Back from the field's frame: the inverse (transposed) rotation.
    P p{V::add(old.x, V::add(V::mul(m0, f.x), V::mul(m2, f.z))), V::add(old.y, f.y),
        V::add(old.z, V::add(V::mul(m1, f.x), V::mul(m3, f.z)))};
    int flagged = V::mask(
        V::bitOr(V::greater(p.lengthSquared(), farAway), V::bitXor(p.isFinite(), V::allOnes())));
    if (flagged != 0)
    {
      alignas(64) float x[V::kWidth], y[V::kWidth], z[V::kWidth];
      V::store(x, p.x);
      V::store(y, p.y);
      V::store(z, p.z);
      for (; flagged != 0; flagged &= flagged - 1)
      {
        const int j = __builtin_ctz(static_cast<unsigned>(flagged));
        const SpacePoint back =
            a.bringBack(a.bringBackContext, i + j, {x[j], y[j], z[j]}, positions.at(i + j));
        x[j] = back.x;
        y[j] = back.y;
        z[j] = back.z;
      }
      p = {V::load(x), V::load(y), V::load(z)};
    }
    V::store(positions.x + i, p.x);
    V::store(positions.y + i, p.y);
    V::store(positions.z + i, p.z);

    const P previous{V::load(a.outputs->x + i), V::load(a.outputs->y + i),
                     V::load(a.outputs->z + i)};
    V::store(a.previous->x + i, previous.x);
    V::store(a.previous->y + i, previous.y);
    V::store(a.previous->z + i, previous.z);
    P out{V::add(V::add(offsetX, p.x), noise.x), V::add(V::add(offsetY, p.y), noise.y),
          V::add(V::add(offsetZ, p.z), noise.z)};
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

// A depth of 0 and a base amount not above 0 give every partial a noise
// amount of +0 (a NaN amount counts as 0): a pass of its own, so the other
// pays nothing for it.
template <class V>
void processSpaceLanesKernel(const detail::SpaceLaneArgs& a)
{
  if (a.depthNoise == 0.f && !(a.baseNoise > 0.f))
    processSpaceLanesPass<V, true>(a);
  else
    processSpaceLanesPass<V, false>(a);
}

}  // namespace
}  // namespace ko
