#pragma once
// The widest SIMD instruction set this CPU runs, detected once while the
// program starts (never on the audio thread). Every kernel with paths for
// several widths picks its path from this one answer.

namespace ko
{

enum class SimdLevel
{
  kSse2,
  kAvx2,
  kAvx512
};

SimdLevel cpuSimdLevel();
bool cpuHasAvx2();
bool cpuHasAvx512();

// The asked level, or the CPU's when the CPU lacks the asked one.
inline SimdLevel usableSimdLevel(SimdLevel asked)
{
  const SimdLevel best = cpuSimdLevel();
  return static_cast<int>(asked) > static_cast<int>(best) ? best : asked;
}

// Of a kernel's three paths (function pointers, or tables of them), the one
// for the asked level, or the CPU's when the CPU lacks the asked one.
template <class Path>
Path pathForSimdLevel(SimdLevel asked, Path avx512, Path avx2, Path sse2)
{
  switch (usableSimdLevel(asked))
  {
    case SimdLevel::kAvx512:
      return avx512;
    case SimdLevel::kAvx2:
      return avx2;
    default:
      return sse2;
  }
}

}  // namespace ko
