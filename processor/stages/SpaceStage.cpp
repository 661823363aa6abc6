// The space stage: partials as points in three dimensions, carried by a
// vector field, jittered by noise, offset as a whole and brought back when
// they fly too far; the change of each partial's distance gives its Doppler
// pitch ratio.

#include "processor/stages/SpaceStage.h"

#include "processor/stages/SpaceKernel.h"

#include "processor/engine/Patcher.h"
#include "processor/engine/Voice.h"
#include "processor/dsp/Numeric.h"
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

using V = simd::Lanes4;
using F = V::F;
constexpr int kWidth = V::kWidth;

// Where the field takes each point, before the scalar rules bring back the
// ones that need them. Not cleared: every entry is written.
struct MovedPoints
{
  float x[kVoicePartials];
  float y[kVoicePartials];
  float z[kVoicePartials];
};

// What becomes of point i that flew too far, and of one that is no longer a
// number: the scalar rules, taken by the few partials that need them.
SpacePoint bringBack(Voice& v, const VoiceContext& c, int i, int far, SpacePoint p, SpacePoint old)
{
  if (lengthSquared(p) > 1024.f)
  {
    switch (far)
    {
      case 0:
        if (lengthSquared(p) > 65536.f)
          p = old;
        break;
      case 1:
        p = v.homePositions[i];
        break;
      case 2:
        p = scale(old, -1.f);
        break;
      case 3:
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

}  // namespace

SpacePoint getVectorField(int field, SpacePoint p, float h)
{
  switch (field)
  {
    case 1:
      return rungeKutta4([](SpacePoint q) { return SpacePoint{q.z, 0.f, -q.x}; }, p, h);
    case 2:
      return scale(p, h * 0.125f);
    case 3:
    {
      const float x2 = 2.f * p.x;
      const float w = 2.f * (x2 - std::floor(x2)) - 1.f;
      return {h * 0.125f, h * w * (1.f - std::fabs(w)), 0.f};
    }
    case 4:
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
      case 1:
        p = {t, 0.f, 0.f};
        break;
      case 2:
        p = {std::cos(3.14159265f * t), 0.f, std::sin(3.14159265f * t)};
        break;
      case 3:
        p = {static_cast<float>(i >> 3) * (2.f / 7.f) - 1.f, 0.f,
             static_cast<float>(i & 7) * (2.f / 7.f) - 1.f};
        break;
      case 4:
        p = {t, 0.5f * t * t - 0.25f, 0.5f - t * t};
        break;
      case 5:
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
    if (plane == 1)
      p = {p.z, p.x, p.y};
    else if (plane == 2)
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

  SignalBlock& X = v.patcherOut[patcher::kSpaceX];
  SignalBlock& S = v.patcherOut[patcher::kSpaceSpeed];
  SignalBlock& Y = v.patcherOut[patcher::kSpaceY];
  SignalBlock& N = v.patcherOut[patcher::kSpaceNoise];
  SignalBlock& Z = v.patcherOut[patcher::kSpaceZ];
  const F zero = V::zero();
  {
    const F depthX = V::set(dx), depthY = V::set(dy), depthZ = V::set(dz);
    const F depthSpeed = V::set(ds), depthNoise = V::set(dn);
    const F offsetX = V::set(P.spaceX), offsetY = V::set(P.spaceY), offsetZ = V::set(P.spaceZ);
    const F speed = V::set(P.spaceSpeed), noise = V::set(P.spaceNoise), most = V::set(4.f);
    for (int k = 0; k < kVoicePartials; k += kWidth)
    {
      V::store(X.data + k, V::add(V::mul(V::load(X.data + k), depthX), offsetX));
      V::store(Y.data + k, V::sub(V::mul(V::load(Y.data + k), depthY), offsetY));
      V::store(Z.data + k, V::add(V::mul(V::load(Z.data + k), depthZ), offsetZ));
      V::store(S.data + k, V::add(V::mul(V::load(S.data + k), depthSpeed), speed));
      // Within [0, 4]; a NaN gives 0.
      const F n = V::add(V::mul(V::load(N.data + k), depthNoise), noise);
      V::store(N.data + k, V::select(V::greater(n, most), most, V::bitAnd(V::greater(n, zero), n)));
    }
  }

  const int home = truncateOrZero(P.spaceHome);
  const int field = truncateOrZero(P.spaceField);
  const int far = truncateOrZero(P.spaceFar);
  const int plane = truncateOrZero(P.spacePlane);

  const SignalBlock& reset = v.patcherOut[patcher::kSpaceReset];
  if (home != v.lastHome || plane != v.lastPlane)
  {
    makeHomePositions(v.homePositions, home, plane);
    for (int i = 0; i < kVoicePartials; ++i)
      v.resetMemory[i] = reset[i];
    v.resetSpacePositions();
  }
  else
  {
    // A rising edge of the reset destination sends the partial home.
    const F threshold = V::set(0.0001f);
    for (int i = 0; i < kVoicePartials; i += kWidth)
    {
      const F r = V::load(reset.data + i);
      const int rising = V::mask(
          V::bitAnd(V::lessEqual(V::load(v.resetMemory + i), threshold), V::greater(r, threshold)));
      V::store(v.resetMemory + i, r);
      for (int j = 0; rising != 0 && j < kWidth; ++j)
        if (rising & (1 << j))
          v.spacePositions.set(i + j, scale(v.homePositions[i + j], v.homeScale));
    }
  }
  v.lastHome = home;
  v.lastPlane = plane;

  // The noise draws three generator states per partial, in partial order:
  // x, y and z of partial i take states 3i + 1, 3i + 2 and 3i + 3 after the
  // seed. Each axis is its own sequence, three states apart from partial to
  // partial, in four chains.
  {
    using Chains = RandomChains<V, 4, 3>;
    const uint32_t firstX = nextRandomState(v.spaceNoiseSeed);
    const uint32_t firstY = nextRandomState(firstX);
    Chains axes[3] = {Chains(firstX), Chains(firstY), Chains(nextRandomState(firstY))};
    const F eighth = V::set(0.125f);
    float* const out[3] = {v.spaceNoise.x, v.spaceNoise.y, v.spaceNoise.z};
    for (int i = 0; i < kVoicePartials; i += Chains::kLanes)
    {
      if (i > 0)
        for (Chains& axis : axes)
          axis.advance();
      for (int k = 0; k < 4; ++k)
      {
        const int p = i + k * kWidth;
        const F n = V::mul(V::load(N.data + p), eighth);
        for (int axis = 0; axis < 3; ++axis)
          V::store(out[axis] + p, V::mul(bipolarFloatLanes<V>(axes[axis].chains[k]), n));
      }
    }
    v.spaceNoiseSeed = axes[2].last();
  }

  const float theta = P.spaceFieldTheta * 0.017453294f;
  v.fieldRotation.setAngle(theta);
  const PlaneRotation& rot = v.fieldRotation;
  const float rate = static_cast<float>(c.sampleRate) * 3.030303e-05f;

  // The motion and the outputs (with the Doppler ratios) on the widest
  // lanes the CPU has; the scalar rules bring back the few points that need
  // them between the two.
  MovedPoints moved;
  uint64_t odd = 0;
  detail::moveSpacePoints({v.spacePositions.x, v.spacePositions.y, v.spacePositions.z, moved.x,
                           moved.y, moved.z, &v.spaceNoise, S.data, rot.m0, rot.m1, rot.m2, rot.m3,
                           field, &odd},
                          path);
  for (; odd != 0; odd &= odd - 1)
  {
    const int i = __builtin_ctzll(odd);
    const SpacePoint p = bringBack(v, c, i, far, SpacePoint{moved.x[i], moved.y[i], moved.z[i]},
                                   v.spacePositions.at(i));
    moved.x[i] = p.x;
    moved.y[i] = p.y;
    moved.z[i] = p.z;
  }
  detail::writeSpaceOutputs({moved.x, moved.y, moved.z, &v.spacePositions, X.data, Y.data, Z.data,
                             &v.spaceNoise, &v.spaceOutputs, &v.spacePrevOutputs, rate,
                             v.dopplerRatios.data, v.dopplerTargets.data},
                            path);
}

void detail::moveSpacePoints(const SpaceKernelArgs& args, SimdLevel path)
{
  pathForSimdLevel(path, &moveSpacePointsAvx512, &moveSpacePointsAvx2,
                   &moveSpacePointsKernel<simd::Lanes4>)(args);
}

void detail::writeSpaceOutputs(const SpaceOutputArgs& args, SimdLevel path)
{
  pathForSimdLevel(path, &writeSpaceOutputsAvx512, &writeSpaceOutputsAvx2,
                   &writeSpaceOutputsKernel<simd::Lanes4>)(args);
}

}  // namespace ko
