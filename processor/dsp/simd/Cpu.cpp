#include "processor/dsp/simd/Cpu.h"

namespace ko
{

namespace
{

SimdLevel detectLevel()
{
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f"))
    return SimdLevel::avx512;
  if (__builtin_cpu_supports("avx2"))
    return SimdLevel::avx2;
  return SimdLevel::sse2;
}

}  // namespace

SimdLevel cpuSimdLevel()
{
  static const SimdLevel level = detectLevel();
  return level;
}

namespace
{
// Detected while the program starts, so the audio thread never runs the
// detection or waits on its guard.
const SimdLevel kDetectedAtStart = cpuSimdLevel();
}  // namespace

bool cpuHasAvx2()
{
  return cpuSimdLevel() != SimdLevel::sse2;
}

bool cpuHasAvx512()
{
  return cpuSimdLevel() == SimdLevel::avx512;
}

}  // namespace ko
