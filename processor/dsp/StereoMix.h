#pragma once
// The mix of a voice's 64 partial signals into two channels under per-partial
// gain ramps. Each speaker's gain ramp is affine in the sample index, so the
// two channels' gains are too: for partial p and sample i,
//   left  = (base[0][p] + base[3][p]) + (slope[0][p] + slope[3][p]) * (i + 1) / 64
//   right = (base[1][p] + base[2][p]) + (slope[1][p] + slope[2][p]) * (i + 1) / 64
// and each channel sums gain × signal over the partials in partial order.
// Partials with all four sums zero are left out.
// Audio thread; nothing allocates.

#include "processor/dsp/SignalBlock.h"
#include "processor/dsp/simd/Cpu.h"

namespace ko
{

void mixStereoRamps(const float (*base)[64], const float (*slope)[64], const SignalBlock* signals,
                    SignalBlock& left, SignalBlock& right);
// The same on a given path: the narrower of it and the CPU's; every path gives
// equal results.
void mixStereoRamps(const float (*base)[64], const float (*slope)[64], const SignalBlock* signals,
                    SignalBlock& left, SignalBlock& right, SimdLevel path);

namespace detail
{
// Only to be called when the CPU has the instruction set.
void mixAvx2(const float (*base)[64], const float (*slope)[64], const float* signals, float* left,
             float* right);
void mixAvx512(const float (*base)[64], const float (*slope)[64], const float* signals, float* left,
               float* right);
}  // namespace detail

}  // namespace ko
