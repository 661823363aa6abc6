/*
 * Interposes glXSwapBuffers: each call adds one to an atomic count, then forwards to the next
 * definition.
 */
#include "support/SwapCounter.h"

#include <GL/glx.h>
#include <dlfcn.h>

#include <atomic>

namespace
{
std::atomic<uint64_t> gSwaps{0};
}

extern "C" void glXSwapBuffers(Display* display, GLXDrawable drawable)
{
  using Swap = void (*)(Display*, GLXDrawable);
  // Looked up once; when none is found, swaps are counted but not performed.
  static const Swap real = reinterpret_cast<Swap>(dlsym(RTLD_NEXT, "glXSwapBuffers"));
  ++gSwaps;
  if (real)
    real(display, drawable);
}

namespace ko
{
namespace test
{
uint64_t swapCount()
{
  return gSwaps.load();
}
}  // namespace test
}  // namespace ko
