#pragma once

// Heap allocations made through operator new between the two calls.
void startCountingAllocations();
long stopCountingAllocations();
