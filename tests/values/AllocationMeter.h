// Counts the heap allocations (calls and requested bytes) of the test binary
// while a meter is running on the current thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace valuestest
{
struct AllocationFigures
{
  uint64_t calls{0};
  uint64_t bytes{0};
};

class AllocationMeter
{
 public:
  AllocationMeter();
  ~AllocationMeter();
  AllocationFigures figures() const;

 private:
  AllocationFigures mStart;
};
}  // namespace valuestest
