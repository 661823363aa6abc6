// Paths of symbols: the address type of the system ("set_param/env/attack").
//
// A ko::Path is a fixed-size plain record of at most 15 symbols plus a copy
// number; it never allocates. Operations that would add a sixteenth element
// drop it without notice. Equality compares sizes and symbol ids only.
// A value type: any thread; making one from text interns its symbols (see
// Symbol.h).
#pragma once

#include <cstdint>
#include <iosfwd>

#include "core/Symbol.h"
#include "core/TextFragment.h"

namespace ko
{
class Path
{
 public:
  static constexpr int kMaxSymbols = 15;

  Path() = default;
  Path(const char* text);
  Path(const TextFragment& text);
  Path(const TextFragment& text, char separator);
  Path(Symbol symbol);
  Path(const Path& a, const Path& b);
  Path(const Path& a, const Path& b, const Path& c);
  Path(const Path& a, const Path& b, const Path& c, const Path& d);

  int getSize() const { return size_; }
  uint8_t getCopyNumber() const { return copy_; }
  void setCopyNumber(uint8_t copyNumber) { copy_ = copyNumber; }

  // Element n when n is below the size, else the null symbol.
  Symbol symbolAt(int n) const { return (n >= 0 && n < size_) ? elements_[n] : Symbol(); }

  const Symbol* begin() const { return elements_; }
  const Symbol* end() const { return elements_ + size_; }

  bool operator==(const Path& b) const;
  bool operator!=(const Path& b) const { return !(*this == b); }

 private:
  void _parseText(const char* text, char separator);
  void _append(Symbol s)
  {
    if (size_ < kMaxSymbols)
      elements_[size_++] = s;
  }
  void _appendPath(const Path& p)
  {
    for (int i = 0; i < p.size_; ++i)
      _append(p.elements_[i]);
  }

  friend Path withoutFirst(Path p);
  friend Path withoutLast(Path p);
  friend Path lastSymbols(Path p, int n);
  friend Path replaceSymbol(Path p, Symbol from, Symbol to);
  friend Path replaceSymbolWithPath(Path p, Symbol from, Path to);

  Symbol elements_[kMaxSymbols]{};
  uint8_t size_{0};
  uint8_t copy_{0};
};

Symbol firstSymbol(Path p);
Symbol secondSymbol(Path p);
Symbol thirdSymbol(Path p);
Symbol fourthSymbol(Path p);
Symbol fifthSymbol(Path p);
Symbol lastSymbol(Path p);

// Elements 1 to size - 1, keeping the copy number.
Path withoutFirst(Path p);
// Elements 0 to size - 2.
Path withoutLast(Path p);
// The last n elements; the empty path when n is 0 or exceeds the size.
Path lastSymbols(Path p, int n);
bool startsWith(Path p, Path prefix);
// Every element equal to from becomes to; size and copy number kept.
Path replaceSymbol(Path p, Symbol from, Symbol to);
// Every element equal to from is replaced by all elements of to.
Path replaceSymbolWithPath(Path p, Symbol from, Path to);

// The texts of the elements joined with the separator.
TextFragment pathToText(Path p, char separator = '/');
// The text form, then "(#n)" when the copy number n is not 0.
std::ostream& operator<<(std::ostream& out, const Path& p);

// File names: the last element holds a file's name.
Path removeFileExtension(Path p);
Symbol fileExtension(Path p);
Path addFileExtension(Path p, const TextFragment& extension);

}  // namespace ko

using ko::addFileExtension;
using ko::fifthSymbol;
using ko::fileExtension;
using ko::firstSymbol;
using ko::fourthSymbol;
using ko::lastSymbol;
using ko::lastSymbols;
using ko::pathToText;
using ko::removeFileExtension;
using ko::replaceSymbol;
using ko::replaceSymbolWithPath;
using ko::secondSymbol;
using ko::startsWith;
using ko::thirdSymbol;
using ko::withoutFirst;
using ko::withoutLast;
