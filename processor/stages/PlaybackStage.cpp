// The partials playback: each partial's position in the set, looped and
// smoothed, and its amplitude, frequency and bandwidth read there.

#include "processor/stages/PlaybackStage.h"

#include "partials/ZiruPartials.h"
#include "processor/engine/Patcher.h"

#include "processor/dsp/simd/Lanes4.h"
#include "processor/stages/StageLanes.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ko
{

PartialsPlayback::PartialsPlayback()
{
  std::fill(std::begin(exponentPower), std::end(exponentPower), 1.f);
  std::fill(&frameTimes[0][0], &frameTimes[0][0] + 4 * kVoicePartials,
            std::numeric_limits<float>::quiet_NaN());
}

void PartialsPlayback::newSet()
{
  std::fill(std::begin(frameIndex), std::end(frameIndex), 0u);
  std::fill(std::begin(loopOffset), std::end(loopOffset), 0.f);
  framesSet = nullptr;
}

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
  framesSet = nullptr;
  ampOut = freqOut = bwOut = SignalBlock{};
}

namespace
{

// Per lane: the tilt weight -0.5 + 4 i / 63, the shape cap 16 / (i + 1) and
// the lane's index.
struct LaneTables
{
  alignas(16) float tilt[kVoicePartials];
  alignas(16) float cap[kVoicePartials];
  alignas(16) float index[kVoicePartials];
  LaneTables()
  {
    for (int i = 0; i < kVoicePartials; ++i)
    {
      tilt[i] = -0.5f + 4.f * static_cast<float>(i) / 63.f;
      cap[i] = 16.f / static_cast<float>(i + 1);
      index[i] = static_cast<float>(i);
    }
  }
};
const LaneTables kLanes;

using V = simd::Lanes4;
using F = V::F;
constexpr int kW = V::kWidth;

// Lanes l ... l + 3 below n: all ones, else zeros.
inline F lanesBelow(int l, int n)
{
  return V::less(V::load(kLanes.index + l), V::set(static_cast<float>(n)));
}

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

  // The added time is add * 2^exponent. std::exp2 runs only for an exponent
  // other than the lane's last one and the last one raised (the patcher's
  // blocks mostly hold the same values from vector to vector and often one
  // value in every lane), and only where the product can be other than add
  // itself: with add ±0 and the power finite, the product is add.
  alignas(16) float x[kVoicePartials];
  {
    const SignalBlock& time = d[patcher::kPartialsTime];
    const SignalBlock& add = d[patcher::kPartialsTimeAdd];
    const SignalBlock& exponent = d[patcher::kPartialsTimeExponent];
    const F mpv = V::set(mp), tpv = V::set(tp);
    const F finitePower = V::set(128.f);
    // Lanes mostly share one exponent (a note's value fills the block).
    float lastExponent = std::numeric_limits<float>::quiet_NaN();
    float lastPower = 1.f;
    for (int i = 0; i < kVoicePartials; i += kW)
    {
      const size_t u = static_cast<size_t>(i);
      const F e = V::load(&exponent[u]);
      const F a = V::load(&add[u]);
      const F addItself = V::bitAnd(V::equal(a, V::zero()), V::less(e, finitePower));
      const F changed =
          V::bitAndNot(V::bitOr(V::equal(e, V::load(exponentSeen + i)), addItself), V::allOnes());
      if (V::mask(changed) != 0)
      {
        // Lanes with the exponent last raised take its power at once.
        const F same = V::bitAnd(changed, V::equal(e, V::set(lastExponent)));
        V::store(exponentSeen + i, V::select(changed, e, V::load(exponentSeen + i)));
        V::store(exponentPower + i, V::select(same, V::set(lastPower), V::load(exponentPower + i)));
        for (int rest = V::mask(V::bitAndNot(same, changed)); rest != 0; rest &= rest - 1)
        {
          const int l = i + __builtin_ctz(static_cast<unsigned>(rest));
          const float el = exponentSeen[l];
          if (!(el == lastExponent))
          {
            lastExponent = el;
            lastPower = std::exp2(el);
          }
          exponentPower[l] = lastPower;
        }
      }
      const F product = V::select(addItself, a, V::mul(a, V::load(exponentPower + i)));
      V::store(x + i, V::add(V::add(V::mul(V::load(&time[u]), mpv), tpv), product));
    }
  }

  const bool durationChanged = duration != durationSeen;
  if (durationChanged)
    durationSeen = duration;

  const F threshold = V::set(0.0001f);
  {
    const SignalBlock& gate = d[patcher::kPartialsLoopGate];
    const F always = durationChanged ? V::allOnes() : V::zero();
    for (int i = 0; i < n; i += kW)
    {
      const F below = lanesBelow(i, n);
      const F g = V::load(&gate[static_cast<size_t>(i)]);
      const F prev = V::load(previousGate + i);
      const F edge = V::bitAndNot(V::equal(g, prev), V::greater(g, threshold));
      const F restart = V::bitAnd(below, V::bitOr(edge, always));
      const F xi = V::load(x + i);
      V::store(loopOffset + i, V::select(restart, V::zero(), V::load(loopOffset + i)));
      V::store(previousTime + i, V::select(restart, xi, V::load(previousTime + i)));
      V::store(smoothedTime + i, V::select(restart, xi, V::load(smoothedTime + i)));
      V::store(previousGate + i, V::select(below, g, prev));
    }
  }

  if (P.partialsLoop > 0.5f)
  {
    const F start = V::set(P.partialsLoopStart);
    const F end = V::set(P.partialsLoopEnd);
    const F always = P.partialsLoop > 1.5f ? V::allOnes() : V::zero();
    for (int i = 0; i < n; i += kW)
    {
      const F active = V::bitAnd(
          lanesBelow(i, n), V::bitOr(V::greater(V::load(previousGate + i), threshold), always));
      const F xi = V::load(x + i);
      const F prev = V::load(previousTime + i);
      const F offset = V::load(loopOffset + i);
      const F inLoop = V::sub(xi, offset);
      const F pastEnd = V::bitAnd(active, V::bitAnd(V::greater(xi, prev), V::greater(inLoop, end)));
      const F beforeStart = V::bitAndNot(
          pastEnd, V::bitAnd(active, V::bitAnd(V::less(xi, prev), V::less(inLoop, start))));
      F o = V::select(pastEnd, V::sub(xi, start), offset);
      o = V::select(beforeStart, V::sub(xi, end), o);
      F sm = V::load(smoothedTime + i);
      sm = V::select(pastEnd, start, V::select(beforeStart, end, sm));
      V::store(loopOffset + i, o);
      V::store(smoothedTime + i, sm);
    }
  }

  if (P.partialsSlew != slewSeen)
  {
    const float s = std::max(P.partialsSlew, 1e-7f);
    slewSeen = s;
    const float k = std::exp(-402.12387f * inverseSampleRate / s);
    timeSlew[0] = ampSlew[0] = 1.f - k;
    timeSlew[1] = ampSlew[1] = k;
  }

  {
    const F s0 = V::set(timeSlew[0]), s1 = V::set(timeSlew[1]);
    for (int i = 0; i < kVoicePartials; i += kW)
    {
      const F xi = V::load(x + i);
      V::store(previousTime + i, xi);
      const F sm = V::add(V::mul(s0, V::sub(xi, V::load(loopOffset + i))),
                          V::mul(s1, V::load(smoothedTime + i)));
      V::store(smoothedTime + i, sm);
      V::store(x + i, sm);
      V::store(&timeOut[static_cast<size_t>(i)], sm);
    }
  }

  // The frames: where a partial's position stays between the two frames it
  // was last read between, from the copies of them (the same operations as
  // the lookup below); the others from the set.
  if (set != framesSet)
  {
    framesSet = set;
    std::fill(std::begin(frameTimes[2]), std::end(frameTimes[2]),
              std::numeric_limits<float>::quiet_NaN());
    for (int p = 0; p < kVoicePartials; ++p)
      flagMasks[p] = p < n && set->partials[static_cast<size_t>(p)].flag ? 0xffffffffu : 0u;
  }
  uint64_t lookUp = 0;
  {
    const F dur = V::set(duration), zero = V::zero(), scale = V::set(64.f);
    for (int i = 0; i < kVoicePartials; i += kW)
    {
      const F t = V::mul(V::load(x + i), dur);
      const F t0 = V::load(frameTimes[2] + i), t1 = V::load(frameTimes[3] + i);
      const F inside = V::bitAnd(V::bitAnd(V::greater(t, V::load(frameTimes[0] + i)),
                                           V::less(t, V::load(frameTimes[1] + i))),
                                 V::bitAnd(V::lessEqual(t0, t), V::less(t, t1)));
      lookUp |= static_cast<uint64_t>(static_cast<uint32_t>(V::mask(inside)) ^ ((1u << kW) - 1u))
                << i;
      const F span = V::sub(t1, t0);
      const F f = V::bitAnd(V::greater(span, zero), V::div(V::sub(t, t0), span));
      auto between = [&](int row)
      {
        const F a = V::load(frameValues[row] + i);
        return V::add(a, V::mul(f, V::sub(V::load(frameValues[row + 1] + i), a)));
      };
      const size_t u = static_cast<size_t>(i);
      V::store(&ampOut[u], V::mul(between(0), scale));
      V::store(&freqOut[u], between(2));
      V::store(&bwOut[u], between(4));
    }
  }
  if (n < kVoicePartials)
    lookUp &= (uint64_t{1} << n) - 1u;
  for (; lookUp != 0; lookUp &= lookUp - 1)
  {
    const int p = __builtin_ctzll(lookUp);
    const ZiruPartial& partial = set->partials[static_cast<size_t>(p)];
    frameTimes[2][p] = std::numeric_limits<float>::quiet_NaN();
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
      const float* amp = partial.amp.data() + k;
      const float* freq = partial.freq.data() + k;
      const float* bw = partial.bw.data() + k;
      ampOut[p] = (amp[0] + f * (amp[1] - amp[0])) * 64.f;
      freqOut[p] = freq[0] + f * (freq[1] - freq[0]);
      bwOut[p] = bw[0] + f * (bw[1] - bw[0]);
      // Found by the search, or where the last lookup left it: either way
      // the next position between the same two frames finds them again.
      if (time[k] <= t && t < time[k + 1])
      {
        frameTimes[0][p] = time[0];
        frameTimes[1][p] = time[last];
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

  // Tilt, shape and smoothing of the amplitudes; lanes from n on stay silent.
  const F tilt = V::set(P.partialsTilt);
  const float shape = P.partialsShape;
  const F depth = V::set(std::fabs(shape));
  const F one = V::set(1.f), two = V::set(2.f);
  // Shape > 0: flagged partials get 1.5 base, the others 0; else 0.5 or 2 base.
  const bool keepFlagged = shape > 0.f;
  const F onFlag = V::set(keepFlagged ? 1.5f : 0.5f);
  const F a0 = V::set(ampSlew[0]), a1 = V::set(ampSlew[1]);
  for (int i = 0; i < kVoicePartials; i += kW)
  {
    F a = V::load(&ampOut[static_cast<size_t>(i)]);
    a = V::mul(a, stdMax<V>(V::add(one, V::mul(tilt, V::load(kLanes.tilt + i))), V::zero()));
    const F flag = V::asFloat(V::loadInt(flagMasks + i));
    const F base = stdMin<V>(V::load(kLanes.cap + i), V::mul(two, a));
    const F target = keepFlagged ? V::bitAnd(flag, V::mul(base, onFlag))
                                 : V::mul(base, V::select(flag, onFlag, two));
    a = V::add(a, V::mul(depth, V::sub(target, a)));
    const F sm = V::add(V::mul(a0, a), V::mul(a1, V::load(smoothedAmp + i)));
    V::store(smoothedAmp + i, sm);
    const F below = lanesBelow(i, n);
    V::store(&ampOut[static_cast<size_t>(i)], V::bitAnd(below, sm));
    V::store(&freqOut[static_cast<size_t>(i)],
             V::bitAnd(below, V::load(&freqOut[static_cast<size_t>(i)])));
    V::store(&bwOut[static_cast<size_t>(i)],
             V::bitAnd(below, V::load(&bwOut[static_cast<size_t>(i)])));
  }
}

}  // namespace ko
