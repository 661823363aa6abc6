#pragma once
// Counts heap allocations made through the global operator new of the test
// binary that links this file (it replaces every form of new and delete).

#include <cstdint>

namespace ko {
namespace test {

uint64_t allocationCount();

// Counts the allocations made while it lives.
class AllocationCounter
{
public:
  AllocationCounter() : start(allocationCount()) {}
  uint64_t count() const { return allocationCount() - start; }

private:
  uint64_t start;
};

}  // namespace test
}  // namespace ko
