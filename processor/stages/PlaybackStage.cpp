// The partials playback: each partial's position in the set, looped and
// smoothed, and its amplitude, frequency and bandwidth read there.

#include "processor/stages/PlaybackStage.h"

#include "partials/ZiruPartials.h"
#include "processor/engine/Patcher.h"
#include "processor/engine/Voice.h"

#include "processor/dsp/simd/Lanes4.h"
#include "processor/stages/PlaybackKernel.h"
#include "processor/stages/StageLanes.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ko
{

// exponentSeen starts at 0 and exp2(0) is 1, so filling exponentPower with 1 makes each lane's
// cached exponent and power agree before any exponent has been raised.
PartialsPlayback::PartialsPlayback()
{
  std::fill(std::begin(exponentPower), std::end(exponentPower), 1.f);
}

// Nulling framesSet makes the next process rebuild the track pointers and frame kinds even when
// the new set sits at the old address.
void PartialsPlayback::newSet()
{
  std::fill(std::begin(frameIndex), std::end(frameIndex), 0u);
  std::fill(std::begin(loopOffset), std::end(loopOffset), 0.f);
  framesSet = nullptr;
}

void PartialsPlayback::setSampleRate(int rate)
{
  // Both glides take 0.1 s to reach a new value.
  timeModGlide.setGlideTime(0.1f, static_cast<float>(rate));
  timeGlide.setGlideTime(0.1f, static_cast<float>(rate));
  // The coefficients of a one-pole smoother at 3200 Hz: at 48000 Hz, e = exp(-2π·3200/48000) ≈
  // 0.658, so each step moves about 0.342 of the way. They hold until process sees a slew that
  // differs from slewSeen.
  const float e = std::exp(-6.2831855f * 3200.f / static_cast<float>(rate));
  timeSlew[0] = ampSlew[0] = 1.f - e;
  timeSlew[1] = ampSlew[1] = e;
}

void PartialsPlayback::reset()
{
  // The time glide is left alone here; PlaybackStage::reset clears it only when it is not finite.
  timeModGlide.clear();
  durationSeen = 1.f;
  std::memset(frameIndex, 0, sizeof frameIndex);
  std::memset(loopOffset, 0, sizeof loopOffset);
  std::memset(previousGate, 0, sizeof previousGate);
  std::memset(previousTime, 0, sizeof previousTime);
  std::memset(smoothedTime, 0, sizeof smoothedTime);
  std::memset(smoothedAmp, 0, sizeof smoothedAmp);
  // With slewSeen at 0, the first block with any nonzero slew recomputes both smoothers.
  slewSeen = 0.f;
  // frameKinds is not cleared here: the rebuild forced by the null framesSet resets every kind to
  // kNotKept.
  framesSet = nullptr;
  ampOut = freqOut = bwOut = SignalBlock{};
}

namespace
{

// Tilt rises linearly from -0.5 at partial 0 to 3.5 at partial 63. The cap falls as 16/(i+1): 16
// for partial 0 and 0.25 for partial 63.
const detail::PlaybackLaneTables kLaneTables = []
{
  detail::PlaybackLaneTables t;
  for (int i = 0; i < kVoicePartials; ++i)
  {
    t.tilt[i] = -0.5f + 4.f * static_cast<float>(i) / 63.f;
    t.cap[i] = 16.f / static_cast<float>(i + 1);
  }
  return t;
}();

}  // namespace

const detail::PlaybackPath& detail::playbackPath(SimdLevel level)
{
  // The 4-lane SSE2 path is built in this file; pathForSimdLevel chooses among it and the two
  // wider paths.
  static constexpr PlaybackPath kSse2 = playbackPathFor<simd::Lanes4>();
  return *pathForSimdLevel(level, &kPlaybackPathAvx512, &kPlaybackPathAvx2, &kSse2);
}

void PartialsPlayback::process(SignalBlock* d, const ZiruPartials* set, float inverseSampleRate,
                               const PlaybackParams& P)
{
  process(d, set, inverseSampleRate, P, cpuSimdLevel());
}

void PartialsPlayback::process(SignalBlock* d, const ZiruPartials* set, float inverseSampleRate,
                               const PlaybackParams& P, SimdLevel path)
{
  if (!set)
  {
    // With no set, the outputs are silenced and no state changes, so the cached frames stay valid
    // for the set's return.
    ampOut = freqOut = bwOut = SignalBlock{};
    return;
  }
  const detail::PlaybackPath& lanes = detail::playbackPath(path);
  const int n = static_cast<int>(std::min<size_t>(set->partials.size(), kVoicePartials));
  const float duration = set->timeRange.second;

  // Each glide is read once per block, at its first sample.
  const float tp = timeGlide(P.partialsTime)[0];
  const float mp = timeModGlide(P.partialsTimeP)[0];

  const bool durationChanged = duration != durationSeen;
  if (durationChanged)
    durationSeen = duration;

  if (P.partialsSlew != slewSeen)
  {
    // The clamp keeps the division below finite. At 48000 Hz with slew 0.1, k =
    // exp(-402.12387/48000/0.1) ≈ 0.920.
    const float s = std::max(P.partialsSlew, 1e-7f);
    slewSeen = s;
    const float k = std::exp(-402.12387f * inverseSampleRate / s);
    timeSlew[0] = ampSlew[0] = 1.f - k;
    timeSlew[1] = ampSlew[1] = k;
  }

  if (set != framesSet)
  {
    framesSet = set;
    std::fill(std::begin(frameKinds), std::end(frameKinds), int32_t{kNotKept});
    // Partials past n keep zero frames and a clear flag mask, so any lookup for them writes zeros.
    for (int p = 0; p < kVoicePartials; ++p)
    {
      flagMasks[p] = 0u;
      trackFrames[p] = 0u;
      if (p >= n)
        continue;
      const ZiruPartial& partial = set->partials[static_cast<size_t>(p)];
      flagMasks[p] = partial.flag ? 0xffffffffu : 0u;
      // Taking the shortest of the four tracks keeps every read within all of them.
      const size_t frames = std::min(std::min(partial.time.size(), partial.amp.size()),
                                     std::min(partial.freq.size(), partial.bw.size()));
      // A partial has far fewer frames than 2^32.
      trackFrames[p] = static_cast<uint32_t>(std::min<size_t>(frames, 0xffffffffu));
      tracks[0][p] = partial.time.data();
      tracks[1][p] = partial.amp.data();
      tracks[2][p] = partial.freq.data();
      tracks[3][p] = partial.bw.data();
    }
  }

  alignas(64) float x[kVoicePartials];
  detail::PlaybackPositionArgs positions{};
  positions.playback = this;
  positions.time = d[patcher::kPartialsTime].data;
  positions.add = d[patcher::kPartialsTimeAdd].data;
  positions.exponent = d[patcher::kPartialsTimeExponent].data;
  positions.gate = d[patcher::kPartialsLoopGate].data;
  positions.timeDepth = mp;
  positions.timeBase = tp;
  positions.count = n;
  positions.duration = duration;
  positions.durationChanged = durationChanged;
  positions.loop = P.partialsLoop > 0.5f;
  positions.loopAlways = P.partialsLoop > 1.5f;
  positions.loopStart = P.partialsLoopStart;
  positions.loopEnd = P.partialsLoopEnd;
  positions.positions = x;
  // The partials whose positions left their kept frames look them up.
  for (uint64_t lookUp = lanes.positions(positions); lookUp != 0; lookUp &= lookUp - 1)
  {
    const int p = __builtin_ctzll(lookUp);
    // The kind is cleared first, so an outcome that keeps nothing leaves no stale cache behind.
    frameKinds[p] = kNotKept;
    const size_t frames = trackFrames[p];
    if (frames == 0)
    {
      ampOut[p] = freqOut[p] = bwOut[p] = 0.f;
      frameKinds[p] = kNoFrames;
      frameValues[2][p] = frameValues[4][p] = 0.f;
      continue;
    }
    const float* time = tracks[0][p];
    const float t = x[p] * duration;
    const size_t last = frames - 1;
    frameTimes[0][p] = time[0];
    frameTimes[1][p] = time[last];
    // Written as a negation so that a NaN position also lands before the first frame.
    if (!(t > time[0]))
    {
      ampOut[p] = 0.f;
      freqOut[p] = frameValues[2][p] = tracks[2][p][0];
      bwOut[p] = frameValues[4][p] = tracks[3][p][0];
      frameKinds[p] = kBeforeFirst;
    }
    else if (t >= time[last])
    {
      ampOut[p] = 0.f;
      freqOut[p] = frameValues[2][p] = tracks[2][p][last];
      bwOut[p] = frameValues[4][p] = tracks[3][p][last];
      frameKinds[p] = kPastLast;
    }
    else
    {
      // frames >= 2 here: time[0] < t < time[last].
      size_t k = std::min<size_t>(frameIndex[p], last - 1);
      if (!(time[k] <= t && t < time[k + 1]))
      {
        // The search walks forward, then back. For times {0, 1, 2, 3} at t = 2.5 from k = 0, it
        // stops at k = 2.
        while (k + 1 < last && time[k + 1] <= t)
          ++k;
        while (k > 0 && time[k] > t)
          --k;
      }
      frameIndex[p] = static_cast<uint32_t>(k);
      const float span = time[k + 1] - time[k];
      // Two frames at the same time give f = 0, the earlier frame's values.
      const float f = span > 0.f ? (t - time[k]) / span : 0.f;
      const float* amp = tracks[1][p] + k;
      const float* freq = tracks[2][p] + k;
      const float* bw = tracks[3][p] + k;
      // The amplitude read from the track is scaled by 64.
      ampOut[p] = (amp[0] + f * (amp[1] - amp[0])) * 64.f;
      freqOut[p] = freq[0] + f * (freq[1] - freq[0]);
      bwOut[p] = bw[0] + f * (bw[1] - bw[0]);
      // Found by the search, or where the last lookup left it: either way
      // the next position between the same two frames finds them again.
      if (time[k] <= t && t < time[k + 1])
      {
        frameKinds[p] = kBetweenFrames;
        frameTimes[2][p] = time[k];
        frameTimes[3][p] = time[k + 1];
        frameValues[0][p] = amp[0];
        frameValues[1][p] = amp[1];
        frameValues[2][p] = freq[0];
        frameValues[3][p] = freq[1];
        frameValues[4][p] = bw[0];
        frameValues[5][p] = bw[1];
      }
    }
  }

  // The amplitude lane work runs over all n partials, with the tilt and cap tables and the block's
  // tilt and shape.
  lanes.amps({this, &kLaneTables, n, P.partialsTilt, P.partialsShape});
}

void processPlayback(Voice& v, const VoiceContext& c)
{
  // Each voice feeds its own patcher outputs, which the stage reads and overwrites.
  v.playback.process(v.patcherOut, c.partials, c.inverseSampleRate, *c.params);
}

}  // namespace ko
