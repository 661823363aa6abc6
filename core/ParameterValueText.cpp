#include "core/ParameterValueText.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace ko
{
namespace textUtils
{
namespace
{
// Up to 15 characters, as a 16-byte formatting buffer holds.
class ShortText
{
 public:
  static constexpr size_t kMax = 15;
  void append(const char* p, size_t n)
  {
    for (size_t i = 0; i < n && length_ < kMax; ++i)
      text_[length_++] = p[i];
  }
  void append(const char* p) { append(p, std::strlen(p)); }
  void append(char c) { append(&c, 1); }
  void appendInt(long long v)
  {
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof(buf), v);
    append(buf, static_cast<size_t>(r.ptr - buf));
  }
  size_t length() const { return length_; }
  TextFragment toText() const { return TextFragment(text_, length_); }

 private:
  char text_[kMax + 1]{};
  size_t length_{0};
};

// The value with F fractional digits, left-justified in a field of W
// characters, optionally with '+' before values without a minus sign: what
// "%-+0W.Ff" would print, but in the same form whatever the C locale.
void appendNumber(ShortText& out, float value, long long width, long long fractionDigits,
                  bool showSign)
{
  // Digits beyond what the 15 visible characters can show change nothing.
  const int f = static_cast<int>(fractionDigits > 20 ? 20 : fractionDigits);
  char buf[128];
  const auto r = std::to_chars(buf, buf + sizeof(buf), static_cast<double>(value),
                               std::chars_format::fixed, f);
  const size_t n = static_cast<size_t>(r.ptr - buf);
  const size_t start = out.length();
  if (showSign && buf[0] != '-')
    out.append('+');
  out.append(buf, n);
  while (static_cast<long long>(out.length() - start) < width && out.length() < ShortText::kMax)
    out.append(' ');
}
}  // namespace

TextFragment formatParameterValue(float value, int digits, int precision, bool showSign,
                                  Symbol mode)
{
  static const Symbol kDefault("default");
  static const Symbol kRatio("ratio");
  static const Symbol kPitch1("pitch1");
  static const Symbol kPitch2("pitch2");
  static const Symbol kDb("db");
  static const char* const kNoteNames[12] = {"A",  "A#", "B", "C",  "C#", "D",
                                             "D#", "E",  "F", "F#", "G",  "G#"};

  long long width = digits;
  if (precision > 0 && precision >= digits)
    width = static_cast<long long>(precision) + 1;
  long long integerDigits = 0;
  if (std::isfinite(value))
    integerDigits = static_cast<long long>(std::ceil(std::log10(std::fabs(value) + 1.0f)));
  long long fractionDigits = precision;
  if (integerDigits + precision > width)
    fractionDigits = width - integerDigits;
  if (fractionDigits < 0)
    fractionDigits = 0;

  ShortText out;
  if (mode == kDefault)
  {
    appendNumber(out, value, width, fractionDigits, showSign);
  }
  else if (mode == kDb)
  {
    appendNumber(out, value, width, fractionDigits, showSign);
    out.append("dB");
  }
  else if (mode == kRatio)
  {
    for (int n = 1; n <= 8; ++n)
    {
      for (int d = 1; d <= 4; ++d)
      {
        const float q = static_cast<float>(n) / static_cast<float>(d);
        if (std::fabs(value - q) < 0.001f)
        {
          out.appendInt(n);
          out.append('/');
          out.appendInt(d);
          return out.toText();
        }
      }
    }
    appendNumber(out, value, width, fractionDigits, showSign);
  }
  else if (mode == kPitch1)
  {
    appendNumber(out, value, width, fractionDigits, false);
    // Octaves of A from A0 = 27.5 Hz; values below A0, zero, negative or not
    // finite show the number alone.
    if (std::isfinite(value) && value > 0.0f)
    {
      const float octaves = std::log2(value / 27.49f);
      if (octaves >= 0.0f)
      {
        const int k = static_cast<int>(octaves);
        if (std::fabs(value - 27.5f * std::exp2(static_cast<float>(k))) < 0.01f)
        {
          out.append("\nA");
          out.appendInt(k);
        }
      }
    }
  }
  else if (mode == kPitch2)
  {
    appendNumber(out, value, width, fractionDigits, false);
    if (std::isfinite(value) && value > 0.0f)
    {
      const float semitones = 12.0f * std::log2(value / 27.49f);
      if (semitones >= 0.0f)
      {
        const int n = static_cast<int>(semitones);
        const float note = 27.5f * std::pow(2.0f, static_cast<float>(n) / 12.0f);
        if (std::fabs(value - note) < 0.01f)
        {
          // Octave numbers change at C; the three notes below the first C
          // (A, A# and B above 27.5 Hz) belong to octave -1.
          const int octave = (n >= 3) ? (n - 3) / 12 : -1;
          out.append('\n');
          out.append(kNoteNames[n % 12]);
          out.appendInt(octave);
        }
      }
    }
  }
  return out.toText();
}

}  // namespace textUtils
}  // namespace ko
