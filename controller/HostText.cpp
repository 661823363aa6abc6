/*
 * Converts between TextFragment text and the host's zero-terminated UTF-16 buffers by way of code
 * points: textToUTF16 splits each code point above U+FFFF into a surrogate pair, and utf16ToText
 * joins valid pairs back.
 */
#include "controller/HostText.h"

#include <vector>

namespace Steinberg
{
namespace Vst
{
namespace ziru
{

void textToUTF16(const ko::TextFragment& text, char16* dest, std::size_t maxUnits)
{
  if (!dest || maxUnits == 0)
    return;
  std::size_t n = 0;
  for (char32_t c : ko::codePointsFromText(text))
  {
    if (c < 0x10000)
    {
      // Room is kept for the terminating zero, so the loop stops before the last unit rather than
      // filling it.
      if (n + 1 >= maxUnits)
        break;
      dest[n++] = static_cast<char16>(c);
    }
    else
    {
      // A pair needs two units plus the zero; with maxUnits 3 and n 1, 1+2 >= 3 breaks, so no half
      // pair is written.
      if (n + 2 >= maxUnits)
        break;
      const char32_t v = c - 0x10000;
      // For U+1F600, v is 0xF600, giving 0xD83D then 0xDE00.
      dest[n++] = static_cast<char16>(0xD800 + (v >> 10));
      dest[n++] = static_cast<char16>(0xDC00 + (v & 0x3FF));
    }
  }
  // Each check keeps n below maxUnits, so the zero always fits.
  dest[n] = 0;
}

ko::TextFragment utf16ToText(const char16* source, std::size_t maxUnits)
{
  std::vector<char32_t> codePoints;
  if (!source)
    return ko::TextFragment();
  for (std::size_t i = 0; i < maxUnits && source[i] != 0; ++i)
  {
    const char32_t u = static_cast<char16_t>(source[i]);
    if (u >= 0xD800 && u < 0xDC00)
    {
      // A high surrogate in the last allowed unit has no partner to pair with.
      const char32_t low = (i + 1 < maxUnits) ? static_cast<char16_t>(source[i + 1]) : 0;
      if (low >= 0xDC00 && low < 0xE000)
      {
        codePoints.push_back(0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
        ++i;
        continue;
      }
      // The unpaired high unit becomes U+FFFD, and the unit after it is read on its own.
      codePoints.push_back(0xFFFD);
    }
    else if (u >= 0xDC00 && u < 0xE000)
    {
      codePoints.push_back(0xFFFD);
    }
    else
    {
      codePoints.push_back(u);
    }
  }
  return ko::textFromCodePoints(codePoints);
}

}  // namespace ziru
}  // namespace Vst
}  // namespace Steinberg
