/*
 * Tests ko::TextFragment, an owned byte string that keeps texts under 64 bytes inline and moves
 * longer ones to a heap block, together with its UTF-8 helpers. The cases cover the inline/heap
 * boundary, the joining constructors, empty and null input and embedded NULs. They also cover
 * encoding single code points (with one fixed replacement for invalid ones), conversions to and
 * from code-point and byte vectors, and how malformed sequences decode into sign-extended bytes.
 * The iterator, copy and move semantics including self-assignment, and plain byte equality are
 * tested last.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "core/TextFragment.h"

using ko::TextFragment;

namespace
{
std::string bytesOf(const TextFragment& t)
{
  return std::string(t.getText(), t.byteLength());
}
}  // namespace

TEST(TextFragment, ShortTextsStayInPlaceLongOnesGoToTheHeap)
{
  const std::string s63(63, 'x'), s64(64, 'y'), s32(32, 'z');
  TextFragment a(s63.c_str());
  // 63 bytes stay inline; 64 is the first length that goes to the heap.
  EXPECT_FALSE(a.isOnHeap());
  EXPECT_EQ(a.byteLength(), 63u);
  TextFragment b(s64.c_str());
  EXPECT_TRUE(b.isOnHeap());
  EXPECT_EQ(bytesOf(b), s64);
  // The heap copy is NUL-terminated just past its 64 bytes.
  EXPECT_EQ(b.getText()[64], 0);

  TextFragment half(s32.c_str());
  // Joining two 32-byte inline fragments reaches 64 bytes, so the result is on the heap.
  TextFragment joined(half, half);
  EXPECT_TRUE(joined.isOnHeap());
  EXPECT_EQ(joined.byteLength(), 64u);
  EXPECT_EQ(bytesOf(joined), s32 + s32);

  // The joining constructor takes as many as eight parts here, and empty parts add nothing.
  TextFragment eight("a", "b", "c", "d", "e", "f", "g", "h");
  EXPECT_EQ(bytesOf(eight), "abcdefgh");
  TextFragment withEmpty("", "x", "");
  EXPECT_EQ(bytesOf(withEmpty), "x");
}

TEST(TextFragment, EmptyTexts)
{
  const char* nullText = nullptr;
  // Null and empty C strings both equal the default fragment, whose text is still a readable NUL.
  EXPECT_EQ(TextFragment(nullText), TextFragment());
  EXPECT_EQ(TextFragment(""), TextFragment());
  EXPECT_EQ(TextFragment().byteLength(), 0u);
  EXPECT_EQ(TextFragment().getText()[0], 0);
  EXPECT_EQ(TextFragment().codePointCount(), 0u);
}

TEST(TextFragment, BytesIncludingNulAreKept)
{
  // An explicit length keeps the NUL and what follows it, so the fragment differs from "a".
  TextFragment t("a\0b", 3);
  EXPECT_EQ(t.byteLength(), 3u);
  EXPECT_EQ(bytesOf(t), std::string("a\0b", 3));
  EXPECT_NE(t, TextFragment("a"));
}

TEST(TextFragment, OneCodePointConstructor)
{
  struct Case
  {
    char32_t c;
    std::string bytes;
  };
  // Valid code points encode as UTF-8. Surrogates, values past 0x10FFFF and huge values all give
  // the same three-byte replacement, and 0 gives one NUL byte rather than an empty text.
  const Case cases[] = {
      {0x41, "A"},
      {0xE9, "\xC3\xA9"},
      {0x20AC, "\xE2\x82\xAC"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
      {0xD800, "\xE2\x98\xB9"},
      {0x110000, "\xE2\x98\xB9"},
      {0xFFFFFF80, "\xE2\x98\xB9"},
      {0, std::string(1, '\0')},
  };
  for (const auto& c : cases)
  {
    EXPECT_EQ(bytesOf(TextFragment(c.c)), c.bytes) << std::hex << uint32_t(c.c);
  }
}

TEST(TextFragment, CodePointConversions)
{
  // Invalid code points are dropped when building text; here that is the surrogate between a and
  // b.
  EXPECT_EQ(bytesOf(ko::textFromCodePoints({0x61, 0xD800, 0x62})), "ab");
  EXPECT_EQ(ko::textFromCodePoints({}), TextFragment());

  // A stray continuation byte decodes as that byte sign-extended to 32 bits, a negative value that
  // isValidCodePoint rejects.
  const auto bad = ko::codePointsFromText(TextFragment("\x80"));
  ASSERT_EQ(bad.size(), 1u);
  EXPECT_EQ(uint32_t(bad[0]), 0xFFFFFF80u);
  EXPECT_FALSE(isValidCodePoint(int32_t(bad[0])));

  EXPECT_EQ(ko::codePointsFromText(TextFragment("h\xC3\xA9\xE2\x82\xAC")),
            (std::vector<char32_t>{U'h', 0xE9, 0x20AC}));
  EXPECT_TRUE(ko::codePointsFromText(TextFragment()).empty());

  std::vector<uint8_t> bytes;
  ko::appendCodePointAsUTF8(0x20AC, bytes);
  // The surrogate appends nothing, so only the three bytes for 0x20AC remain.
  ko::appendCodePointAsUTF8(0xDFFF, bytes);
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0xE2, 0x82, 0xAC}));
  EXPECT_EQ(ko::textFromByteVector(bytes), TextFragment("\xE2\x82\xAC"));
  EXPECT_EQ(ko::byteVectorFromText(TextFragment("ab")), (std::vector<uint8_t>{'a', 'b'}));
  EXPECT_TRUE(ko::byteVectorFromText(TextFragment()).empty());
  EXPECT_EQ(ko::textFromByteVector({}), TextFragment());
}

TEST(TextFragment, ValidCodePoints)
{
  EXPECT_TRUE(isValidCodePoint(0));
  EXPECT_TRUE(isValidCodePoint(0xD7FF));
  EXPECT_FALSE(isValidCodePoint(0xD800));
  EXPECT_FALSE(isValidCodePoint(0xDFFF));
  EXPECT_TRUE(isValidCodePoint(0xE000));
  EXPECT_TRUE(isValidCodePoint(0x10FFFF));
  EXPECT_FALSE(isValidCodePoint(0x110000));
  EXPECT_FALSE(isValidCodePoint(-1));
}

// Counting and decoding, including sequences cut short by the end of the
// text or by a byte that is not a continuation byte: every walk ends exactly
// at the end of the text.
TEST(TextFragment, CodePointCountAndTruncatedSequences)
{
  struct Case
  {
    std::string bytes;
    std::vector<uint32_t> codePoints;
  };
  // Each malformed or cut-short lead byte yields one sign-extended value, and the walk resumes at
  // the next byte. Because of this, a NUL inside a sequence is kept as code point 0.
  const Case cases[] = {
      {"\xC3\xA9"
       "A",
       {0xE9, 0x41}},
      {"\x80"
       "A",
       {0xFFFFFF80, 0x41}},
      {"\xE2\x82", {0xFFFFFFE2, 0xFFFFFF82}},
      {"\xF0", {0xFFFFFFF0}},
      {"a\xF0\x90\x80", {0x61, 0xFFFFFFF0, 0xFFFFFF90, 0xFFFFFF80}},
      {"\xC3"
       "A",
       {0xFFFFFFC3, 0x41}},
      {std::string("\xE2\0\x82", 3), {0xFFFFFFE2, 0, 0xFFFFFF82}},
      {"\xFF\xF8", {0xFFFFFFFF, 0xFFFFFFF8}},
  };
  for (const auto& c : cases)
  {
    TextFragment t(c.bytes.data(), c.bytes.size());
    EXPECT_EQ(t.codePointCount(), c.codePoints.size()) << c.bytes;
    const auto cps = ko::codePointsFromText(t);
    EXPECT_EQ(std::vector<uint32_t>(cps.begin(), cps.end()), c.codePoints) << c.bytes;
    size_t steps = 0;
    // The cap of 100 steps ends the loop if the iterator never reaches end.
    for (auto it = t.begin(); it != t.end() && steps < 100; ++it)
      ++steps;
    EXPECT_EQ(steps, c.codePoints.size());
  }
}

TEST(TextFragment, Iterator)
{
  TextFragment t("\xC3\xA9z");
  auto it = t.begin();
  EXPECT_EQ(*it, char32_t(0xE9));
  // Postfix increment returns the old position, which still remembers the code point it decoded.
  auto before = it++;
  EXPECT_EQ(before, t.begin());
  EXPECT_EQ(before.getLastCodePoint(), char32_t(0xE9));
  EXPECT_EQ(*it, U'z');
  ++it;
  EXPECT_EQ(it, t.end());
  // Dereferencing end gives 0.
  EXPECT_EQ(*it, char32_t(0));
}

TEST(TextFragment, CopyMoveAndAssign)
{
  const std::string longText(100, 'q');
  for (const std::string& s : {std::string("short"), longText})
  {
    TextFragment a(s.c_str());
    TextFragment copy(a);
    EXPECT_EQ(copy, a);
    const char* block = a.getText();
    TextFragment moved(std::move(a));
    EXPECT_EQ(bytesOf(moved), s);
    if (s.size() >= 64)
    {
      EXPECT_EQ(moved.getText(), block);  // the block is taken over
    }
    // A moved-from fragment is left empty and can be assigned again.
    EXPECT_EQ(a, TextFragment());
    a = TextFragment("reused");
    EXPECT_EQ(bytesOf(a), "reused");

    TextFragment& self = moved;
    // Self-copy and self-move both leave the contents intact.
    moved = self;
    EXPECT_EQ(bytesOf(moved), s);
    moved = std::move(self);
    EXPECT_EQ(bytesOf(moved), s);

    TextFragment target(longText.c_str());
    // Assigning over a heap-held target must work whether the source is short or long.
    target = copy;
    EXPECT_EQ(bytesOf(target), s);
    target = TextFragment(longText.c_str());
    EXPECT_EQ(bytesOf(target), longText);
  }
}

TEST(TextFragment, EqualityComparesBytes)
{
  // Equality compares raw bytes with no Unicode normalization.
  EXPECT_EQ(TextFragment("abc"), TextFragment("abc"));
  EXPECT_NE(TextFragment("abc"), TextFragment("abd"));
  EXPECT_NE(TextFragment("ab"), TextFragment("abc"));
  // e-acute as one code point and as e followed by a combining accent
  EXPECT_NE(TextFragment("\xC3\xA9"), TextFragment("e\xCC\x81"));
}
