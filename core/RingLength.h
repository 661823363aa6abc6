#pragma once
// The length of a ring buffer: a power of two, so that a position wraps with
// a mask. Header only and free of state: callable from any thread.

#include <cstddef>

namespace ko
{

// The largest power of two a size_t holds.
constexpr size_t kLargestRingLength = ~(~size_t(0) >> 1);

// The smallest power of two from `smallest` on (a power of two) that is at
// least `needed`, but no more than `largest` (a power of two).
constexpr size_t ringLength(size_t needed, size_t smallest = 1, size_t largest = kLargestRingLength)
{
  size_t length = smallest;
  while (length < needed && length < largest)
    length <<= 1;
  return length;
}

}  // namespace ko
