// Frames the process shows: the test program exports its own
// glXSwapBuffers (see SwapCounter.list), which the bundle's calls reach
// before the GL library's, counts the call and passes it on.
#pragma once

#include <cstdint>

namespace editortest
{
uint64_t swapCount();
}  // namespace editortest
