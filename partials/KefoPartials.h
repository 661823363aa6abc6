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

// What one analysis file may hold: a larger file, or one with more JSON
// values, is refused before it is parsed. They bound the memory a read
// takes (a parsed value costs the JSON library about 80 bytes); every set
// that converts into a partials file that loads back is far inside them.
constexpr size_t kMaxKefoFileBytes = size_t(16) << 20;
constexpr size_t kMaxKefoValues = size_t(1) << 19;

// Why a ".kfo" text is beyond those bounds, or null when it is within them.
// Counts the values without parsing: at most one for the root and one after
// each "[", "{" and "," outside strings.
const char* kefoTextFault(const char* text, size_t size);

// Reads a ".kfo" file; null for another extension, a file that cannot be
// read, or one beyond the bounds above (then *refusal, when given, says why
// and a line on standard output too). Text that is not JSON gives an empty
// set.
std::unique_ptr<KefoPartials> loadKefoPartialsFile(ko::Path file, const char** refusal = nullptr);

// A new set from a parsed document; never null.
std::unique_ptr<KefoPartials> kefoPartialsFromJSON(const cJSON& root);

ko::Interval calcFieldRange(const KefoPartials& set, Symbol field);
void calcPartialsStats(KefoPartials& set);
