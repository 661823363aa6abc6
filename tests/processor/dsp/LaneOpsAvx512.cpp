// The lane operations on 16 lanes; built with AVX-512, called only where the CPU has it.

#include "LaneOps.h"
#include "processor/dsp/simd/Lanes16.h"

void ko::laneops::runAvx512(const Inputs& in, Results& out)
{
  run<simd::Lanes16>(in, out);
}

int ko::laneops::transposeAvx512(const float* in, float* out)
{
  return transposeSquare<simd::Lanes16>(in, out);
}
