// Statistics shared by the instrument's partials and the analysis program's
// partials: both sets have the same statistics block and partials with the
// tracks time, amp, freq and bw.
// Any thread, one thread per set; allocates.
#pragma once

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "core/Symbol.h"
#include "core/Value.h"

namespace ko
{
namespace detail
{

// The 12-bit dispatch hash of a key, without interning it.
constexpr int textHash(const char* text)
{
  return static_cast<int>(symbolHash(text));
}

// The range every track range starts from: the largest finite float below,
// the smallest positive normal float above.
inline ko::Interval startingRange()
{
  return ko::Interval{FLT_MAX, FLT_MIN};
}

inline void extendRange(ko::Interval& range, const ko::Interval& contribution)
{
  if (contribution.first < range.first)
    range.first = contribution.first;
  if (contribution.second > range.second)
    range.second = contribution.second;
}

// [smallest, largest] of a track, [0, 0] for an empty one.
inline ko::Interval trackRange(const std::vector<float>& track)
{
  if (track.empty())
    return ko::Interval{0.f, 0.f};
  ko::Interval r{track[0], track[0]};
  for (float v : track)
  {
    if (v < r.first)
      r.first = v;
    if (v > r.second)
      r.second = v;
  }
  return r;
}

template <typename Partial>
const std::vector<float>* selectTrack(const Partial& p, int fieldHash)
{
  constexpr int kTime = textHash("time");
  constexpr int kAmp = textHash("amp");
  constexpr int kFreq = textHash("freq");
  constexpr int kBandwidth = textHash("bandwidth");
  switch (fieldHash)
  {
    case kTime:
      return &p.time;
    case kAmp:
      return &p.amp;
    case kFreq:
      return &p.freq;
    case kBandwidth:
      return &p.bw;
    default:
      return nullptr;
  }
}

template <typename Set>
ko::Interval fieldRange(const Set& set, int h)
{
  ko::Interval range = startingRange();
  for (const auto& p : set.partials)
  {
    const std::vector<float>* track = selectTrack(p, h);
    extendRange(range, track ? trackRange(*track) : ko::Interval{0.f, 0.f});
  }
  return range;
}

// Fills timeRange .. partialTimeRanges of a set that has partials.
template <typename Set>
void fillStats(Set& set)
{
  set.timeRange = fieldRange(set, textHash("time"));
  set.ampRange = fieldRange(set, textHash("amp"));
  set.bandwidthRange = fieldRange(set, textHash("bandwidth"));
  set.freqRange = fieldRange(set, textHash("freq"));
  set.nPartials = set.partials.size();

  set.partialTimeRanges.clear();
  set.partialTimeRanges.reserve(set.partials.size());
  for (const auto& p : set.partials)
    set.partialTimeRanges.push_back(trackRange(p.time));

  struct Event
  {
    float time;
    bool start;
  };
  std::vector<Event> events;
  events.reserve(set.partialTimeRanges.size() * 2);
  for (const auto& r : set.partialTimeRanges)
  {
    events.push_back({r.first, true});
    events.push_back({r.second, false});
  }
  // A NaN time (damaged input) sorts with +inf so the order stays strict.
  // At equal times starts come first: a partial that ends where another
  // starts overlaps it, as the conversion's slots treat them.
  auto key = [](float t) { return std::isnan(t) ? std::numeric_limits<float>::infinity() : t; };
  std::stable_sort(events.begin(), events.end(),
                   [&](const Event& a, const Event& b)
                   {
                     const float ka = key(a.time), kb = key(b.time);
                     if (ka != kb)
                       return ka < kb;
                     return a.start && !b.start;
                   });

  size_t count = 0, maximum = 0;
  float maxTime = 0.f;
  for (const Event& e : events)
  {
    if (e.start)
    {
      ++count;
      if (count >= maximum)
      {
        maximum = count;
        maxTime = e.time;
      }
    }
    else if (count > 0)
    {
      --count;
    }
  }
  set.maxActivePartials = maximum;
  set.maxActiveTime = maxTime;
}

}  // namespace detail
}  // namespace ko
