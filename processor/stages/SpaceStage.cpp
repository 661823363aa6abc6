// The space stage: partials as points in three dimensions, carried by a
// vector field, jittered by noise, offset as a whole and brought back when
// they fly too far; the change of each partial's distance gives its Doppler
// pitch ratio.

#include "processor/stages/SpaceStage.h"

#include "processor/stages/SpaceKernel.h"

#include "processor/engine/Patcher.h"
#include "processor/engine/Voice.h"
#include "core/Numeric.h"
#include "processor/dsp/simd/Lanes4.h"

#include <algorithm>
#include <cmath>

namespace ko
{

void PlaneRotation::setAngle(float theta)
{
  // An unordered comparison (a NaN angle) keeps the entries as they are.
  if (!(theta < angle || theta > angle))
    return;
  angle = theta;
  const float s = std::sin(theta);
  const float c = std::cos(theta);
  m0 = c;
  m1 = -s;
  m2 = s;
  m3 = c;
}

void SpaceStage::setSampleRate(int rate)
{
  for (LinearGlide& g : spaceDepthGlides)
    g.setGlideTime(0.1f, static_cast<float>(rate));
}

void SpaceStage::reset()
{
  resetSpacePositions();
  for (LinearGlide& g : spaceDepthGlides)
    clearIfNotFinite(g);
  for (int i = 0; i < kVoicePartials; ++i)
  {
    const SpacePoint q = spacePrevOutputs.at(i);
    if (!std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z))
      spacePrevOutputs.set(i, SpacePoint{});
  }
}

void SpaceStage::wake(uint64_t vectors, int)
{
  for (LinearGlide& g : spaceDepthGlides)
    g.skip(vectors);
  dopplerTargets.fill(1.f);
  spacePrevOutputs = spaceOutputs;
}

void SpaceStage::resetSpacePositions()
{
  for (int i = 0; i < kVoicePartials; ++i)
    spacePositions.set(i, {homeScale * homePositions[i].x, homeScale * homePositions[i].y,
                           homeScale * homePositions[i].z});
}

namespace
{

inline SpacePoint add(SpacePoint a, SpacePoint b)
{
  return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline SpacePoint scale(SpacePoint a, float s)
{
  return {a.x * s, a.y * s, a.z * s};
}
inline float lengthSquared(SpacePoint a)
{
  return a.x * a.x + a.y * a.y + a.z * a.z;
}
inline bool isFinite(SpacePoint a)
{
  return std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.z);
}

// The classic fourth-order Runge-Kutta increment of f over one step h.
template <typename F>
SpacePoint rungeKutta4(F f, SpacePoint p, float h)
{
  const SpacePoint k1 = f(p);
  const SpacePoint k2 = f(add(p, scale(k1, h * 0.5f)));
  const SpacePoint k3 = f(add(p, scale(k2, h * 0.5f)));
  const SpacePoint k4 = f(add(p, scale(k3, h)));
  const SpacePoint sum = add(add(k1, k4), scale(add(k2, k3), 2.f));
  return scale(sum, h * 0.16666667f);
}

// What becomes of point i that flew too far, and of one that is no longer a
// number: the scalar rules, taken by the few partials that need them.
SpacePoint bringBack(Voice& v, const VoiceContext& c, int i, int far, SpacePoint p, SpacePoint old)
{
  if (lengthSquared(p) > 1024.f)
  {
    switch (far)
    {
      case kSpaceFarBye:
        if (lengthSquared(p) > 65536.f)
          p = old;
        break;
      case kSpaceFarHome:
        p = v.homePositions[i];
        break;
      case kSpaceFarFlip:
        p = scale(old, -1.f);
        break;
      case kSpaceFarRandom:
      {
        uint32_t& s = *c.spaceRandomSeed;
        const float a = nextBipolarFloat(s);
        const float b = nextBipolarFloat(s);
        const float cc = nextBipolarFloat(s);
        const float f4 = nextUnitFloat(s);
        const float len = std::sqrt(a * a + b * b + cc * cc);
        p = scale(SpacePoint{a, b, cc}, (4.f * f4 - 6.f) / len);
        break;
      }
      default:
        break;
    }
  }
  // A position that is no longer a number goes home; it never reaches the
  // placement or the next vector.
  if (!isFinite(p))
  {
    p = scale(v.homePositions[i], v.homeScale);
    if (!isFinite(p))
      p = {0.f, 0.f, 0.f};
  }
  return p;
}

struct BringBackContext
{
  Voice* v;
  const VoiceContext* c;
  int far;
};

SpacePoint bringBackLane(const void* context, int i, SpacePoint moved, SpacePoint old)
{
  const BringBackContext& b = *static_cast<const BringBackContext*>(context);
  return bringBack(*b.v, *b.c, i, b.far, moved, old);
}

}  // namespace

SpacePoint getVectorField(int field, SpacePoint p, float h)
{
  switch (field)
  {
    case kSpaceFieldRotate:
      return rungeKutta4([](SpacePoint q) { return SpacePoint{q.z, 0.f, -q.x}; }, p, h);
    case kSpaceFieldScale:
      return scale(p, h * 0.125f);
    case kSpaceFieldWave:
    {
      const float x2 = 2.f * p.x;
      const float w = 2.f * (x2 - std::floor(x2)) - 1.f;
      return {h * 0.125f, h * w * (1.f - std::fabs(w)), 0.f};
    }
    case kSpaceFieldHalvorsen:
      return rungeKutta4(
          [](SpacePoint q)
          {
            return SpacePoint{-1.414f * q.x - 4.f * q.y - 4.f * q.z - q.y * q.y,
                              -1.414f * q.y - 4.f * q.z - 4.f * q.x - q.z * q.z,
                              -1.414f * q.z - 4.f * q.x - 4.f * q.y - q.x * q.x};
          },
          scale(p, 8.f), h * 0.00625f);
    default:
      return {h, 0.f, 0.f};
  }
}

void makeHomePositions(SpacePoint* out, int home, int plane)
{
  uint32_t seed = 0;  // the nebula is the same every time it is made
  for (int i = 0; i < kVoicePartials; ++i)
  {
    const float t = static_cast<float>(i) * 0.031746034f - 1.f;
    SpacePoint p{0.f, 0.f, 0.f};
    switch (home)
    {
      case kSpaceHomeLine:
        p = {t, 0.f, 0.f};
        break;
      case kSpaceHomeRing:
        p = {std::cos(3.14159265f * t), 0.f, std::sin(3.14159265f * t)};
        break;
      case kSpaceHomeGrid:
        p = {static_cast<float>(i >> 3) * (2.f / 7.f) - 1.f, 0.f,
             static_cast<float>(i & 7) * (2.f / 7.f) - 1.f};
        break;
      case kSpaceHomeArc:
        p = {t, 0.5f * t * t - 0.25f, 0.5f - t * t};
        break;
      case kSpaceHomeNebula:
      {
        const float f1 = nextUnitFloat(seed);
        const float f2 = nextUnitFloat(seed);
        const float f3 = nextBipolarFloat(seed);
        const float x = static_cast<float>(i) * (2.f / 63.f) - 1.0952381f + f1 * 0.06349206f;
        const float alpha = 12.566371f * f2 - 18.849556f;
        const float r = f3 * std::sqrt(std::max(1.f - t * t, 0.f));
        p = {x, r * std::sin(alpha), r * std::cos(alpha)};
        break;
      }
      default:
        break;
    }
    if (plane == kSpacePlaneXy)
      p = {p.z, p.x, p.y};
    else if (plane == kSpacePlaneYz)
      p = {p.y, p.z, p.x};
    out[i] = p;
  }
}

void processSpace(Voice& v, const VoiceContext& c)
{
  processSpace(v, c, cpuSimdLevel());
}

void processSpace(Voice& v, const VoiceContext& c, SimdLevel path)
{
  const VoiceParams& P = *c.params;
  v.homeScale = P.spaceHomeScale;

  const float dx = v.spaceDepthGlides[0](P.spaceXP)[0];
  const float dy = v.spaceDepthGlides[1](-P.spaceYP)[0];
  const float dz = v.spaceDepthGlides[2](P.spaceZP)[0];
  const float ds = v.spaceDepthGlides[3](P.spaceSpeedP)[0];
  const float dn = v.spaceDepthGlides[4](P.spaceNoiseP)[0];

  const int home = truncateOrZero(P.spaceHome);
  const int field = truncateOrZero(P.spaceField);
  const int far = truncateOrZero(P.spaceFar);
  const int plane = truncateOrZero(P.spacePlane);

  // New home points send every partial home; otherwise a rising edge of
  // the reset destination sends its partial home, in the pass below.
  const SignalBlock& reset = v.patcherOut[patcher::kSpaceReset];
  const bool newHomes = home != v.lastHome || plane != v.lastPlane;
  if (newHomes)
  {
    makeHomePositions(v.homePositions, home, plane);
    for (int i = 0; i < kVoicePartials; ++i)
      v.resetMemory[i] = reset[i];
    v.resetSpacePositions();
  }
  v.lastHome = home;
  v.lastPlane = plane;

  const float theta = P.spaceFieldTheta * 0.017453294f;
  v.fieldRotation.setAngle(theta);
  const PlaneRotation& rot = v.fieldRotation;
  const float rate = static_cast<float>(c.sampleRate) * 3.030303e-05f;

  // The controls, the reset edges, the noise, the motion and the outputs
  // (with the Doppler ratios) in one pass on the widest lanes the CPU has;
  // the scalar rules bring back the few points that need them.
  const BringBackContext context{&v, &c, far};
  detail::processSpaceLanes({v.patcherOut[patcher::kSpaceX].data,
                             v.patcherOut[patcher::kSpaceY].data,
                             v.patcherOut[patcher::kSpaceZ].data,
                             v.patcherOut[patcher::kSpaceSpeed].data,
                             v.patcherOut[patcher::kSpaceNoise].data,
                             dx,
                             dy,
                             dz,
                             ds,
                             dn,
                             P.spaceX,
                             P.spaceY,
                             P.spaceZ,
                             P.spaceSpeed,
                             P.spaceNoise,
                             reset.data,
                             v.resetMemory,
                             !newHomes,
                             v.homePositions,
                             v.homeScale,
                             v.spaceNoiseSeed,
                             &v.spacePositions,
                             rot.m0,
                             rot.m1,
                             rot.m2,
                             rot.m3,
                             field,
                             &bringBackLane,
                             &context,
                             &v.spaceOutputs,
                             &v.spacePrevOutputs,
                             rate,
                             v.dopplerRatios.data,
                             v.dopplerTargets.data},
                            path);
  // Three draws per partial.
  constexpr RandomJump kNoiseDraws = randomJump(3 * kVoicePartials);
  v.spaceNoiseSeed = kNoiseDraws(v.spaceNoiseSeed);
}

void detail::processSpaceLanes(const SpaceLaneArgs& args, SimdLevel path)
{
  pathForSimdLevel(path, &processSpaceLanesAvx512, &processSpaceLanesAvx2,
                   &processSpaceLanesKernel<simd::Lanes4>)(args);
}

}  // namespace ko
