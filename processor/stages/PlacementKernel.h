#pragma once
// The placement gains and their glides written once over a lane type V whose
// lanes are partials. Included by one source file per instruction set
// (PlacementStage.cpp for SSE2, PlacementAvx2.cpp, PlacementAvx512.cpp);
// internal linkage, as the lane types. Audio thread: allocates nothing.

#include "processor/dsp/simd/Cpu.h"
#include "processor/stages/PlacementStage.h"

namespace ko
{
namespace detail
{

// What one vector's step reads and writes.
struct PlacementKernelArgs
{
  // The partials' positions by coordinate, kVoicePartials each.
  const float* x;
  const float* y;
  const float* z;
  // The rotation about the vertical axis: its cosine and sine.
  float cosine;
  float sine;
  const SpacePoint* speakerDirs;  // four
  PlacementGlides* glides;
};

// The step on the given path: the narrower of it and the CPU's; every path
// gives the same bits.
void stepPlacement(const PlacementKernelArgs& args, SimdLevel path);
// Only to be called when the CPU has the instruction set.
void stepPlacementAvx2(const PlacementKernelArgs& args);
void stepPlacementAvx512(const PlacementKernelArgs& args);

}  // namespace detail

namespace
{

// The four speaker gains of every partial for this vector, then one glide
// step of each toward them.
template <class V>
void stepPlacementKernel(const detail::PlacementKernelArgs& a)
{
  using F = typename V::F;
  using I = typename V::I;
  const F c = V::set(a.cosine), s = V::set(a.sine), two = V::set(2.f);
  const F zero = V::zero(), small = V::set(0.0001f);
  const F half = V::set(0.5f), one = V::set(1.f);
  PlacementGlides& G = *a.glides;
  const I count = V::setInt(static_cast<uint32_t>(G.count));
  const F inverseCount = V::set(G.inverseCount);
  const I zeroInt = V::setInt(0u), minusOne = V::setInt(0xffffffffu);
  for (int g = 0; g < kVoicePartials; g += V::kWidth)
  {
    const F px = V::load(a.x + g), py = V::load(a.y + g), pz = V::load(a.z + g);
    const F X = V::mul(two, V::sub(V::mul(c, px), V::mul(s, pz)));
    const F Y = V::mul(two, py);
    const F Z = V::mul(two, V::add(V::mul(s, px), V::mul(c, pz)));
    const F q = V::add(V::mul(X, X), V::mul(Z, Z));
    const F dh = V::sqrt(q);

    // The speaker pair around the angle atan2(Z, X), found without the angle:
    // the speakers stand at -135, -45, 45 and 135 degrees.
    const F ax = V::abs(X), az = V::abs(Z);
    const F tie = V::equal(ax, az);
    const F r01 = V::bitAndNot(V::bitAnd(V::greater(X, zero), tie),
                               V::bitAnd(V::less(Z, zero), V::lessEqual(ax, az)));
    F r12 = V::bitAndNot(V::bitAnd(V::greater(Z, zero), tie),
                         V::bitAnd(V::greater(X, zero), V::lessEqual(az, ax)));
    r12 = V::bitAndNot(r01, r12);
    F r23 = V::bitAndNot(V::bitAnd(V::less(X, zero), tie),
                         V::bitAnd(V::greater(Z, zero), V::lessEqual(ax, az)));
    r23 = V::bitAndNot(V::bitOr(r01, r12), r23);
    const F r30 = V::bitAndNot(V::bitOr(V::bitOr(r01, r12), r23), V::allOnes());
    const F member[4] = {V::bitOr(r30, r01), V::bitOr(r01, r12), V::bitOr(r12, r23),
                         V::bitOr(r23, r30)};

    const F Xp = V::select(V::less(V::mul(X, X), small), small, X);
    const F Yp = V::select(V::less(V::mul(Y, Y), small), small, Y);
    const F nearCentre = V::less(dh, one);
    const F d = V::sqrt(V::add(q, V::mul(Y, Y)));
    const F inv = V::div(one, V::max(d, one));
    const F attenuation = V::mul(V::mul(inv, inv), V::set(0.0078125f));

    for (int k = 0; k < 4; ++k)
    {
      const SpacePoint& S = a.speakerDirs[k];
      F gain =
          V::add(V::add(V::mul(V::set(S.z), Z), V::mul(V::set(S.y), Yp)), V::mul(V::set(S.x), Xp));
      gain = V::bitAnd(member[k], gain);
      gain = V::select(nearCentre, V::add(V::mul(V::sub(gain, half), q), half), gain);
      gain = V::max(V::min(V::mul(gain, attenuation), one), zero);

      // One glide step toward the gains (a NaN target is ignored).
      float* baseP = G.base[k] + g;
      float* slopeP = G.slope[k] + g;
      float* targetP = G.target[k] + g;
      int32_t* remainingP = G.remaining[k] + g;
      F target = V::load(targetP);
      I r = V::loadInt(remainingP);
      const F changed = V::bitOr(V::less(gain, target), V::greater(gain, target));
      target = V::select(changed, gain, target);
      r = V::selectInt(V::asInt(changed), count, r);
      const F base = V::load(baseP), slope = V::load(slopeP);
      const F sum = V::add(base, slope);
      const I isZero = V::equalInt(r, zeroInt);
      const I isCount = V::equalInt(r, count);
      const I isPositive = V::greaterInt(r, zeroInt);
      const F zeroMask = V::asFloat(isZero);
      const F newBase = V::select(zeroMask, target, V::select(V::asFloat(isPositive), sum, base));
      const F newSlope = V::select(
          zeroMask, zero,
          V::select(V::asFloat(isCount), V::mul(V::sub(target, sum), inverseCount), slope));
      const I newRemaining =
          V::selectInt(isZero, minusOne, V::selectInt(isPositive, V::addInt(r, minusOne), r));
      V::store(baseP, newBase);
      V::store(slopeP, newSlope);
      V::store(targetP, target);
      V::storeInt(remainingP, newRemaining);
    }
  }
}

}  // namespace
}  // namespace ko
