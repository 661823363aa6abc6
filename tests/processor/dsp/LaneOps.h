#pragma once
// Every lane operation over 16 inputs, written once over a lane type V and
// built once per instruction set (LaneOps*.cpp), so that the test can hold
// each width's bits against the plain scalar meaning. Internal linkage, as the
// lane types themselves.

#include <cstdint>
#include <cstring>

namespace ko
{
namespace laneops
{

constexpr int kLanes = 16;

enum Op
{
  kAdd,
  kSub,
  kMul,
  kDiv,
  kSqrt,
  kMin,
  kMax,
  kAbs,
  kAnd,
  kAndNot,
  kOr,
  kXor,
  kEqual,
  kLess,
  kLessEqual,
  kGreater,
  kSelect,
  kAddInt,
  kMulInt,
  kOrInt,
  kShiftRight9,
  kEqualInt,
  kGreaterInt,
  kSelectInt,
  kToFloat,
  kTruncate,
  kGatherPairFirst,
  kGatherPairSecond,
  kOpCount
};

struct Inputs
{
  float a[kLanes];
  float b[kLanes];
  uint32_t i[kLanes];
  uint32_t j[kLanes];
};

// Bits of each operation's result per lane, and the comparison masks.
struct Results
{
  uint32_t bits[kOpCount][kLanes];
  int lessMask;  // mask() of less(a, b), bit l for lane l
};

void runAvx2(const Inputs& in, Results& out);
void runAvx512(const Inputs& in, Results& out);

// A square of width x width floats (row-major) transposed through the lane
// type's transpose; returns the width.
int transposeAvx2(const float* in, float* out);
int transposeAvx512(const float* in, float* out);

namespace
{

// Where lane l of the pairs' gather reads its first float (the second after it).
constexpr int32_t kPairIndex[kLanes] = {14, 0, 3, 3, 7, 12, 1, 9, 4, 4, 13, 2, 10, 6, 11, 8};

template <typename V>
void run(const Inputs& in, Results& out)
{
  using F = typename V::F;
  using I = typename V::I;
  out.lessMask = 0;
  for (int l = 0; l < kLanes; l += V::kWidth)
  {
    const F a = V::load(in.a + l), b = V::load(in.b + l);
    const I i = V::loadInt(in.i + l), j = V::loadInt(in.j + l);
    auto put = [&](Op op, F v) { V::store(reinterpret_cast<float*>(out.bits[op] + l), v); };
    auto putInt = [&](Op op, I v) { V::storeInt(out.bits[op] + l, v); };
    put(kAdd, V::add(a, b));
    put(kSub, V::sub(a, b));
    put(kMul, V::mul(a, b));
    put(kDiv, V::div(a, b));
    put(kSqrt, V::sqrt(a));
    put(kMin, V::min(a, b));
    put(kMax, V::max(a, b));
    put(kAbs, V::abs(a));
    put(kAnd, V::bitAnd(a, b));
    put(kAndNot, V::bitAndNot(a, b));
    put(kOr, V::bitOr(a, b));
    put(kXor, V::bitXor(a, b));
    put(kEqual, V::equal(a, b));
    put(kLess, V::less(a, b));
    put(kLessEqual, V::lessEqual(a, b));
    put(kGreater, V::greater(a, b));
    put(kSelect, V::select(V::less(a, b), a, b));
    putInt(kAddInt, V::addInt(i, j));
    putInt(kMulInt, V::mulInt(i, j));
    putInt(kOrInt, V::orInt(i, j));
    putInt(kShiftRight9, V::template shiftRight<9>(i));
    putInt(kEqualInt, V::equalInt(i, j));
    putInt(kGreaterInt, V::greaterInt(i, j));
    putInt(kSelectInt, V::selectInt(V::greaterInt(i, j), i, j));
    put(kToFloat, V::toFloat(i));
    putInt(kTruncate, V::truncate(a));
    F first, second;
    V::gatherPairs(in.a, V::loadInt(kPairIndex + l), first, second);
    put(kGatherPairFirst, first);
    put(kGatherPairSecond, second);
    out.lessMask |= V::mask(V::less(a, b)) << l;
  }
}

template <typename V>
int transposeSquare(const float* in, float* out)
{
  typename V::F rows[V::kWidth];
  for (int i = 0; i < V::kWidth; ++i)
    rows[i] = V::load(in + i * V::kWidth);
  V::transpose(rows);
  for (int i = 0; i < V::kWidth; ++i)
    V::store(out + i * V::kWidth, rows[i]);
  return V::kWidth;
}

}  // namespace
}  // namespace laneops
}  // namespace ko
