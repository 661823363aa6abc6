// The lane operations on 8 lanes; built with AVX2, called only where the CPU has it.

#include "LaneOps.h"
#include "processor/dsp/simd/Lanes8.h"

void ko::laneops::runAvx2(const Inputs& in, Results& out)
{
  run<simd::Lanes8>(in, out);
}

int ko::laneops::transposeAvx2(const float* in, float* out)
{
  return transposeSquare<simd::Lanes8>(in, out);
}
