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

// Writes one value record. A null result fails the calling test, and empty bytes are returned
// instead of dereferencing the null.
Bytes recordOf(const Value& v)
{
  auto r = valueToBinary(v);
  EXPECT_TRUE(r != nullptr);
  return r ? *r : Bytes{};
}

// Decodes one record. Malformed input comes back as an undefined value, as the rejection test
// checks.
Value valueOf(const Bytes& b)
{
  return binaryToValue(b.data(), b.size());
}
}  // namespace

TEST(ValueRecord, WritesExactBytes)
{
  struct Case
  {
    const char* what;
    Value value;
    Bytes bytes;
  };
  // Each row pins the whole record: a four-byte header followed by the payload. Interval and
  // undefined both write the same four header bytes with no payload.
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
    EXPECT_EQ(recordOf(c.value), c.bytes) << c.what;
  }
}

TEST(ValueRecord, ReadsBackWhatItWrites)
{
  // 300 bytes whose values wrap past 255 as i*7 grows.
  Bytes big(300);
  for (size_t i = 0; i < big.size(); ++i)
    big[i] = uint8_t(i * 7);
  // A 3×2×5 matrix in which each cell holds a number built from its own coordinates, so any
  // reordering of floats on the round trip would show.
  Matrix cube(3, 2, 5);
  for (int z = 0; z < 5; ++z)
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x)
        cube(x, y, z) = float(x + 10 * y + 100 * z);
  // The round-trip cases include negative zero, infinity, non-ASCII text, the largest unsigned
  // value, a 256-byte blob and an empty matrix.
  const std::vector<Value> values = {Value(1.5f),
                                     Value(-0.f),
                                     Value("h\xC3\xA9llo"),
                                     Value(big),
                                     Value(Bytes(256, 1)),
                                     Value(cube),
                                     Value(Matrix()),
                                     Value(uint32_t(0xFFFFFFFF)),
                                     Value(std::numeric_limits<float>::infinity())};
  for (const Value& v : values)
  {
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
  // Every malformed record must decode to undefined. The cases are records too short for their
  // header or declared payload, lengths far past the end, letters that are not value kinds, and
  // matrix extents that are zero, huge, or whose product overflows.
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
      {"matrix extents 2^24 each", {0x4D, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}},
      {"matrix product wraps 32 bits",
       {0x4D, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases)
  {
    EXPECT_EQ(valueOf(c.bytes).getType(), Value::kUndefined) << c.what;
  }
}

// ---------------------------------------------------------------------------
// The value-tree binary form

namespace
{
// Builds the 16-byte form header: the pair count in the first eight bytes and the total length in
// the next eight.
Bytes header(uint64_t count, uint64_t total)
{
  Bytes b(16);
  ko::writeU64LE(b.data(), count);
  ko::writeU64LE(b.data() + 8, total);
  return b;
}

void append(Bytes& b, const Bytes& more)
{
  b.insert(b.end(), more.begin(), more.end());
}

// A path record: a 'P' header carrying the text length, then the raw text bytes with no
// terminator.
Bytes pathRecord(const std::string& text)
{
  Bytes b;
  ko::appendU32LE(b, ko::recordHeader('P', uint32_t(text.size())));
  b.insert(b.end(), text.begin(), text.end());
  return b;
}

// A form from pairs; count and total length filled in.
Bytes form(const std::vector<Bytes>& records)
{
  Bytes b = header(0, 0);
  for (const Bytes& r : records)
    append(b, r);
  // Records come in path/value pairs, so the count is half the number of records; the total
  // includes the header itself.
  ko::writeU64LE(b.data(), records.size() / 2);
  ko::writeU64LE(b.data() + 8, b.size());
  return b;
}

// Collects every position the tree's const_iterator visits, as slash-joined path text and value.
std::vector<std::pair<std::string, Value>> pairsOf(const Tree<Value>& t)
{
  std::vector<std::pair<std::string, Value>> out;
  for (Tree<Value>::const_iterator it(&t); !it.atEnd(); ++it)
    out.emplace_back(ko::pathToText(it.getCurrentPath(), '/').getText(), *it);
  return out;
}

// The reader's failure result: a tree with no children and an undefined root value.
bool isEmptyTree(const Tree<Value>& t)
{
  return t.children.empty() && t.value.getType() == Value::kUndefined;
}
}  // namespace

TEST(ValueTreeBinary, WritesTheExactForm)
{
  // Interned in this order, so a comes before b in any tree.
  const Symbol a("a"), b("b");
  Tree<Value> t;
  t.add("a/b", Value(1.0f));
  // Count 1 and total 31: the 16-byte header, a 7-byte path record for "a/b" and an 8-byte float
  // record. The path is written whole, not as one record per level.
  const Bytes expected = {1,    0, 0, 0, 0,   0,   0,   0,    0x1F, 0, 0, 0, 0, 0,    0,   0,
                          0x50, 3, 0, 0, 'a', '/', 'b', 0x46, 4,    0, 0, 0, 0, 0x80, 0x3F};
  EXPECT_EQ(valueTreeToBinary(t), expected);

  // Reading creates the intermediate node "a" and leaves its value undefined.
  const Tree<Value> back = binaryToValueTree(expected);
  ASSERT_NE(back.getNode("a"), nullptr);
  EXPECT_EQ(back.getNode("a")->value.getType(), Value::kUndefined);
  EXPECT_EQ(back.getNode("a/b")->value, Value(1.0f));

  // Nothing below the root: a bare header.
  Tree<Value> rootOnly;
  // The root's own value is not written, so this tree gives a bare 16-byte header, just as an
  // empty tree does.
  rootOnly.add(ko::Path(), Value(3.f));
  EXPECT_EQ(valueTreeToBinary(rootOnly), header(0, 16));
  EXPECT_EQ(valueTreeToBinary(Tree<Value>()), header(0, 16));
  EXPECT_TRUE(isEmptyTree(binaryToValueTree(header(0, 16))));
}

TEST(ValueTreeBinary, ReaderRulesAndEdgeCases)
{
  // Interning these three first fixes their order, so the tree writes bin_x, then bin_y, then
  // bin_z, which the expected forms below rely on.
  const Symbol x("bin_x"), y("bin_y"), z("bin_z");
  const Bytes floatRecord = {0x46, 4, 0, 0, 0, 0, 0x80, 0x3F};

  // 40-byte form claiming 41: rejected; 5 more bytes appended: read normally.
  const Bytes f = form({pathRecord("bin_x/bin_y/bin_z"), floatRecord});
  // 16 header bytes, 16 for the path record (4 header bytes plus 12 text bytes) and 8 for the
  // float make 40.
  Bytes padded = header(1, 0);
  append(padded, pathRecord("bin_x/bin_zz"));
  append(padded, floatRecord);
  ASSERT_EQ(padded.size(), 40u);
  ko::writeU64LE(padded.data() + 8, 41);
  EXPECT_TRUE(isEmptyTree(binaryToValueTree(padded)));
  append(padded, Bytes(5, 0xEE));
  // With 45 bytes present the claimed 41 fits, and the bytes after the pair are ignored.
  EXPECT_EQ(binaryToValueTree(padded).getNode("bin_x/bin_zz")->value, Value(1.f));

  // Count 0: empty whatever follows.
  Bytes zero = f;
  ko::writeU64LE(zero.data(), 0);
  EXPECT_TRUE(isEmptyTree(binaryToValueTree(zero)));

  // A 'T' record, an empty 'P' or "/" in place of the path: the root's own value.
  Bytes notPath;
  ko::appendU32LE(notPath, ko::recordHeader('T', 3));
  append(notPath, Bytes{'a', 'b', 'c'});
  // Each of these, placed where the path goes, stores its value on the root and creates no child.
  for (const Bytes& p : {notPath, pathRecord(""), pathRecord("/")})
  {
    const Tree<Value> t = binaryToValueTree(form({p, floatRecord}));
    EXPECT_TRUE(t.children.empty());
    EXPECT_EQ(t.value, Value(1.f));
  }

  // A matrix pair is 16 + 16 bytes after its path record; the next pair follows.
  Matrix m(2, 2, 1);
  m.fill(0.5f);
  const Tree<Value> mt = binaryToValueTree(
      form({pathRecord("bin_x"), recordOf(Value(m)), pathRecord("bin_y"), floatRecord}));
  EXPECT_EQ(mt.getNode("bin_x")->value, Value(m));
  EXPECT_EQ(mt.getNode("bin_y")->value, Value(1.f));

  // An interval writes as 'U'; read back its node exists but is not written again.
  Tree<Value> it;
  it.add("bin_x", Value(ko::Interval{1, 2}));
  it.add("bin_y", Value(2.f));
  const Bytes withInterval = valueTreeToBinary(it);
  const Tree<Value> itBack = binaryToValueTree(withInterval);
  ASSERT_NE(itBack.getNode("bin_x"), nullptr);
  EXPECT_EQ(itBack.getNode("bin_x")->value.getType(), Value::kUndefined);
  // Writing the read-back tree leaves bin_x out entirely, because its value is undefined.
  EXPECT_EQ(valueTreeToBinary(itBack), form({pathRecord("bin_y"), recordOf(Value(2.f))}));

  // A child name holding "/" comes back as several levels.
  Tree<Value> slash;
  // One symbol whose text contains a separator. Written as path text, it is parsed into two levels
  // on reading.
  slash.add(ko::Path(Symbol("bin_p/bin_q")), Value(4.f));
  const Tree<Value> slashBack = binaryToValueTree(valueTreeToBinary(slash));
  ASSERT_NE(slashBack.getNode("bin_p/bin_q"), nullptr);
  EXPECT_EQ(slashBack.getNode("bin_p/bin_q")->value, Value(4.f));

  // Pairs in any order, a path twice (the later wins), a root value: written in
  // tree order, the root value left out.
  const Tree<Value> shuffled = binaryToValueTree(
      form({pathRecord("bin_z"), floatRecord, pathRecord("bin_x"), recordOf(Value("one")),
            pathRecord(""), floatRecord, pathRecord("bin_x"), recordOf(Value("two"))}));
  // The later bin_x pair replaced the earlier one, and the empty path's value went to the root,
  // which the writer omits.
  EXPECT_EQ(valueTreeToBinary(shuffled),
            form({pathRecord("bin_x"), recordOf(Value("two")), pathRecord("bin_z"), floatRecord}));

  // An unknown value letter still creates its node, holding undefined.
  const Tree<Value> unknown =
      binaryToValueTree(form({pathRecord("bin_y"), Bytes{'Z', 2, 0, 0, 1, 2}}));
  ASSERT_NE(unknown.getNode("bin_y"), nullptr);
  EXPECT_EQ(unknown.getNode("bin_y")->value.getType(), Value::kUndefined);
}

TEST(ValueTreeBinary, OverrunsGiveAnEmptyTree)
{
  const Symbol x("over_x"), y("over_y");
  const Bytes good = form(
      {pathRecord("over_x"), recordOf(Value(1.f)), pathRecord("over_y"), recordOf(Value("text"))});
  ASSERT_EQ(pairsOf(binaryToValueTree(good)).size(), 2u);

  struct Case
  {
    const char* what;
    Bytes bytes;
  };
  std::vector<Case> cases;
  {
    Bytes b = good;
    ko::writeU64LE(b.data(), 3);  // one pair more than present
    cases.push_back({"count too large", b});
  }
  {
    Bytes b = good;
    // The largest possible count must be refused like any count above the pairs present.
    ko::writeU64LE(b.data(), ~uint64_t{0});
    cases.push_back({"count 2^64-1", b});
  }
  {
    Bytes b = good;
    b[16 + 1] = 0xFF;  // first path length far too large
    cases.push_back({"path length", b});
  }
  {
    Bytes b = good;
    // The last record holds "text": 4 header bytes and 4 payload bytes. Size minus 7 is therefore
    // the header's second byte, and the length now claims 64 bytes where only 4 remain.
    b[good.size() - 4 - 3] = 0x40;  // last text length too large (all bytes still there)
    cases.push_back({"value length", b});
  }
  {
    Bytes b = good;
    b.resize(b.size() - 1);
    // The header total is rewritten to match, so only the cut record, not a wrong total, causes
    // the rejection.
    ko::writeU64LE(b.data() + 8, b.size());
    cases.push_back({"last record cut", b});
  }
  {
    Bytes b = form({pathRecord("over_x"), Bytes{0x4D, 0, 0, 0}});
    cases.push_back({"matrix header cut", b});
  }
  for (const Case& c : cases)
  {
    EXPECT_TRUE(isEmptyTree(binaryToValueTree(c.bytes))) << c.what;
  }
  // Fewer than 17 bytes.
  for (size_t n = 0; n <= 16; ++n)
  {
    // At 16 bytes there is a whole header claiming two pairs but none present; shorter prefixes
    // lack even the header.
    EXPECT_TRUE(isEmptyTree(binaryToValueTree(Bytes(good.begin(), good.begin() + n)))) << n;
  }
}

TEST(ValueTreeBinary, WriterRefusesValuesTooLongForTheirRecord)
{
  const Symbol a("long_a"), b("long_b");
  Tree<Value> t;
  t.add("long_a", Value(1.f));
  std::vector<uint8_t> longBlob(kMaxRecordLength + 1, 7);
  t.add("long_b", Value(longBlob));
  // One byte past kMaxRecordLength makes the record unwritable. The whole tree write then returns
  // an empty vector, even though long_a alone would fit.
  EXPECT_EQ(valueToBinary(t.getNode("long_b")->value), nullptr);
  EXPECT_TRUE(valueTreeToBinary(t).empty());  // failure, not a shifted form

  // The longest blob that fits is written and read back.
  longBlob.resize(kMaxRecordLength);
  // add replaces the node's value, so the tree still has one long_b node.
  t.add("long_b", Value(longBlob));
  const Bytes written = valueTreeToBinary(t);
  ASSERT_FALSE(written.empty());
  EXPECT_EQ(binaryToValueTree(written).getNode("long_b")->value.getBlobSize(), kMaxRecordLength);

  // Matrices: 4,194,303 floats fit, one more does not.
  EXPECT_NE(valueToBinary(Value(Matrix(4194303, 1, 1))), nullptr);
  // 4,194,303 floats take 16,777,212 bytes, while 4,194,304 take 16,777,216, which is 2^24.
  EXPECT_EQ(valueToBinary(Value(Matrix(4194304, 1, 1))), nullptr);
  const std::string longText(kMaxRecordLength + 1, 'x');
  // Text one byte over the limit is refused in the same way.
  EXPECT_EQ(valueToBinary(Value(longText.c_str())), nullptr);
}
