// UTF-8 text fragments and code points.
//
// ko::TextFragment is the immutable text type of the whole system: a byte
// string with its length, always followed by a NUL byte. Texts of up to 63
// bytes live inside the object and never touch the heap.
// A value type: any thread, one thread per object; allocates only beyond 63
// bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <vector>

// True for U+0000 to U+D7FF and U+E000 to U+10FFFF.
constexpr bool isValidCodePoint(int32_t c)
{
  return (c >= 0 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0x10FFFF);
}

// Reads code points out of NUL-terminated UTF-8 bytes.
//
// A lead byte announces the length of its sequence; the announced
// continuation bytes are checked (10xxxxxx) before they are read. A lead byte
// that is not followed by the bytes it announces (a truncated or broken
// sequence) and a byte that cannot start a sequence both read as a negative
// code point (the byte widened with its sign), which isValidCodePoint rejects,
// and advance by one byte. Since every text ends in NUL, which is never a
// continuation byte, a walk can never step past the end of its text.
// The iterator keeps its state inline: making and copying it allocates nothing.
class CodePointIterator
{
 public:
  CodePointIterator() = default;
  explicit CodePointIterator(const char* position) : position_(position) {}

  // Decodes the code point at the position and remembers it; does not move.
  char32_t operator*()
  {
    int length;
    codePoint_ = decode(position_, length);
    return codePoint_;
  }
  // Moves past the code point at the position.
  CodePointIterator& operator++()
  {
    int length;
    decode(position_, length);
    position_ += length;
    return *this;
  }
  // Decodes and remembers the current code point, then moves past it.
  // Returns the iterator as it was before the move.
  CodePointIterator operator++(int)
  {
    int length;
    codePoint_ = decode(position_, length);
    CodePointIterator before(*this);
    position_ += length;
    return before;
  }
  bool operator==(const CodePointIterator& b) const { return position_ == b.position_; }
  bool operator!=(const CodePointIterator& b) const { return position_ != b.position_; }

  const char* getPosition() const { return position_; }
  // The code point last decoded (0 before the first decoding).
  char32_t getLastCodePoint() const { return codePoint_; }

  // Decodes the code point starting at p and sets length to its byte count
  // (1 to 4). Never reads past a NUL byte.
  static char32_t decode(const char* p, int& length)
  {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    const unsigned b0 = u[0];
    if (b0 < 0x80)
    {
      length = 1;
      return b0;
    }
    int n;
    char32_t c;
    if ((b0 & 0xE0) == 0xC0)
    {
      n = 2;
      c = b0 & 0x1F;
    }
    else if ((b0 & 0xF0) == 0xE0)
    {
      n = 3;
      c = b0 & 0x0F;
    }
    else if ((b0 & 0xF8) == 0xF0)
    {
      n = 4;
      c = b0 & 0x07;
    }
    else
    {
      length = 1;
      return _invalidByte(b0);
    }
    for (int i = 1; i < n; ++i)
    {
      const unsigned b = u[i];
      if ((b & 0xC0) != 0x80)
      {
        length = 1;
        return _invalidByte(b0);
      }
      c = (c << 6) | (b & 0x3F);
    }
    length = n;
    return c;
  }

 private:
  static char32_t _invalidByte(unsigned b)
  {
    return static_cast<char32_t>(
        static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(b))));
  }

  char32_t codePoint_{0};
  const char* position_{nullptr};
};

namespace ko
{
using ::CodePointIterator;
using ::isValidCodePoint;

class TextFragment
{
 public:
  static constexpr size_t kLocalBytes = 64;

  TextFragment() noexcept;
  TextFragment(const char* text);  // a null pointer gives the empty text
  TextFragment(const char* text, size_t lengthInBytes);
  // One code point as UTF-8; an invalid code point becomes U+2639.
  explicit TextFragment(char32_t codePoint);

  TextFragment(const TextFragment& b);
  TextFragment(TextFragment&& b) noexcept;
  TextFragment& operator=(const TextFragment& b);
  TextFragment& operator=(TextFragment&& b) noexcept;
  ~TextFragment();

  // Joining: one text from the parts in argument order; at most one allocation.
  TextFragment(const TextFragment& a, const TextFragment& b);
  TextFragment(const TextFragment& a, const TextFragment& b, const TextFragment& c);
  TextFragment(const TextFragment& a, const TextFragment& b, const TextFragment& c,
               const TextFragment& d);
  TextFragment(const TextFragment& a, const TextFragment& b, const TextFragment& c,
               const TextFragment& d, const TextFragment& e);
  TextFragment(const TextFragment& a, const TextFragment& b, const TextFragment& c,
               const TextFragment& d, const TextFragment& e, const TextFragment& f);
  TextFragment(const TextFragment& a, const TextFragment& b, const TextFragment& c,
               const TextFragment& d, const TextFragment& e, const TextFragment& f,
               const TextFragment& g);
  TextFragment(const TextFragment& a, const TextFragment& b, const TextFragment& c,
               const TextFragment& d, const TextFragment& e, const TextFragment& f,
               const TextFragment& g, const TextFragment& h);

  const char* getText() const { return text_; }
  size_t byteLength() const { return length_; }
  size_t codePointCount() const;
  CodePointIterator begin() const { return CodePointIterator(text_); }
  CodePointIterator end() const { return CodePointIterator(text_ + length_); }

  // True when the text is held on the heap (64 bytes or more).
  bool isOnHeap() const { return text_ != nullptr && text_ != localText_; }

  // Low-level building blocks of the constructors.
  char* allocate(size_t lengthInBytes);
  char* nullTerminate();
  void dispose();
  void moveDataFromOther(TextFragment& b);

 private:
  void _joinParts(const TextFragment* const* parts, size_t count);

  char localText_[kLocalBytes];
  char* text_{nullptr};
  size_t length_{0};
};

bool operator==(const TextFragment& a, const TextFragment& b);
inline bool operator!=(const TextFragment& a, const TextFragment& b)
{
  return !(a == b);
}
std::ostream& operator<<(std::ostream& out, const TextFragment& t);

// Every code point of the text, in order.
std::vector<char32_t> codePointsFromText(const TextFragment& text);
// UTF-8 of the code points; invalid ones are left out.
TextFragment textFromCodePoints(const std::vector<char32_t>& codePoints);
// Appends the UTF-8 bytes of a valid code point; nothing for an invalid one.
void appendCodePointAsUTF8(char32_t codePoint, std::vector<uint8_t>& bytes);
std::vector<uint8_t> byteVectorFromText(const TextFragment& text);
TextFragment textFromByteVector(const std::vector<uint8_t>& bytes);

// Writes the UTF-8 bytes of a valid code point to out (room for 4 bytes) and
// returns their count, 0 for an invalid code point.
int encodeCodePointAsUTF8(char32_t codePoint, char* out);

}  // namespace ko
