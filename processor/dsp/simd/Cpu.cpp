#include "processor/dsp/simd/Cpu.h"

namespace ko
{

namespace
{

SimdLevel detectLevel()
{
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f"))
    return SimdLevel::kAvx512;
  if (__builtin_cpu_supports("avx2"))
    return SimdLevel::kAvx2;
  return SimdLevel::kSse2;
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
  return cpuSimdLevel() != SimdLevel::kSse2;
}

bool cpuHasAvx512()
{
  return cpuSimdLevel() == SimdLevel::kAvx512;
}

}  // namespace ko
