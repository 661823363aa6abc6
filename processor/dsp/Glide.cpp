#include "processor/dsp/Glide.h"

#include <emmintrin.h>

#include <cmath>

namespace ko
{

namespace
{

// (i + 1) / 64 for i = 0 ... 63.
struct RampFractions
{
  alignas(16) float v[kFloatsPerVector];
  RampFractions()
  {
    for (size_t i = 0; i < kFloatsPerVector; ++i)
      v[i] = float(i + 1) * 0.015625f;
  }
};
const RampFractions kFractions;

// NaN on either side counts as equal.
inline bool differs(float a, float b)
{
  return a < b || a > b;
}

}  // namespace

int32_t glideVectorCount(float seconds, float sampleRate)
{
  const float c = sampleRate * (seconds / 64.f);
  // NaN and anything below 1 give 1; the upper bound keeps the int conversion defined.
  if (!(c >= 1.f))
    return 1;
  if (c >= 16777216.f)
    return 16777216;
  return int32_t(c);
}

SignalBlock LinearGlide::operator()(float t)
{
  if (differs(t, target))
  {
    target = t;
    remaining = count;
  }
  const int32_t r = remaining;
  if (r == 0)
  {
    const __m128 v = _mm_set1_ps(target);
    const __m128 z = _mm_setzero_ps();
    for (size_t i = 0; i < kFloatsPerVector; i += 4)
    {
      _mm_store_ps(current.data + i, v);
      _mm_store_ps(increment.data + i, z);
    }
    remaining = -1;
  }
  else if (r == count)
  {
    const float s = current[63];
    const float d = (target - s) * inverseCount;
    const __m128 vs = _mm_set1_ps(s), vd = _mm_set1_ps(d);
    for (size_t i = 0; i < kFloatsPerVector; i += 4)
    {
      _mm_store_ps(increment.data + i, vd);
      _mm_store_ps(current.data + i, _mm_add_ps(vs, _mm_mul_ps(vd, _mm_load_ps(kFractions.v + i))));
    }
    remaining = r - 1;
  }
  else if (r > 0)
  {
    for (size_t i = 0; i < kFloatsPerVector; i += 4)
    {
      _mm_store_ps(current.data + i,
                   _mm_add_ps(_mm_load_ps(current.data + i), _mm_load_ps(increment.data + i)));
    }
    remaining = r - 1;
  }
  return current;
}

void LinearGlide::setGlideTime(float seconds, float sampleRate)
{
  setCount(glideVectorCount(seconds, sampleRate));
}

void LinearGlide::setCount(int32_t vectors)
{
  count = vectors < 1 ? 1 : vectors;
  inverseCount = 1.f / float(count);
}

void LinearGlide::setTargetNow(float t)
{
  if (std::isnan(t))
    return;
  target = t;
  remaining = 0;
}

void LinearGlide::clear()
{
  current = SignalBlock{};
  increment = SignalBlock{};
  target = 0.f;
  remaining = -1;
}

float ScalarGlide::operator()(float t)
{
  if (differs(t, target))
  {
    target = t;
    remaining = count;
  }
  const int32_t r = remaining;
  if (r < 0)
    return current;
  if (r == 0)
  {
    current = target;
    increment = 0.f;
    remaining = -1;
    return current;
  }
  if (r == count)
  {
    increment = (target - current) * inverseCount;
    remaining = r - 1;
    return current;
  }
  current += increment;
  remaining = r - 1;
  return current;
}

void ScalarGlide::setGlideTime(float seconds, float sampleRate)
{
  setCount(glideVectorCount(seconds, sampleRate));
}

void ScalarGlide::setCount(int32_t vectors)
{
  count = vectors < 1 ? 1 : vectors;
  inverseCount = 1.f / float(count);
}

void ScalarGlide::setTargetNow(float t)
{
  if (std::isnan(t))
    return;
  target = t;
  remaining = 0;
}

void ScalarGlide::clear()
{
  current = 0.f;
  increment = 0.f;
  target = 0.f;
  remaining = -1;
}

}  // namespace ko
