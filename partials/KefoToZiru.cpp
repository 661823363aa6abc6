/*
 * Converts a KefoPartials set into a ZiruPartials set of at most 64 outputs. kefoToZiruPartials
 * keeps the partials isUsable accepts, visits them by start time and puts each on the free slot
 * nearest its first frequency. A slot is freed once its partial has ended and then follows that
 * partial's last frequency, so one output can carry several partials in turn. Frequencies become
 * log2 of their ratio to the fundamental, times shift so the first frame lies at 2 ms, and
 * amplitudes are scaled so their sum, sampled with getPartialFrameAtTime, peaks at 1.
 */
#include "partials/KefoToZiru.h"
#include "core/Log.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{

constexpr size_t kMaxSlots = 64;
constexpr const char* kTooLarge = "the set would be too large to load back";
constexpr const char* kOutOfPartials = "more partials at once than the instrument plays";

struct PartialSlot
{
  float frequency{0.f};  // Hz
  bool busy{false};
  float endTime{0.f};
};

struct StartPair
{
  float time;
  size_t index;
  size_t frames;  // frames readable in all five tracks
};

size_t usableFrames(const KefoPartial& p)
{
  // Only frames present in all five tracks are used, since the reader does not make the track
  // lengths agree.
  return std::min({p.time.size(), p.amp.size(), p.freq.size(), p.bw.size(), p.phase.size()});
}

// A partial the conversion can place: at least two frames, finite numbers,
// positive frequencies, non-negative amplitudes and times that never go back.
bool isUsable(const KefoPartial& p, size_t m)
{
  if (m < 2)
    return false;
  for (size_t k = 0; k < m; ++k)
  {
    if (!std::isfinite(p.time[k]) || !std::isfinite(p.amp[k]) || !std::isfinite(p.freq[k]) ||
        !std::isfinite(p.bw[k]) || !std::isfinite(p.phase[k]))
      return false;
    // The negated comparison also rejects a NaN frequency. Equal successive times are allowed.
    if (!(p.freq[k] > 0.f) || p.amp[k] < 0.f)
      return false;
    if (k > 0 && p.time[k] < p.time[k - 1])
      return false;
  }
  return true;
}

void tooManyFrames(size_t frames, size_t maxFrames)
{
  ko::logLine("kefoToZiruPartials: the result would hold ", frames, " frames, at most ", maxFrames,
              " load back!");
}

void appendFrame(ZiruPartial& out, float time, float amp, float freq, float bw, float phase)
{
  out.time.push_back(time);
  out.amp.push_back(amp);
  out.freq.push_back(freq);
  out.bw.push_back(bw);
  out.phase.push_back(phase);
}

}  // namespace

PartialFrame getPartialFrameAtTime(const ZiruPartials& set, size_t index, float time)
{
  if (index >= set.nPartials || index >= set.partialTimeRanges.size() ||
      index >= set.partials.size())
    return PartialFrame{};
  const ko::Interval range = set.partialTimeRanges[index];
  if (time < range.first || !(time < range.second))
    return PartialFrame{};

  const ZiruPartial& p = set.partials[index];
  const size_t frames = p.frameCount();
  size_t j = 1;
  // j becomes the first frame after time, so frames j - 1 and j bracket it, and the nearer one is
  // returned, with ties going to j. With frame times 0, 0.5 and 1, time 0.25 gives frame 1 and
  // time 0.2 gives frame 0.
  while (j < frames && !(p.time[j] > time))
    ++j;
  if (j >= frames)
    return PartialFrame{};
  const size_t k = j - 1;
  const size_t f = (time - p.time[k] >= p.time[j] - time) ? j : k;
  return PartialFrame{p.amp[f], p.freq[f], p.bw[f], p.phase[f]};
}

bool kefoToZiruPartials(KefoPartials& in, ZiruPartials& out, size_t maxFrames, const char** failure)
{
  auto fail = [failure](const char* why)
  {
    if (failure)
      *failure = why;
    return false;
  };
  // The stats are refreshed first, because maxActivePartials, read below, bounds the slots.
  calcPartialsStats(in);

  // start pairs of the partials that can be placed, by first time
  std::vector<StartPair> starts;
  size_t skipped = 0;
  ko::Interval freqRange{0.f, 0.f};
  bool haveFreq = false;
  for (size_t i = 0; i < in.partials.size(); ++i)
  {
    const KefoPartial& p = in.partials[i];
    if (p.time.empty())
      continue;
    const size_t m = usableFrames(p);
    if (!isUsable(p, m))
    {
      ++skipped;
      continue;
    }
    starts.push_back({p.time[0], i, m});
    for (size_t k = 0; k < m; ++k)
    {
      if (!haveFreq)
        freqRange = ko::Interval{p.freq[k], p.freq[k]};
      haveFreq = true;
      freqRange.first = std::min(freqRange.first, p.freq[k]);
      freqRange.second = std::max(freqRange.second, p.freq[k]);
    }
  }
  if (skipped > 0)
    ko::logLine("kefoToZiruPartials: skipped ", skipped, " unusable partials.");
  std::stable_sort(starts.begin(), starts.end(),
                   [](const StartPair& a, const StartPair& b) { return a.time < b.time; });

  // Every placed partial gains a lead-in and a lead-out frame.
  size_t packedFrames = 0;
  // Each placed partial becomes m + 2 frames, so the size is checked before anything is written:
  // 10 partials of 50 frames give 520.
  for (const StartPair& start : starts)
    packedFrames += start.frames + 2;
  if (packedFrames > maxFrames)
  {
    tooManyFrames(packedFrames, maxFrames);
    return fail(kTooLarge);
  }

  // A failure from here on leaves out partly written.
  out.source = in.source;
  out.resolution = in.resolution;
  out.windowWidth = in.windowWidth;
  out.ampFloor = in.ampFloor;
  out.freqDrift = in.freqDrift;
  out.loCut = in.loCut;
  out.hiCut = in.hiCut;
  // A non-finite fundamental, or one of 1 Hz or less, falls back to 220 Hz, which keeps the log2
  // below finite.
  out.fundamental =
      (std::isfinite(in.fundamental) && in.fundamental > 1.0f) ? in.fundamental : 220.0f;
  const float fundamental = out.fundamental;

  // slots start evenly spread over the frequency range of the placeable partials
  const size_t nSlots = std::min(in.maxActivePartials, kMaxSlots);
  std::vector<PartialSlot> slots(nSlots);
  for (size_t s = 0; s < nSlots; ++s)
  {
    // With nSlots = 4 over 100 to 700 Hz, the slots start at 100, 300, 500 and 700 Hz.
    slots[s].frequency = (nSlots == 1)
                             ? freqRange.first
                             : freqRange.first + static_cast<float>(s) *
                                                     (freqRange.second - freqRange.first) /
                                                     static_cast<float>(nSlots - 1);
  }

  out.partials.clear();
  // All 64 outputs exist while placing, because chosen indexes them directly. The ones left unused
  // are erased below.
  out.partials.resize(kMaxSlots);

  size_t maxSlot = 0;
  for (const StartPair& start : starts)
  {
    if (nSlots == 0)
    {
      ko::logLine("kefoToZiruPartials: out of partials!");
      return fail(kOutOfPartials);
    }
    const KefoPartial& p = in.partials[start.index];
    const size_t m = start.frames;
    const float t0 = p.time[0];

    for (PartialSlot& slot : slots)
    {
      // A slot frees only when its partial ended strictly before this start; one ending exactly at
      // t0 stays busy.
      if (slot.busy && slot.endTime < t0)
        slot.busy = false;
    }

    float bestDistance = 1e10f;
    size_t chosen = nSlots;
    for (size_t s = 0; s < nSlots; ++s)
    {
      if (slots[s].busy)
        continue;
      const float distance = std::fabs(slots[s].frequency - p.freq[0]);
      if (distance < bestDistance)
      {
        bestDistance = distance;
        chosen = s;
      }
    }
    if (chosen == nSlots)
    {
      ko::logLine("kefoToZiruPartials: out of partials (2)!");
      return fail(kOutOfPartials);
    }
    maxSlot = std::max(maxSlot, chosen);

    ZiruPartial& o = out.partials[chosen];
    auto octaves = [fundamental](float hz) { return std::log2(hz / fundamental); };
    const float t1 = p.time[1];
    const float tLast = p.time[m - 1];
    const float tBeforeLast = p.time[m - 2];
    appendFrame(o, t0, 0.f, octaves(p.freq[0]), p.bw[0], p.phase[0]);
    // The ramp frames sit 1 ms inside the ends, or halfway to the neighbouring frame when that is
    // closer: with t0 = 1.0 and t1 = 1.01 this frame is at 1.001. Amplitude rises from 0 at t0 and
    // falls back to 0 at tLast.
    appendFrame(o, std::min(t0 + (t1 - t0) * 0.5f, t0 + 0.001f), p.amp[0], octaves(p.freq[0]),
                p.bw[0], p.phase[0]);
    for (size_t k = 1; k + 1 < m; ++k)
      appendFrame(o, p.time[k], p.amp[k], octaves(p.freq[k]), p.bw[k], p.phase[k]);
    appendFrame(o, std::max(tBeforeLast + (tLast - tBeforeLast) * 0.5f, tLast - 0.001f),
                p.amp[m - 1], octaves(p.freq[m - 1]), p.bw[m - 1], p.phase[m - 1]);
    appendFrame(o, tLast, 0.f, octaves(p.freq[m - 1]), p.bw[m - 1], p.phase[m - 1]);

    slots[chosen].busy = true;
    slots[chosen].endTime = tLast;
    // The next partial this slot gets is chosen by nearness to this partial's last frequency.
    slots[chosen].frequency = p.freq[m - 1];
  }

  // drop the slots that received nothing
  out.partials.erase(std::remove_if(out.partials.begin(), out.partials.end(),
                                    [](const ZiruPartial& p) { return p.time.size() < 2; }),
                     out.partials.end());
  if (out.partials.empty())
  {
    ko::logLine("kefoToZiruPartials: no usable partials!");
    return fail("no usable partials");
  }

  // the earliest frame lies at 2 ms
  float firstTime = out.partials[0].time[0];
  for (const ZiruPartial& p : out.partials)
    firstTime = std::min(firstTime, p.time[0]);
  const float shift = 0.002f - firstTime;
  for (ZiruPartial& p : out.partials)
  {
    for (float& t : p.time)
      t += shift;
  }

  calcMeanFrequencies(out);
  std::stable_sort(out.partials.begin(), out.partials.end(),
                   [](const ZiruPartial& a, const ZiruPartial& b)
                   { return a.meanFrequency < b.meanFrequency; });
  calcPartialsStats(out);

  // scale the summed amplitude to peak at 1
  float peak = 0.f;
  // 0.007874016 is about 1/127, so the 128 samples run from 0 to about out.timeRange.second.
  const float step = out.timeRange.second * 0.007874016f;
  for (int i = 0; i < 128; ++i)
  {
    const float t = static_cast<float>(i) * step;
    float sum = 0.f;
    // All 64 indices are summed. An index beyond the remaining outputs, or a time outside a
    // partial's range, adds an empty frame.
    for (size_t index = 0; index < kMaxSlots; ++index)
      sum += getPartialFrameAtTime(out, index, t).amp;
    peak = std::max(peak, sum);
  }
  if (!(peak > 0.f) || !std::isfinite(peak))
  {
    ko::logLine("kefoToZiruPartials: the partials have no amplitude!");
    return fail("the partials have no amplitude");
  }
  const float scale = 1.f / peak;
  for (ZiruPartial& p : out.partials)
  {
    for (float& a : p.amp)
      a *= scale;
  }

  // spread fewer partials over all 64 outputs, keeping the summed amplitude
  if (maxSlot < kMaxSlots - 1)
  {
    const size_t count = out.partials.size();
    std::vector<size_t> source(kMaxSlots);
    std::vector<size_t> uses(count, 0);
    size_t spreadFrames = 0;
    for (size_t j = 0; j < kMaxSlots; ++j)
    {
      // With count = 3, outputs 0 to 20 copy partial 0, outputs 21 to 41 copy partial 1, and
      // outputs 42 to 63 copy partial 2 (63 clamps to it), so the uses are 21, 21 and 22.
      source[j] = std::min(j * count / (kMaxSlots - 1), count - 1);
      ++uses[source[j]];
      spreadFrames += out.partials[source[j]].frameCount();
    }
    // The copies multiply the frames, so the limit is checked again before out changes.
    if (spreadFrames > maxFrames)
    {
      tooManyFrames(spreadFrames, maxFrames);
      return fail(kTooLarge);
    }
    std::vector<ZiruPartial> spread;
    spread.reserve(kMaxSlots);
    for (size_t j = 0; j < kMaxSlots; ++j)
    {
      spread.push_back(out.partials[source[j]]);
      // Dividing each copy by its use count keeps the summed amplitude unchanged.
      const float c = static_cast<float>(uses[source[j]]);
      for (float& a : spread.back().amp)
        a /= c;
    }
    out.partials = std::move(spread);
  }
  return true;
}
