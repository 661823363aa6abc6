#pragma once
// The bytes the process's heap holds in live allocations: the address
// sanitizer's count when it owns the heap (freed blocks in its quarantine
// are not counted), else glibc's for the main arena and its mapped blocks,
// where the main thread allocates. Any thread; allocates nothing.

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's own count (GCC installs no header that declares it).
extern "C" std::size_t
__sanitizer_get_current_allocated_bytes();  // NOLINT(readability-identifier-naming)
#else
#include <malloc.h>
#endif

namespace ko
{
namespace test
{
inline std::size_t heapBytesInUse()
{
#if defined(__SANITIZE_ADDRESS__)
  return __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
#endif
}
}  // namespace test
}  // namespace ko
