// The space stage: partials as points in three dimensions, carried by a
// vector field, jittered by noise, offset as a whole and brought back when
// they fly too far; the change of each partial's distance gives its Doppler
// pitch ratio.

#include "processor/stages/SpaceStage.h"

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
    spacePositions[i] = {homeScale * homePositions[i].x, homeScale * homePositions[i].y,
                         homeScale * homePositions[i].z};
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

inline float clampNoise(float x)
{
  return x > 4.f ? 4.f : (x > 0.f ? x : 0.f);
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
        seed = nextRandomState(seed);
        const float f1 = unitFloatFromState(seed);
        seed = nextRandomState(seed);
        const float f2 = unitFloatFromState(seed);
        seed = nextRandomState(seed);
        const float f3 = unitFloatFromState(seed);
        const float x = static_cast<float>(i) * (2.f / 63.f) - 1.0952381f + f1 * 0.06349206f;
        const float alpha = 12.566371f * f2 - 18.849556f;
        const float r = (2.f * f3 - 3.f) * std::sqrt(std::max(1.f - t * t, 0.f));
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
  for (int k = 0; k < kVoicePartials; ++k)
  {
    X[k] = X[k] * dx + P.spaceX;
    Y[k] = Y[k] * dy - P.spaceY;
    Z[k] = Z[k] * dz + P.spaceZ;
    S[k] = S[k] * ds + P.spaceSpeed;
    N[k] = clampNoise(N[k] * dn + P.spaceNoise);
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
    for (int i = 0; i < kVoicePartials; ++i)
    {
      const float r = reset[i];
      const float p = v.resetMemory[i];
      v.resetMemory[i] = r;
      if (p <= 0.0001f && r > 0.0001f)
        v.spacePositions[i] = scale(v.homePositions[i], v.homeScale);
    }
  }
  v.lastHome = home;
  v.lastPlane = plane;

  uint32_t seed = v.spaceNoiseSeed;
  for (int i = 0; i < kVoicePartials; ++i)
  {
    const float n = N[i] * 0.125f;
    seed = nextRandomState(seed);
    const float nx = (2.f * unitFloatFromState(seed) - 3.f) * n;
    seed = nextRandomState(seed);
    const float ny = (2.f * unitFloatFromState(seed) - 3.f) * n;
    seed = nextRandomState(seed);
    const float nz = (2.f * unitFloatFromState(seed) - 3.f) * n;
    v.spaceNoise[i] = {nx, ny, nz};
  }
  v.spaceNoiseSeed = seed;

  const float theta = P.spaceFieldTheta * 0.017453294f;
  v.fieldRotation.setAngle(theta);
  const PlaneRotation& rot = v.fieldRotation;
  const float rate = static_cast<float>(c.sampleRate) * 3.030303e-05f;

  for (int i = 0; i < kVoicePartials; ++i)
  {
    SpacePoint p = v.spacePositions[i];
    const SpacePoint noise = v.spaceNoise[i];
    const SpacePoint q = add(rot.apply(p), noise);
    const SpacePoint f = getVectorField(field, q, S[i] * 0.01f);
    const SpacePoint old = p;
    // Back from the field's frame: the inverse (transposed) rotation.
    p.x += rot.m0 * f.x + rot.m2 * f.z;
    p.y += f.y;
    p.z += rot.m1 * f.x + rot.m3 * f.z;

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
          s = nextRandomState(s);
          const float a = 2.f * unitFloatFromState(s) - 3.f;
          s = nextRandomState(s);
          const float b = 2.f * unitFloatFromState(s) - 3.f;
          s = nextRandomState(s);
          const float cc = 2.f * unitFloatFromState(s) - 3.f;
          s = nextRandomState(s);
          const float f4 = unitFloatFromState(s);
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
    v.spacePositions[i] = p;

    v.spacePrevOutputs[i] = v.spaceOutputs[i];
    SpacePoint out{X[i] + p.x + noise.x, Y[i] + p.y + noise.y, Z[i] + p.z + noise.z};
    if (!isFinite(out))
      out = p;
    v.spaceOutputs[i] = out;
  }

  // The Doppler ratios from the change of distance, four partials at a time:
  // ratio = 1 / (1 + rate * (|out| - |previous out|)) within [0.5, 2].
  // Coming closer faster than sound would make the denominator 0 or
  // negative: the ratio then stands at its upper bound.
  using V = simd::Lanes4;
  using F = V::F;
  const F rateV = V::set(rate), one = V::set(1.f), zero = V::zero();
  const F lower = V::set(0.5f), upper = V::set(2.f), step = V::set(kInverseVectorLength);
  auto length = [](const SpacePoint* p)
  {
    alignas(16) const float xs[4] = {p[0].x, p[1].x, p[2].x, p[3].x};
    alignas(16) const float ys[4] = {p[0].y, p[1].y, p[2].y, p[3].y};
    alignas(16) const float zs[4] = {p[0].z, p[1].z, p[2].z, p[3].z};
    const F x = V::load(xs), y = V::load(ys), z = V::load(zs);
    return V::sqrt(V::add(V::add(V::mul(x, x), V::mul(y, y)), V::mul(z, z)));
  };
  for (int i = 0; i < kVoicePartials; i += V::kWidth)
  {
    const F delta = V::sub(length(v.spaceOutputs + i), length(v.spacePrevOutputs + i));
    const F denominator = V::add(one, V::mul(rateV, delta));
    F ratio = V::div(one, denominator);
    ratio =
        V::select(V::less(ratio, lower), lower, V::select(V::greater(ratio, upper), upper, ratio));
    ratio = V::select(V::greater(denominator, zero), ratio, upper);
    const F last = V::load(v.dopplerTargets.data + i);
    V::store(v.dopplerRatios.data + i, V::add(last, V::mul(V::sub(ratio, last), step)));
    V::store(v.dopplerTargets.data + i, ratio);
  }
}

}  // namespace ko
