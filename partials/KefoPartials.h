// The analysis program's partials, read from its JSON files (extension "kfo").
// Any thread, one thread per set (imports run beside the message thread);
// reading allocates.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "core/Path.h"
#include "core/Symbol.h"
#include "core/TextFragment.h"
#include "core/Value.h"

struct cJSON;

// One analysis partial; frequencies in Hz. The reader does not compare the
// lengths of the five tracks.
struct KefoPartial
{
  std::vector<float> time;
  std::vector<float> amp;
  std::vector<float> freq;
  std::vector<float> bw;
  std::vector<float> phase;
};

struct KefoPartials
{
  ko::Interval timeRange{0.f, 0.f};
  ko::Interval ampRange{0.f, 0.f};
  ko::Interval bandwidthRange{0.f, 0.f};
  ko::Interval freqRange{0.f, 0.f};
  size_t nPartials{0};
  size_t maxActivePartials{0};
  float maxActiveTime{0.f};
  std::vector<ko::Interval> partialTimeRanges;

  std::vector<KefoPartial> partials;  // in file order

  int version{0};
  Symbol type;
  ko::TextFragment source;
  float sourceDuration{0.f};
  float resolution{0.f};
  float windowWidth{0.f};
  float ampFloor{0.f};
  float freqDrift{0.f};
  float loCut{0.f};
  float hiCut{0.f};
  float fundamental{0.f};
};

// Reads a ".kfo" file; null for another extension or a file that cannot be
// read. Text that is not JSON gives an empty set.
std::unique_ptr<KefoPartials> loadKefoPartialsFile(ko::Path file);

// A new set from a parsed document; never null.
std::unique_ptr<KefoPartials> kefoPartialsFromJSON(const cJSON& root);

ko::Interval calcFieldRange(const KefoPartials& set, Symbol field);
void calcPartialsStats(KefoPartials& set);
