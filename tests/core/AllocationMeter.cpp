/*
 * Stores the thread's allocation totals at construction; figures() returns calls and bytes made
 * since then.
 */
#include "AllocationMeter.h"

namespace valuestest
{
AllocationMeter::AllocationMeter() : mStart(ko::test::threadAllocations()) {}

AllocationFigures AllocationMeter::figures() const
{
  const AllocationFigures now = ko::test::threadAllocations();
  return AllocationFigures{now.calls - mStart.calls, now.bytes - mStart.bytes};
}
}  // namespace valuestest
