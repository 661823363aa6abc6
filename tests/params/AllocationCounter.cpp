// Counts heap allocations while a test asks for it.
#include <atomic>
#include <cstdlib>
#include <new>

#include "AllocationCounter.h"

namespace
{
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};
}  // namespace

void startCountingAllocations()
{
  allocations = 0;
  counting = true;
}

long stopCountingAllocations()
{
  counting = false;
  return allocations;
}

void* operator new(std::size_t size)
{
  if (counting) ++allocations;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}

void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
