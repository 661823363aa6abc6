/*
 * Builds the standard tunings as lists of pitches and writes each one as a Scala ".scl" text file
 * into the user's scales data folder. makeEqualTemperament and makeChainOfFifths each produce one
 * StandardScale, with pitches ascending and 2/1 appended last. makeStandardScales gathers the
 * fixed set and scaleFileText turns one scale into file text. installStandardScales is the only
 * step that touches the file system: it resolves the folder, creates it, then writes each scale
 * whose file is absent.
 */
#include "tools/make_scales/StandardScales.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numeric>
#include <ostream>

#include "core/DataFolders.h"
#include "core/Files.h"

namespace
{

constexpr double kOctaveCents = 1200.0;

// Ratio pitches (den > 0) are turned into cents so they sort against cent pitches; for example 3/2
// gives 1200 · log2(1.5) ≈ 701.955.
double centsOf(const ScalePitch& p)
{
  return p.den > 0 ? kOctaveCents * std::log2(double(p.num) / double(p.den)) : p.cents;
}

ScalePitch octave()
{
  return ScalePitch{2, 1, 0.0};
}

// Plain repeated multiplication; an exponent of 0 or less returns 1.
long long power(long long base, int exponent)
{
  long long r = 1;
  for (int i = 0; i < exponent; ++i)
    r *= base;
  return r;
}

// 3^e brought into the octave [1, 2), as a reduced ratio.
ScalePitch pythagoreanFifths(int e)
{
  // Example e = 2: 9/1, and the first loop doubles den to 8, stopping because 9 < 16, giving 9/8.
  // Example e = -1: 1/3, and the second loop doubles num to 4, giving 4/3.
  long long num = e >= 0 ? power(3, e) : 1;
  long long den = e >= 0 ? 1 : power(3, -e);
  while (num >= 2 * den)
    den *= 2;
  while (num < den)
    num *= 2;
  const long long g = std::gcd(num, den);
  return ScalePitch{num / g, den / g, 0.0};
}

std::string centsText(double cents)
{
  char buffer[64];
  // Fixed notation with five decimals, so 100 cents prints as "100.00000"; to_chars ignores the
  // locale.
  const auto result =
      std::to_chars(buffer, buffer + sizeof(buffer), cents, std::chars_format::fixed, 5);
  return std::string(buffer, result.ptr);
}

}  // namespace

StandardScale makeEqualTemperament(int divisions)
{
  StandardScale s;
  s.fileName = std::to_string(divisions) + "-equal.scl";
  s.description = std::to_string(divisions) + " tone equal temperament";
  // With 12 divisions this yields 100, 200 … 1100 cents; divisions of 1 or less add no step,
  // leaving the octave alone.
  for (int k = 1; k < divisions; ++k)
    s.pitches.push_back(ScalePitch{0, 0, kOctaveCents * k / divisions});
  s.pitches.push_back(octave());
  return s;
}

StandardScale makeChainOfFifths(const char* fileName, const char* description, int first, int last,
                                double fifthCents)
{
  StandardScale s;
  s.fileName = fileName;
  s.description = description;
  for (int e = first; e <= last; ++e)
  {
    if (e == 0)
      continue;  // the unison is not listed
    if (fifthCents == 0.0)
      s.pitches.push_back(pythagoreanFifths(e));
    else
    {
      // fmod keeps the sign of e · fifth, so negative exponents are lifted by an octave: with the
      // meantone fifth of about 696.578 cents, e = -1 gives -696.578 and then 503.422.
      const double c = std::fmod(e * fifthCents, kOctaveCents);
      s.pitches.push_back(ScalePitch{0, 0, c < 0.0 ? c + kOctaveCents : c});
    }
  }
  // Sorting happens before the octave is appended, so 2/1 stays last; the fmod above keeps cent
  // pitches below 1200.
  std::sort(s.pitches.begin(), s.pitches.end(),
            [](const ScalePitch& a, const ScalePitch& b) { return centsOf(a) < centsOf(b); });
  s.pitches.push_back(octave());
  return s;
}

std::vector<StandardScale> makeStandardScales()
{
  std::vector<StandardScale> scales;
  for (int divisions : {12, 19, 24, 31})
    scales.push_back(makeEqualTemperament(divisions));

  // The major and minor thirds and sixths of 5/4 and 6/5, their neighbours
  // built from them and from 3/2 and 4/3.
  StandardScale just;
  just.fileName = "5-limit-just.scl";
  just.description = "5-limit just intonation";
  const long long ratios[][2] = {{16, 15}, {9, 8}, {6, 5}, {5, 4}, {4, 3},  {45, 32},
                                 {3, 2},   {8, 5}, {5, 3}, {9, 5}, {15, 8}, {2, 1}};
  for (const auto& r : ratios)
    just.pitches.push_back(ScalePitch{r[0], r[1], 0.0});
  scales.push_back(just);

  // Both chains run from E flat (three fifths down) to G sharp (eight up).
  scales.push_back(
      makeChainOfFifths("pythagorean.scl", "Pythagorean tuning, pure fifths of 3/2", -3, 8, 0.0));
  // The fifth narrowed by a quarter of the syntonic comma: 5^(1/4).
  scales.push_back(makeChainOfFifths("quarter-comma-meantone.scl",
                                     "Quarter-comma meantone, fifths of 5^(1/4)", -3, 8,
                                     kOctaveCents * std::log2(5.0) / 4.0));
  return scales;
}

std::string scaleFileText(const StandardScale& scale)
{
  std::string text = "! " + scale.fileName + "\n!\n" + scale.description + "\n " +
                     std::to_string(scale.pitches.size()) + "\n!\n";
  for (const ScalePitch& p : scale.pitches)
  {
    text += ' ';
    text += p.den > 0 ? std::to_string(p.num) + "/" + std::to_string(p.den) : centsText(p.cents);
    text += '\n';
  }
  return text;
}

bool installStandardScales(std::ostream& out, std::ostream& err)
{
  const ko::Path folder = getApplicationDataFolder("Orvane", "Ziru", Symbol("scales"));
  // An empty path is taken to mean no data folder could be found.
  if (folder.getSize() == 0)
  {
    err << "no Music folder found (is HOME set?)\n";
    return false;
  }
  if (!createDirectory(folder))
  {
    err << "could not create " << pathToAbsoluteText(folder, U'/') << "\n";
    return false;
  }
  int failures = 0;
  for (const StandardScale& scale : makeStandardScales())
  {
    const ko::Path file(folder, ko::Path(scale.fileName.c_str()));
    const ko::TextFragment shown = pathToAbsoluteText(file, U'/');
    // Existing files are never overwritten, so a user's file of the same name survives.
    if (fileExists(file))
    {
      out << "kept " << shown << "\n";
      continue;
    }
    const std::string text = scaleFileText(scale);
    if (!writeTextFile(file, ko::TextFragment(text.data(), text.size())))
    {
      err << "could not write " << shown << "\n";
      ++failures;
      continue;
    }
    out << "installed " << shown << "\n";
  }
  // Files reported as kept count as present; only failed writes make the result false.
  return failures == 0;
}
