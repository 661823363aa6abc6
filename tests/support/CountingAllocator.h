#pragma once
// Counts heap allocations made through the global operator new of the binary
// that links the object library ziru_countingalloc (it replaces every form of
// new and delete). Allocations are counted for the whole program and, with
// the bytes asked for, for each thread on its own.

#include <cstdint>

namespace ko
{
namespace test
{

// Allocations of every thread since the program started.
uint64_t allocationCount();

struct AllocationFigures
{
  uint64_t calls{0};
  uint64_t bytes{0};  // as requested
};

// Allocations of the calling thread since it started.
AllocationFigures threadAllocations();

// Counts the allocations of every thread made while it lives.
class AllocationCounter
{
 public:
  AllocationCounter() : start_(allocationCount()) {}
  uint64_t count() const { return allocationCount() - start_; }

 private:
  uint64_t start_;
};

// Counts the allocations (calls and bytes) of the calling thread made while
// it lives.
class ThreadAllocationCounter
{
 public:
  ThreadAllocationCounter() : start_(threadAllocations()) {}
  AllocationFigures figures() const
  {
    const AllocationFigures now = threadAllocations();
    return AllocationFigures{now.calls - start_.calls, now.bytes - start_.bytes};
  }

 private:
  AllocationFigures start_;
};

}  // namespace test
}  // namespace ko
