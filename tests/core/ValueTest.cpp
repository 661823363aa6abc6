// The typed Value: construction, accessors, equality, copying and moving
// (blobs live in the object's own buffer up to 256 bytes), and its text form.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/Value.h"

namespace
{
using Bytes = std::vector<uint8_t>;

Bytes pattern(size_t n)
{
  Bytes b(n);
  for (size_t i = 0; i < n; ++i)
    b[i] = uint8_t(i * 31 + 7);
  return b;
}

std::string textOf(const Value& v)
{
  std::ostringstream s;
  s << v;
  return s.str();
}

bool blobIs(const Value& v, const Bytes& b)
{
  return v.getType() == Value::kBlob && v.getBlobSize() == b.size() &&
         (b.empty() || std::equal(b.begin(), b.end(), v.getBlobData()));
}
}  // namespace

TEST(Value, ConstructorsGiveTheirTypes)
{
  EXPECT_EQ(Value().getType(), Value::kUndefined);
  EXPECT_EQ(Value({}).getType(), Value::kUndefined);

  const Value one{2.5f};
  EXPECT_EQ(one.getType(), Value::kFloat);
  EXPECT_EQ(one.getFloatValue(), 2.5f);

  const Value list{1.f, 2.f};
  ASSERT_EQ(list.getType(), Value::kMatrix);
  EXPECT_EQ(list.getMatrixValue().width, 2);
  EXPECT_EQ(list.getMatrixValue().height, 1);
  EXPECT_EQ(list.getMatrixValue().depth, 1);
  EXPECT_EQ(list.getMatrixValue()[1], 2.f);

  EXPECT_EQ(Value(true), Value(1.f));
  EXPECT_EQ(Value(false), Value(0.f));
  EXPECT_EQ(Value(5), Value(5.f));
  EXPECT_EQ(Value(long(-3)), Value(-3.f));
  EXPECT_EQ(Value(0.1), Value(0.1f));
  EXPECT_EQ(Value(uint32_t(5)).getType(), Value::kUnsigned);
  EXPECT_EQ(Value(uint32_t(5)).getUnsignedValue(), 5u);
  EXPECT_EQ(Value(4294967297ul).getUnsignedValue(), 1u);
  EXPECT_EQ(Value(4294967297ull).getUnsignedValue(), 1u);

  const Value fromNull(static_cast<const char*>(nullptr));
  EXPECT_EQ(fromNull.getType(), Value::kText);
  EXPECT_EQ(fromNull.getTextValue().byteLength(), 0u);

  // Doubles beyond the float range become infinities, as IEEE rounding does.
  EXPECT_EQ(Value(1e300).getFloatValue(), std::numeric_limits<float>::infinity());
  EXPECT_EQ(Value(-1e300).getFloatValue(), -std::numeric_limits<float>::infinity());
  EXPECT_TRUE(std::isnan(Value(std::nan("")).getFloatValue()));

  const Value interval(ko::Interval{1.f, 2.f});
  EXPECT_EQ(interval.getIntervalValue().second, 2.f);
  EXPECT_EQ(Value(1.f).getIntervalValue().second, 0.f);
  EXPECT_EQ(Value(1.f).getMatrixValue(), kNullMatrix);
  EXPECT_EQ(Value(1.f).getBlobSize(), 0u);
}

TEST(Value, BlobsInsideAndOutsideTheObject)
{
  for (size_t n : {size_t(0), size_t(1), size_t(255), size_t(256), size_t(257), size_t(5000)})
  {
    const Bytes b = pattern(n);
    const Value v(b);
    EXPECT_TRUE(blobIs(v, b)) << n;
    const Value copy(v);
    EXPECT_TRUE(blobIs(copy, b)) << n;
    EXPECT_NE(copy.getBlobData(), v.getBlobData()) << n;
    EXPECT_EQ(copy, v) << n;
    EXPECT_EQ(textOf(v), "[blob, " + std::to_string(n) + " bytes]");
  }
  // Same first bytes but a different count: unequal in either order.
  EXPECT_NE(Value(Bytes{1, 2, 3}), Value(Bytes{1, 2, 3, 4}));
  EXPECT_NE(Value(Bytes{1, 2, 3, 4}), Value(Bytes{1, 2, 3}));
  EXPECT_EQ(Value(Bytes{}), Value(static_cast<const void*>(nullptr), 0));

  // Replacing a blob by a part of itself, from the separate block and from the buffer.
  const Bytes big = pattern(1000);
  Value v(big);
  v.copyBlobData(v.getBlobData() + 100, 600);
  EXPECT_TRUE(blobIs(v, Bytes(big.begin() + 100, big.begin() + 700)));
  v.copyBlobData(v.getBlobData() + 10, 200);
  EXPECT_TRUE(blobIs(v, Bytes(big.begin() + 110, big.begin() + 310)));
  v.copyBlobData(v.getBlobData() + 1, 50);
  EXPECT_TRUE(blobIs(v, Bytes(big.begin() + 111, big.begin() + 161)));
}

TEST(Value, Equality)
{
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case
  {
    Value a, b;
    bool equal;
  };
  const std::vector<Case> cases = {
      {Value(), Value(), true},
      {Value(0.f), Value(uint32_t(0)), false},
      {Value(nan), Value(nan), false},
      {Value(0.f), Value(-0.f), true},
      {Value("ab"), Value("ab"), true},
      {Value("ab"), Value("abc"), false},
      {Value(Matrix{1, 2}), Value(Matrix{1, 2}), true},
      {Value(Matrix{1, 2}), Value(Matrix{1, 3}), false},
      {Value(ko::Interval{1, 2}), Value(ko::Interval{1, 2}), true},
      {Value(ko::Interval{1, 2}), Value(ko::Interval{2, 1}), false},
      {Value(ko::Interval{nan, 2}), Value(ko::Interval{nan, 2}), false},
      {Value(uint32_t(3)), Value(uint32_t(3)), true},
      {Value(), Value(ko::Interval{}), false},
  };
  for (size_t i = 0; i < cases.size(); ++i)
  {
    EXPECT_EQ(cases[i].a == cases[i].b, cases[i].equal) << "case " << i;
    EXPECT_EQ(cases[i].a != cases[i].b, !cases[i].equal) << "case " << i;
  }
}

TEST(Value, AssignmentChangesTypeAndOneMember)
{
  Value v(3.f);
  v = Value("a");
  EXPECT_EQ(v.getType(), Value::kText);
  EXPECT_EQ(v.getTextValue(), ko::TextFragment("a"));
  // The float member keeps what it held; the typed accessors decide what is seen.
  EXPECT_EQ(v.getFloatValue(), 3.f);

  v = Value();
  EXPECT_EQ(v.getType(), Value::kUndefined);
  EXPECT_EQ(v.getTextValue().byteLength(), 0u);

  Value s;
  s.setValue(int64_t(7));
  EXPECT_EQ(s, Value(7.f));
  s.setValue(uint32_t(9));
  EXPECT_EQ(s, Value(uint32_t(9)));
  s.setValue("xyz");
  EXPECT_EQ(s, Value("xyz"));
  s.setValue(Matrix{1, 2, 3});
  EXPECT_EQ(s, Value(Matrix{1, 2, 3}));
  s.setValue(ko::Interval{4, 5});
  EXPECT_EQ(s, Value(ko::Interval{4, 5}));
  s.setValue(true);
  EXPECT_EQ(s, Value(1.f));

  // copyBlobData keeps the type.
  Value f(1.f);
  f.copyBlobData("abc", 3);
  EXPECT_EQ(f.getType(), Value::kFloat);
  EXPECT_EQ(f.getBlobSize(), 0u);
}

TEST(Value, CopyAndMoveKeepPointersIntoTheirOwnBuffers)
{
  const Bytes small = pattern(40), large = pattern(700);
  const std::string longText(200, 'q');
  Matrix bigMatrix(20, 20, 1);
  bigMatrix.fill(3.f);
  const std::vector<Value> samples = {Value(small),
                                      Value(large),
                                      Value("short"),
                                      Value(longText.c_str()),
                                      Value(Matrix{1, 2, 3}),
                                      Value(bigMatrix),
                                      Value(uint32_t(4)),
                                      Value(ko::Interval{1, 2}),
                                      Value(2.f),
                                      Value()};

  for (const Value& original : samples)
  {
    SCOPED_TRACE(textOf(original));
    // Copy construction and copy assignment over every other kind.
    Value copy(original);
    EXPECT_EQ(copy, original);
    for (const Value& other : samples)
    {
      Value target(other);
      target = original;
      EXPECT_EQ(target, original);
      // Move assignment from a copy.
      Value moved(other);
      Value source(original);
      moved = std::move(source);
      EXPECT_EQ(moved, original);
      source = Value(5.f);  // a moved-from Value stays usable
      EXPECT_EQ(source, Value(5.f));
    }
    // Move construction; the copy must not depend on the moved-from object.
    Value source(original);
    Value moved(std::move(source));
    EXPECT_EQ(moved, original);
    source = Value(small);
    EXPECT_EQ(moved, original);
    if (original.getType() == Value::kBlob)
    {
      EXPECT_NE(moved.getBlobData(), source.getBlobData());
    }

    // Self-assignment leaves the Value unchanged.
    Value self(original);
    Value& alias = self;
    self = alias;
    EXPECT_EQ(self, original);
    self = std::move(alias);
    EXPECT_EQ(self, original);
  }

  // A blob copied out of a Value that is then destroyed stays intact.
  Value survivor;
  {
    Value temp(large);
    survivor = temp;
  }
  EXPECT_TRUE(blobIs(survivor, large));
  // Shrinking a separate blob back into the object's buffer.
  survivor = Value(small);
  EXPECT_TRUE(blobIs(survivor, small));
}

// A text, a matrix and a blob's own bytes share storage inside the Value:
// every setter over every kind must leave exactly the new contents, and a blob
// written into a text or matrix Value (the type kept) must not overwrite it.
TEST(Value, SettersOverEveryKindAndBlobsBesideTextOrMatrix)
{
  const Bytes small = pattern(40), large = pattern(700);
  const std::string longText(200, 'q');
  Matrix bigMatrix(20, 20, 1);
  bigMatrix.fill(3.f);
  const std::vector<Value> samples = {Value(small),   Value(large),     Value(longText.c_str()),
                                      Value("short"), Value(bigMatrix), Value(Matrix{1, 2, 3}),
                                      Value(2.f),     Value()};
  for (const Value& start : samples)
  {
    SCOPED_TRACE(textOf(start));
    Value v(start);
    v.setValue(longText.c_str());
    EXPECT_EQ(std::string(v.getTextValue().getText()), longText);
    v.setValue(bigMatrix);
    EXPECT_EQ(v.getMatrixValue(), bigMatrix);
    EXPECT_EQ(v.getTextValue().byteLength(), 0u);
    v.setValue("short");
    EXPECT_EQ(v, Value("short"));
    EXPECT_EQ(v.getMatrixValue(), kNullMatrix);
    v.setValue(uint32_t(6));
    EXPECT_EQ(v, Value(uint32_t(6)));
    v.setValue(Matrix{4, 5});
    EXPECT_EQ(v, Value(Matrix{4, 5}));
    v = Value(small);
    EXPECT_TRUE(blobIs(v, small));
    v.setValue(ko::Interval{1, 2});
    EXPECT_EQ(v, Value(ko::Interval{1, 2}));
  }

  for (const Value& holder :
       {Value(longText.c_str()), Value("short"), Value(bigMatrix), Value(Matrix{1, 2, 3})})
  {
    SCOPED_TRACE(textOf(holder));
    for (const Bytes* bytes : {&small, &large})
    {
      Value v(holder);
      v.copyBlobData(bytes->data(), bytes->size());
      EXPECT_EQ(v, holder);
      EXPECT_EQ(v.getBlobSize(), 0u);
      // A copy holds the text or matrix alone.
      Value copy(v);
      EXPECT_EQ(copy, holder);
    }
  }
}

TEST(Value, TextFormAndTags)
{
  struct Case
  {
    Value value;
    std::string text, tag;
  };
  const std::vector<Case> cases = {
      {Value(1.5f), "1.5", "(F)"},
      {Value("abc"), "abc", "(T)"},
      {Value(Bytes{1, 2, 3}), "[blob, 3 bytes]", "(B)"},
      {Value(Matrix{1.f, 0.5f}), "2x1x1: [1 0.5]", "(M)"},
      {Value(uint32_t(42)), "42", "(UL)"},
      {Value(ko::Interval{1, 2}), "[1 - 2]", "(INT)"},
      {Value(), "[undefined]", "(?)"},
  };
  for (const Case& c : cases)
  {
    EXPECT_EQ(textOf(c.value), c.text);
    EXPECT_EQ(valueTypeTag(c.value), c.tag);
  }
  // Everything goes to the stream given, also for intervals.
  std::ostringstream a, b;
  a << Value(ko::Interval{1, 2});
  EXPECT_EQ(a.str(), "[1 - 2]");
  EXPECT_TRUE(b.str().empty());
}
