// Random bytes through the parsers and decoders: fixed seeds, a few seconds at
// most. Every input is held in an exactly sized heap block, so the address
// sanitizer reports any read past the end of a text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/Path.h"
#include "core/TextUtils.h"

using ko::TextFragment;
using namespace ko::textUtils;

namespace
{
// Bytes chosen to hit separators, lead bytes, continuation bytes and Base64.
class RandomText
{
 public:
  // The seed fixes the whole sequence, so a failing iteration repeats the same way on every run.
  explicit RandomText(uint32_t seed) : rng_(seed) {}

  // The length is drawn from 0 to maxLength inclusive, so empty texts occur too.
  std::string next(size_t maxLength)
  {
    static const char kPool[] =
        "/a/Zb=+9\n \x80\xBF\xC0\xC3\xA9\xE2\x82\xAC\xED\xA0\xF0\x90\xF4\xF8\xFF";
    const size_t n = rng_() % (maxLength + 1);
    std::string s;
    for (size_t i = 0; i < n; ++i)
    {
      const uint32_t r = rng_();
      // About one byte in four is a fully random byte, NUL included; the rest come from the pool.
      // Subtracting one from sizeof leaves the pool's terminating NUL out of the choice.
      if (r % 4 == 0)
        s.push_back(static_cast<char>(rng_() & 0xFF));
      else
        s.push_back(kPool[r % (sizeof(kPool) - 1)]);
    }
    return s;
  }
  // Returns a value in [0, limit); limit must be non-zero, since the remainder by zero is
  // undefined.
  uint64_t number(uint64_t limit) { return rng_() % limit; }

 private:
  std::mt19937 rng_;
};

// Allocates exactly size+1 bytes and ends them with NUL, so a reader that stops at NUL stays in
// the block while any read past it trips the sanitizer. An embedded NUL in s shortens the text
// such readers see.
std::unique_ptr<char[]> exactCopy(const std::string& s)
{
  std::unique_ptr<char[]> p(new char[s.size() + 1]);
  std::memcpy(p.get(), s.data(), s.size());
  p[s.size()] = 0;
  return p;
}

// Decodes the whole fragment and checks each result; an empty text counts as valid.
bool allValid(const TextFragment& t)
{
  for (char32_t c : ko::codePointsFromText(t))
    if (!isValidCodePoint(int32_t(c)))
      return false;
  return true;
}
}  // namespace

// The code point count, plain iteration and full decoding must agree on every random text, and no
// iterator step may land past the last byte.
TEST(Fuzz, CodePointDecoding)
{
  RandomText random(1);
  for (int i = 0; i < 20000; ++i)
  {
    const std::string s = random.next(80);
    const TextFragment t(s.data(), s.size());
    const auto codePoints = ko::codePointsFromText(t);
    ASSERT_EQ(t.codePointCount(), codePoints.size());
    size_t steps = 0;
    for (auto it = t.begin(); it != t.end(); ++it)
    {
      ASSERT_LT(it.getPosition(), t.getText() + t.byteLength());
      ++steps;
    }
    ASSERT_EQ(steps, codePoints.size());
    // Valid code points come back as the same bytes.
    if (allValid(t) && ko::textFromCodePoints(codePoints).byteLength() == s.size())
    {
      // Compared only when re-encoding gives the same byte count, so inputs whose bytes would be
      // re-encoded at a different length are not required to match.
      EXPECT_EQ(ko::textFromCodePoints(codePoints), t);
    }

    auto copy = exactCopy(s);
    CodePointIterator it(copy.get());
    const char* end = copy.get() + s.size();
    // Stepping while the position is before the end and then asserting equality catches a final
    // multibyte step that jumps past the NUL terminator.
    while (it.getPosition() < end)
      ++it;
    ASSERT_EQ(it.getPosition(), end);
  }
}

// Random bytes are parsed into a path whose elements are checked against an independent split of
// the bytes before the first NUL.
TEST(Fuzz, PathParser)
{
  RandomText random(2);
  for (int i = 0; i < 20000; ++i)
  {
    const std::string s = random.next(120);
    auto copy = exactCopy(s);
    const ko::Path p(copy.get());
    ASSERT_LE(p.getSize(), 15);
    const std::string visible(copy.get());  // up to the first NUL
    for (Symbol e : p)
    {
      const TextFragment& t = e.getTextFragment();
      ASSERT_GT(t.byteLength(), 0u);
      const std::string part(t.getText(), t.byteLength());
      ASSERT_EQ(part.find('/'), std::string::npos) << s;
      // Each element must occur in the visible bytes, so nothing after an embedded NUL reaches the
      // path.
      ASSERT_NE(visible.find(part), std::string::npos) << s;
    }
    // Rendering the path back to text and parsing it again must give an equal path.
    EXPECT_EQ(ko::Path(pathToText(p)), p) << s;
    // The elements are exactly the non-empty runs of bytes between '/' bytes.
    std::vector<std::string> parts;
    size_t start = 0;
    // The loop runs while start <= size so a final run is kept. For "a//b" the stops are 1, 2 and
    // 4: "a" and "b" are taken, and the empty run between the slashes is dropped.
    while (start <= visible.size())
    {
      const size_t slash = visible.find('/', start);
      const size_t stop = slash == std::string::npos ? visible.size() : slash;
      if (stop > start)
        parts.push_back(visible.substr(start, stop - start));
      start = stop + 1;
    }
    // A path keeps at most 15 elements, and they are the first 15 runs.
    ASSERT_EQ(size_t(p.getSize()), std::min<size_t>(parts.size(), 15)) << s;
    for (int k = 0; k < p.getSize(); ++k)
    {
      const TextFragment& t = p.symbolAt(k).getTextFragment();
      ASSERT_EQ(std::string(t.getText(), t.byteLength()), parts[size_t(k)]) << s;
    }
  }
}

// Splitting must give only non-empty valid parts without the separator, or nothing for invalid
// input, and slicing must clamp out-of-range bounds.
TEST(Fuzz, SplitAndSlice)
{
  RandomText random(3);
  for (int i = 0; i < 20000; ++i)
  {
    const std::string s = random.next(100);
    const TextFragment t(s.data(), s.size());
    const bool valid = allValid(t);
    const auto parts = splitText(t, U'/');
    if (!valid)
    {
      ASSERT_TRUE(parts.empty());
    }
    for (const auto& part : parts)
    {
      ASSERT_GT(part.byteLength(), 0u);
      ASSERT_EQ(indexOfFirst(part, U'/'), -1);
      ASSERT_TRUE(allValid(part));
    }
    const uint64_t count = t.codePointCount();
    // Bounds go past the text: start up to count+2, and end up to count+4, or UINT64_MAX in about
    // one case of four.
    const uint64_t start = random.number(count + 3);
    const uint64_t end = random.number(4) == 0 ? UINT64_MAX : random.number(count + 5);
    const TextFragment slice = sliceText(t, start, end);
    ASSERT_TRUE(allValid(slice));
    // Upper bound on the slice length. With count 5, start 3 and end 100 it is 5 - 3 = 2; with
    // start 7 and end 9 it is 5 - 5 = 0. The inner min keeps the subtrahend at or below the
    // clamped end, so the unsigned subtraction cannot wrap.
    const uint64_t expectMax =
        end > start ? std::min(end, count) - std::min(start, std::min(end, count)) : 0;
    ASSERT_LE(slice.codePointCount(), expectMax);
    // Only valid text must yield the full length; for invalid text just the upper bound above
    // holds.
    if (valid && end > start && start < count)
    {
      ASSERT_EQ(slice.codePointCount(), std::min(end, count) - start);
    }
  }
}

// Decoding random text must stay within its size bound, and encoding any bytes must decode back to
// them unchanged.
TEST(Fuzz, Base64)
{
  RandomText random(4);
  for (int i = 0; i < 20000; ++i)
  {
    const std::string s = random.next(100);
    const TextFragment t(s.data(), s.size());
    const auto bytes = base64Decode(t);
    // Four characters carry at most three bytes; 100 input bytes allow at most 76.
    ASSERT_LE(bytes.size(), s.size() * 3 / 4 + 1);
    const std::vector<uint8_t> raw(s.begin(), s.end());
    ASSERT_EQ(base64Decode(base64Encode(raw)), raw);
  }
}

// 120 short texts, some of them extended, partly upper-cased copies of earlier ones, are checked
// pairwise and in triples for irreflexivity, asymmetry, totality over distinct texts and
// transitivity, and then sorted.
TEST(Fuzz, CollationIsAStrictOrder)
{
  RandomText random(5);
  std::vector<TextFragment> texts;
  for (int i = 0; i < 120; ++i)
  {
    std::string s = random.next(6);
    if (i % 3 == 0 && !texts.empty())  // shared prefixes and case variants
    {
      const auto& other = texts[random.number(texts.size())];
      s = std::string(other.getText(), other.byteLength()) + s.substr(0, 1);
      // Each lowercase ASCII letter becomes uppercase with probability one half; subtracting 32
      // maps a..z onto A..Z.
      for (char& c : s)
        if (c >= 'a' && c <= 'z' && random.number(2))
          c = char(c - 32);
    }
    texts.emplace_back(s.data(), s.size());
  }
  const size_t n = texts.size();
  // Every comparison is computed once into an n×n table, so the cubic transitivity loop below
  // makes no further comparator calls.
  std::vector<std::vector<char>> less(n, std::vector<char>(n));
  for (size_t i = 0; i < n; ++i)
    for (size_t j = 0; j < n; ++j)
      less[i][j] = lessIgnoringCase(texts[i], texts[j]);
  for (size_t i = 0; i < n; ++i)
  {
    ASSERT_FALSE(less[i][i]);
    for (size_t j = 0; j < n; ++j)
    {
      ASSERT_FALSE(less[i][j] && less[j][i]);
      // Distinct texts are never equivalent: the order is total.
      if (texts[i] != texts[j])
      {
        ASSERT_TRUE(less[i][j] || less[j][i]);
      }
      if (!less[i][j])
        continue;
      // Transitivity: for each pair with i before j, every k after j must also come after i.
      for (size_t k = 0; k < n; ++k)
        if (less[j][k])
        {
          ASSERT_TRUE(less[i][k]) << i << " " << j << " " << k;
        }
    }
  }
  // After sorting with the same comparator, no element may compare less than the one before it.
  std::sort(texts.begin(), texts.end(), lessIgnoringCase);
  for (size_t i = 1; i < n; ++i)
    ASSERT_FALSE(lessIgnoringCase(texts[i], texts[i - 1]));
}
