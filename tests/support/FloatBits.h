#pragma once
// A float's bits, for tests that compare results bit for bit: NaNs with
// their payloads and zeros with their signs.

#include <cstdint>
#include <cstring>

namespace ko
{
namespace test
{

inline uint32_t bitsOf(float x)
{
  uint32_t u;
  std::memcpy(&u, &x, sizeof u);
  return u;
}

}  // namespace test
}  // namespace ko
