#include "core/Path.h"

#include <cstring>
#include <ostream>

#include "core/TextUtils.h"

namespace ko
{
namespace
{
// The byte count of the shortest encoding of c; an invalid byte read as a
// negative code point counts as one byte.
int shortestLength(char32_t c)
{
  if (c < 0x80 || c >= 0x80000000u)
    return 1;
  if (c < 0x800)
    return 2;
  if (c < 0x10000)
    return 3;
  return 4;
}
}  // namespace

// Parts are cut by byte positions: each code point advances by the bytes it
// really occupies, so invalid or truncated UTF-8 can never move the parser
// past the end of its text. Only the shortest encodings of the separator and
// of NUL count as such: an overlong form of "/" or of NUL is part of a name.
void Path::_parseText(const char* text, char separator)
{
  if (!text)
    return;
  const char32_t sep = static_cast<char32_t>(static_cast<int32_t>(separator));
  const char* p = text;
  int length = 1;
  char32_t c = 0;
  auto read = [&] { c = CodePointIterator::decode(p, length); };
  auto isSeparator = [&] { return c == sep && length == shortestLength(c) && sep != 0; };
  auto isEnd = [&] { return *p == 0; };
  for (;;)
  {
    read();
    while (!isEnd() && isSeparator())
    {
      p += length;
      read();
    }
    const char* partStart = p;
    while (!isEnd() && !isSeparator())
    {
      p += length;
      read();
    }
    if (p > partStart)
    {
      // The symbol enters the table even when the path is already full.
      Symbol s(partStart, static_cast<size_t>(p - partStart));
      _append(s);
    }
    if (isEnd())
      return;
  }
}

Path::Path(const char* text)
{
  _parseText(text, '/');
}
Path::Path(const TextFragment& text)
{
  _parseText(text.getText(), '/');
}
Path::Path(const TextFragment& text, char separator)
{
  _parseText(text.getText(), separator);
}
Path::Path(Symbol symbol)
{
  elements_[0] = symbol;
  size_ = 1;
}
Path::Path(const Path& a, const Path& b)
{
  _appendPath(a);
  _appendPath(b);
}
Path::Path(const Path& a, const Path& b, const Path& c)
{
  _appendPath(a);
  _appendPath(b);
  _appendPath(c);
}
Path::Path(const Path& a, const Path& b, const Path& c, const Path& d)
{
  _appendPath(a);
  _appendPath(b);
  _appendPath(c);
  _appendPath(d);
}

bool Path::operator==(const Path& b) const
{
  if (size_ != b.size_)
    return false;
  for (int i = 0; i < size_; ++i)
  {
    if (elements_[i] != b.elements_[i])
      return false;
  }
  return true;
}

Symbol firstSymbol(Path p)
{
  return p.symbolAt(0);
}
Symbol secondSymbol(Path p)
{
  return p.symbolAt(1);
}
Symbol thirdSymbol(Path p)
{
  return p.symbolAt(2);
}
Symbol fourthSymbol(Path p)
{
  return p.symbolAt(3);
}
Symbol fifthSymbol(Path p)
{
  return p.symbolAt(4);
}
Symbol lastSymbol(Path p)
{
  return p.symbolAt(p.getSize() - 1);
}

Path withoutFirst(Path p)
{
  Path r;
  for (int i = 1; i < p.size_; ++i)
    r._append(p.elements_[i]);
  r.copy_ = p.copy_;
  return r;
}

Path withoutLast(Path p)
{
  Path r;
  for (int i = 0; i < p.size_ - 1; ++i)
    r._append(p.elements_[i]);
  return r;
}

Path lastSymbols(Path p, int n)
{
  Path r;
  if (n <= 0 || n > p.size_)
    return r;
  for (int i = p.size_ - n; i < p.size_; ++i)
    r._append(p.elements_[i]);
  return r;
}

bool startsWith(Path p, Path prefix)
{
  if (prefix.getSize() > p.getSize())
    return false;
  for (int i = 0; i < prefix.getSize(); ++i)
  {
    if (prefix.symbolAt(i) != p.symbolAt(i))
      return false;
  }
  return true;
}

Path replaceSymbol(Path p, Symbol from, Symbol to)
{
  for (int i = 0; i < p.size_; ++i)
  {
    if (p.elements_[i] == from)
      p.elements_[i] = to;
  }
  return p;
}

Path replaceSymbolWithPath(Path p, Symbol from, Path to)
{
  Path r;
  for (int i = 0; i < p.size_; ++i)
  {
    if (p.elements_[i] == from)
      r._appendPath(to);
    else
      r._append(p.elements_[i]);
  }
  return r;
}

TextFragment pathToText(Path p, char separator)
{
  if (p.getSize() == 0)
    return TextFragment();
  // One code point, the separator widened with its sign.
  const TextFragment sep(static_cast<char32_t>(static_cast<int32_t>(separator)));
  size_t total = 0;
  for (int i = 0; i < p.getSize(); ++i)
    total += p.symbolAt(i).getTextFragment().byteLength();
  total += sep.byteLength() * static_cast<size_t>(p.getSize() - 1);
  TextFragment result;
  char* out = result.allocate(total);
  for (int i = 0; i < p.getSize(); ++i)
  {
    if (i > 0)
    {
      std::memcpy(out, sep.getText(), sep.byteLength());
      out += sep.byteLength();
    }
    const TextFragment& t = p.symbolAt(i).getTextFragment();
    if (t.byteLength())
    {
      std::memcpy(out, t.getText(), t.byteLength());
      out += t.byteLength();
    }
  }
  result.nullTerminate();
  return result;
}

std::ostream& operator<<(std::ostream& out, const Path& p)
{
  out << pathToText(p, '/');
  if (p.getCopyNumber() != 0)
    out << "(#" << static_cast<unsigned>(p.getCopyNumber()) << ")";
  return out;
}

Path removeFileExtension(Path p)
{
  const TextFragment last = lastSymbol(p).getTextFragment();
  return Path(withoutLast(p), Path(textUtils::removeFileExtension(last)));
}

Symbol fileExtension(Path p)
{
  return Symbol(textUtils::fileExtension(lastSymbol(p).getTextFragment()));
}

Path addFileExtension(Path p, const TextFragment& extension)
{
  const TextFragment name(lastSymbol(p).getTextFragment(), TextFragment("."), extension);
  return Path(withoutLast(p), Path(name));
}

}  // namespace ko
