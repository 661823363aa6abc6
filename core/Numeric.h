#pragma once
// Float to integer conversions, each named for what it does with a value out
// of range or a NaN. A plain cast of such a value is undefined behaviour, and
// the audio thread does meet them (a setting at infinity, a NaN from a broken
// partials file), so every conversion of a float that is not known to be in
// range goes through one of these.
//
//   truncateOrZero        toward zero; outside int32 (or NaN) gives 0
//   floatToIntTowardZero  toward zero; beyond int32 gives its nearer end,
//                         NaN gives 0
//   truncateOrIndefinite  toward zero; outside int32 (or NaN) gives INT32_MIN,
//                         as the SSE/AVX conversion does, so a scalar loop
//                         equals a vector one
//   truncateClamped       toward zero into [lo, hi]; NaN gives lo
//   saturateToCount       toward zero into [0, largest float below 2^32]
//   roundWrapped          to nearest, wrapped to 32 bits; NaN and values
//                         beyond 9e18 give 0
// Any thread; nothing allocates.

#include <cmath>
#include <cstdint>

namespace ko
{

inline int32_t truncateOrZero(float x)
{
  return x > -2147483648.f && x < 2147483648.f ? static_cast<int32_t>(x) : 0;
}

inline int32_t floatToIntTowardZero(float x)
{
  if (std::isnan(x))
    return 0;
  if (x >= 2147483648.f)
    return INT32_MAX;
  if (x <= -2147483648.f)
    return INT32_MIN;
  return static_cast<int32_t>(x);
}

inline int32_t truncateOrIndefinite(float x)
{
  return x > -2147483648.f && x < 2147483648.f ? static_cast<int32_t>(x) : INT32_MIN;
}

// T is an integer type; lo and hi must be exact as floats.
template <typename T>
inline T truncateClamped(float x, T lo, T hi)
{
  if (!(x >= static_cast<float>(lo)))
    return lo;
  if (x >= static_cast<float>(hi))
    return hi;
  return static_cast<T>(x);
}

// The largest float below 2^32, the top of an unsigned count made from a float.
constexpr uint32_t kLargestFloatCount = 4294967040u;

inline uint32_t saturateToCount(float x)
{
  return truncateClamped<uint32_t>(x, 0u, kLargestFloatCount);
}

inline uint32_t roundWrapped(float x)
{
  return std::fabs(x) < 9.0e18f ? static_cast<uint32_t>(static_cast<uint64_t>(std::llrint(x))) : 0u;
}

}  // namespace ko
