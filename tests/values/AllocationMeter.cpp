/*
 * Replaces the global operator new and delete for the whole test binary, so every allocation
 * passes through allocate or allocateAligned. These add to a per-thread tally only while at least
 * one meter is alive on that thread. A meter snapshots the tally when built, and figures() returns
 * the growth since then. Allocations on other threads never reach this thread's tally.
 */
#include "AllocationMeter.h"

#include <cstdlib>
#include <new>

namespace
{
// A count rather than a flag, so meters can nest; an inner meter's allocations also show up in the
// outer one.
thread_local int tActive = 0;
thread_local valuestest::AllocationFigures tFigures;

void* allocate(std::size_t size)
{
  if (tActive > 0)
  {
    ++tFigures.calls;
    // Counts the requested size, not what malloc rounds it up to.
    tFigures.bytes += size;
  }
  // A zero-byte request still gets a distinct one-byte allocation.
  void* p = std::malloc(size == 0 ? 1 : size);
  if (!p) throw std::bad_alloc();
  return p;
}

void* allocateAligned(std::size_t size, std::align_val_t alignment)
{
  if (tActive > 0)
  {
    ++tFigures.calls;
    tFigures.bytes += size;
  }
  std::size_t a = static_cast<std::size_t>(alignment);
  // posix_memalign needs an alignment of at least pointer size, so smaller ones are raised to it.
  if (a < sizeof(void*)) a = sizeof(void*);
  void* p = nullptr;
  if (posix_memalign(&p, a, size == 0 ? a : size) != 0) throw std::bad_alloc();
  return p;
}
}  // namespace

namespace valuestest
{
AllocationMeter::AllocationMeter() : mStart(tFigures) { ++tActive; }
AllocationMeter::~AllocationMeter() { --tActive; }
AllocationFigures AllocationMeter::figures() const
{
  // For example, a meter built at 10 calls and 100 bytes that then sees allocations of 16 and 8
  // bytes reports 2 calls and 24 bytes.
  return AllocationFigures{tFigures.calls - mStart.calls, tFigures.bytes - mStart.bytes};
}
}  // namespace valuestest

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
  // The nothrow forms turn allocate's bad_alloc into a null return.
  try
  {
    return allocate(size);
  }
  catch (...)
  {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
  try
  {
    return allocate(size);
  }
  catch (...)
  {
    return nullptr;
  }
}
void* operator new(std::size_t size, std::align_val_t a) { return allocateAligned(size, a); }
void* operator new[](std::size_t size, std::align_val_t a) { return allocateAligned(size, a); }
// Every form frees with std::free, because memory from both malloc and posix_memalign is released
// that way.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
