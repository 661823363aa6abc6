// Operations on the code points of texts, Base64, collation and names.
#include "core/TextUtils.h"

#include <cstring>
#include <memory>
#include <string>

namespace ko
{
namespace textUtils
{
namespace
{
// Rejects surrogates and values above U+10FFFF. It also rejects the values decode returns for a
// broken byte, since they turn negative as int32_t.
bool valid(char32_t c)
{
  return isValidCodePoint(static_cast<int32_t>(c));
}

// A scratch buffer for re-encoded bytes, on the stack for short texts.
// Re-encoding a valid code point never takes more bytes than it was read from,
// so the input's byte length is always enough.
class Scratch
{
 public:
  // Uses the heap only when the input exceeds the 64 inline bytes. data_ may point into the object
  // itself, so the object must stay where it was made.
  explicit Scratch(size_t bytes)
  {
    if (bytes > sizeof(local_))
    {
      heap_.reset(new char[bytes]);
      data_ = heap_.get();
    }
  }
  char* data() { return data_; }

 private:
  char local_[64];
  std::unique_ptr<char[]> heap_;
  char* data_{local_};
};

// Walks the code points of a text: f(codePoint, index) returns false to stop.
template <class F>
void walk(const TextFragment& text, F f)
{
  // Indices count decode steps, so a byte that starts no valid sequence counts as one code point.
  // The callback sees such values too and decides whether to stop.
  const char* p = text.getText();
  const char* end = p + text.byteLength();
  int index = 0;
  while (p < end)
  {
    int length;
    const char32_t c = CodePointIterator::decode(p, length);
    if (!f(c, index))
      return;
    p += length;
    ++index;
  }
}

bool notWhitespace(char32_t c)
{
  return !isWhitespace(c);
}
}  // namespace

// ---- code-point classes ----------------------------------------------------

bool isDigit(char32_t c)
{
  return c >= '0' && c <= '9';
}
bool isASCII(char32_t c)
{
  // Covers 0 to 126; 127 is not counted.
  return c < 127;
}
bool isLatin1(char32_t c)
{
  return c < 256;
}

bool isWhitespace(char32_t c)
{
  // The values decode gives for broken bytes lie far above these ranges, so they are never white
  // space.
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

bool isCJK(char32_t c)
{
  return (c >= 0x2E80 && c <= 0x2FDF) || (c >= 0x2FF0 && c <= 0x30FF) ||
         (c >= 0x3100 && c <= 0x31BF) || (c >= 0x31C0 && c <= 0x4DFF) ||
         (c >= 0x4E00 && c <= 0x9FBF) || (c >= 0xAC00 && c <= 0xD7AF) ||
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F);
}

// ---- searching ---------------------------------------------------------------

int indexOfFirst(const TextFragment& text, char32_t c)
{
  // Gives the code point index of the first match, or -1. A broken sequence ends the search, so in
  // "a\xFFb" a search for 'b' gives -1.
  int result = -1;
  walk(text,
       [&](char32_t x, int i)
       {
         if (!valid(x))
           return false;
         if (x == c)
         {
           result = i;
           return false;
         }
         return true;
       });
  return result;
}

int indexOfFirst(const TextFragment& text, const std::function<bool(char32_t)>& matches)
{
  int result = -1;
  walk(text,
       [&](char32_t x, int i)
       {
         if (!valid(x))
           return false;
         if (matches(x))
         {
           result = i;
           return false;
         }
         return true;
       });
  return result;
}

int indexOfLast(const TextFragment& text, char32_t c)
{
  // Walks on after a match and keeps the latest one. A broken sequence ends the walk with the
  // latest match before it, so "a.b\xFF.c" gives 1 for '.'.
  int result = -1;
  walk(text,
       [&](char32_t x, int i)
       {
         if (!valid(x))
           return false;
         if (x == c)
           result = i;
         return true;
       });
  return result;
}

int indexOfLast(const TextFragment& text, const std::function<bool(char32_t)>& matches)
{
  int result = -1;
  walk(text,
       [&](char32_t x, int i)
       {
         if (!valid(x))
           return false;
         if (matches(x))
           result = i;
         return true;
       });
  return result;
}

// ---- slicing, mapping, filtering ---------------------------------------------

TextFragment sliceText(const TextFragment& text, uint64_t start, uint64_t end)
{
  // start and end are code point indices, start included and end excluded; e.g. "h", U+00E9, "llo"
  // with 1 and 3 gives U+00E9 followed by "l".
  if (text.byteLength() == 0 || end <= start)
    return TextFragment();
  Scratch scratch(text.byteLength());
  char* out = scratch.data();
  const char* p = text.getText();
  const char* textEnd = p + text.byteLength();
  uint64_t index = 0;
  // An end beyond the text stops at the text's end.
  while (p < textEnd && index < end)
  {
    int length;
    const char32_t c = CodePointIterator::decode(p, length);
    // Code points before start are skipped unchecked, so a broken byte there only uses up one
    // index. A broken byte inside the slice makes the whole result empty.
    if (index >= start)
    {
      if (!valid(c))
        return TextFragment();
      out += encodeCodePointAsUTF8(c, out);
    }
    p += length;
    ++index;
  }
  return TextFragment(scratch.data(), static_cast<size_t>(out - scratch.data()));
}

TextFragment mapCodePoints(const TextFragment& text, const std::function<char32_t(char32_t)>& f)
{
  if (text.byteLength() == 0)
    return TextFragment();
  // f also receives the values of broken bytes. Results that are not valid code points are dropped
  // by textFromCodePoints; e.g. mapping 'a' to 0xD800 removes every 'a'.
  std::vector<char32_t> codePoints = codePointsFromText(text);
  for (char32_t& c : codePoints)
    c = f(c);
  return textFromCodePoints(codePoints);
}

TextFragment filterCodePoints(const TextFragment& text, const std::function<bool(char32_t)>& keep)
{
  if (text.byteLength() == 0)
    return TextFragment();
  Scratch scratch(text.byteLength());
  char* out = scratch.data();
  bool ok = true;
  walk(text,
       [&](char32_t c, int)
       {
         // One broken sequence anywhere in the text makes the result empty, not only the part that
         // would be kept.
         if (!valid(c))
         {
           ok = false;
           return false;
         }
         if (keep(c))
           out += encodeCodePointAsUTF8(c, out);
         return true;
       });
  if (!ok)
    return TextFragment();
  return TextFragment(scratch.data(), static_cast<size_t>(out - scratch.data()));
}

TextFragment replaceCodePoint(const TextFragment& text, char32_t from, char32_t to)
{
  std::string out;
  out.reserve(text.byteLength());
  walk(text,
       [&](char32_t c, int)
       {
         // Every code point passes through the one-code-point constructor. So a broken byte, or a
         // match on from when to is invalid, comes out as the three-byte U+2639.
         const TextFragment one(c == from ? to : c);
         out.append(one.getText(), one.byteLength());
         return true;
       });
  return TextFragment(out.data(), out.size());
}

// ---- splitting and joining -----------------------------------------------------

std::vector<TextFragment> splitText(const TextFragment& text, char32_t delimiter)
{
  std::vector<TextFragment> parts;
  if (text.byteLength() == 0)
    return parts;
  Scratch scratch(text.byteLength());
  char* partStart = scratch.data();
  char* out = partStart;
  bool ok = true;
  walk(text,
       [&](char32_t c, int)
       {
         if (!valid(c))
         {
           ok = false;
           return false;
         }
         // The delimiter is dropped and empty parts are not kept, so "a,,b," split on ',' gives
         // "a" and "b". Each part is copied into its own text before out returns to the start of
         // the scratch buffer.
         if (c == delimiter)
         {
           if (out > partStart)
             parts.emplace_back(partStart, static_cast<size_t>(out - partStart));
           out = partStart;
         }
         else
         {
           out += encodeCodePointAsUTF8(c, out);
         }
         return true;
       });
  // A broken sequence discards all parts, including those already found.
  if (!ok)
    return {};
  if (out > partStart)
    parts.emplace_back(partStart, static_cast<size_t>(out - partStart));
  return parts;
}

// Sums the lengths first for one allocation; an empty vector gives the empty text.
TextFragment joinText(const std::vector<TextFragment>& parts)
{
  size_t total = 0;
  for (const auto& t : parts)
    total += t.byteLength();
  TextFragment result;
  char* out = result.allocate(total);
  for (const auto& t : parts)
  {
    if (t.byteLength())
    {
      std::memcpy(out, t.getText(), t.byteLength());
      out += t.byteLength();
    }
  }
  result.nullTerminate();
  return result;
}

TextFragment joinText(const std::vector<TextFragment>& parts, char32_t delimiter)
{
  if (parts.empty())
    return TextFragment();
  const TextFragment delim(delimiter);
  // One delimiter goes between each pair of parts; e.g. "a", "b", "c" with ',' need 1 * 2 + 3 = 5
  // bytes for "a,b,c". Empty parts still get their delimiters, and an invalid delimiter becomes
  // U+2639.
  size_t total = delim.byteLength() * (parts.size() - 1);
  for (const auto& t : parts)
    total += t.byteLength();
  TextFragment result;
  char* out = result.allocate(total);
  for (size_t i = 0; i < parts.size(); ++i)
  {
    if (i > 0)
    {
      std::memcpy(out, delim.getText(), delim.byteLength());
      out += delim.byteLength();
    }
    if (parts[i].byteLength())
    {
      std::memcpy(out, parts[i].getText(), parts[i].byteLength());
      out += parts[i].byteLength();
    }
  }
  result.nullTerminate();
  return result;
}

// ---- file names ------------------------------------------------------------------

TextFragment removeFileExtension(const TextFragment& text)
{
  // Cuts before the last '.', so "archive.tar.gz" gives "archive.tar". A text without a dot, or
  // with a broken byte before any dot, comes back unchanged.
  const int i = indexOfLast(text, U'.');
  return i >= 0 ? sliceText(text, 0, static_cast<uint64_t>(i)) : text;
}

TextFragment fileExtension(const TextFragment& text)
{
  const int i = indexOfLast(text, U'.');
  // Takes the code points after the last '.', so "a.tar.gz" gives "gz". A trailing dot gives the
  // empty text because start equals end.
  return i >= 0 ? sliceText(text, static_cast<uint64_t>(i) + 1, text.codePointCount())
                : TextFragment();
}

TextFragment fileNameOf(const TextFragment& text)
{
  // E.g. "dir/sub/file.txt" gives "file.txt"; a trailing '/' gives the empty text.
  const int i = indexOfLast(text, U'/');
  return i >= 0 ? sliceText(text, static_cast<uint64_t>(i) + 1, text.codePointCount()) : text;
}

TextFragment removeFileName(const TextFragment& text)
{
  const int i = indexOfLast(text, U'/');
  // E.g. "dir/sub/file.txt" gives "dir/sub"; "/file" gives the empty text, since its slash is at
  // index 0.
  return i >= 0 ? sliceText(text, 0, static_cast<uint64_t>(i)) : text;
}

// ---- white space and scripts -------------------------------------------------------

TextFragment stripWhitespaceAtEnds(const TextFragment& text)
{
  // E.g. in "  ab c \n" first is 2 and last is 5, so the slice [2, 6) is "ab c". An empty or
  // all-white-space text gives the empty text.
  const int first = indexOfFirst(text, notWhitespace);
  const int last = indexOfLast(text, notWhitespace);
  if (first < 0 || last < 0)
    return TextFragment();
  return sliceText(text, static_cast<uint64_t>(first), static_cast<uint64_t>(last) + 1);
}

TextFragment stripAllWhitespace(const TextFragment& text)
{
  // As in filterCodePoints, any broken sequence gives the empty text.
  return filterCodePoints(text, notWhitespace);
}

namespace
{
// The length (1 to 4) of the valid UTF-8 sequence that starts the bytes, or
// 0 when they do not start one.
int validSequenceLength(const unsigned char* p, const unsigned char* end)
{
  // Stricter than decode: it also rejects sequences cut off by end, overlong forms below smallest,
  // surrogates and values above U+10FFFF. E.g. C0 80 gives 0, below 0x80, and ED A0 80 gives the
  // surrogate 0xD800; both return 0.
  const unsigned b0 = p[0];
  if (b0 < 0x80)
    return 1;
  int n = 0;
  char32_t c = 0, smallest = 0;
  if ((b0 & 0xE0) == 0xC0)
  {
    n = 2;
    c = b0 & 0x1F;
    smallest = 0x80;
  }
  else if ((b0 & 0xF0) == 0xE0)
  {
    n = 3;
    c = b0 & 0x0F;
    smallest = 0x800;
  }
  else if ((b0 & 0xF8) == 0xF0)
  {
    n = 4;
    c = b0 & 0x07;
    smallest = 0x10000;
  }
  else
  {
    return 0;
  }
  if (end - p < n)
    return 0;
  for (int i = 1; i < n; ++i)
  {
    if ((p[i] & 0xC0) != 0x80)
      return 0;
    c = (c << 6) | (p[i] & 0x3F);
  }
  return c >= smallest && isValidCodePoint(static_cast<int32_t>(c)) ? n : 0;
}
}  // namespace

bool isValidUTF8(const TextFragment& text)
{
  const auto* p = reinterpret_cast<const unsigned char*>(text.getText());
  const unsigned char* end = p + text.byteLength();
  // The empty text counts as valid.
  while (p < end)
  {
    const int n = validSequenceLength(p, end);
    if (n == 0)
      return false;
    p += n;
  }
  return true;
}

TextFragment escapeForDisplay(const TextFragment& text)
{
  static const char kHex[] = "0123456789ABCDEF";
  if (text.byteLength() == 0)
    return text;
  const auto* p = reinterpret_cast<const unsigned char*>(text.getText());
  const unsigned char* end = p + text.byteLength();
  std::string out;
  out.reserve(text.byteLength());
  while (p < end)
  {
    const int n = validSequenceLength(p, end);
    // A byte that starts no valid sequence, a control byte below 0x20, and 0x7F each become \xHH;
    // e.g. 0x0A becomes \x0A. The walk then moves on one byte and tries again from there.
    if (n == 0 || *p < 0x20 || *p == 0x7F)
    {
      out += "\\x";
      out += kHex[*p >> 4];
      out += kHex[*p & 0xF];
      ++p;
      continue;
    }
    out.append(reinterpret_cast<const char*>(p), static_cast<std::size_t>(n));
    p += n;
  }
  return TextFragment(out.data(), out.size());
}

Symbol scriptOf(const TextFragment& text)
{
  // Texts whose code points all lie below 256 give "latin", the empty text included. The first CJK
  // code point gives "cjk", and the first broken sequence or other code point from 256 up gives
  // "unknown". Whichever comes first decides, so U+0416 before a CJK code point gives "unknown".
  const char* result = "latin";
  walk(text,
       [&](char32_t c, int)
       {
         if (!valid(c))
         {
           result = "unknown";
           return false;
         }
         if (isCJK(c))
         {
           result = "cjk";
           return false;
         }
         if (c >= 256)
         {
           result = "unknown";
           return false;
         }
         return true;
       });
  return Symbol(result);
}

// ---- Base64 ----------------------------------------------------------------------

namespace
{
// The index of each character is its 6-bit value.
const char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

struct Base64DecodeTable
{
  // Holds -1 for every byte outside the alphabet, including '=' and all bytes from 0x80 up.
  int32_t value[256];
  Base64DecodeTable()
  {
    for (auto& v : value)
      v = -1;
    for (int i = 0; i < 64; ++i)
      value[static_cast<unsigned char>(kBase64Alphabet[i])] = i;
  }
};
const Base64DecodeTable kBase64Decode;
}  // namespace

TextFragment base64Encode(const std::vector<uint8_t>& bytes)
{
  if (bytes.empty())
    return TextFragment();
  // Four characters for each started group of three bytes, e.g. 4 bytes give 8.
  const size_t total = (bytes.size() + 2) / 3 * 4;
  TextFragment result;
  char* out = result.allocate(total);
  char* p = out;
  uint32_t accumulator = 0;
  // bits is the shift at which the next whole 6-bit group sits in accumulator; a negative value
  // means fewer than 6 bits wait. One byte raises it to 2 and emits its top six bits, leaving -4;
  // after three bytes it is back at -6 with four characters written.
  int bits = -6;
  for (uint8_t b : bytes)
  {
    accumulator = (accumulator << 8) + b;
    bits += 8;
    while (bits >= 0)
    {
      *p++ = kBase64Alphabet[(accumulator >> bits) & 63];
      bits -= 6;
    }
  }
  // -4 means two bits of a last byte wait and -2 means four; they are shifted up and filled with
  // zero bits to make one character. Then '=' pads to a multiple of 4, so one byte gives two
  // characters and "==".
  if (bits > -6)
    *p++ = kBase64Alphabet[((accumulator << 8) >> (bits + 8)) & 63];
  while ((p - out) % 4 != 0)
    *p++ = '=';
  result.nullTerminate();
  return result;
}

std::vector<uint8_t> base64Decode(const TextFragment& text)
{
  std::vector<uint8_t> result;
  result.reserve(text.byteLength() * 3 / 4 + 1);
  uint32_t accumulator = 0;
  // bits reaches 0 or more once 8 bits wait. E.g. "TWE=" gives 18 bits from three symbols, hence
  // two bytes, and the 2 leftover bits are dropped.
  int bits = -8;
  const auto* p = reinterpret_cast<const unsigned char*>(text.getText());
  // Every byte of a multi-byte code point is 0x80 or above and so outside the
  // alphabet: walking bytes stops exactly where walking code points would.
  for (size_t i = 0; i < text.byteLength(); ++i)
  {
    const int32_t v = kBase64Decode.value[p[i]];
    // The first byte outside the alphabet ends decoding, so '=' padding, white space or a line
    // break ends the input.
    if (v < 0)
      break;
    accumulator = (accumulator << 6) + static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 0)
    {
      result.push_back(static_cast<uint8_t>((accumulator >> bits) & 255));
      bits -= 8;
    }
  }
  return result;
}

// ---- collation -----------------------------------------------------------------------

namespace
{
// The order of two different code points. Code points up to 255 come first,
// ordered by their lower-case form taken as a signed byte (so 128 to 255 come
// before ASCII), a lower-case letter before its capital; the others follow in
// the order of their values, invalid ones included. Only 'A' to 'Z' are
// folded, whatever the C locale.
bool codePointLess(char32_t a, char32_t b)
{
  if (a > 255 || b > 255)
    return a < b;
  const auto lower = [](char32_t c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; };
  // E.g. U+00E9 as a signed byte is -23, below 'a' at 97, so it sorts first.
  const int la = static_cast<signed char>(static_cast<unsigned char>(lower(a)));
  const int lb = static_cast<signed char>(static_cast<unsigned char>(lower(b)));
  // An equal folded form means a letter and its capital; the larger value, the lower-case letter,
  // comes first.
  if (la == lb)
    return a > b;
  return la < lb;
}
}  // namespace

bool lessIgnoringCase(const TextFragment& a, const TextFragment& b)
{
  // An empty text compares as its terminating NUL.
  static const char kNul[1] = {0};
  const char* pa = a.byteLength() ? a.getText() : kNul;
  const char* pb = b.byteLength() ? b.getText() : kNul;
  const char* endA = pa + (a.byteLength() ? a.byteLength() : 1);
  const char* endB = pb + (b.byteLength() ? b.byteLength() : 1);
  // Walks both texts in step, and the first differing code point decides through codePointLess. If
  // one text ends while the other goes on, the shorter one is smaller, e.g. "ab" before "abc".
  for (;;)
  {
    int lengthA, lengthB;
    const char32_t ca = CodePointIterator::decode(pa, lengthA);
    const char32_t cb = CodePointIterator::decode(pb, lengthB);
    if (ca != cb)
      return codePointLess(ca, cb);
    pa += lengthA;
    pb += lengthB;
    const bool aEnded = pa >= endA;
    const bool bEnded = pb >= endB;
    if (aEnded && !bEnded)
      return true;
    if (bEnded)
    {
      if (!aEnded)
        return false;
      break;
    }
  }
  // The code points agree (different byte forms of the same code points, or
  // an empty text against a single NUL): order by the bytes, so that distinct
  // texts never compare as equivalent.
  const size_t na = a.byteLength(), nb = b.byteLength();
  const int c = std::memcmp(a.getText(), b.getText(), na < nb ? na : nb);
  if (c != 0)
    return c < 0;
  return na < nb;
}

// ---- symbols and names -----------------------------------------------------------------

Symbol removeLastCodePoint(Symbol s)
{
  const TextFragment& text = s.getTextFragment();
  const size_t count = text.codePointCount();
  // Zero or one code point gives the null symbol, which is the empty text; e.g. "abc" gives "ab".
  // A broken byte in the kept part gives the empty text through sliceText.
  if (count <= 1)
    return Symbol();
  return Symbol(sliceText(text, 0, count - 1));
}

std::vector<Symbol> makeRandomSymbols(int n)
{
  std::vector<Symbol> result;
  if (n < 1)
    return result;
  static const char kLetters[] = "aabcdeefghijklmnnoopqrssttuvwxyz";
  result.reserve(static_cast<size_t>(n));
  // The state restarts from 0 on every call, so equal n give equal symbols and a longer call
  // starts with the symbols of a shorter one. Equal words intern to the same id, so symbols may
  // repeat.
  uint32_t s = 0;
  auto step = [&s] { s = s * 1664525u + 1013904223u; };
  for (int i = 0; i < n; ++i)
  {
    step();
    // Bits 16 to 18 of the state give lengths 3 to 10, which fit in word. Bits 16 to 20 index the
    // 32 letters, in which some letters appear twice and so come up more often.
    const int length = 3 + static_cast<int>((s >> 16) & 7);
    char word[16];
    for (int j = 0; j < length; ++j)
    {
      step();
      word[j] = kLetters[(s >> 16) & 31];
    }
    result.emplace_back(word, static_cast<size_t>(length));
  }
  return result;
}

TextFragment LetterNameSequence::next()
{
  // Writes counter_ in base 26 with 'A' as digit zero: 0 gives "A", 25 "Z", 26 "BA" and 27 "BB".
  // The lowest digit comes out first, so the digits are reversed into buffer_, which keeps the
  // last name with a NUL; the returned text is a copy.
  uint32_t n = counter_++;
  char reversed[16];
  int count = 0;
  do
  {
    reversed[count++] = static_cast<char>('A' + n % 26);
    n /= 26;
  } while (n > 0);
  for (int i = 0; i < count; ++i)
    buffer_[i] = reversed[count - 1 - i];
  buffer_[count] = 0;
  return TextFragment(buffer_, static_cast<size_t>(count));
}

}  // namespace textUtils
}  // namespace ko
