/*
 * Implements the text type and its UTF-8 helpers. Every constructor follows the same order:
 * allocate sets the length and picks storage, the caller copies exactly length_ bytes, and
 * nullTerminate writes the NUL after them. dispose frees only a malloc block, never the inline
 * buffer. moveDataFromOther either copies inline bytes or takes over the block, then resets the
 * source to the empty inline text. The conversions to and from code point vectors decode with
 * CodePointIterator::decode and encode with encodeCodePointAsUTF8.
 */
#include "core/TextFragment.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <ostream>

namespace ko
{
TextFragment::TextFragment() noexcept : text_(localText_), length_(0)
{
  localText_[0] = 0;
}

// Points text_ at room for lengthInBytes plus one NUL. That is the inline buffer below 64 bytes,
// since 63 bytes and a NUL fit exactly, and a new malloc block otherwise. It writes no bytes and
// frees no earlier block, so it is only called on a fresh or disposed object.
char* TextFragment::allocate(size_t lengthInBytes)
{
  length_ = lengthInBytes;
  if (lengthInBytes < kLocalBytes)
  {
    text_ = localText_;
  }
  else
  {
    text_ = static_cast<char*>(std::malloc(lengthInBytes + 1));
    if (!text_)
      throw std::bad_alloc();
  }
  return text_;
}

char* TextFragment::nullTerminate()
{
  text_[length_] = 0;
  return text_;
}

void TextFragment::dispose()
{
  // Afterwards text_ is null while length_ is kept, so the object must be refilled by allocate or
  // moveDataFromOther before it is read again.
  if (text_ && text_ != localText_)
    std::free(text_);
  text_ = nullptr;
}

void TextFragment::moveDataFromOther(TextFragment& b)
{
  length_ = b.length_;
  // An inline source is copied together with its NUL, at most 64 bytes; its buffer cannot be taken
  // over because it lives inside the source object.
  if (b.text_ == b.localText_)
  {
    text_ = localText_;
    std::memcpy(localText_, b.localText_, length_ + 1);
  }
  else
  {
    // Take over the heap block; a disposed source gives the empty text.
    text_ = b.text_ ? b.text_ : localText_;
    if (!b.text_)
    {
      length_ = 0;
      localText_[0] = 0;
    }
  }
  // Leaves the source as the empty inline text, so its destructor will not free the block now
  // owned here. Nothing held here before is freed; move assignment disposes first.
  b.text_ = b.localText_;
  b.length_ = 0;
  b.localText_[0] = 0;
}

TextFragment::TextFragment(const char* text, size_t lengthInBytes)
{
  // A null text gives length 0 whatever lengthInBytes says. E.g. ("abc", 3) copies three bytes
  // inline and puts the NUL at index 3.
  char* p = allocate(text ? lengthInBytes : 0);
  if (length_)
    std::memcpy(p, text, length_);
  nullTerminate();
}

TextFragment::TextFragment(const char* text) : TextFragment(text, text ? std::strlen(text) : 0) {}

TextFragment::TextFragment(char32_t codePoint)
{
  char bytes[4];
  int n = encodeCodePointAsUTF8(codePoint, bytes);
  // A surrogate or a value above U+10FFFF encodes to 0 bytes; the fallback takes three bytes.
  if (n == 0)
    n = encodeCodePointAsUTF8(0x2639, bytes);
  char* p = allocate(static_cast<size_t>(n));
  std::memcpy(p, bytes, static_cast<size_t>(n));
  nullTerminate();
}

TextFragment::TextFragment(const TextFragment& b)
{
  char* p = allocate(b.length_);
  if (length_)
    std::memcpy(p, b.text_, length_);
  nullTerminate();
}

TextFragment::TextFragment(TextFragment&& b) noexcept
{
  moveDataFromOther(b);
}

TextFragment& TextFragment::operator=(const TextFragment& b)
{
  if (this == &b)
    return *this;
  // Build the copy first so that a failed allocation leaves this text whole.
  if (b.length_ < kLocalBytes)
  {
    // Short copies cannot fail, so any old heap block is released before switching to the inline
    // buffer.
    dispose();
    allocate(b.length_);
    std::memcpy(text_, b.text_, length_);
    nullTerminate();
  }
  else
  {
    char* block = static_cast<char*>(std::malloc(b.length_ + 1));
    if (!block)
      throw std::bad_alloc();
    // Copies the source's NUL as well, so no nullTerminate is needed.
    std::memcpy(block, b.text_, b.length_ + 1);
    dispose();
    text_ = block;
    length_ = b.length_;
  }
  return *this;
}

TextFragment& TextFragment::operator=(TextFragment&& b) noexcept
{
  // Without this test, dispose would free the very block that moveDataFromOther then takes over.
  if (this == &b)
    return *this;
  dispose();
  moveDataFromOther(b);
  return *this;
}

TextFragment::~TextFragment()
{
  dispose();
}

// Summing the lengths first lets one allocate call serve all parts. E.g. "ab" and "cde" give
// length 5, held inline, as "abcde"; empty parts copy nothing.
void TextFragment::_joinParts(const TextFragment* const* parts, size_t count)
{
  size_t total = 0;
  for (size_t i = 0; i < count; ++i)
    total += parts[i]->length_;
  char* p = allocate(total);
  for (size_t i = 0; i < count; ++i)
  {
    const size_t n = parts[i]->length_;
    if (n)
    {
      std::memcpy(p, parts[i]->text_, n);
      p += n;
    }
  }
  nullTerminate();
}

TextFragment::TextFragment(const TextFragment& a, const TextFragment& b)
{
  const TextFragment* parts[] = {&a, &b};
  _joinParts(parts, 2);
}
TextFragment::TextFragment(const TextFragment& a, const TextFragment& b, const TextFragment& c)
{
  const TextFragment* parts[] = {&a, &b, &c};
  _joinParts(parts, 3);
}
TextFragment::TextFragment(const TextFragment& a, const TextFragment& b, const TextFragment& c,
                           const TextFragment& d)
{
  const TextFragment* parts[] = {&a, &b, &c, &d};
  _joinParts(parts, 4);
}
TextFragment::TextFragment(const TextFragment& a, const TextFragment& b, const TextFragment& c,
                           const TextFragment& d, const TextFragment& e)
{
  const TextFragment* parts[] = {&a, &b, &c, &d, &e};
  _joinParts(parts, 5);
}
TextFragment::TextFragment(const TextFragment& a, const TextFragment& b, const TextFragment& c,
                           const TextFragment& d, const TextFragment& e, const TextFragment& f)
{
  const TextFragment* parts[] = {&a, &b, &c, &d, &e, &f};
  _joinParts(parts, 6);
}
TextFragment::TextFragment(const TextFragment& a, const TextFragment& b, const TextFragment& c,
                           const TextFragment& d, const TextFragment& e, const TextFragment& f,
                           const TextFragment& g)
{
  const TextFragment* parts[] = {&a, &b, &c, &d, &e, &f, &g};
  _joinParts(parts, 7);
}
TextFragment::TextFragment(const TextFragment& a, const TextFragment& b, const TextFragment& c,
                           const TextFragment& d, const TextFragment& e, const TextFragment& f,
                           const TextFragment& g, const TextFragment& h)
{
  const TextFragment* parts[] = {&a, &b, &c, &d, &e, &f, &g, &h};
  _joinParts(parts, 8);
}

size_t TextFragment::codePointCount() const
{
  size_t count = 0;
  const char* end = text_ + length_;
  // Each decode step counts as one, so a byte that starts no valid sequence counts as one code
  // point. E.g. the two bytes of U+00E9 count as 1.
  for (CodePointIterator it(text_); it.getPosition() < end; ++it)
    ++count;
  return count;
}

bool operator==(const TextFragment& a, const TextFragment& b)
{
  // Plain byte equality: the same code points written in different byte forms compare unequal.
  if (a.byteLength() != b.byteLength())
    return false;
  if (a.byteLength() == 0)
    return true;
  return std::memcmp(a.getText(), b.getText(), a.byteLength()) == 0;
}

std::ostream& operator<<(std::ostream& out, const TextFragment& t)
{
  // Writes exactly byteLength bytes: embedded NULs are included, the terminating NUL is not.
  return out.write(t.getText(), static_cast<std::streamsize>(t.byteLength()));
}

int encodeCodePointAsUTF8(char32_t c, char* out)
{
  if (!isValidCodePoint(static_cast<int32_t>(c)))
    return 0;
  if (c < 0x80)
  {
    out[0] = static_cast<char>(c);
    return 1;
  }
  if (c < 0x800)
  {
    // E.g. U+00E9 gives 0xC0 + (0xE9 >> 6) = 0xC3, then 0x80 + (0xE9 & 0x3F) = 0xA9.
    out[0] = static_cast<char>(0xC0 + (c >> 6));
    out[1] = static_cast<char>(0x80 + (c & 0x3F));
    return 2;
  }
  if (c < 0x10000)
  {
    out[0] = static_cast<char>(0xE0 + (c >> 12));
    out[1] = static_cast<char>(0x80 + ((c >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 + (c & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 + (c >> 18));
  out[1] = static_cast<char>(0x80 + ((c >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 + ((c >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 + (c & 0x3F));
  return 4;
}

std::vector<char32_t> codePointsFromText(const TextFragment& text)
{
  std::vector<char32_t> result;
  const char* p = text.getText();
  const char* end = p + text.byteLength();
  while (p < end)
  {
    int length;
    // A broken byte yields its sign-widened value and advances one byte, so the vector gets one
    // entry per step that codePointCount counts.
    result.push_back(CodePointIterator::decode(p, length));
    p += length;
  }
  return result;
}

TextFragment textFromCodePoints(const std::vector<char32_t>& codePoints)
{
  size_t total = 0;
  char bytes[4];
  // A sizing pass into a scratch buffer. Invalid code points add 0 here and write nothing in the
  // second pass, so the sizes agree; e.g. {0x41, 0xD800, 0xE9} gives 3 bytes.
  for (char32_t c : codePoints)
    total += static_cast<size_t>(encodeCodePointAsUTF8(c, bytes));
  TextFragment result;
  char* p = result.allocate(total);
  for (char32_t c : codePoints)
    p += encodeCodePointAsUTF8(c, p);
  result.nullTerminate();
  return result;
}

void appendCodePointAsUTF8(char32_t codePoint, std::vector<uint8_t>& bytes)
{
  char b[4];
  const int n = encodeCodePointAsUTF8(codePoint, b);
  for (int i = 0; i < n; ++i)
    bytes.push_back(static_cast<uint8_t>(b[i]));
}

std::vector<uint8_t> byteVectorFromText(const TextFragment& text)
{
  const auto* p = reinterpret_cast<const uint8_t*>(text.getText());
  return std::vector<uint8_t>(p, p + text.byteLength());
}

TextFragment textFromByteVector(const std::vector<uint8_t>& bytes)
{
  // An empty vector gives the empty text; otherwise every byte, zero bytes included, is copied.
  if (bytes.empty())
    return TextFragment();
  return TextFragment(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

}  // namespace ko
