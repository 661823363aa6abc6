/*
 * Builds factory partials sets in memory and installs them as files. The three classic waveforms
 * go through makeHarmonicTone, which gives every partial the frame times of toneFrameTimes, a
 * constant frequency stored as log2 of its harmonic number, zero bandwidth and phase, and an
 * amplitude that is zero on the first and last frames and its normalised weight in between.
 * makeBell builds its own time grid with decaying amplitudes. completeSet runs on each set after
 * all frames are in place. installFactoryPartials writes each set that has no file yet and reads
 * it back to check it.
 */
#include "tools/make_partials/FactoryPartials.h"

#include "core/DataFolders.h"
#include "core/Files.h"
#include "partials/ZiruPartialsFile.h"

#include <algorithm>
#include <cmath>
#include <ostream>

namespace
{

constexpr int kPartials = 64;

// Frame times of a sustained tone: first frame, end of the rise, the steady
// grid, start of the fade, last frame.
std::vector<float> toneFrameTimes()
{
  std::vector<float> times;
  times.push_back(kFirstFrameTime);
  times.push_back(kFirstFrameTime + kRiseTime);
  const float fadeStart = kToneDuration - kFadeTime;
  for (int i = 1;; ++i)
  {
    const float t = static_cast<float>(i) * kFrameStep;
    if (t >= fadeStart)
      break;
    // Keeps the times strictly increasing should the rise end after the first grid points.
    if (t > times.back())
      times.push_back(t);
  }
  times.push_back(fadeStart);
  times.push_back(kToneDuration);
  return times;
}

void completeSet(ZiruPartials& set)
{
  calcPartialsStats(set);
  calcMeanFrequencies(set);
}

}  // namespace

std::unique_ptr<ZiruPartials> makeHarmonicTone(const std::vector<float>& harmonics,
                                               const std::vector<float>& weights,
                                               const char* source)
{
  auto set = std::make_unique<ZiruPartials>();
  set->source = ko::TextFragment(source);
  set->fundamental = kFactoryFundamental;

  // total sums all weights, so when both vectors are equally long the steady amplitudes sum to 1;
  // e.g. the saw's 64 weights 1/n sum to about 4.74, giving the fundamental about 0.21.
  float total = 0.f;
  for (float w : weights)
    total += w;
  const std::vector<float> times = toneFrameTimes();
  const size_t n = std::min(harmonics.size(), weights.size());
  set->partials.resize(n);
  for (size_t k = 0; k < n; ++k)
  {
    ZiruPartial& p = set->partials[k];
    const float amp = weights[k] / total;
    // Frequencies are octaves above the fundamental: harmonic 1 gives 0, harmonic 2 gives 1,
    // harmonic 3 about 1.585.
    const float octaves = std::log2(harmonics[k]);
    for (size_t f = 0; f < times.size(); ++f)
    {
      // The first and last frames are silent, so each partial rises from zero between the first
      // two frames and falls back to zero between the last two.
      const bool edge = (f == 0 || f + 1 == times.size());
      p.time.push_back(times[f]);
      p.amp.push_back(edge ? 0.f : amp);
      p.freq.push_back(octaves);
      p.bw.push_back(0.f);
      p.phase.push_back(0.f);
    }
  }
  completeSet(*set);
  return set;
}

std::unique_ptr<ZiruPartials> makeSaw()
{
  std::vector<float> harmonics, weights;
  for (int n = 1; n <= kPartials; ++n)
  {
    harmonics.push_back(static_cast<float>(n));
    weights.push_back(1.f / static_cast<float>(n));
  }
  return makeHarmonicTone(harmonics, weights, "saw");
}

std::unique_ptr<ZiruPartials> makeSquare()
{
  std::vector<float> harmonics, weights;
  for (int k = 0; k < kPartials; ++k)
  {
    // n runs over the odd numbers 1, 3, ..., 127.
    const int n = 2 * k + 1;
    harmonics.push_back(static_cast<float>(n));
    weights.push_back(1.f / static_cast<float>(n));
  }
  return makeHarmonicTone(harmonics, weights, "square");
}

std::unique_ptr<ZiruPartials> makeTriangle()
{
  std::vector<float> harmonics, weights;
  for (int k = 0; k < kPartials; ++k)
  {
    const int n = 2 * k + 1;
    harmonics.push_back(static_cast<float>(n));
    // Weights fall as 1/n^2, so the third harmonic has 1/9 of the fundamental's weight before
    // scaling.
    weights.push_back(1.f / static_cast<float>(n * n));
  }
  return makeHarmonicTone(harmonics, weights, "triangle");
}

std::unique_ptr<ZiruPartials> makeBell()
{
  // Sixteen modes of a bell-like body, as frequency ratios to the strike tone,
  // with their relative strengths; each mode sounds as four slightly detuned
  // partials whose beating gives the shimmer of a real bell.
  static const float kRatios[16] = {0.5f,   1.0f,   1.183f, 1.506f, 2.0f,  2.514f, 2.662f, 3.011f,
                                    4.166f, 5.433f, 6.796f, 8.215f, 9.67f, 11.16f, 12.68f, 14.2f};
  static const float kStrengths[16] = {0.6f,  1.0f, 0.7f,  0.45f, 0.8f, 0.35f, 0.3f,  0.4f,
                                       0.25f, 0.2f, 0.15f, 0.12f, 0.1f, 0.08f, 0.06f, 0.05f};
  static const float kDetune[4] = {-0.0009f, -0.0003f, 0.0003f, 0.0009f};
  constexpr float kDuration = 6.0f;
  constexpr float kLongestDecay = 2.5f;  // seconds to fall by 1/e, lowest mode

  auto set = std::make_unique<ZiruPartials>();
  set->source = ko::TextFragment("bell");
  set->fundamental = kFactoryFundamental;

  std::vector<float> times;
  times.push_back(kFirstFrameTime);
  // Every mode is at full strength on this second frame, 1 ms after the first, and decays from
  // there.
  times.push_back(kFirstFrameTime + 0.001f);  // a hard strike
  for (int i = 1;; ++i)
  {
    const float t = static_cast<float>(i) * kFrameStep;
    if (t >= kDuration - kFadeTime)
      break;
    if (t > times.back())
      times.push_back(t);
  }
  times.push_back(kDuration - kFadeTime);
  times.push_back(kDuration);

  float total = 0.f;
  // Each strength counts four times, once per detuned copy, so the 64 partials' amplitudes sum to
  // 1 at the strike.
  for (float s : kStrengths)
    total += 4.f * s;

  for (int mode = 0; mode < 16; ++mode)
  {
    // Higher modes decay faster: mode 0 falls to 1/e in 2.5 s, mode 15 in 2.5 / 6.25 = 0.4 s.
    const float decay = kLongestDecay / (1.f + 0.35f * static_cast<float>(mode));
    for (int copy = 0; copy < 4; ++copy)
    {
      ZiruPartial p;
      // Copies sit at the ratio times 0.9991, 0.9997, 1.0003 and 1.0009, adjacent copies 0.0006
      // apart; partials are stored mode by mode, four copies each.
      const float octaves = std::log2(kRatios[mode] * (1.f + kDetune[copy]));
      for (size_t f = 0; f < times.size(); ++f)
      {
        const bool edge = (f == 0 || f + 1 == times.size());
        // Age counts from the strike frame; the first frame lies before it and is clamped to 0,
        // though it is silent anyway. E.g. mode 0 at age 2.5 s keeps e^-1, about 0.37, of its
        // strike amplitude.
        const float age = times[f] - times[1];
        const float amp = kStrengths[mode] / total * std::exp(-std::max(age, 0.f) / decay);
        p.time.push_back(times[f]);
        p.amp.push_back(edge ? 0.f : amp);
        p.freq.push_back(octaves);
        p.bw.push_back(0.f);
        p.phase.push_back(0.f);
      }
      set->partials.push_back(std::move(p));
    }
  }
  completeSet(*set);
  return set;
}

std::vector<FactoryPartialsSet> makeFactoryPartials()
{
  std::vector<FactoryPartialsSet> sets;
  sets.push_back({"synthetic/tones/saw", makeSaw()});
  sets.push_back({"synthetic/tones/square", makeSquare()});
  sets.push_back({"synthetic/tones/triangle", makeTriangle()});
  sets.push_back({"synthetic/bells/bell", makeBell()});
  return sets;
}

bool installFactoryPartials(std::ostream& out, std::ostream& err)
{
  const ko::TextFragment maker("Orvane"), application("Ziru");
  const Symbol kind("partials");
  const ko::Path folder = getApplicationDataFolder(maker, application, kind);
  // An empty path means the data folder could not be resolved; nothing is written then.
  if (folder.getSize() == 0)
  {
    err << "make_partials: no Music folder found (is HOME set?)\n";
    return false;
  }

  int failures = 0;
  for (const FactoryPartialsSet& entry : makeFactoryPartials())
  {
    const ko::Path file = getDataFilePath(maker, application, kind, ko::Path(entry.name.c_str()));
    const ko::TextFragment shown = pathToAbsoluteText(file, U'/');
    if (file.getSize() == 0)
    {
      err << "make_partials: no data path for " << entry.name << "\n";
      ++failures;
      continue;
    }
    // An existing file is reported as kept and is neither replaced nor read back.
    if (fileExists(file))
    {
      out << "kept " << shown.getText() << "\n";
      continue;
    }
    const std::vector<uint8_t> bytes = ziruPartialsToBinary(*entry.set);
    // Short-circuits: an empty conversion skips the write, and the parent folder is created before
    // the file.
    if (bytes.empty() || !createDirectory(withoutLast(file)) || !writeCompressedFile(file, bytes))
    {
      err << "make_partials: could not write " << shown.getText() << "\n";
      ++failures;
      continue;
    }
    std::unique_ptr<ZiruPartials> check = loadZiruPartialsFromFile(file);
    // The read-back check compares only the partial count with the set in memory.
    if (!check || check->partials.size() != entry.set->partials.size())
    {
      err << "make_partials: " << shown.getText() << " does not read back\n";
      ++failures;
      continue;
    }
    out << "installed " << shown.getText() << "\n";
  }
  // A failure on one set is counted and the loop goes on, so the other sets are still installed.
  return failures == 0;
}
