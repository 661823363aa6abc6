// Counts heap allocations while a test asks for it.
#include "AllocationCounter.h"

#include "support/CountingAllocator.h"

namespace
{
uint64_t countAtStart = 0;
}  // namespace

void startCountingAllocations()
{
  countAtStart = ko::test::allocationCount();
}

long stopCountingAllocations()
{
  return static_cast<long>(ko::test::allocationCount() - countAtStart);
}
