/*
 * Exercises ko::Path, a fixed record of up to 15 interned symbols plus a size and a copy number,
 * built by splitting text on a separator. The tests check parsing (empty parts vanish, and parsing
 * stops at a NUL or after fifteen parts), the accessors and slicing helpers, prefix tests and
 * symbol replacement. They also check how the copy number survives each operation while equality
 * ignores it, text round trips and the file-extension helpers. The last test feeds malformed UTF-8
 * through exactly sized heap buffers so that any over-read would be caught.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <type_traits>

#include "core/Path.h"

using ko::Path;
using ko::TextFragment;

namespace
{
// Builds the joined text. Each pathToText call makes its own temporary, and both live until the
// string is constructed, so the pointer and the length stay valid here.
std::string textOf(const Path& p)
{
  return std::string(pathToText(p).getText(), pathToText(p).byteLength());
}
// Gives what operator<< writes, which shows the copy-number suffix that equality ignores.
std::string printed(const Path& p)
{
  std::ostringstream out;
  out << p;
  return out.str();
}
}  // namespace

// Paths travel inside fixed-size message records.
static_assert(std::is_trivially_copyable<Path>::value, "a path is a plain record");
static_assert(sizeof(Path) == 15 * sizeof(Symbol) + 8, "15 symbols, size and copy number");

TEST(Path, ParsesPartsBetweenSeparators)
{
  struct Case
  {
    const char* text;
    int size;
    const char* joined;
  };
  // Each row gives the input, the expected element count and the text pathToText joins back with
  // '/'. Leading, trailing and doubled separators make no empty parts, so "a//b/" has two parts
  // and "/" or "" has none. A multibyte UTF-8 name stays one part.
  const Case cases[] = {
      {"a//b/", 2, "a/b"},
      {"/a/b", 2, "a/b"},
      {"", 0, ""},
      {"/", 0, ""},
      {"///", 0, ""},
      {"set_param/env/attack", 3, "set_param/env/attack"},
      {"\xC3\xA9t\xC3\xA9/x", 2, "\xC3\xA9t\xC3\xA9/x"},
  };
  for (const auto& c : cases)
  {
    const Path p(c.text);
    EXPECT_EQ(p.getSize(), c.size) << c.text;
    EXPECT_EQ(textOf(p), c.joined) << c.text;
    // Parsing from a TextFragment must give the same path as parsing the C string.
    EXPECT_EQ(Path(TextFragment(c.text)), p);
  }
  const char* nullText = nullptr;
  // A null C string is accepted and yields an empty path.
  EXPECT_EQ(Path(nullText).getSize(), 0);
  // The optional second argument replaces '/' as the separator.
  EXPECT_EQ(Path(TextFragment("a.b"), '.'), Path("a/b"));
  EXPECT_EQ(Path(TextFragment("a\0b/c", 5)), Path("a"));  // stops at NUL
}

TEST(Path, KeepsFifteenElements)
{
  std::string text;
  // Sixteen parts, one more than a path holds. The names are unique to this test, so the table
  // growth checked below counts only them.
  for (int i = 0; i < 16; ++i)
    text += "/fifteen_part_" + std::to_string(i);
  const uint64_t sizeBefore = globalSymbolTable().getSize();
  // Extra parts are dropped rather than refused, and the path keeps the first fifteen in order.
  const Path p(text.c_str());
  EXPECT_EQ(p.getSize(), 15);
  EXPECT_EQ(lastSymbol(p), Symbol("fifteen_part_14"));
  EXPECT_EQ(globalSymbolTable().getSize(), sizeBefore + 16);  // the sixteenth part was interned too

  Path ten("a/b/c/d/e/f/g/h/i/j");
  // Joining 10 and 10 elements keeps the first 15, cutting the second path after its fifth element
  // "o".
  Path joined(ten, Path("k/l/m/n/o/p/q/r/s/t"));
  EXPECT_EQ(joined, Path("a/b/c/d/e/f/g/h/i/j/k/l/m/n/o"));
  // Three ten-element paths, thirty elements in all, also stop at 15. The four-argument form joins
  // in argument order.
  EXPECT_EQ(Path(ten, ten, ten).getSize(), 15);
  EXPECT_EQ(Path(Path("a"), Path("b"), Path("c"), Path("d")), Path("a/b/c/d"));
}

TEST(Path, NullSymbolElement)
{
  // Braces are needed because parentheses here would declare a function. A path holding one null
  // symbol has size 1 although its text is empty, so it differs from the empty path.
  const Path p{Symbol()};
  EXPECT_EQ(p.getSize(), 1);
  EXPECT_EQ(textOf(p), "");
  EXPECT_NE(p, Path());
}

TEST(Path, TakingApart)
{
  const Path p("set_param/learn/source");
  EXPECT_EQ(firstSymbol(p), Symbol("set_param"));
  EXPECT_EQ(secondSymbol(p), Symbol("learn"));
  EXPECT_EQ(thirdSymbol(p), Symbol("source"));
  EXPECT_EQ(fourthSymbol(p), Symbol());
  EXPECT_EQ(fifthSymbol(p), Symbol());
  EXPECT_EQ(lastSymbol(p), Symbol("source"));
  // An index past the end or below zero gives the null symbol instead of failing, as the named
  // accessors do for a short or empty path.
  EXPECT_EQ(p.symbolAt(3), Symbol());
  EXPECT_EQ(p.symbolAt(-1), Symbol());
  EXPECT_EQ(firstSymbol(Path()), Symbol());
  EXPECT_EQ(lastSymbol(Path()), Symbol());

  // lastSymbols takes the final n elements. Asking for more than the path holds gives the empty
  // path, not the whole path, and an n of 0 also gives the empty path.
  EXPECT_EQ(lastSymbols(p, 2), Path("learn/source"));
  EXPECT_EQ(lastSymbols(Path("learn/source"), 2), Path("learn/source"));
  EXPECT_EQ(lastSymbols(Path("learn/source"), 3), Path());
  EXPECT_EQ(lastSymbols(p, 0), Path());

  // withoutFirst and withoutLast each drop one element; on a one-element path both yield the empty
  // path.
  EXPECT_EQ(withoutFirst(p), Path("learn/source"));
  EXPECT_EQ(withoutFirst(Path("a")), Path());
  EXPECT_EQ(withoutLast(Path("a/b")), Path("a"));
  EXPECT_EQ(withoutLast(Path("a")), Path());

  // Counts the non-null symbols the range-for yields: three, one per parsed element.
  int count = 0;
  for (Symbol s : p)
    count += (s != Symbol());
  EXPECT_EQ(count, 3);
}

TEST(Path, StartsWith)
{
  const Path p("a/b/c");
  EXPECT_TRUE(startsWith(p, Path("a/b")));
  EXPECT_FALSE(startsWith(p, Path("x/b")));
  // The empty path is a prefix of every path, and a path is a prefix of itself; a longer candidate
  // never is.
  EXPECT_TRUE(startsWith(p, Path()));
  EXPECT_FALSE(startsWith(p, Path("a/b/c/d")));
  EXPECT_TRUE(startsWith(p, p));
}

TEST(Path, Replacing)
{
  const Path p("*/learn/source");
  // The wildcard symbol is replaced by every element of the given path, so one element becomes
  // two. An empty replacement removes it.
  EXPECT_EQ(replaceSymbolWithPath(p, Symbol("*"), Path("env/attack")),
            Path("env/attack/learn/source"));
  EXPECT_EQ(replaceSymbolWithPath(p, Symbol("*"), Path()), Path("learn/source"));
  // replaceSymbol swaps every occurrence, here at both ends.
  EXPECT_EQ(replaceSymbol(Path("a/b/a"), Symbol("a"), Symbol("z")), Path("z/b/z"));
}

TEST(Path, CopyNumber)
{
  Path p("a/b");
  p.setCopyNumber(2);
  // Equality ignores the copy number. Printing appends it as "(#n)", and a path whose copy number
  // is 0 prints bare.
  EXPECT_EQ(p, Path("a/b"));
  EXPECT_EQ(printed(p), "a/b(#2)");
  EXPECT_EQ(printed(Path("a/b")), "a/b");
  // withoutFirst and replaceSymbol carry the copy number over, while withoutLast and the joining
  // constructor leave it at 0.
  EXPECT_EQ(withoutFirst(p).getCopyNumber(), 2);
  EXPECT_EQ(replaceSymbol(p, Symbol("a"), Symbol("c")).getCopyNumber(), 2);
  EXPECT_EQ(withoutLast(p).getCopyNumber(), 0);
  EXPECT_EQ(Path(p, Path("c")).getCopyNumber(), 0);
}

TEST(Path, TextRoundTripAndSeparator)
{
  const Path p("one/two/three");
  EXPECT_EQ(Path(pathToText(p)), p);
  EXPECT_EQ(std::string(pathToText(p, '.').getText()), "one.two.three");
  // An empty path converts to the empty fragment.
  EXPECT_EQ(pathToText(Path()), TextFragment());
}

TEST(Path, FileNames)
{
  // The extension is the text after the dot in the last element. For ".hidden" the stem is empty,
  // so removing the extension drops that element entirely and leaves "patches".
  EXPECT_EQ(removeFileExtension(Path("patches/x.kopreset")), Path("patches/x"));
  EXPECT_EQ(removeFileExtension(Path("patches/x")), Path("patches/x"));
  EXPECT_EQ(removeFileExtension(Path("patches/.hidden")), Path("patches"));
  EXPECT_EQ(fileExtension(Path("patches/x.kopreset")), Symbol("kopreset"));
  EXPECT_EQ(fileExtension(Path("patches/x")), Symbol());
  EXPECT_EQ(addFileExtension(Path("patches/x"), TextFragment("kopreset")),
            Path("patches/x.kopreset"));
  // Adding an extension to the empty path makes the single element ".txt".
  EXPECT_EQ(addFileExtension(Path(), TextFragment("txt")), Path(".txt"));
}

// Invalid UTF-8 never moves the parser past its text; the parts are the
// bytes between separators.
TEST(Path, InvalidUtf8IsCutByBytes)
{
  struct Case
  {
    std::string text;
    std::vector<std::string> parts;
  };
  const Case cases[] = {
      {"\xE2/ab", {"\xE2", "ab"}},
      {"ab/\xF0", {"ab", "\xF0"}},
      {"x\xC3/\x80\x80/y", {"x\xC3", "\x80\x80", "y"}},
      {"\xF0\x90\x80", {"\xF0\x90\x80"}},
      // overlong forms of "/" and of NUL are part of a name, not separators
      {"a\xC0\xAF"
       "b/c",
       {"a\xC0\xAF"
        "b",
        "c"}},
      {"a\xC0\x80"
       "b/c",
       {"a\xC0\x80"
        "b",
        "c"}},
  };
  for (const auto& c : cases)
  {
    // An exactly sized heap copy lets the address sanitizer see any over-read.
    std::unique_ptr<char[]> copy(new char[c.text.size() + 1]);
    std::memcpy(copy.get(), c.text.c_str(), c.text.size() + 1);
    const Path p(copy.get());
    // ASSERT ends this case early when the count is wrong, so mismatched element lists are not
    // compared one by one.
    ASSERT_EQ(p.getSize(), int(c.parts.size())) << c.text;
    for (size_t i = 0; i < c.parts.size(); ++i)
    {
      // Each element's symbol holds the raw bytes between separators, compared byte for byte,
      // invalid sequences included.
      const TextFragment& t = p.symbolAt(int(i)).getTextFragment();
      EXPECT_EQ(std::string(t.getText(), t.byteLength()), c.parts[i]);
    }
  }
}
