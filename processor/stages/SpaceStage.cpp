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

using V = simd::Lanes4;
using F = V::F;
constexpr int kWidth = V::kWidth;

// Four points, one per lane.
struct PointLanes
{
  F x, y, z;
};

inline PointLanes add(const PointLanes& a, const PointLanes& b)
{
  return {V::add(a.x, b.x), V::add(a.y, b.y), V::add(a.z, b.z)};
}
inline PointLanes scale(const PointLanes& a, F s)
{
  return {V::mul(a.x, s), V::mul(a.y, s), V::mul(a.z, s)};
}
inline F lengthSquared(const PointLanes& a)
{
  return V::add(V::add(V::mul(a.x, a.x), V::mul(a.y, a.y)), V::mul(a.z, a.z));
}
inline F isFinite(const PointLanes& a)
{
  const F infinity = V::set(INFINITY);
  return V::bitAnd(V::bitAnd(V::less(V::abs(a.x), infinity), V::less(V::abs(a.y), infinity)),
                   V::less(V::abs(a.z), infinity));
}
inline F negate(F a)
{
  return V::bitXor(a, V::set(-0.f));
}

// Four consecutive points into lanes and back: rows of x, y, z turned into
// columns. Each row is read and written as four floats, the fourth being the
// next point's x (rewritten by the next row); the last point goes through a
// small buffer so that nothing past the four points is touched.
inline PointLanes loadPoints(const SpacePoint* p)
{
  alignas(16) const float last[4] = {p[3].x, p[3].y, p[3].z, 0.f};
  F a = V::load(&p[0].x), b = V::load(&p[1].x), c = V::load(&p[2].x), d = V::load(last);
  V::transpose(a, b, c, d);
  return {a, b, c};
}
inline void storePoints(SpacePoint* p, const PointLanes& q)
{
  F a = q.x, b = q.y, c = q.z, d = V::zero();
  V::transpose(a, b, c, d);
  alignas(16) float last[4];
  V::store(last, d);
  V::store(&p[0].x, a);
  V::store(&p[1].x, b);
  V::store(&p[2].x, c);
  p[3] = {last[0], last[1], last[2]};
}

// The same steps as the scalar fourth-order Runge-Kutta increment above.
template <typename Field>
PointLanes rungeKutta4(Field f, const PointLanes& p, F h)
{
  const F half = V::mul(h, V::set(0.5f));
  const PointLanes k1 = f(p);
  const PointLanes k2 = f(add(p, scale(k1, half)));
  const PointLanes k3 = f(add(p, scale(k2, half)));
  const PointLanes k4 = f(add(p, scale(k3, h)));
  const PointLanes sum = add(add(k1, k4), scale(add(k2, k3), V::set(2.f)));
  return scale(sum, V::mul(h, V::set(0.16666667f)));
}

// getVectorField on four points at once, each lane bit for bit as the
// scalar function.
PointLanes vectorFieldLanes(int field, const PointLanes& p, F h)
{
  const F zero = V::zero();
  switch (field)
  {
    case 1:
      return rungeKutta4(
          [zero](const PointLanes& q) {
            return PointLanes{q.z, zero, negate(q.x)};
          },
          p, h);
    case 2:
      return scale(p, V::mul(h, V::set(0.125f)));
    case 3:
    {
      const F x2 = V::mul(V::set(2.f), p.x);
      const F w = V::sub(V::mul(V::set(2.f), V::sub(x2, floorLanes<V>(x2))), V::set(1.f));
      return {V::mul(h, V::set(0.125f)), V::mul(V::mul(h, w), V::sub(V::set(1.f), V::abs(w))),
              zero};
    }
    case 4:
      return rungeKutta4(
          [](const PointLanes& q)
          {
            const F a = V::set(-1.414f), four = V::set(4.f);
            return PointLanes{
                V::sub(V::sub(V::sub(V::mul(a, q.x), V::mul(four, q.y)), V::mul(four, q.z)),
                       V::mul(q.y, q.y)),
                V::sub(V::sub(V::sub(V::mul(a, q.y), V::mul(four, q.z)), V::mul(four, q.x)),
                       V::mul(q.z, q.z)),
                V::sub(V::sub(V::sub(V::mul(a, q.z), V::mul(four, q.x)), V::mul(four, q.y)),
                       V::mul(q.x, q.x))};
          },
          scale(p, V::set(8.f)), V::mul(h, V::set(0.00625f)));
    default:
      return {h, zero, zero};
  }
}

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
          v.spacePositions[i + j] = scale(v.homePositions[i + j], v.homeScale);
    }
  }
  v.lastHome = home;
  v.lastPlane = plane;

  // The noise draws three generator states per partial, in partial order:
  // x, y and z of partial i take states 3i + 1, 3i + 2 and 3i + 3 after the
  // seed. Each axis is its own sequence, three states apart from partial to
  // partial: four lanes of it jump twelve states at a time.
  {
    alignas(16) uint32_t first[3][kWidth];
    uint32_t seed = v.spaceNoiseSeed;
    for (int i = 0; i < kWidth; ++i)
      for (uint32_t* axis : first)
        axis[i] = seed = nextRandomState(seed);
    constexpr RandomJump kTwelve = randomJump(12);
    const V::I multiplier = V::setInt(kTwelve.multiplier), increment = V::setInt(kTwelve.increment);
    auto jump = [&](V::I s) { return V::addInt(V::mulInt(s, multiplier), increment); };
    V::I sx = V::loadInt(first[0]), sy = V::loadInt(first[1]), sz = V::loadInt(first[2]);

    const F eighth = V::set(0.125f), two = V::set(2.f), three = V::set(3.f);
    const F unitBits = V::asFloat(V::setInt(0x3f800000u));
    auto offset = [&](V::I state, F n)
    {
      const F unit = V::bitOr(V::asFloat(V::shiftRight<9>(state)), unitBits);
      return V::mul(V::sub(V::mul(two, unit), three), n);
    };
    for (int i = 0; i < kVoicePartials; i += kWidth)
    {
      if (i > 0)
      {
        sx = jump(sx);
        sy = jump(sy);
        sz = jump(sz);
      }
      const F n = V::mul(V::load(N.data + i), eighth);
      V::store(v.spaceNoise.x + i, offset(sx, n));
      V::store(v.spaceNoise.y + i, offset(sy, n));
      V::store(v.spaceNoise.z + i, offset(sz, n));
    }
    alignas(16) uint32_t last[kWidth];
    V::storeInt(last, sz);
    v.spaceNoiseSeed = last[kWidth - 1];
  }

  const float theta = P.spaceFieldTheta * 0.017453294f;
  v.fieldRotation.setAngle(theta);
  const PlaneRotation& rot = v.fieldRotation;
  const float rate = static_cast<float>(c.sampleRate) * 3.030303e-05f;

  std::copy(v.spaceOutputs, v.spaceOutputs + kVoicePartials, v.spacePrevOutputs);

  // The Doppler ratios from the change of distance:
  // ratio = 1 / (1 + rate * (|out| - |previous out|)) within [0.5, 2].
  // Coming closer faster than sound would make the denominator 0 or
  // negative: the ratio then stands at its upper bound.
  const F m0 = V::set(rot.m0), m1 = V::set(rot.m1), m2 = V::set(rot.m2), m3 = V::set(rot.m3);
  const F hundredth = V::set(0.01f), farAway = V::set(1024.f);
  const F rateV = V::set(rate), one = V::set(1.f);
  const F lower = V::set(0.5f), upper = V::set(2.f), step = V::set(kInverseVectorLength);
  for (int i = 0; i < kVoicePartials; i += kWidth)
  {
    PointLanes p = loadPoints(v.spacePositions + i);
    const PointLanes noise{V::load(v.spaceNoise.x + i), V::load(v.spaceNoise.y + i),
                           V::load(v.spaceNoise.z + i)};
    const PointLanes q{V::add(V::add(V::mul(m0, p.x), V::mul(m1, p.z)), noise.x),
                       V::add(p.y, noise.y),
                       V::add(V::add(V::mul(m2, p.x), V::mul(m3, p.z)), noise.z)};
    const PointLanes f = vectorFieldLanes(field, q, V::mul(V::load(S.data + i), hundredth));
    const PointLanes old = p;
    // Back from the field's frame: the inverse (transposed) rotation.
    p.x = V::add(p.x, V::add(V::mul(m0, f.x), V::mul(m2, f.z)));
    p.y = V::add(p.y, f.y);
    p.z = V::add(p.z, V::add(V::mul(m1, f.x), V::mul(m3, f.z)));

    const int odd = V::mask(
        V::bitOr(V::greater(lengthSquared(p), farAway), V::bitXor(isFinite(p), V::allOnes())));
    if (odd != 0)
    {
      SpacePoint points[kWidth], before[kWidth];
      storePoints(points, p);
      storePoints(before, old);
      for (int j = 0; j < kWidth; ++j)
        if (odd & (1 << j))
          points[j] = bringBack(v, c, i + j, far, points[j], before[j]);
      p = loadPoints(points);
    }
    storePoints(v.spacePositions + i, p);

    PointLanes out{V::add(V::add(V::load(X.data + i), p.x), noise.x),
                   V::add(V::add(V::load(Y.data + i), p.y), noise.y),
                   V::add(V::add(V::load(Z.data + i), p.z), noise.z)};
    const F finite = isFinite(out);
    out = {V::select(finite, out.x, p.x), V::select(finite, out.y, p.y),
           V::select(finite, out.z, p.z)};
    storePoints(v.spaceOutputs + i, out);

    const PointLanes previous = loadPoints(v.spacePrevOutputs + i);
    const F delta = V::sub(V::sqrt(lengthSquared(out)), V::sqrt(lengthSquared(previous)));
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
