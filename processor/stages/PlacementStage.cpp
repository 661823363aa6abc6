// The stereo placement: the speaker gains of each partial from its position,
// glided per partial and applied in the stereo mix.

#include "processor/stages/PlacementStage.h"

#include "processor/engine/Voice.h"
#include "processor/dsp/StereoMix.h"
#include "processor/dsp/simd/Lanes4.h"

#include <algorithm>
#include <cmath>

namespace ko
{

PlacementGlides::PlacementGlides()
{
  for (auto& row : remaining)
    std::fill(std::begin(row), std::end(row), -1);
}

void PlacementGlides::setGlideTime(float seconds, float sampleRate)
{
  count = glideVectorCount(seconds, sampleRate);
  inverseCount = 1.f / static_cast<float>(count);
}

void PlacementStage::setSampleRate(int rate)
{
  placementGlides.setGlideTime(0.01f, static_cast<float>(rate));

  // The four speakers at the corners of a square, sorted by angle.
  const SpacePoint corners[4] = {
      {-1.f, 0.f, 1.f}, {-1.f, 0.f, -1.f}, {1.f, 0.f, -1.f}, {1.f, 0.f, 1.f}};
  SpacePoint dirs[4];
  for (int k = 0; k < 4; ++k)
  {
    const SpacePoint& c = corners[k];
    const float len = std::max(std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z), 0.001f);
    dirs[k] = {c.x / len, c.y / len, c.z / len};
  }
  std::sort(dirs, dirs + 4,
            [](const SpacePoint& a, const SpacePoint& b)
            { return std::atan2(a.z, a.x) < std::atan2(b.z, b.x); });
  for (int k = 0; k < 4; ++k)
  {
    speakerDirs[k] = dirs[k];
    speakerAngles[k] = std::atan2(dirs[k].z, dirs[k].x);
  }
}

namespace
{

using V = simd::Lanes4;
using F = V::F;
using I = V::I;

// One coordinate of four points, one point per lane.
template <typename Coordinate>
F gather(const SpacePoint* p, Coordinate c)
{
  alignas(16) const float v[4] = {c(p[0]), c(p[1]), c(p[2]), c(p[3])};
  return V::load(v);
}

// The four speaker gains of partials 4g ... 4g + 3 for this vector, then one
// glide step of each toward them.
void stepPlacementGroup(Voice& v, int g)
{
  const PlaneRotation& rot = v.placementRotation;
  const SpacePoint* p = v.spaceOutputs + 4 * g;
  const F px = gather(p, [](const SpacePoint& q) { return q.x; });
  const F py = gather(p, [](const SpacePoint& q) { return q.y; });
  const F pz = gather(p, [](const SpacePoint& q) { return q.z; });
  const F c = V::set(rot.m0), s = V::set(rot.m2), two = V::set(2.f);
  const F X = V::mul(two, V::sub(V::mul(c, px), V::mul(s, pz)));
  const F Y = V::mul(two, py);
  const F Z = V::mul(two, V::add(V::mul(s, px), V::mul(c, pz)));
  const F q = V::add(V::mul(X, X), V::mul(Z, Z));
  const F dh = V::sqrt(q);

  // The speaker pair around the angle atan2(Z, X), found without the angle:
  // the speakers stand at -135, -45, 45 and 135 degrees.
  const F zero = V::zero();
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

  const F small = V::set(0.0001f);
  const F Xp = V::select(V::less(V::mul(X, X), small), small, X);
  const F Yp = V::select(V::less(V::mul(Y, Y), small), small, Y);
  const F nearCentre = V::less(dh, V::set(1.f));
  const F half = V::set(0.5f), one = V::set(1.f);
  const F d = V::sqrt(V::add(q, V::mul(Y, Y)));
  const F inv = V::div(one, V::max(d, one));
  const F attenuation = V::mul(V::mul(inv, inv), V::set(0.0078125f));

  PlacementGlides& G = v.placementGlides;
  const I count = V::setInt(static_cast<uint32_t>(G.count));
  const F inverseCount = V::set(G.inverseCount);
  const I zeroInt = V::setInt(0u), minusOne = V::setInt(0xffffffffu);
  for (int k = 0; k < 4; ++k)
  {
    const SpacePoint& S = v.speakerDirs[k];
    F gain =
        V::add(V::add(V::mul(V::set(S.z), Z), V::mul(V::set(S.y), Yp)), V::mul(V::set(S.x), Xp));
    gain = V::bitAnd(member[k], gain);
    gain = V::select(nearCentre, V::add(V::mul(V::sub(gain, half), q), half), gain);
    gain = V::max(V::min(V::mul(gain, attenuation), one), zero);

    // One glide step toward the gains (a NaN target is ignored).
    float* baseP = G.base[k] + 4 * g;
    float* slopeP = G.slope[k] + 4 * g;
    float* targetP = G.target[k] + 4 * g;
    int32_t* remainingP = G.remaining[k] + 4 * g;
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
    const F newSlope =
        V::select(zeroMask, zero,
                  V::select(V::asFloat(isCount), V::mul(V::sub(target, sum), inverseCount), slope));
    const I newRemaining =
        V::selectInt(isZero, minusOne, V::selectInt(isPositive, V::addInt(r, minusOne), r));
    V::store(baseP, newBase);
    V::store(slopeP, newSlope);
    V::store(targetP, target);
    V::storeInt(remainingP, newRemaining);
  }
}

// The gains of this vector and the glides' step.
void stepPlacementGains(Voice& v, const VoiceContext& c)
{
  const float theta = c.params->spaceTheta * 0.01745329424738884f;
  v.placementRotation.setAngle(theta);
  for (int g = 0; g < kVoicePartials / 4; ++g)
    stepPlacementGroup(v, g);
}

void writeSpaceDisplay(Voice& v)
{
  const float level = v.bankLevelSum;
  for (int i = 0; i < kVoicePartials; ++i)
  {
    v.spaceDisplay[4 * i + 0] = v.spaceOutputs[i].x;
    v.spaceDisplay[4 * i + 1] = v.spaceOutputs[i].y;
    v.spaceDisplay[4 * i + 2] = v.spaceOutputs[i].z;
    v.spaceDisplay[4 * i + 3] = v.placementAmps[i] * v.partialGates[i] * level;
  }
}

}  // namespace

void processStereoPlacement(Voice& v, const VoiceContext& c)
{
  stepPlacementGains(v, c);
  const PlacementGlides& G = v.placementGlides;
  mixStereoRamps(G.base, G.slope, v.partialSignals, v.stereoOut[0], v.stereoOut[1]);
  writeSpaceDisplay(v);
}

void stepStereoPlacementSilent(Voice& v, const VoiceContext& c, bool clearOutputs)
{
  stepPlacementGains(v, c);
  if (clearOutputs)
    v.stereoOut[0] = v.stereoOut[1] = SignalBlock{};
  writeSpaceDisplay(v);
}

}  // namespace ko
