/*
 * Parses Scala scale text into degree ratios and keyboard-map text into a reference note,
 * reference frequency, octave degree and key-to-degree map, then fills pitchRatios with each note
 * number's frequency divided by 440 Hz. load sets the order: scale lines first (at least two
 * ratios needed), then the map, kept only if _mappingIsUsable accepts it (else
 * _setDefaultMapping), then updatePitchTable. Numbers go through std::from_chars after C-locale
 * white space and a leading plus are skipped, so parsing ignores the locale.
 */
#include "processor/dsp/Scale.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace ko
{

namespace
{

// The highest reference frequency a keyboard map may give, in Hz.
constexpr float kMaxReferenceFrequency = 1.0e6f;

bool isSpaceC(char c)
{
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Calls f(line) for each line as std::getline gives them (a final line
// without "\n" counts; no empty line after a final "\n").
template <typename F>
void forEachLine(const std::string& text, F&& f)
{
  size_t start = 0;
  while (start < text.size())
  {
    size_t end = text.find('\n', start);
    if (end == std::string::npos)
      end = text.size();
    f(text.substr(start, end - start));
    // A "\n" at the very end leaves start at text.size(), so no empty line follows it; a "\r"
    // before a "\n" stays in the line.
    start = end + 1;
  }
}

const char* skipSpace(const char* p, const char* end)
{
  while (p < end && isSpaceC(*p))
    ++p;
  return p;
}

// A decimal integer after optional white space and sign, clamped to int32.
bool readInteger(const char*& p, const char* end, int32_t& out)
{
  p = skipSpace(p, end);
  // std::from_chars takes a minus but not a plus, so a plus is stepped over first.
  if (p < end && *p == '+')
    ++p;
  int64_t v = 0;
  const auto r = std::from_chars(p, end, v);
  // Digits beyond the int64 range make from_chars report out of range, so they are skipped by hand
  // and the value saturates: "99999999999999999999" reads INT32_MAX and still counts as read.
  if (r.ec == std::errc::result_out_of_range)
  {
    // Skip the digits and saturate.
    const char* q = p;
    const bool negative = q < end && *q == '-';
    if (negative)
      ++q;
    while (q < end && *q >= '0' && *q <= '9')
      ++q;
    p = q;
    out = negative ? std::numeric_limits<int32_t>::min() : std::numeric_limits<int32_t>::max();
    return true;
  }
  if (r.ec != std::errc())
    return false;
  p = r.ptr;
  // Values that fit int64 but not int32 clamp too: "3000000000" reads 2147483647.
  if (v > std::numeric_limits<int32_t>::max())
    v = std::numeric_limits<int32_t>::max();
  if (v < std::numeric_limits<int32_t>::min())
    v = std::numeric_limits<int32_t>::min();
  out = int32_t(v);
  return true;
}

bool readInteger(const std::string& s, int32_t& out)
{
  const char* p = s.data();
  return readInteger(p, s.data() + s.size(), out);
}

// A decimal number after optional white space and sign; locale independent.
bool readDouble(const std::string& s, double& out)
{
  const char* end = s.data() + s.size();
  const char* p = skipSpace(s.data(), end);
  if (p < end && *p == '+')
    ++p;
  // Missing or out-of-range numbers fail here: "abc" and "1e999" both return false.
  const auto r = std::from_chars(p, end, out, std::chars_format::general);
  return r.ec == std::errc();
}

bool readFloat(const std::string& s, float& out)
{
  double d = 0.0;
  if (!readDouble(s, d))
    return false;
  out = float(d);
  return true;
}

// floor(e / p) and e - q * p for p >= 1.
void floorDivide(int64_t e, int64_t p, int64_t& q, int64_t& r)
{
  // C++ division truncates toward zero, and the correction moves r into [0, p). With e = -1 and p
  // = 12, q = 0 and r = -1 become q = -1 and r = 11, so the note just below the middle note reads
  // the last map entry one period down.
  q = e / p;
  r = e - q * p;
  if (r < 0)
  {
    q -= 1;
    r += p;
  }
}

}  // namespace

void trimWhitespace(std::string& s)
{
  size_t b = 0, e = s.size();
  while (b < e && isSpaceC(s[b]))
    ++b;
  while (e > b && isSpaceC(s[e - 1]))
    --e;
  s = s.substr(b, e - b);
}

Scale::Scale()
{
  // setDefault comes first because _setDefaultMapping sizes the map from ratioCount.
  setDefault();
  for (int32_t& k : keyMap)
    k = -1;
  for (double& r : pitchRatios)
    r = 0.0;
  _setDefaultMapping();
  updatePitchTable();
}

void Scale::setDefault()
{
  for (double& r : ratios)
    r = 0.0;
  ratios[0] = 1.0;
  ratioCount = 1;
  name = "12-equal";
  description = "The chromatic equal-tempered scale.";
  for (int i = 1; i <= 12 && ratioCount < kMaxRatios; ++i)
  {
    // Thirteen ratios 2^(i/12) for i = 0..12, the last exactly 2.0, which the default mapping
    // takes as its octave.
    ratios[ratioCount++] = i == 12 ? 2.0 : std::exp2(double(i) / 12.0);
  }
}

double Scale::degreeRatio(int64_t degree) const
{
  if (degree < 0)
    degree = 0;
  if (degree >= ratioCount || degree >= kMaxRatios)
    return 0.0;
  return ratios[degree];
}

void Scale::_setDefaultMapping()
{
  for (int32_t& k : keyMap)
    k = -1;
  middleNote = 69;
  referenceNote = 69;
  referenceFrequency = 440.f;
  // The last ratio is the period. With 13 ratios, keys map to degrees 0..12, mapSize is 13, and
  // updatePitchTable repeats every 12 notes, each repeat multiplied by ratios[12].
  octaveDegree = ratioCount - 1;
  mapSize = 0;
  for (int32_t i = 0; i < ratioCount && i < 256; ++i)
    keyMap[i] = i;
  mapSize = ratioCount < 256 ? ratioCount : 256;
}

void Scale::load(const std::string& scaleText, const std::string& mappingText)
{
  int counted = 0;
  forEachLine(scaleText,
              [&](const std::string& line)
              {
                // Lines starting with "!" are comments. Of the other lines, the first (the
                // description) is not kept, the second (the count) is not read because pitches are
                // counted as they come, and the rest are pitches.
                if (!line.empty() && line[0] == '!')
                  return;
                ++counted;
                if (counted == 1)
                  return;  // description
                if (counted == 2)
                {
                  // Ratios are cleared only when the count line is reached; degree 0 is always
                  // 1/1.
                  for (double& r : ratios)
                    r = 0.0;
                  ratios[0] = 1.0;
                  ratioCount = 1;
                  return;
                }
                if (ratioCount >= kMaxRatios)
                  return;
                double ratio = 0.0;
                // A dot marks cents, converted as 2^(cents / 1200), so "700.0" gives about 1.498.
                // Without a dot, "a/b" is a ratio and a bare integer n is n/1.
                if (line.find('.') != std::string::npos)
                {
                  double cents = 0.0;
                  if (!readDouble(line, cents))
                    return;
                  ratio = std::exp2(cents * 0.0008333333333333334);
                }
                else if (line.find('/') != std::string::npos)
                {
                  const char* p = line.data();
                  const char* end = p + line.size();
                  int32_t a = 0, b = 0;
                  if (!readInteger(p, end, a))
                    return;
                  p = skipSpace(p, end);
                  if (p >= end)
                    return;
                  ++p;  // the slash
                  if (!readInteger(p, end, b))
                    return;
                  if (a <= 0 || b <= 0)
                    return;
                  ratio = double(a) / double(b);
                }
                else
                {
                  int32_t n = 0;
                  if (!readInteger(line, n) || n <= 0)
                    return;
                  ratio = double(n);
                }
                // Non-finite or vanishing ratios (from extreme cents) would make every
                // pitch built on them undefined: they add nothing.
                if (!std::isfinite(ratio) || !(ratio > 0.0))
                  return;
                ratios[ratioCount++] = ratio;
              });

  // Fewer than two ratios means no pitch line was read. The default scale is restored and the
  // function returns before updatePitchTable, so pitchRatios keep their last values.
  if (ratioCount < 2)
  {
    setDefault();
    return;
  }

  bool mapped = false;
  if (!mappingText.empty())
  {
    const int entries = loadKeyboardMap(mappingText);
    mapped = entries >= 1 && entries <= 126 && _mappingIsUsable();
  }
  if (!mapped)
    _setDefaultMapping();
  updatePitchTable();
}

int Scale::loadKeyboardMap(const std::string& text)
{
  for (int32_t& k : keyMap)
    k = -1;
  mapSize = 0;
  int counted = 0;
  int entries = 0;
  forEachLine(text,
              [&](std::string line)
              {
                trimWhitespace(line);
                if (!line.empty() && line[0] == '!')
                  return;
                ++counted;
                int32_t v = 0;
                switch (counted)
                {
                  case 1:
                  case 2:
                  case 3:
                    return;  // map size, first and last note: not used
                  case 4:
                    if (readInteger(line, v))
                      middleNote = v;
                    return;
                  case 5:
                    if (readInteger(line, v))
                      referenceNote = v;
                    return;
                  case 6:
                  {
                    float f = 0.f;
                    if (readFloat(line, f))
                      referenceFrequency = f;
                    return;
                  }
                  case 7:
                    if (readInteger(line, v))
                      octaveDegree = v;
                    return;
                  default:
                    break;
                }
                if (line.size() == 1 && (line[0] == 'x' || line[0] == 'X'))
                  v = kUnmappedKey;
                else if (!readInteger(line, v))
                  v = 0;
                if (mapSize < 256)
                  keyMap[mapSize++] = v;
                ++entries;
              });
  // The octave degree is appended as one more entry, so mapSize - 1, the period updatePitchTable
  // uses, equals the number of entries: a 12-entry map gives mapSize 13 and repeats every 12
  // notes.
  if (mapSize < 256)
    keyMap[mapSize++] = octaveDegree;
  return entries;
}

bool Scale::_mappingIsUsable() const
{
  if (!std::isfinite(referenceFrequency) || !(referenceFrequency > 0.f) ||
      referenceFrequency > kMaxReferenceFrequency)
    return false;
  if (mapSize < 2)
    return false;
  const double octave = degreeRatio(octaveDegree);
  if (!(octave > 0.0))
    return false;
  // Repeats the reference computation of updatePitchTable and refuses the map where the factor
  // would be zero, infinite or NaN, for example when the reference key is "x" or the octave degree
  // lies beyond the scale.
  int64_t q = 0, r = 0;
  floorDivide(int64_t(referenceNote) - int64_t(middleNote), mapSize - 1, q, r);
  const double reference = degreeRatio(keyMap[r]);
  if (!(reference > 0.0))
    return false;
  const double factor = 1.0 / (std::pow(octave, double(q)) * 440.0 * reference);
  return std::isfinite(factor) && factor > 0.0;
}

void Scale::updatePitchTable()
{
  const int64_t period = mapSize - 1;
  // Without at least one key per period there is nothing to repeat, so every note gets 0.
  if (period < 1 || mapSize > 256)
  {
    for (double& r : pitchRatios)
      r = 0.0;
    return;
  }
  const double octave = degreeRatio(octaveDegree);
  int64_t q = 0, r = 0;
  floorDivide(int64_t(referenceNote) - int64_t(middleNote), period, q, r);
  // factor scales the table so that the reference note comes out at referenceFrequency / 440.
  const double factor = 1.0 / (std::pow(octave, double(q)) * 440.0 * degreeRatio(keyMap[r]));
  for (int k = 0; k < kNotes; ++k)
  {
    // With the default 12-equal map (period 12, octave 2, reference 69 at 440 Hz), factor is
    // 1/440. Note 81 gives q = 1, r = 0 and 2 * 440 * 1 / 440 = 2; note 70 gives q = 0, r = 1 and
    // 2^(1/12).
    floorDivide(int64_t(k) - int64_t(middleNote), period, q, r);
    double v =
        std::pow(octave, double(q)) * double(referenceFrequency) * degreeRatio(keyMap[r]) * factor;
    // An entry that cannot be a frequency reads as "no frequency".
    if (!std::isfinite(v) || v < 0.0)
      v = 0.0;
    pitchRatios[k] = v;
  }
}

}  // namespace ko
