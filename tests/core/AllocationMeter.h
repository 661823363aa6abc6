// Counts the heap allocations (calls and requested bytes) of the test binary
// made on the current thread while a meter is running.
#pragma once

#include "support/CountingAllocator.h"

namespace valuestest
{
using AllocationFigures = ko::test::AllocationFigures;

class AllocationMeter
{
 public:
  AllocationMeter();
  AllocationFigures figures() const;

 private:
  AllocationFigures mStart;
};
}  // namespace valuestest
