// Value records and the value-tree binary form: exact bytes, rejection rules
// and round trips.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "core/Value.h"
#include "core/ValueTreeBinary.h"

namespace
{
using Bytes = std::vector<uint8_t>;

// Encodes v and returns its bytes. A null result records a test failure and yields an empty
// vector, so the comparison that follows also fails instead of dereferencing null.
Bytes recordOf(const Value& v)
{
  auto r = valueToBinary(v);
  EXPECT_TRUE(r != nullptr);
  return r ? *r : Bytes{};
}

// Decodes the whole vector as one record. Malformed input yields an undefined value, which the
// rejection test checks for.
Value valueOf(const Bytes& b) { return binaryToValue(b.data(), b.size()); }
}  // namespace

TEST(ValueRecord, WritesExactBytes)
{
  struct Case
  {
    const char* what;
    Value value;
    Bytes bytes;
  };
  // Each case pairs a value with the exact record expected. The interval case expects the same
  // bytes as the undefined case, and empty text and an empty blob are both four bytes with no
  // payload.
  const std::vector<Case> cases = {
      {"float 1", Value(1.0f), {0x46, 0x04, 0, 0, 0x00, 0x00, 0x80, 0x3F}},
      {"text abc", Value("abc"), {0x54, 0x03, 0, 0, 'a', 'b', 'c'}},
      {"empty text", Value(""), {0x54, 0, 0, 0}},
      {"unsigned 7", Value(uint32_t(7)), {0x4C, 0x04, 0, 0, 7, 0, 0, 0}},
      {"matrix [0.5, 2]",
       Value(Matrix{0.5f, 2.f}),
       {0x4D, 0x08, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0x3F, 0, 0, 0, 0x40}},
      {"empty blob", Value(Bytes{}), {0x42, 0, 0, 0}},
      {"blob", Value(Bytes{9, 8, 7}), {0x42, 3, 0, 0, 9, 8, 7}},
      {"interval", Value(ko::Interval{1.f, 2.f}), {0x55, 0, 0, 0}},
      {"undefined", Value(), {0x55, 0, 0, 0}},
  };
  for (const Case& c : cases)
  {
    // The case label is streamed into the failure message, so a mismatch names the value that
    // failed.
    EXPECT_EQ(recordOf(c.value), c.bytes) << c.what;
  }
}

TEST(ValueRecord, ReadsBackWhatItWrites)
{
  Bytes big(300);
  // i * 7 wraps modulo 256 in the uint8_t cast, e.g. index 40 gives 24, so the bytes vary along
  // the 300-byte blob.
  for (size_t i = 0; i < big.size(); ++i) big[i] = uint8_t(i * 7);
  // Every cell of the 3 by 2 by 5 matrix gets a distinct value x + 10y + 100z; for example, cell
  // (2, 1, 4) holds 412. A swapped axis or reordered cell therefore shows up as a mismatch.
  Matrix cube(3, 2, 5);
  for (int z = 0; z < 5; ++z)
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) cube(x, y, z) = float(x + 10 * y + 100 * z);
  // The set covers negative zero, non-ASCII text, a 300-byte and a 256-byte blob, an empty matrix,
  // the largest unsigned value and infinity.
  const std::vector<Value> values = {Value(1.5f),  Value(-0.f),          Value("h\xC3\xA9llo"),
                                     Value(big),   Value(Bytes(256, 1)), Value(cube),
                                     Value(Matrix()), Value(uint32_t(0xFFFFFFFF)),
                                     Value(std::numeric_limits<float>::infinity())};
  for (const Value& v : values)
  {
    // Each value goes through encode and decode and must compare equal to the original.
    const Value back = valueOf(recordOf(v));
    EXPECT_EQ(back, v) << v;
  }
  // Interval and undefined come back undefined.
  EXPECT_EQ(valueOf(recordOf(Value(ko::Interval{1, 2}))).getType(), Value::kUndefined);
}

TEST(ValueRecord, RejectsMalformedRecords)
{
  struct Case
  {
    const char* what;
    Bytes bytes;
  };
  // Each case breaks one rule of the record layout, named in its label: a truncated header or
  // payload, a length past the end, an unknown type letter, or matrix extents that are zero, too
  // large or wrap 32 bits when multiplied.
  const std::vector<Case> cases = {
      {"nothing", {}},
      {"short header", {0x46, 4, 0}},
      {"float cut", {0x46, 4, 0, 0, 0, 0, 0x80}},
      {"unsigned cut", {0x4C, 4, 0, 0, 1}},
      {"text past end", {0x54, 4, 0, 0, 'a', 'b', 'c'}},
      {"blob past end", {0x42, 0xFF, 0xFF, 0xFF, 1, 2}},
      {"path letter", {0x50, 1, 0, 0, 'a'}},
      {"unknown letter", {'Z', 0, 0, 0}},
      {"matrix dims cut", {0x4D, 4, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}},
      {"matrix floats cut", {0x4D, 8, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}},
      {"matrix zero height", {0x4D, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}},
      {"matrix zero depth", {0x4D, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}},
      {"matrix zero width, tall", {0x4D, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0}},
      {"matrix huge extents",
       {0x4D, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"matrix product wraps 32 bits",
       {0x4D, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases)
  {
    // Every malformed case must decode to undefined, the same result as empty input.
    EXPECT_EQ(valueOf(c.bytes).getType(), Value::kUndefined) << c.what;
  }
}
