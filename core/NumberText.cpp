// Number and text conversion without the C library's locale-dependent
// formatting: every digit is computed here.
#include <climits>
#include <limits>
#include <cmath>
#include <cstring>

#include "core/TextUtils.h"

namespace ko
{
namespace textUtils
{
namespace
{
// The nearest float to 10^k for k = -38 to 38.
const float kPowersOfTen[77] = {
    1e-38f, 1e-37f, 1e-36f, 1e-35f, 1e-34f, 1e-33f, 1e-32f, 1e-31f, 1e-30f, 1e-29f, 1e-28f,
    1e-27f, 1e-26f, 1e-25f, 1e-24f, 1e-23f, 1e-22f, 1e-21f, 1e-20f, 1e-19f, 1e-18f, 1e-17f,
    1e-16f, 1e-15f, 1e-14f, 1e-13f, 1e-12f, 1e-11f, 1e-10f, 1e-9f,  1e-8f,  1e-7f,  1e-6f,
    1e-5f,  1e-4f,  1e-3f,  1e-2f,  1e-1f,  1e0f,   1e1f,   1e2f,   1e3f,   1e4f,   1e5f,
    1e6f,   1e7f,   1e8f,   1e9f,   1e10f,  1e11f,  1e12f,  1e13f,  1e14f,  1e15f,  1e16f,
    1e17f,  1e18f,  1e19f,  1e20f,  1e21f,  1e22f,  1e23f,  1e24f,  1e25f,  1e26f,  1e27f,
    1e28f,  1e29f,  1e30f,  1e31f,  1e32f,  1e33f,  1e34f,  1e35f,  1e36f,  1e37f,  1e38f};

constexpr int kMinPower = -38;
constexpr int kMaxPower = 38;

float powerOfTen(int k)
{
  return kPowersOfTen[k - kMinPower];
}

// r * 10^e. Exponents beyond the table are reached in two steps.
float scaleByPowerOfTen(float r, int e)
{
  // e = 45 becomes r * 1e38 * 1e7; a second factor beyond the table is clamped to its end.
  if (e > kMaxPower)
  {
    const int rest = e - kMaxPower;
    return (r * powerOfTen(kMaxPower)) * powerOfTen(rest > kMaxPower ? kMaxPower : rest);
  }
  if (e < kMinPower)
  {
    const int rest = e - kMinPower;
    return (r * powerOfTen(kMinPower)) * powerOfTen(rest < kMinPower ? kMinPower : rest);
  }
  return r * powerOfTen(e);
}

// The decimal digit that a scaled remainder shows. Rounding in single
// precision can push it just outside 0..9 (at the ends of the range); such
// values show as the nearest digit.
int digitOf(float scaled)
{
  // The negated test also sends NaN to 0.
  if (!(scaled > 0.0f))
    return 0;
  if (scaled >= 9.0f)
    return 9;
  return static_cast<int>(scaled);
}

char* writeText(char* out, const char* text)
{
  while (*text)
    *out++ = *text++;
  return out;
}
}  // namespace

// Digits are written backwards from the end of the 15-char buffer; the do-while makes 0 give "0",
// and a value needing more than 15 digits gives "overflow".
TextFragment unsignedToText(uint64_t value)
{
  char buf[16];
  int i = 15;
  do
  {
    if (i == 0)
      return TextFragment("overflow");
    buf[--i] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0);
  return TextFragment(buf + i, static_cast<size_t>(15 - i));
}

// Writes one digit per decimal place from *exponent downward, subtracting each digit's value from
// the remainder, and puts '.' on reaching pointExponent; it stops once count digits follow the
// point, writing at least one digit. The remainder and next exponent are handed back for rounding.
char* writeFloatDigits(float* remainder, char* out, int* exponent, int pointExponent, int count)
{
  float r = *remainder;
  int e = *exponent;
  do
  {
    if (e == pointExponent)
      *out++ = '.';
    const int digit = digitOf(scaleByPowerOfTen(r, -e));
    *out++ = static_cast<char>('0' + digit);
    r = r - scaleByPowerOfTen(static_cast<float>(digit), e);
    --e;
  } while (pointExponent - e < count);
  *remainder = r;
  *exponent = e;
  return out;
}

// Adds one at the last digit, skipping the point and turning 9s into 0s as it carries; when every
// digit was 9 the text shifts right and gains a leading 1, so 9.99 becomes 10.00 and the end moves
// by one.
char* roundUpDigits(char* end, char* firstDigit)
{
  for (char* p = end; p-- > firstDigit;)
  {
    if (*p == '.')
      continue;
    if (*p == '9')
    {
      *p = '0';
      continue;
    }
    if (*p >= '0' && *p < '9')
    {
      ++*p;
      return end;
    }
  }
  std::memmove(firstDigit + 1, firstDigit, static_cast<size_t>(end - firstDigit));
  *firstDigit = '1';
  return end + 1;
}

TextFragment floatToText(float value, int precision)
{
  char buf[32];
  char* p = buf;
  // Negative precisions show no fractional digits.
  const int prec = precision > 10 ? 10 : (precision < 0 ? 0 : precision);

  if (std::isnan(value))
    return TextFragment("nan");
  float t = value;
  if (value < 0)
  {
    *p++ = '-';
    t = -value;
  }
  // Magnitudes above 1e38 print as inf and those below 1e-38 as "0.", which keeps the exponent
  // within the power table.
  if (t > 1e38f)
  {
    p = writeText(p, "inf");
    return TextFragment(buf, static_cast<size_t>(p - buf));
  }
  if (t < 1e-38f)
  {
    p = writeText(p, "0.");
    return TextFragment(buf, static_cast<size_t>(p - buf));
  }

  // The decimal exponent: the largest k whose power is not above t.
  int m = 0;
  // Walks up, then down, to the largest power of ten not above t: 123.456 ends at m = 2.
  while (m < kMaxPower && powerOfTen(m) < t)
    ++m;
  while (m > kMinPower && powerOfTen(m) > t)
    --m;

  char* first = p;
  float r = t;
  int e = m;
  // Exponents of 5 or more, or -5 or less, print one digit before the point and an exponent
  // suffix: 123456 with precision 2 gives 1.23e+05.
  const bool scientific = (m >= 5 || m <= -5);
  if (scientific)
  {
    p = writeFloatDigits(&r, p, &e, m - 1, prec);
  }
  else if (m >= 0)
  {
    // Fixed form with the point after the units digit: 2.5 with precision 0 writes 2, and the
    // rounding below makes it 3.
    p = writeFloatDigits(&r, p, &e, -1, prec);
  }
  else if (m == -1)
  {
    *p++ = '0';
    p = writeFloatDigits(&r, p, &e, -1, prec > 1 ? prec : 1);
  }
  else
  {
    *p++ = '0';
    *p++ = '.';
    for (int i = 0; i < -m - 1; ++i)
      *p++ = '0';
    // The zeros written above are fraction digits too, so count includes them: 0.00123 with
    // precision 4 writes 0.0012.
    const int significant = prec + m + 1 > 1 ? prec + m + 1 : 1;
    p = writeFloatDigits(&r, p, &e, -1, (-m - 1) + significant);
  }

  // Round half up on the next digit.
  if (digitOf(scaleByPowerOfTen(r, -e)) >= 5)
    p = roundUpDigits(p, first);

  if (scientific)
  {
    const int a = m < 0 ? -m : m;
    *p++ = 'e';
    *p++ = m < 0 ? '-' : '+';
    *p++ = static_cast<char>('0' + a / 10);
    *p++ = static_cast<char>('0' + a % 10);
  }
  return TextFragment(buf, static_cast<size_t>(p - buf));
}

// Reads fixed stages in order, each taking the longest run of characters from its set: nan
// letters, minus signs (each flips the sign), inf letters, integer digits, points, fraction
// digits, e or +, minus signs, exponent digits; anything after that is ignored. -1.5e-2 gives
// -0.015.
float textToFloatNumber(const char* text)
{
  if (!text)
    return 0.0f;
  float sign = 1.0f;
  float integerPart = 0.0f;
  float fraction = 0.0f;
  float place = 1.0f;
  float exponent = 0.0f;
  float exponentSign = 1.0f;
  bool exponentMark = false;

  const char* p = text;
  auto take = [&p](const char* set, auto action)
  {
    while (*p != 0 && std::strchr(set, *p) != nullptr)
    {
      action(*p);
      ++p;
    }
  };
  take("nan", [&](char) { integerPart = std::numeric_limits<float>::quiet_NaN(); });
  take("-", [&](char) { sign = -sign; });
  take("inf", [&](char) { integerPart = std::numeric_limits<float>::infinity(); });
  take("0123456789",
       [&](char c) { integerPart = static_cast<float>(c - '0') + integerPart * 10.0f; });
  take(".", [](char) {});
  take("0123456789",
       [&](char c)
       {
         place = place * 0.1f;
         fraction = place * static_cast<float>(c - '0') + fraction;
       });
  take("e+", [&](char) { exponentMark = true; });
  take("-", [&](char) { exponentSign = -exponentSign; });
  take("0123456789", [&](char c) { exponent = static_cast<float>(c - '0') + exponent * 10.0f; });

  float result = (integerPart + fraction) * sign;
  if (exponentMark)
    result = result * powf(10.0f, exponent * exponentSign);
  return result;
}

float textToFloatNumber(const TextFragment& text)
{
  return textToFloatNumber(text.getText());
}

int64_t digitsToNumber(const char32_t* codePoints, int64_t count)
{
  // More than 15 code points, or a negative count, give -1; reading stops at the first non-digit,
  // so 12a3 gives 12.
  if (count < 0 || count > 15)
    return -1;
  if (!codePoints || count == 0)
    return 0;
  int64_t value = 0;
  for (int64_t i = 0; i < count && isDigit(codePoints[i]); ++i)
  {
    value = value * 10 + static_cast<int64_t>(codePoints[i] - '0');
  }
  return value;
}

int64_t parseDecimalDigits(const TextFragment& text)
{
  const std::vector<char32_t> codePoints = codePointsFromText(text);
  return digitsToNumber(codePoints.data(), static_cast<int64_t>(codePoints.size()));
}

Symbol appendNumber(Symbol s, int number)
{
  if (number < 0)
  {
    // Negates through int64, so the smallest int still has a representable magnitude.
    const uint64_t magnitude = static_cast<uint64_t>(-static_cast<int64_t>(number));
    return Symbol(TextFragment(s.getTextFragment(), TextFragment("-"), unsignedToText(magnitude)));
  }
  return Symbol(TextFragment(s.getTextFragment(), unsignedToText(static_cast<uint64_t>(number))));
}

// Any invalid code point gives the empty Symbol; a symbol without a trailing digit comes back
// unchanged, and osc12 gives osc.
Symbol removeTrailingDigits(Symbol s)
{
  std::vector<char32_t> codePoints = codePointsFromText(s.getTextFragment());
  for (char32_t c : codePoints)
  {
    if (!isValidCodePoint(static_cast<int32_t>(c)))
      return Symbol();
  }
  if (codePoints.empty() || !isDigit(codePoints.back()))
    return s;
  while (!codePoints.empty() && isDigit(codePoints.back()))
    codePoints.pop_back();
  return Symbol(textFromCodePoints(codePoints));
}

// Skips to the first digit and reads that run only: a12b3 gives 12, and a symbol without digits
// gives 0.
int firstNumberInSymbol(Symbol s)
{
  const TextFragment& text = s.getTextFragment();
  const char* p = text.getText();
  const char* end = p + text.byteLength();
  int length = 1;
  char32_t c = 0;
  while (p < end)
  {
    c = CodePointIterator::decode(p, length);
    if (isDigit(c))
      break;
    p += length;
  }
  int64_t value = 0;
  while (p < end)
  {
    c = CodePointIterator::decode(p, length);
    if (!isDigit(c))
      break;
    // Saturates at the largest int rather than overflowing.
    value = value * 10 + static_cast<int64_t>(c - '0');
    if (value > INT_MAX)
      value = INT_MAX;
    p += length;
  }
  return static_cast<int>(value);
}

}  // namespace textUtils
}  // namespace ko
