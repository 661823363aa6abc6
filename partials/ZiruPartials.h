// The instrument's own set of partials: the sinusoidal components the voices
// play back, with the statistics every producer computes on a completed set.
// One thread per set while it is built; a completed set is read-only and may
// be read from any thread.
#pragma once

#include <cstddef>
#include <vector>

#include "core/Symbol.h"
#include "core/TextFragment.h"
#include "core/Value.h"

// One partial: five tracks of equal length, one entry per frame.
struct ZiruPartial
{
  std::vector<float> time;   // frame times in seconds
  std::vector<float> amp;    // linear amplitude
  std::vector<float> freq;   // octaves relative to the set's fundamental: log2(f / fundamental)
  std::vector<float> bw;     // noise bandwidth
  std::vector<float> phase;  // phase
  float meanFrequency{0.f};  // mean of freq, set by calcMeanFrequencies
  bool flag{false};          // marked by the engine when a set is installed for playback

  // The number of frames all five tracks can be read at.
  size_t frameCount() const;
};

struct ZiruPartials
{
  // statistics, valid after calcPartialsStats until the partials change
  ko::Interval timeRange{0.f, 0.f};
  ko::Interval ampRange{0.f, 0.f};
  ko::Interval bandwidthRange{0.f, 0.f};
  ko::Interval freqRange{0.f, 0.f};
  size_t nPartials{0};
  size_t maxActivePartials{0};
  float maxActiveTime{0.f};
  std::vector<ko::Interval> partialTimeRanges;

  std::vector<ZiruPartial> partials;

  int version{0};
  ko::TextFragment source;
  float resolution{0.f};
  float windowWidth{0.f};
  float ampFloor{0.f};
  float freqDrift{0.f};
  float loCut{0.f};
  float hiCut{0.f};
  float fundamental{0.f};
};

// The range of one track ("time", "amp", "freq" or "bandwidth") over all partials.
ko::Interval calcFieldRange(const ZiruPartials& set, Symbol field);

// Recomputes every statistics member from the partials.
void calcPartialsStats(ZiruPartials& set);

// Sets meanFrequency of every partial (NaN for a partial without frames).
void calcMeanFrequencies(ZiruPartials& set);
