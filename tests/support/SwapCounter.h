// Frames the process shows: a program that links SwapCounter.cpp and
// exports its glXSwapBuffers (link with --dynamic-list=SwapCounter.list)
// counts every buffer swap, the bundle's included, before the GL library
// performs it.
#pragma once

#include <cstdint>

namespace ko
{
namespace test
{
uint64_t swapCount();
}  // namespace test
}  // namespace ko
