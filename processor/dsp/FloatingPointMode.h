#pragma once
// Flush-to-zero and denormals-are-zero for the length of a scope. The mode the
// thread had before is restored when the scope ends, so a host's own setting
// (and its exception masks) are never changed behind its back.

#include <cstdint>

#if defined(__SSE__) || defined(__x86_64__) || defined(_M_X64)
#include <xmmintrin.h>
#define KO_HAVE_MXCSR 1
#endif

namespace ko
{

constexpr uint32_t kFlushToZeroBits = 0x8040;  // FTZ (bit 15) and DAZ (bit 6)

inline uint32_t readFloatingPointMode()
{
#ifdef KO_HAVE_MXCSR
  return _mm_getcsr();
#else
  return 0;
#endif
}

inline void writeFloatingPointMode(uint32_t mode)
{
#ifdef KO_HAVE_MXCSR
  _mm_setcsr(mode);
#else
  (void)mode;
#endif
}

class ScopedFlushToZero
{
 public:
  ScopedFlushToZero() : kept_(readFloatingPointMode())
  {
    writeFloatingPointMode(kept_ | kFlushToZeroBits);
  }
  ~ScopedFlushToZero() { writeFloatingPointMode(kept_); }
  ScopedFlushToZero(const ScopedFlushToZero&) = delete;
  ScopedFlushToZero& operator=(const ScopedFlushToZero&) = delete;

  uint32_t keptMode() const { return kept_; }

 private:
  uint32_t kept_;
};

}  // namespace ko
