/*
 * Tests formatParameterValue, which turns a float into display text chosen by a mode symbol, using
 * a digit count, a precision and a flag for an explicit plus sign. Each row of kCases holds all
 * the arguments and the exact expected text, and Modes runs every row through fmt. NonFiniteValues
 * checks infinities and NaN in every named mode by prefix or substring, because some modes add
 * suffixes. Modes not covered by the table, and the empty mode, give empty text.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "core/ParameterValueText.h"

using ko::textUtils::formatParameterValue;

namespace
{
// Converts the returned fragment to std::string using its byte length.
std::string fmt(float v, int digits, int precision, bool sign, const char* mode)
{
  const ko::TextFragment t = formatParameterValue(v, digits, precision, sign, Symbol(mode));
  return std::string(t.getText(), t.byteLength());
}

struct Case
{
  float value;
  int digits;
  int precision;
  bool sign;
  const char* mode;
  const char* text;
};

// In default mode, digits 2 and precision 2 shorten the fraction as the integer grows: 9.99 gives
// "10.0" and 123.4 gives "123". Ratio shows small exact fractions such as 8/3 and falls back to
// the number for 0.7. The pitch modes add a note name on a second line only when the frequency
// hits a note, for example 440 giving A4 in pitch1 and A3 in pitch2.
const Case kCases[] = {
    // default: the fraction shrinks as the integer part grows
    {0.5f, 2, 2, false, "default", "0.50"},
    {5.5f, 2, 2, false, "default", "5.50"},
    {9.99f, 2, 2, false, "default", "10.0"},
    {12.3f, 2, 2, false, "default", "12.3"},
    {123.4f, 2, 2, false, "default", "123"},
    {1234.5f, 2, 2, false, "default", "1234"},
    {0.0f, 2, 2, false, "default", "0.00"},
    {-0.5f, 2, 2, false, "default", "-0.50"},
    {5.0f, 2, 0, false, "default", "5 "},
    {3.5f, 2, 2, true, "default", "+3.50"},
    {-3.5f, 2, 2, true, "default", "-3.50"},
    {1e20f, 2, 2, false, "default", "100000002004087"},  // cut to 15 characters
    // db
    {-6.0f, 2, 1, true, "db", "-6.0dB"},
    {6.0f, 2, 1, true, "db", "+6.0dB"},
    {6.0f, 2, 1, false, "db", "6.0dB"},
    // ratio
    {0.5f, 2, 2, false, "ratio", "1/2"},
    {1.5f, 2, 2, false, "ratio", "3/2"},
    {2.6666667f, 2, 2, false, "ratio", "8/3"},
    {0.5004f, 2, 2, false, "ratio", "1/2"},
    {0.7f, 2, 2, false, "ratio", "0.70"},
    {8.0f, 2, 2, false, "ratio", "8/1"},
    {0.7f, 2, 2, true, "ratio", "+0.70"},
    // pitch1: octaves of A
    {440.0f, 3, 1, false, "pitch1", "440\nA4"},
    {441.0f, 3, 1, false, "pitch1", "441"},
    {27.5f, 3, 1, false, "pitch1", "27.5\nA0"},
    {440.0f, 3, 1, true, "pitch1", "440\nA4"},
    // pitch2: notes, octaves changing at C
    {440.0f, 3, 1, false, "pitch2", "440\nA3"},
    {261.6256f, 3, 1, false, "pitch2", "262\nC3"},
    {65.40639f, 3, 1, false, "pitch2", "65.4\nC1"},
    {445.0f, 3, 1, false, "pitch2", "445"},
    {55.0f, 3, 1, false, "pitch2", "55.0\nA0"},
    {27.5f, 3, 1, false, "pitch2", "27.5\nA-1"},
    // below A0, zero, negative: just the number
    {25.9468f, 3, 1, false, "pitch2", "25.9"},
    {13.745f, 3, 1, false, "pitch1", "13.7"},
    {0.0f, 3, 1, false, "pitch1", "0.0"},
    {0.0f, 3, 1, false, "pitch2", "0.0"},
    {-440.0f, 3, 1, false, "pitch1", "-440"},
    {-440.0f, 3, 1, false, "pitch2", "-440"},
    // other modes
    {1.0f, 2, 2, false, "dial", ""},
    {1.0f, 2, 2, false, "", ""},
};
}  // namespace

TEST(FormatParameterValue, Modes)
{
  for (const auto& c : kCases)
  {
    // Every argument is streamed on failure, so the failing row can be identified.
    EXPECT_EQ(fmt(c.value, c.digits, c.precision, c.sign, c.mode), c.text)
        << c.value << " " << c.digits << " " << c.precision << " " << c.sign << " " << c.mode;
  }
}

TEST(FormatParameterValue, NonFiniteValues)
{
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (const char* mode : {"default", "db", "ratio", "pitch1", "pitch2"})
  {
    // Only the prefix is compared, since a mode may add a unit after the number.
    EXPECT_EQ(fmt(inf, 2, 2, false, mode).substr(0, 3), "inf") << mode;
    EXPECT_EQ(fmt(-inf, 2, 2, false, mode).substr(0, 4), "-inf") << mode;
    EXPECT_NE(fmt(nan, 2, 2, false, mode).find("nan"), std::string::npos) << mode;
  }
  // Even the largest pitch2 text is exactly 15 characters, the same cap seen in the default-mode
  // 1e20 row.
  EXPECT_EQ(fmt(3.0e38f, 3, 1, false, "pitch2").size(), 15u);
}
