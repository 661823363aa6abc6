/*
 * Tests conversions between numbers and text: unsigned and float formatting, float, decimal and
 * symbol parsing, and whether these give the same results under a locale whose decimal point is a
 * comma. Most tests are tables of inputs with exact expected text or values, run through one loop
 * that reports the failing input. CommaLocale changes the process-wide LC_ALL setting and restores
 * "C" in its destructor, so the locale test keeps it alive across all of its checks and skips when
 * no such locale can be set.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>

#include "core/ParameterValueText.h"
#include "core/TextUtils.h"

using namespace ko::textUtils;
using ko::TextFragment;

namespace
{
// Builds the string from the fragment's pointer and byte length, so no terminating zero is needed.
std::string str(const TextFragment& t)
{
  return std::string(t.getText(), t.byteLength());
}
}  // namespace

TEST(UnsignedToText, DigitsAndOverflow)
{
  EXPECT_EQ(str(unsignedToText(0)), "0");
  EXPECT_EQ(str(unsignedToText(7)), "7");
  EXPECT_EQ(str(unsignedToText(1234567)), "1234567");
  EXPECT_EQ(str(unsignedToText(999999999999999ull)), "999999999999999");
  // At most 15 digits are written; 10^15 and above give "overflow".
  EXPECT_EQ(str(unsignedToText(1000000000000000ull)), "overflow");
  EXPECT_EQ(str(unsignedToText(UINT64_MAX)), "overflow");
}

TEST(FloatToText, Cases)
{
  struct Case
  {
    float value;
    int precision;
    const char* text;
  };
  // Zero prints as "0." at any precision, and a tiny negative value keeps its minus sign while -0
  // does not; 2e38 already counts as infinity. A small value keeps at least one significant digit,
  // so 0.05 at precision 1 prints "0.05". Precision 15 stops at 10 places, and negative precision
  // acts as 0. Scientific notation starts at 1e5 and covers small values such as 1.2e-5; 999990
  // rounds to "10.00e+05", with the mantissa left at 10.
  const Case cases[] = {
      // special ranges
      {0.0f, 2, "0."},
      {0.0f, 0, "0."},
      {-0.0f, 2, "0."},
      {1e-39f, 2, "0."},
      {-1e-39f, 2, "-0."},
      {std::numeric_limits<float>::quiet_NaN(), 2, "nan"},
      {2e38f, 2, "inf"},
      {-2e38f, 2, "-inf"},
      {std::numeric_limits<float>::infinity(), 2, "inf"},
      // fixed notation
      {3.14159f, 2, "3.14"},
      {123.456f, 2, "123.46"},
      {1.0f, 2, "1.00"},
      {12.0f, 0, "12"},
      {0.0999f, 2, "0.10"},
      {0.05f, 1, "0.05"},
      {0.001234f, 3, "0.001"},
      {0.001234f, 1, "0.001"},
      {0.5f, 2, "0.50"},
      {0.999f, 2, "1.00"},
      {99999.7f, 0, "100000"},
      {-9.996f, 2, "-10.00"},
      {-0.5f, 2, "-0.50"},
      {7.0f, 15, "7.0000000000"},
      {440.0f, 2, "440.00"},
      {12.0f, -3, "12"},
      // scientific notation
      {100000.0f, 2, "1.00e+05"},
      {123456.0f, 3, "1.235e+05"},
      {0.000012345f, 2, "1.23e-05"},
      {999990.0f, 2, "10.00e+05"},
      {123456.0f, 0, "1e+05"},
      {-2.5e-7f, 1, "-2.5e-07"},
  };
  for (const auto& c : cases)
  {
    // The value and precision are streamed on failure, so a failing row can be found in the table.
    EXPECT_EQ(str(floatToText(c.value, c.precision)), c.text) << c.value << " at " << c.precision;
  }
}

// Near the ends of the range single-precision digits can come out of 0..9, and
// tiny values need powers of ten beyond the table: the text holds digits only.
TEST(FloatToText, ExtremesGiveOnlyDigits)
{
  const float values[] = {
      1e38f,  9.9999e37f, 3.4e38f * 0.29f, 1e-38f, 1.17549435e-38f, 1e-30f, 5e-37f,
      -1e38f, 1e37f,      1e-5f,           1e5f,   99999.99f,       1e-4f};
  for (float v : values)
  {
    // Precisions from -2 to 12 also cover out-of-range values.
    for (int precision = -2; precision <= 12; ++precision)
    {
      const std::string s = str(floatToText(v, precision));
      ASSERT_FALSE(s.empty());
      size_t i = (s[0] == '-') ? 1 : 0;
      // Infinity and signed zero have no digits to check.
      if (s.substr(i) == "inf" || s.substr(i) == "0.")
        continue;
      const size_t e = s.find('e');
      const std::string mantissa = s.substr(i, e == std::string::npos ? std::string::npos : e - i);
      for (char c : mantissa)
        EXPECT_TRUE((c >= '0' && c <= '9') || c == '.') << v << " at " << precision << ": " << s;
      if (e != std::string::npos)
      {
        // The exponent must be exactly a sign followed by two digits.
        ASSERT_EQ(s.size(), e + 4) << s;
        EXPECT_TRUE(s[e + 1] == '+' || s[e + 1] == '-') << s;
        EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(s[e + 2])) &&
                    std::isdigit(static_cast<unsigned char>(s[e + 3])))
            << s;
      }
    }
  }
}

TEST(FloatToText, RoundUpDigitsAndWriteFloatDigits)
{
  char buf[16] = "9.99";
  // Adds one to the last digit and carries leftward past the point; a carry out of the first digit
  // prepends a 1, so "9.99" becomes "10.00", and the new end is returned.
  char* end = roundUpDigits(buf + 4, buf);
  EXPECT_EQ(std::string(buf, end), "10.00");
  char buf2[16] = "1.29";
  end = roundUpDigits(buf2 + 4, buf2);
  EXPECT_EQ(std::string(buf2, end), "1.30");

  char out[16];
  float r = 3.5f;
  int e = 0;
  // With 3.5, a -1 and a 2, the expected output is "3.50", with e set to -3.
  char* stop = writeFloatDigits(&r, out, &e, -1, 2);
  EXPECT_EQ(std::string(out, stop), "3.50");
  EXPECT_EQ(e, -3);
}

TEST(TextToFloatNumber, Cases)
{
  struct Case
  {
    const char* text;
    float value;
  };
  // "--5" gives 5, a leading '+' or space gives 0, parsing stops at trailing letters, and an
  // uppercase E is not an exponent, so "1E3" gives 1.
  const Case cases[] = {
      {"12.5", 12.5f}, {"-0.25", -0.25f}, {".5", 0.5f},    {"1.5e-3", 0.0015f}, {"2e+2", 200.0f},
      {"--5", 5.0f},   {"+5", 0.0f},      {" 5", 0.0f},    {"5abc", 5.0f},      {"1E3", 1.0f},
      {"", 0.0f},      {"0", 0.0f},       {"440", 440.0f},
  };
  for (const auto& c : cases)
  {
    EXPECT_FLOAT_EQ(textToFloatNumber(c.text), c.value) << c.text;
    // Each row goes through both the pointer and the TextFragment overloads.
    EXPECT_FLOAT_EQ(textToFloatNumber(TextFragment(c.text)), c.value) << c.text;
  }
  EXPECT_TRUE(std::isnan(textToFloatNumber("nan")));
  EXPECT_EQ(textToFloatNumber("-inf"), -std::numeric_limits<float>::infinity());
  const char* nullText = nullptr;
  // A null pointer gives 0.
  EXPECT_EQ(textToFloatNumber(nullText), 0.0f);
  // Huge exponents saturate without undefined behaviour.
  EXPECT_EQ(textToFloatNumber("1e99999999999"), std::numeric_limits<float>::infinity());
}

TEST(DecimalDigits, ParseAndDigitsToNumber)
{
  EXPECT_EQ(parseDecimalDigits(TextFragment("42")), 42);
  EXPECT_EQ(parseDecimalDigits(TextFragment("7 notes")), 7);
  EXPECT_EQ(parseDecimalDigits(TextFragment("abc")), 0);
  EXPECT_EQ(parseDecimalDigits(TextFragment("")), 0);
  // Leading digits are read up to the first non-digit; 16 digits give -1, while 15 still fit.
  EXPECT_EQ(parseDecimalDigits(TextFragment("1234567890123456")), -1);
  EXPECT_EQ(parseDecimalDigits(TextFragment("123456789012345")), 123456789012345);
  const char32_t digits[] = {U'1', U'2', 0x0663 /* Arabic-Indic three */, U'4'};
  // Reading stops at the non-ASCII digit, giving 12; a negative count or a count of 16 gives -1,
  // and a null pointer or a zero count gives 0.
  EXPECT_EQ(digitsToNumber(digits, 4), 12);
  EXPECT_EQ(digitsToNumber(digits, -1), -1);
  EXPECT_EQ(digitsToNumber(digits, 16), -1);
  EXPECT_EQ(digitsToNumber(nullptr, 3), 0);
  EXPECT_EQ(digitsToNumber(digits, 0), 0);
}

TEST(NumbersInSymbols, VersionNames)
{
  EXPECT_EQ(appendNumber(Symbol("patch"), 12), Symbol("patch12"));
  EXPECT_EQ(appendNumber(Symbol("patch"), 0), Symbol("patch0"));
  // A negative number is appended with its minus sign.
  EXPECT_EQ(appendNumber(Symbol("patch"), -3), Symbol("patch-3"));
  EXPECT_EQ(removeTrailingDigits(Symbol("patch12")), Symbol("patch"));
  EXPECT_EQ(removeTrailingDigits(Symbol("patch")), Symbol("patch"));
  // A symbol made only of digits becomes the empty symbol.
  EXPECT_EQ(removeTrailingDigits(Symbol("12")), Symbol());
  EXPECT_EQ(removeTrailingDigits(Symbol()), Symbol());
  // A byte above 0x7F ahead of the digits also gives the empty symbol.
  EXPECT_EQ(removeTrailingDigits(Symbol("p\x80"
                                        "12")),
            Symbol());
  // The first run of digits is read; a symbol without digits gives 0.
  EXPECT_EQ(firstNumberInSymbol(Symbol("a12b3")), 12);
  EXPECT_EQ(firstNumberInSymbol(Symbol("abc")), 0);
  EXPECT_EQ(firstNumberInSymbol(Symbol("v2147483647")), 2147483647);
  // Runs beyond the int range saturate instead of overflowing.
  EXPECT_EQ(firstNumberInSymbol(Symbol("v2147483648")), 2147483647);
  EXPECT_EQ(firstNumberInSymbol(Symbol("v99999999999999999999999")), 2147483647);
}

namespace
{
// Switches LC_ALL to a locale whose decimal point is a comma, generating one
// with localedef into the working folder when none is installed. Restores the
// "C" locale when done.
class CommaLocale
{
 public:
  // Tries installed locale names first, then a generated locale in a temporary folder, and creates
  // that locale only when both attempts fail.
  CommaLocale()
  {
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8"})
    {
      if (_tryLocale(name))
        return;
    }
    const std::string dir =
        (std::filesystem::temp_directory_path() / "ziru_text_test_locales").string();
    const std::string command =
        "localedef -i de_DE -f UTF-8 " + dir + "/de_DE.UTF-8 >/dev/null 2>&1";
    // LOCPATH is set before the retry, so a locale built by an earlier run is found without
    // running localedef again.
    setenv("LOCPATH", dir.c_str(), 1);
    if (_tryLocale("de_DE.UTF-8"))
      return;  // made by an earlier run
    // Both shell commands must succeed before the last attempt is made.
    if (std::system(("mkdir -p " + dir).c_str()) == 0 && std::system(command.c_str()) == 0)
      _tryLocale("de_DE.UTF-8");
  }
  ~CommaLocale() { std::setlocale(LC_ALL, "C"); }
  bool active() const { return active_; }

 private:
  bool _tryLocale(const char* name)
  {
    if (!std::setlocale(LC_ALL, name))
      return false;
    // A locale counts only if localeconv reports a comma as its decimal point; otherwise "C" is
    // restored.
    active_ = std::strcmp(std::localeconv()->decimal_point, ",") == 0;
    if (!active_)
      std::setlocale(LC_ALL, "C");
    return active_;
  }
  bool active_{false};
};
}  // namespace

TEST(NumberText, DoesNotDependOnTheLocale)
{
  CommaLocale locale;
  if (!locale.active())
    GTEST_SKIP() << "no locale with a decimal comma is available";
  char probe[16];
  std::snprintf(probe, sizeof(probe), "%.2f", 0.5);
  // Confirms that C library formatting now writes a comma, so the checks below test something
  // real.
  ASSERT_STREQ(probe, "0,50") << "the locale did not take effect";

  // Each result must match the "C" locale output despite the comma locale.
  EXPECT_EQ(str(floatToText(0.5f, 2)), "0.50");
  EXPECT_EQ(str(floatToText(123456.0f, 3)), "1.235e+05");
  EXPECT_FLOAT_EQ(textToFloatNumber("0.25"), 0.25f);
  EXPECT_EQ(str(formatParameterValue(0.5f, 2, 2, false, Symbol("default"))), "0.50");
  EXPECT_EQ(str(formatParameterValue(-6.0f, 2, 1, true, Symbol("db"))), "-6.0dB");
  EXPECT_EQ(str(formatParameterValue(440.0f, 3, 1, false, Symbol("pitch1"))), "440\nA4");
  // Under this locale, the word starting with the two-byte É is expected to sort before "apple".
  EXPECT_TRUE(lessIgnoringCase(TextFragment("\xC3\x89"
                                            "cole"),
                               TextFragment("apple")));
}
