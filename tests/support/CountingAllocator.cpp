/*
 * Replaces every form of the global operator new and delete so that each allocation is counted
 * before malloc or posix_memalign serves it, and every delete hands the block to free. A
 * process-wide atomic total and a thread-local record of calls and requested bytes are kept. Frees
 * are never counted, so the figures only grow and tests read them as differences.
 */
#include "support/CountingAllocator.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{

std::atomic<uint64_t> gAllocations{0};
// Thread-local, so each thread's record starts at zero, needs no lock, and is read only by its own
// thread.
thread_local ko::test::AllocationFigures tAllocations;

void count(std::size_t size)
{
  // Relaxed order is enough because only the total is read, never its order against other memory.
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  ++tAllocations.calls;
  // Adds the size as requested, before a zero size is raised to one byte or to the alignment.
  tAllocations.bytes += size;
}

void* allocate(std::size_t size)
{
  count(size);
  // malloc(0) may return null, which the throwing forms would turn into bad_alloc; asking for one
  // byte gives a distinct block instead.
  if (size == 0)
    size = 1;
  return std::malloc(size);
}

void* allocateAligned(std::size_t size, std::align_val_t alignment)
{
  count(size);
  std::size_t a = static_cast<std::size_t>(alignment);
  // posix_memalign needs a multiple of sizeof(void*), so smaller alignments such as 4 on a 64-bit
  // system become 8.
  if (a < sizeof(void*))
    a = sizeof(void*);
  void* p = nullptr;
  // A zero size is served as one block of the alignment's size; on failure p stays null, so the
  // throwing forms raise bad_alloc.
  if (posix_memalign(&p, a, size == 0 ? a : size) != 0)
    return nullptr;
  return p;
}

}  // namespace

namespace ko
{
namespace test
{

uint64_t allocationCount()
{
  return gAllocations.load(std::memory_order_relaxed);
}

AllocationFigures threadAllocations()
{
  return tAllocations;
}

}  // namespace test
}  // namespace ko

void* operator new(std::size_t size)
{
  if (void* p = allocate(size))
    return p;
  throw std::bad_alloc();
}

void* operator new[](std::size_t size)
{
  if (void* p = allocate(size))
    return p;
  throw std::bad_alloc();
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
  return allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
  return allocate(size);
}

void* operator new(std::size_t size, std::align_val_t alignment)
{
  if (void* p = allocateAligned(size, alignment))
    return p;
  throw std::bad_alloc();
}

void* operator new[](std::size_t size, std::align_val_t alignment)
{
  if (void* p = allocateAligned(size, alignment))
    return p;
  throw std::bad_alloc();
}

void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
  return allocateAligned(size, alignment);
}

void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
  return allocateAligned(size, alignment);
}

void operator delete(void* p) noexcept
{
  std::free(p);
}
void operator delete[](void* p) noexcept
{
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
  std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
  std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
  std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept
{
  std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept
{
  std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept
{
  std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept
{
  std::free(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
  std::free(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
  std::free(p);
}
