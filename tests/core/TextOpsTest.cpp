/*
 * Table-driven unit tests of the text utilities: code point classes, searching and slicing by code
 * point, mapping and filtering, splitting and joining, file-name pieces, whitespace, script
 * detection, UTF-8 validation with display escaping, Base64, case-insensitive collation and name
 * generators. Most tests build fragments over std::string bytes with the helpers below and compare
 * the results back as std::string. Positions and lengths count code points, not bytes. Many cases
 * pin down what each operation does when the input holds an invalid byte, because the operations
 * differ there: some stop, some return nothing, some substitute.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "core/TextUtils.h"

using namespace ko::textUtils;
using ko::TextFragment;

namespace
{
// Copies exactly byteLength bytes, so embedded NULs survive the comparison.
std::string str(const TextFragment& t)
{
  return std::string(t.getText(), t.byteLength());
}
// Uses s.size() rather than a NUL scan, so texts with embedded NUL bytes keep their full length.
TextFragment tf(const std::string& s)
{
  return TextFragment(s.data(), s.size());
}
std::vector<std::string> strs(const std::vector<TextFragment>& v)
{
  std::vector<std::string> r;
  for (const auto& t : v)
    r.push_back(str(t));
  return r;
}
}  // namespace

// Each class is probed on both sides of its edge: 126 is ASCII but 127 is not, 255 is Latin-1 but
// 256 is not, and a digit outside ASCII does not count as a digit.
TEST(CodePointClasses, Boundaries)
{
  EXPECT_TRUE(isDigit('0'));
  EXPECT_TRUE(isDigit('9'));
  EXPECT_FALSE(isDigit('/'));
  EXPECT_FALSE(isDigit(0x0663));
  EXPECT_TRUE(isASCII(126));
  EXPECT_FALSE(isASCII(127));
  EXPECT_TRUE(isLatin1(255));
  EXPECT_FALSE(isLatin1(256));
  for (char32_t c : {0x09, 0x0D, 0x20, 0x85, 0xA0, 0x1680, 0x2000, 0x200A, 0x2028, 0x2029, 0x202F,
                     0x205F, 0x3000})
    EXPECT_TRUE(isWhitespace(c)) << std::hex << uint32_t(c);
  // Neighbours of the accepted values are rejected: 0x08 and 0x0E sit just outside 0x09 and 0x0D,
  // and 0x21 sits just above 0x20.
  for (char32_t c : {0x08, 0x0E, 0x1F, 0x200B, 0x21, 0xFEFF})
    EXPECT_FALSE(isWhitespace(c)) << std::hex << uint32_t(c);
  EXPECT_TRUE(isCJK(0x4E2D));
  EXPECT_TRUE(isCJK(0xAC00));
  EXPECT_FALSE(isCJK(0x2FE0));
  EXPECT_FALSE(isCJK(U'a'));
}

// Results are zero-based code point indices, and -1 means no match.
TEST(TextOps, Searching)
{
  EXPECT_EQ(indexOfFirst(tf("a.b.c"), U'.'), 1);
  EXPECT_EQ(indexOfLast(tf("a.b.c"), U'.'), 3);
  EXPECT_EQ(indexOfFirst(tf(""), U'.'), -1);
  EXPECT_EQ(indexOfLast(tf(""), U'.'), -1);
  EXPECT_EQ(indexOfFirst(tf("abc"), U'.'), -1);
  EXPECT_EQ(indexOfLast(tf("abc"), U'.'), -1);
  EXPECT_EQ(indexOfFirst(tf("h\xC3\xA9.x"), U'.'), 2);  // counted in code points
  EXPECT_EQ(indexOfFirst(tf("ab9"), [](char32_t c) { return isDigit(c); }), 2);
  // Invalid code points end the search.
  EXPECT_EQ(indexOfFirst(tf("a\x80."), U'.'), -1);
  // The '.' at index 4 comes after the invalid byte at index 3, so only the one at index 2 is
  // found.
  EXPECT_EQ(indexOfLast(tf(".a.\x80."), U'.'), 2);
  // The predicate form works from the end as well: the last non-digit in "ab9c" is 'c' at index 3.
  EXPECT_EQ(indexOfLast(tf("ab9c"), [](char32_t c) { return !isDigit(c); }), 3);
}

TEST(TextOps, Slicing)
{
  const TextFragment hello = tf("h\xC3\xA9llo");
  EXPECT_EQ(str(sliceText(hello, 1, 3)), "\xC3\xA9l");
  EXPECT_EQ(str(sliceText(hello, 2, 2)), "");
  // A start after the end gives an empty slice rather than a reversed one.
  EXPECT_EQ(str(sliceText(hello, 3, 1)), "");
  EXPECT_EQ(str(sliceText(hello, 0, 5)), str(hello));
  // An end beyond the text stops at the end.
  EXPECT_EQ(str(sliceText(hello, 3, 100)), "lo");
  EXPECT_EQ(str(sliceText(hello, 0, UINT64_MAX)), str(hello));
  // A start past the last index, 5 here, also gives an empty slice.
  EXPECT_EQ(str(sliceText(hello, 7, 9)), "");
  EXPECT_EQ(str(sliceText(tf(""), 0, 3)), "");
  // The invalid byte sits at index 2: a range covering it gives an empty slice, while 3..5 after
  // it still yields "cd".
  EXPECT_EQ(str(sliceText(tf("ab\x80"
                             "cd"),
                          0, 3)),
            "");
  EXPECT_EQ(str(sliceText(tf("ab\x80"
                             "cd"),
                          3, 5)),
            "cd");
  const std::string longText(100, 'x');
  // Indices 10..90 of 100 single-byte code points give exactly 80 bytes.
  EXPECT_EQ(str(sliceText(tf(longText), 10, 90)), std::string(80, 'x'));
}

TEST(TextOps, MapFilterReplace)
{
  EXPECT_EQ(str(replaceCodePoint(tf("osc/ratio"), U'/', U'-')), "osc-ratio");
  // Replacing does not fail on invalid input: the invalid byte comes out as the three bytes shown,
  // and the 'a' is still replaced.
  EXPECT_EQ(str(replaceCodePoint(tf("a\x80"), U'a', U'b')), "b\xE2\x98\xB9");
  EXPECT_EQ(
      str(mapCodePoints(tf("abc"), [](char32_t c) { return c == U'b' ? char32_t(0xE9) : c; })),
      "a\xC3\xA9"
      "c");
  // A mapped value that is not a valid code point is dropped, not encoded.
  EXPECT_EQ(
      str(mapCodePoints(tf("abc"), [](char32_t c) { return c == U'b' ? char32_t(0xD800) : c; })),
      "ac");
  EXPECT_EQ(str(filterCodePoints(tf("a1b2"), [](char32_t c) { return isDigit(c); })), "12");
  // Unlike replaceCodePoint, filtering gives an empty result as soon as the input holds an invalid
  // byte.
  EXPECT_EQ(str(filterCodePoints(tf("a1\x80"
                                    "2"),
                                 [](char32_t c) { return isDigit(c); })),
            "");
  EXPECT_EQ(str(filterCodePoints(tf(""), [](char32_t) { return true; })), "");
}

// Empty runs before, between or after separators are dropped, and one invalid byte anywhere makes
// the whole result empty.
TEST(TextOps, SplittingAndJoining)
{
  struct Case
  {
    std::string text;
    std::vector<std::string> parts;
  };
  const Case cases[] = {
      {"env/attack", {"env", "attack"}},
      {"a//b/", {"a", "b"}},
      {"a//b", {"a", "b"}},
      {"/a/", {"a"}},
      {"", {}},
      {"/", {}},
      {"\xC3\xA9/x", {"\xC3\xA9", "x"}},
      {"a/\x80/b", {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(strs(splitText(tf(c.text), U'/')), c.parts) << c.text;
  EXPECT_EQ(strs(splitText(tf("line one\nline two\n"), U'\n')),
            (std::vector<std::string>{"line one", "line two"}));

  // Without a separator the pieces are simply concatenated and empty pieces add nothing; a
  // separator goes only between pieces, so one piece or none gets no separator.
  EXPECT_EQ(str(joinText({tf("a"), tf("bc"), tf("")})), "abc");
  EXPECT_EQ(str(joinText({})), "");
  EXPECT_EQ(str(joinText({tf("a"), tf("b"), tf("c")}, U'/')), "a/b/c");
  EXPECT_EQ(str(joinText({tf("a")}, U'/')), "a");
  EXPECT_EQ(str(joinText({}, U'/')), "");
}

// The extension is what follows the last '.', so "a.b.c" loses only ".c"; with no '.' the
// extension is empty.
TEST(TextOps, FileNamePieces)
{
  EXPECT_EQ(str(fileExtension(tf("patch.kopreset"))), "kopreset");
  EXPECT_EQ(str(fileExtension(tf("README"))), "");
  EXPECT_EQ(str(removeFileExtension(tf("a.b.c"))), "a.b");
  EXPECT_EQ(str(removeFileExtension(tf("README"))), "README");
  EXPECT_EQ(str(fileNameOf(tf("x/y/z.scl"))), "z.scl");
  EXPECT_EQ(str(fileNameOf(tf("z.scl"))), "z.scl");
  EXPECT_EQ(str(removeFileName(tf("x/y/z.scl"))), "x/y");
  // With no '/' removeFileName returns the whole input, not an empty text.
  EXPECT_EQ(str(removeFileName(tf("z.scl"))), "z.scl");
}

TEST(TextOps, WhiteSpace)
{
  // Stripping also removes whitespace outside ASCII, as the multibyte sequences at both ends of
  // the third case show.
  EXPECT_EQ(str(stripWhitespaceAtEnds(tf(" \ta b\n"))), "a b");
  EXPECT_EQ(str(stripWhitespaceAtEnds(tf("   "))), "");
  EXPECT_EQ(str(stripWhitespaceAtEnds(tf("\xC2\xA0x\xE3\x80\x80"))), "x");
  EXPECT_EQ(str(stripAllWhitespace(tf(" a b "))), "ab");
}

// An empty text counts as latin, Latin text mixed with CJK counts as cjk, and a text holding an
// invalid byte gives unknown.
TEST(TextOps, ScriptOf)
{
  EXPECT_EQ(scriptOf(tf("")), Symbol("latin"));
  EXPECT_EQ(scriptOf(tf("caf\xC3\xA9")), Symbol("latin"));
  EXPECT_EQ(scriptOf(tf("a\xC3\xA9\xE4\xB8\xAD")), Symbol("cjk"));
  EXPECT_EQ(scriptOf(tf("\xC4\x81\xE4\xB8\xAD")), Symbol("unknown"));
  EXPECT_EQ(scriptOf(tf("a\x80")), Symbol("unknown"));
}

// Names from the file system as they are shown: bytes outside UTF-8 and
// control characters escaped one by one, everything else byte for byte.
TEST(TextOps, ValidUTF8AndEscapeForDisplay)
{
  struct Case
  {
    std::string in;
    bool valid;
    std::string shown;
  };
  // Validity and display are independent: newline, tab, 0x7F and NUL are valid UTF-8 yet are still
  // shown escaped, while a backslash is copied unchanged.
  const Case cases[] = {
      {"", true, ""},
      {"plain.kfo", true, "plain.kfo"},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB9", true,
       "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB9"},
      {"\xE9t\xE9.kfo", false, "\\xE9t\\xE9.kfo"},          // Latin-1
      {"\x80\xBF", false, "\\x80\\xBF"},                    // lone continuation bytes
      {"end\xC3", false, "end\\xC3"},                       // cut sequence at the end
      {"\xE2\x82x", false, "\\xE2\\x82x"},                  // cut sequence before ASCII
      {"\xC0\xAF", false, "\\xC0\\xAF"},                    // overlong "/"
      {"\xED\xA0\x80", false, "\\xED\\xA0\\x80"},           // a surrogate
      {"\xF4\x90\x80\x80", false, "\\xF4\\x90\\x80\\x80"},  // past U+10FFFF
      {"\xFF\xFE", false, "\\xFF\\xFE"},
      {"two\nlines\t\x7F", true, "two\\x0Alines\\x09\\x7F"},
      {std::string("nul\0in", 6), true, "nul\\x00in"},
      {"back\\slash", true, "back\\slash"},
  };
  // The expected display text is also the failure message, so cases with unprintable input print
  // readably.
  for (const Case& c : cases)
  {
    const TextFragment text(c.in.data(), c.in.size());
    EXPECT_EQ(isValidUTF8(text), c.valid) << c.shown;
    const TextFragment shown = escapeForDisplay(text);
    EXPECT_EQ(std::string(shown.getText(), shown.byteLength()), c.shown) << c.shown;
  }
}

// Encoding pads its output with '=' to a multiple of four characters, as the one- and two-byte
// inputs show.
TEST(Base64, EncodeAndDecode)
{
  auto bytes = [](const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); };
  EXPECT_EQ(str(base64Encode(bytes("abc"))), "YWJj");
  EXPECT_EQ(str(base64Encode(bytes("ab"))), "YWI=");
  EXPECT_EQ(str(base64Encode(bytes("a"))), "YQ==");
  EXPECT_EQ(str(base64Encode({})), "");
  EXPECT_EQ(str(base64Encode({0xFF, 0xFE, 0xFD, 0x00})), "//79AA==");

  struct Case
  {
    std::string text;
    std::string decoded;
  };
  // Decoding needs no padding: "QQ" and "QQ==" both give one byte. A byte outside the alphabet,
  // here a space, a newline, '!' or a two-byte sequence, ends decoding and keeps only the whole
  // bytes decoded before it, so "YW Jj" gives just "a".
  const Case cases[] = {
      {"YWJj", "abc"}, {"YWI=", "ab"},
      {"YWI", "ab"},   {"YW Jj", "a"},
      {"", ""},        {"QQ", "A"},
      {"QQ==", "A"},   {"YWJj\nZGVm", "abc"},
      {"!!", ""},      {"YWJj\xC3\xA9YQ", "abc"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(base64Decode(tf(c.text)), bytes(c.decoded)) << c.text;

  std::vector<uint8_t> all;
  for (int i = 0; i < 256; ++i)
    all.push_back(uint8_t(i));
  // Prefix lengths 0, 37, 74, 111, 148, 185 and 222 leave remainders 0, 1 and 2 modulo 3, so every
  // padding form round-trips.
  for (size_t n = 0; n < all.size(); n += 37)
  {
    const std::vector<uint8_t> part(all.begin(), all.begin() + long(n));
    EXPECT_EQ(base64Decode(base64Encode(part)), part);
  }
}

TEST(Collation, LessIgnoringCase)
{
  struct Case
  {
    std::string a, b;
    bool less;
  };
  // Letters compare ignoring case first, with lowercase first on a tie, and a proper prefix sorts
  // first. A text starting with a code point in 128..255 sorts even before the empty text, while
  // an ASCII one sorts after it.
  const Case cases[] = {
      {"a", "B", true},
      {"B", "a", false},
      {"apple", "Apple", true},
      {"Apple", "apple", false},
      {"abc", "abcd", true},
      {"abcd", "abc", false},
      {"Zebra", "apple", false},
      {"\xC3\x89"
       "cole",
       "Apple", true},  // 128..255 sort before ASCII
      {"same", "same", false},
      {"", "", false},
      {"", "a", true},
      {"a", "", false},
      {"", "\xC3\x89", false},
      {"\xC3\x89", "", true},
      {"z", "\xE4\xB8\xAD", true},  // above 255 by value
  };
  for (const auto& c : cases)
    EXPECT_EQ(lessIgnoringCase(tf(c.a), tf(c.b)), c.less) << c.a << " < " << c.b;
}

// Invalid code points take a fixed place, and distinct texts never compare as
// equivalent, so sorted collections keep every name.
TEST(Collation, StrictWeakOrderingWithInvalidText)
{
  // "A" appears twice and several entries are invalid byte sequences, so the checks cover equal
  // texts as well as distinct ones.
  const std::vector<std::string> texts = {
      "",
      std::string(1, '\0'),
      "a",
      "A",
      "a\x80",
      "\x80",
      "\xFF",
      "\xC0\x80",
      "\xC1\x81",
      "A",
      "\xE2\x82",
      "\xED\xA0\x80",
      "b",
      "B\x80",
      "ab",
      "aB",
      "\xC3\xA9",
      "\xC3",
      "zz\xF4\x90\x80\x80",
  };
  std::vector<TextFragment> t;
  for (const auto& s : texts)
    t.push_back(tf(s));
  for (size_t i = 0; i < t.size(); ++i)
  {
    EXPECT_FALSE(lessIgnoringCase(t[i], t[i])) << i;
    for (size_t j = 0; j < t.size(); ++j)
    {
      const bool ij = lessIgnoringCase(t[i], t[j]), ji = lessIgnoringCase(t[j], t[i]);
      EXPECT_FALSE(ij && ji) << i << " " << j;
      // Only texts with different bytes must be ordered one way or the other; the two "A" entries
      // compare false in both directions.
      if (texts[i] != texts[j])
      {
        EXPECT_TRUE(ij || ji) << "distinct texts " << i << " " << j;
      }
      for (size_t k = 0; k < t.size(); ++k)
      {
        if (ij && lessIgnoringCase(t[j], t[k]))
        {
          EXPECT_TRUE(lessIgnoringCase(t[i], t[k])) << i << j << k;
        }
      }
    }
  }
  // A set keyed by SymbolCollator keeps one entry per equivalence class, so its size matches the
  // count of distinct byte strings only if no two distinct texts are equivalent.
  std::set<Symbol, ko::SymbolCollator> names;
  for (const auto& s : texts)
    names.insert(Symbol(s.data(), s.size()));
  EXPECT_EQ(names.size(), std::set<std::string>(texts.begin(), texts.end()).size());
}

TEST(Collation, SymbolCollatorOrdersByText)
{
  std::vector<Symbol> v = {Symbol("collate_c"), Symbol("Collate_b"), Symbol("collate_a"),
                           Symbol(".git")};
  // '.' is below every letter, so ".git" leads, and "Collate_b" comes last even though b precedes
  // c.
  std::sort(v.begin(), v.end(), SymbolCollator());
  // Case decides at the first letter that differs only in case.
  EXPECT_EQ(v, (std::vector<Symbol>{Symbol(".git"), Symbol("collate_a"), Symbol("collate_c"),
                                    Symbol("Collate_b")}));
}

// One whole code point is removed, here a two-byte one; a single code point or an empty symbol
// gives the empty symbol.
TEST(Names, RemoveLastCodePoint)
{
  EXPECT_EQ(removeLastCodePoint(Symbol("ab\xC3\xA9")), Symbol("ab"));
  EXPECT_EQ(removeLastCodePoint(Symbol("\xC3\xA9")), Symbol());
  EXPECT_EQ(removeLastCodePoint(Symbol()), Symbol());
}

// Names write the index in base 26 with A as digit zero and no leading A, so after Z at index 25
// comes BA at index 26, not AA.
TEST(Names, LetterNameSequence)
{
  LetterNameSequence seq;
  std::vector<std::string> names;
  for (int i = 0; i < 28; ++i)
    names.push_back(str(seq.next()));
  EXPECT_EQ(names[0], "A");
  EXPECT_EQ(names[1], "B");
  EXPECT_EQ(names[25], "Z");
  EXPECT_EQ(names[26], "BA");
  EXPECT_EQ(names[27], "BB");
  LetterNameSequence other;
  // 676 calls use up A..Z (26 names) and BA..ZZ (650 names); index 676 = 26² is BAA.
  for (int i = 0; i < 676; ++i)
    other.next();
  EXPECT_EQ(str(other.next()), "BAA");
}

// Zero or negative counts give no symbols. Equal counts give equal symbols and a smaller count
// gives a prefix, so the sequence is the same on every call.
TEST(Names, MakeRandomSymbols)
{
  EXPECT_TRUE(makeRandomSymbols(0).empty());
  EXPECT_TRUE(makeRandomSymbols(-4).empty());
  const auto a = makeRandomSymbols(50);
  const auto b = makeRandomSymbols(50);
  ASSERT_EQ(a.size(), 50u);
  EXPECT_EQ(a, b);
  EXPECT_EQ(makeRandomSymbols(3), std::vector<Symbol>(a.begin(), a.begin() + 3));
  // Every generated name is 3 to 10 lowercase ASCII letters.
  for (Symbol s : a)
  {
    const std::string w = str(s.getTextFragment());
    EXPECT_GE(w.size(), 3u);
    EXPECT_LE(w.size(), 10u);
    for (char c : w)
      EXPECT_TRUE(c >= 'a' && c <= 'z') << w;
  }
}
