// The lane types of every instruction set against the scalar meaning of each
// operation, bit for bit, on inputs that find the differences: NaNs,
// infinities, signed zeros, values beyond the integer range, ties.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "LaneOps.h"
#include "core/Numeric.h"
#include "processor/dsp/simd/Cpu.h"
#include "processor/dsp/simd/Lanes4.h"

namespace ko
{
namespace
{

using namespace laneops;

uint32_t bitsOf(float x)
{
  uint32_t u;
  std::memcpy(&u, &x, sizeof u);
  return u;
}
float floatOf(uint32_t u)
{
  float x;
  std::memcpy(&x, &u, sizeof x);
  return x;
}
uint32_t maskOf(bool b)
{
  return b ? 0xffffffffu : 0u;
}

Inputs makeInputs()
{
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const float a[kLanes] = {1.5f,   -2.f,         0.f,           -0.f, nan,  3.f,   inf,   -inf,
                           1e-40f, 2147483648.f, -2147483904.f, 7.f,  0.1f, -5.5f, 1e30f, 2.f};
  const float b[kLanes] = {1.5f,    3.f, -0.f, 0.f,  2.f,  nan,   inf,    1.f,
                           -1e-40f, 1.f, 3.f,  -7.f, 0.3f, -5.5f, 1e-30f, 0.f};
  const uint32_t i[kLanes] = {0u,          1u,          0xffffffffu, 0x80000000u, 1664525u, 12345u,
                              7u,          0x7fffffffu, 3u,          0xdeadbeefu, 2u,       100u,
                              0x3f800000u, 9u,          0u,          0xfffffffeu};
  const uint32_t j[kLanes] = {0u,          2u,  1u,          0x80000000u, 1013904223u, 12345u,
                              0xfffffff9u, 1u,  3u,          0x12345678u, 0xffffffffu, 99u,
                              0u,          10u, 0x80000000u, 0xfffffffeu};
  Inputs in;
  std::memcpy(in.a, a, sizeof a);
  std::memcpy(in.b, b, sizeof b);
  std::memcpy(in.i, i, sizeof i);
  std::memcpy(in.j, j, sizeof j);
  return in;
}

// What each operation means on one lane.
Results scalarResults(const Inputs& in)
{
  Results r{};
  for (int l = 0; l < kLanes; ++l)
  {
    const float a = in.a[l], b = in.b[l];
    const uint32_t i = in.i[l], j = in.j[l];
    r.bits[kAdd][l] = bitsOf(a + b);
    r.bits[kSub][l] = bitsOf(a - b);
    r.bits[kMul][l] = bitsOf(a * b);
    r.bits[kDiv][l] = bitsOf(a / b);
    r.bits[kSqrt][l] = bitsOf(std::sqrt(a));
    r.bits[kMin][l] = bitsOf(a < b ? a : b);  // the second operand on a NaN
    r.bits[kMax][l] = bitsOf(a > b ? a : b);
    r.bits[kAbs][l] = bitsOf(a) & 0x7fffffffu;
    r.bits[kAnd][l] = bitsOf(a) & bitsOf(b);
    r.bits[kAndNot][l] = ~bitsOf(a) & bitsOf(b);
    r.bits[kOr][l] = bitsOf(a) | bitsOf(b);
    r.bits[kXor][l] = bitsOf(a) ^ bitsOf(b);
    r.bits[kEqual][l] = maskOf(a == b);
    r.bits[kLess][l] = maskOf(a < b);
    r.bits[kLessEqual][l] = maskOf(a <= b);
    r.bits[kGreater][l] = maskOf(a > b);
    r.bits[kSelect][l] = bitsOf(a < b ? a : b);
    r.bits[kAddInt][l] = i + j;
    r.bits[kMulInt][l] = i * j;
    r.bits[kOrInt][l] = i | j;
    r.bits[kShiftRight9][l] = i >> 9;
    r.bits[kEqualInt][l] = maskOf(i == j);
    r.bits[kGreaterInt][l] = maskOf(int32_t(i) > int32_t(j));
    r.bits[kSelectInt][l] = int32_t(i) > int32_t(j) ? i : j;
    r.bits[kToFloat][l] = bitsOf(static_cast<float>(int32_t(i)));
    r.bits[kTruncate][l] = uint32_t(truncateOrIndefinite(a));
    r.bits[kGatherPairFirst][l] = bitsOf(in.a[kPairIndex[l]]);
    r.bits[kGatherPairSecond][l] = bitsOf(in.a[kPairIndex[l] + 1]);
    if (a < b)
      r.lessMask |= 1 << l;
  }
  return r;
}

void expectSame(const Results& got, const Results& want, const char* path)
{
  for (int op = 0; op < kOpCount; ++op)
    for (int l = 0; l < kLanes; ++l)
      EXPECT_EQ(got.bits[op][l], want.bits[op][l]) << path << " op " << op << " lane " << l;
  EXPECT_EQ(got.lessMask, want.lessMask) << path;
}

TEST(LanesTest, EveryWidthComputesEachOperationAsTheScalarCode)
{
  const Inputs in = makeInputs();
  const Results want = scalarResults(in);
  // A NaN's payload may differ between the scalar and the vector unit; only
  // its being a NaN is part of the contract.
  (void)floatOf;

  Results got{};
  run<simd::Lanes4>(in, got);
  expectSame(got, want, "sse2");
  if (cpuHasAvx2())
  {
    Results got8{};
    runAvx2(in, got8);
    expectSame(got8, want, "avx2");
  }
  if (cpuHasAvx512())
  {
    Results got16{};
    runAvx512(in, got16);
    expectSame(got16, want, "avx512");
  }
}

// Squares of every width, filled with distinct values: lane j of row i
// becomes lane i of row j, and nothing else moves.
TEST(LanesTest, EveryWidthTransposesASquare)
{
  auto expectTransposed = [](int (*transpose)(const float*, float*), const char* path)
  {
    float in[16 * 16], out[16 * 16];
    for (int k = 0; k < 16 * 16; ++k)
      in[k] = float(k) + 0.5f;
    const int w = transpose(in, out);
    for (int i = 0; i < w; ++i)
      for (int j = 0; j < w; ++j)
        EXPECT_EQ(out[j * w + i], in[i * w + j]) << path << " row " << i << " lane " << j;
  };
  expectTransposed(transposeSquare<simd::Lanes4>, "sse2");
  if (cpuHasAvx2())
    expectTransposed(transposeAvx2, "avx2");
  if (cpuHasAvx512())
    expectTransposed(transposeAvx512, "avx512");
}

}  // namespace
}  // namespace ko
