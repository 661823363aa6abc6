// The partials playback: each partial's position in the set, looped and
// smoothed, and its amplitude, frequency and bandwidth read there.

#include "processor/stages/PlaybackStage.h"

#include "partials/ZiruPartials.h"
#include "processor/engine/Patcher.h"

#include <algorithm>
#include <cmath>

namespace ko
{

void PartialsPlayback::setSampleRate(int rate)
{
  timeModGlide.setGlideTime(0.1f, static_cast<float>(rate));
  timeGlide.setGlideTime(0.1f, static_cast<float>(rate));
  const float e = std::exp(-6.2831855f * 3200.f / static_cast<float>(rate));
  timeSlew[0] = ampSlew[0] = 1.f - e;
  timeSlew[1] = ampSlew[1] = e;
}

void PartialsPlayback::reset()
{
  timeModGlide.clear();
  durationSeen = 1.f;
  std::memset(frameIndex, 0, sizeof frameIndex);
  std::memset(loopOffset, 0, sizeof loopOffset);
  std::memset(previousGate, 0, sizeof previousGate);
  std::memset(previousTime, 0, sizeof previousTime);
  std::memset(smoothedTime, 0, sizeof smoothedTime);
  std::memset(smoothedAmp, 0, sizeof smoothedAmp);
  slewSeen = 0.f;
  ampOut = freqOut = bwOut = SignalBlock{};
}

namespace
{

// Per lane: the tilt weight -0.5 + 4 i / 63 and the shape cap 16 / (i + 1).
struct LaneTables
{
  float tilt[kVoicePartials];
  float cap[kVoicePartials];
  LaneTables()
  {
    for (int i = 0; i < kVoicePartials; ++i)
    {
      tilt[i] = -0.5f + 4.f * static_cast<float>(i) / 63.f;
      cap[i] = 16.f / static_cast<float>(i + 1);
    }
  }
};
const LaneTables kLanes;

}  // namespace

void PartialsPlayback::process(SignalBlock* d, const ZiruPartials* set, float inverseSampleRate,
                               const PlaybackParams& P)
{
  if (!set)
  {
    ampOut = freqOut = bwOut = SignalBlock{};
    return;
  }
  const int n = static_cast<int>(std::min<size_t>(set->partials.size(), kVoicePartials));
  const float duration = set->timeRange.second;

  const float tp = timeGlide(P.partialsTime)[0];
  const float mp = timeModGlide(P.partialsTimeP)[0];
  float x[kVoicePartials];
  for (int i = 0; i < kVoicePartials; ++i)
    x[i] = d[patcher::kPartialsTime][i] * mp + tp +
           d[patcher::kPartialsTimeAdd][i] * std::exp2(d[patcher::kPartialsTimeExponent][i]);

  const bool durationChanged = duration != durationSeen;
  if (durationChanged)
    durationSeen = duration;

  for (int p = 0; p < n; ++p)
  {
    const float g = d[patcher::kPartialsLoopGate][p];
    if ((g != previousGate[p] && g > 0.0001f) || durationChanged)
    {
      loopOffset[p] = 0.f;
      previousTime[p] = x[p];
      smoothedTime[p] = x[p];
    }
    previousGate[p] = g;
  }

  if (P.partialsLoop > 0.5f)
  {
    const float start = P.partialsLoopStart;
    const float end = P.partialsLoopEnd;
    for (int p = 0; p < n; ++p)
    {
      if (!(previousGate[p] > 0.0001f || P.partialsLoop > 1.5f))
        continue;
      if (x[p] > previousTime[p] && x[p] - loopOffset[p] > end)
      {
        loopOffset[p] = x[p] - start;
        smoothedTime[p] = start;
      }
      else if (x[p] < previousTime[p] && x[p] - loopOffset[p] < start)
      {
        loopOffset[p] = x[p] - end;
        smoothedTime[p] = end;
      }
    }
  }

  for (int i = 0; i < kVoicePartials; ++i)
  {
    previousTime[i] = x[i];
    x[i] -= loopOffset[i];
  }

  if (P.partialsSlew != slewSeen)
  {
    const float s = std::max(P.partialsSlew, 1e-7f);
    slewSeen = s;
    const float k = std::exp(-402.12387f * inverseSampleRate / s);
    timeSlew[0] = ampSlew[0] = 1.f - k;
    timeSlew[1] = ampSlew[1] = k;
  }

  for (int i = 0; i < kVoicePartials; ++i)
  {
    smoothedTime[i] = timeSlew[0] * x[i] + timeSlew[1] * smoothedTime[i];
    x[i] = smoothedTime[i];
  }

  for (int p = 0; p < n; ++p)
  {
    const ZiruPartial& partial = set->partials[static_cast<size_t>(p)];
    // The frames readable in the four tracks read here.
    const size_t frames = std::min(std::min(partial.time.size(), partial.amp.size()),
                                   std::min(partial.freq.size(), partial.bw.size()));
    if (frames == 0)
    {
      ampOut[p] = freqOut[p] = bwOut[p] = 0.f;
      continue;
    }
    const float* time = partial.time.data();
    const float t = x[p] * duration;
    const size_t last = frames - 1;
    if (!(t > time[0]))
    {
      ampOut[p] = 0.f;
      freqOut[p] = partial.freq[0];
      bwOut[p] = partial.bw[0];
    }
    else if (t >= time[last])
    {
      ampOut[p] = 0.f;
      freqOut[p] = partial.freq[last];
      bwOut[p] = partial.bw[last];
    }
    else
    {
      // frames >= 2 here: time[0] < t < time[last].
      size_t k = std::min<size_t>(frameIndex[p], last - 1);
      if (!(time[k] <= t && t < time[k + 1]))
      {
        while (k + 1 < last && time[k + 1] <= t)
          ++k;
        while (k > 0 && time[k] > t)
          --k;
      }
      frameIndex[p] = static_cast<uint32_t>(k);
      const float span = time[k + 1] - time[k];
      const float f = span > 0.f ? (t - time[k]) / span : 0.f;
      ampOut[p] = (partial.amp[k] + f * (partial.amp[k + 1] - partial.amp[k])) * 64.f;
      freqOut[p] = partial.freq[k] + f * (partial.freq[k + 1] - partial.freq[k]);
      bwOut[p] = partial.bw[k] + f * (partial.bw[k + 1] - partial.bw[k]);
    }
  }

  const float tilt = P.partialsTilt;
  for (int i = 0; i < kVoicePartials; ++i)
    ampOut[i] *= std::max(1.f + tilt * kLanes.tilt[i], 0.f);

  const float shape = P.partialsShape;
  const float depth = std::fabs(shape);
  for (int i = 0; i < kVoicePartials; ++i)
  {
    const float a = ampOut[i];
    const bool flag = i < n && set->partials[static_cast<size_t>(i)].flag;
    const float base = std::min(kLanes.cap[i], 2.f * a);
    float target;
    if (shape > 0.f)
      target = flag ? base * 1.5f : 0.f;
    else
      target = base * (flag ? 0.5f : 2.f);
    ampOut[i] = a + depth * (target - a);
  }

  for (int i = 0; i < kVoicePartials; ++i)
  {
    smoothedAmp[i] = ampSlew[0] * ampOut[i] + ampSlew[1] * smoothedAmp[i];
    ampOut[i] = smoothedAmp[i];
  }

  for (int i = n; i < kVoicePartials; ++i)
    ampOut[i] = freqOut[i] = bwOut[i] = 0.f;

  timeOut = SignalBlock{};
  for (int i = 0; i < kVoicePartials; ++i)
    timeOut[i] = x[i];
}

}  // namespace ko
