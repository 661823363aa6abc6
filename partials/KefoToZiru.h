// Conversion of the analysis program's partials into the instrument's own set
// of at most 64 continuous partials.
// Any thread, one thread per set; allocates.
#pragma once

#include <cstddef>

#include "partials/KefoPartials.h"
#include "partials/ZiruPartials.h"
#include "partials/ZiruPartialsFile.h"

// The four values of one frame of a partial.
struct PartialFrame
{
  float amp{0.f};
  float freq{0.f};
  float bw{0.f};
  float phase{0.f};
};

// Packs the analysis partials into at most 64 output partials, adds 1 ms
// fades, shifts the first frame to 2 ms, sorts by mean frequency, scales the
// summed amplitude to peak at 1 and spreads the partials over 64 outputs.
// `out` must be a new set; `in` gets fresh statistics. Partials with fewer
// than two frames, numbers that are not finite, frequencies that are not
// positive, negative amplitudes or decreasing times are skipped. Returns
// false (with a line on standard output) when the result is not usable: the
// partials did not fit into the slots, nothing usable was found, or the
// amplitudes peak at 0, or the result would hold more than maxFrames frames
// in all (checked before the frames are made, and again before the partials
// are spread over 64 outputs). `out` must then not be saved, and *failure,
// when given, says why in a few words. The default bound is what a partials
// file can hold and still load back.
bool kefoToZiruPartials(KefoPartials& in, ZiruPartials& out,
                        size_t maxFrames = kMaxPartialsFileFrames, const char** failure = nullptr);

// The frame of partial `index` nearest to `time`, or four zeros outside the
// partial's time range. The statistics of the set must be current.
PartialFrame getPartialFrameAtTime(const ZiruPartials& set, size_t index, float time);
