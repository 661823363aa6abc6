#pragma once
// The output soft clipper: y = 2 * smootherstep(clamp(x / 4 + 0.5, 0, 1)) - 1.
// Bounds the signal to [-1, 1]; inputs at or beyond +-2 give exactly +-1,
// a NaN input gives -1.
// Any thread; nothing allocates.

#include "processor/dsp/SignalBlock.h"

namespace ko
{

SignalBlock softClip(SignalBlock in);

}  // namespace ko
