/*
 * Computes a set's statistics and each partial's mean frequency. The track ranges and the count of
 * partials sounding at once come from the shared detail templates; an empty set is handled here
 * instead.
 */
#include "partials/ZiruPartials.h"

#include <algorithm>
#include <limits>

#include "partials/detail/PartialsStats.h"

namespace detail = ko::detail;

size_t ZiruPartial::frameCount() const
{
  return std::min({time.size(), amp.size(), freq.size(), bw.size(), phase.size()});
}

ko::Interval calcFieldRange(const ZiruPartials& set, Symbol field)
{
  return detail::fieldRange(set, static_cast<int>(symbolHash(field)));
}

void calcPartialsStats(ZiruPartials& set)
{
  // Without this, timeRange would come out as the empty fold's starting range {FLT_MAX, FLT_MIN};
  // ampRange and the other ranges are left unchanged.
  if (set.partials.empty())
  {
    set.timeRange = ko::Interval{0.f, 0.f};
    set.nPartials = 0;
    set.partialTimeRanges.clear();
    return;
  }
  detail::fillStats(set);
}

void calcMeanFrequencies(ZiruPartials& set)
{
  for (ZiruPartial& p : set.partials)
  {
    if (p.freq.empty())
    {
      p.meanFrequency = std::numeric_limits<float>::quiet_NaN();  // 0 / 0: no frames, no mean
      continue;
    }
    float sum = 0.f;
    for (float f : p.freq)
      sum += f;
    // Mean of the freq track, e.g. {0, 1, 2} gives 3 / 3 = 1 octave.
    p.meanFrequency = sum / static_cast<float>(p.freq.size());
  }
}
