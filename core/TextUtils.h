// Text utilities: number and text conversion that never depends on the C
// locale, operations on the code points of texts, Base64, collation and name
// generation.
//
// Positions inside texts are counted in code points. An operation that meets
// an invalid code point gives its empty result (the empty text, an empty
// vector, -1 or false) rather than reporting an error.
// Any thread; pure functions, which allocate for the texts and vectors they
// return.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "core/Symbol.h"
#include "core/TextFragment.h"

namespace ko
{
namespace textUtils
{
// ---- numbers and text ------------------------------------------------------

// Decimal digits of the value; values of 10^15 and above give "overflow".
TextFragment unsignedToText(uint64_t value);

// Decimal text of a float with a fixed count of fractional digits (at most
// 10); scientific form ("1.23e-05") for magnitudes from 1e5 up or below 1e-4;
// "nan", "inf", "-inf", "0." and "-0." for the special ranges.
TextFragment floatToText(float value, int precision);

// The two steps of floatToText on their own.
char* writeFloatDigits(float* remainder, char* out, int* exponent, int pointExponent, int count);
char* roundUpDigits(char* end, char* firstDigit);

// A small float parser: [nan][-...][inf][digits][.][digits][e|+...][-...][digits].
// Never fails; text that it does not take gives 0.
float textToFloatNumber(const char* text);
float textToFloatNumber(const TextFragment& text);

// The value of the leading decimal digits of a run of code points; -1 for a
// count below 0 or above 15; 0 for no digits.
int64_t digitsToNumber(const char32_t* codePoints, int64_t count);
int64_t parseDecimalDigits(const TextFragment& text);

// Version names of patches.
Symbol appendNumber(Symbol s, int number);
Symbol removeTrailingDigits(Symbol s);
// The first run of decimal digits in the text; 0 when there is none; runs
// beyond the 32-bit range give INT32_MAX.
int firstNumberInSymbol(Symbol s);

// ---- code-point classes ----------------------------------------------------

bool isDigit(char32_t c);
bool isASCII(char32_t c);
bool isLatin1(char32_t c);
bool isWhitespace(char32_t c);
bool isCJK(char32_t c);

// ---- operations on texts ---------------------------------------------------

int indexOfFirst(const TextFragment& text, char32_t c);
int indexOfFirst(const TextFragment& text, const std::function<bool(char32_t)>& matches);
int indexOfLast(const TextFragment& text, char32_t c);
int indexOfLast(const TextFragment& text, const std::function<bool(char32_t)>& matches);

// The code points [start, end); an end beyond the text is taken as its end.
TextFragment sliceText(const TextFragment& text, uint64_t start, uint64_t end);
TextFragment mapCodePoints(const TextFragment& text, const std::function<char32_t(char32_t)>& f);
TextFragment filterCodePoints(const TextFragment& text, const std::function<bool(char32_t)>& keep);
TextFragment replaceCodePoint(const TextFragment& text, char32_t from, char32_t to);

// The non-empty parts between delimiters.
std::vector<TextFragment> splitText(const TextFragment& text, char32_t delimiter = '/');
TextFragment joinText(const std::vector<TextFragment>& parts);
TextFragment joinText(const std::vector<TextFragment>& parts, char32_t delimiter);

TextFragment removeFileExtension(const TextFragment& text);
TextFragment fileExtension(const TextFragment& text);
TextFragment fileNameOf(const TextFragment& text);
TextFragment removeFileName(const TextFragment& text);

TextFragment stripWhitespaceAtEnds(const TextFragment& text);
TextFragment stripAllWhitespace(const TextFragment& text);

// True when every byte belongs to a valid UTF-8 sequence: overlong forms,
// surrogates and code points past U+10FFFF are not valid.
bool isValidUTF8(const TextFragment& text);

// The text as it may be shown or printed line by line: every byte that is
// not part of a valid UTF-8 sequence (overlong forms, surrogates and code
// points past U+10FFFF are not valid) and every control character (U+0000
// to U+001F, U+007F) becomes "\xNN", two upper-case hex digits; the rest is
// kept byte for byte.
TextFragment escapeForDisplay(const TextFragment& text);

// "latin", "cjk" or "unknown".
Symbol scriptOf(const TextFragment& text);

// ---- Base64 ----------------------------------------------------------------

TextFragment base64Encode(const std::vector<uint8_t>& bytes);
// Decodes up to the first character outside the alphabet ("=" included).
std::vector<uint8_t> base64Decode(const TextFragment& text);

// ---- collation -------------------------------------------------------------

// True when a sorts before b, ignoring letter case but telling apart texts
// that differ only in case ("apple" before "Apple"). A strict weak ordering
// for every input, invalid UTF-8 included, and independent of the C locale.
bool lessIgnoringCase(const TextFragment& a, const TextFragment& b);

Symbol removeLastCodePoint(Symbol s);

// n words of 3 to 10 letters, the same words on every call.
std::vector<Symbol> makeRandomSymbols(int n);

// Short unique names "A", "B", ..., "Z", "BA", "BB", ...
class LetterNameSequence
{
 public:
  TextFragment next();

 private:
  uint32_t counter_{0};
  char buffer_[64]{};
};

}  // namespace textUtils

// Orders symbols by their texts with lessIgnoringCase.
struct SymbolCollator
{
  bool operator()(Symbol a, Symbol b) const
  {
    return textUtils::lessIgnoringCase(a.getTextFragment(), b.getTextFragment());
  }
};

}  // namespace ko

using ko::SymbolCollator;
using ko::textUtils::LetterNameSequence;
