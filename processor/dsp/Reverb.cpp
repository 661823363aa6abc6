#include "processor/dsp/Reverb.h"

#include <algorithm>
#include <cmath>

namespace ko
{

namespace
{

struct ElementSpec
{
  float capacity;  // samples at up to 48 kHz
  float gain;
  float k;  // delay = k * S samples
};

const ElementSpec kAllpassSpecs[Reverb::kAllpasses] = {
    {436.f, 0.75f, 0.00476f}, {436.f, 0.7f, 0.00358f}, {936.f, 0.625f, 0.00973f},
    {936.f, 0.625f, 0.0083f}, {2536.f, 0.7f, 0.029f},  {2536.f, 0.7f, 0.021f},
    {7936.f, 0.6f, 0.078f},   {7936.f, 0.6f, 0.09f},   {9936.f, 0.5f, 0.111f},
    {9936.f, 0.5f, 0.096f},
};
constexpr float kLoopDelayCapacity = 3500.f;
constexpr float kLoopLeftK = 0.0313f;
constexpr float kLoopRightK = 0.0371f;

// Crossfade weight of head B against head A: 0 at k = 0 and 32, 1 at 16 and 48.
struct Crossfade
{
  float w[kFloatsPerVector];
  Crossfade()
  {
    for (size_t k = 0; k < kFloatsPerVector; ++k)
    {
      const size_t m = k % 32;
      w[k] = m <= 16 ? float(m) / 16.f : float(32 - m) / 16.f;
    }
  }
};
const Crossfade kCrossfade;

// Every sample is 0 (of either sign).
inline bool isSilent(const SignalBlock& b)
{
  bool silent = true;
  for (float x : b)
    silent = silent && x == 0.f;
  return silent;
}

inline float atLeast(float x, float lo)
{
  return x > lo ? x : lo;
}  // NaN gives lo

}  // namespace

void InterpolatedDelay::setDelayTime(float d)
{
  if (buffer.size() < 2)
    return;
  const float longest = float(buffer.size() - 2);
  if (!(d >= 0.f))
    d = 0.f;
  if (d > longest)
    d = longest;
  int32_t n = int32_t(d);
  const float f = d - float(n);
  float frac = f;
  if (n > 0 && f < 0.618f)
  {
    n -= 1;
    frac = f + 1.f;
  }
  delay = n;
  const float e = frac - 1.f;
  coefficient = -0.53f * e + 0.24f * e * e;
}

float InterpolatedDelay::step(float input)
{
  buffer[writePosition] = input;
  const float s = buffer[(writePosition - uint64_t(int64_t(delay))) & mask];
  writePosition = (writePosition + 1) & mask;
  const float out = coefficient * (s - y1) + x1;
  x1 = s;
  y1 = out;
  return out;
}

void CrossfadedDelay::setMaxDelay(float samples)
{
  if (!(samples >= 0.f))
    samples = 0.f;
  if (samples > 16777216.f)
    samples = 16777216.f;
  const size_t needed = size_t(samples) + 64;
  size_t p = 1;
  while (p < needed)
    p <<= 1;
  for (InterpolatedDelay* h : {&a, &b})
  {
    h->buffer.assign(p, 0.f);
    h->mask = p - 1;
    h->writePosition = 0;
  }
}

namespace
{

// A head's state held in locals over a run of samples, stepping as
// InterpolatedDelay::step does: the compiler keeps it in registers instead of
// reloading it around every store into the ring.
struct HeadRun
{
  float* ring;
  uint64_t mask;
  uint64_t writePosition;
  int32_t delay;
  float coefficient;
  float x1;
  float y1;

  explicit HeadRun(InterpolatedDelay& h)
      : ring(h.buffer.data()), mask(h.mask), writePosition(h.writePosition), delay(h.delay),
        coefficient(h.coefficient), x1(h.x1), y1(h.y1)
  {
  }
  // After the head's setDelayTime.
  void takeDelay(const InterpolatedDelay& h)
  {
    delay = h.delay;
    coefficient = h.coefficient;
  }
  float step(float input)
  {
    ring[writePosition] = input;
    const float s = ring[(writePosition - uint64_t(int64_t(delay))) & mask];
    writePosition = (writePosition + 1) & mask;
    const float out = coefficient * (s - y1) + x1;
    x1 = s;
    y1 = out;
    return out;
  }
  void save(InterpolatedDelay& h) const
  {
    h.writePosition = writePosition;
    h.x1 = x1;
    h.y1 = y1;
  }
};

}  // namespace

SignalBlock CrossfadedDelay::process(SignalBlock input, SignalBlock delayTime)
{
  SignalBlock out;
  if (a.buffer.empty() || b.buffer.empty())
    return out;
  // Head b takes its delay at samples 0 and 32, head a at 16 and 48.
  b.setDelayTime(delayTime[0]);
  HeadRun ha(a), hb(b);
  for (size_t k = 0; k < kFloatsPerVector; ++k)
  {
    if (k == 16 || k == 48)
    {
      a.setDelayTime(delayTime[k]);
      ha.takeDelay(a);
    }
    if (k == 32)
    {
      b.setDelayTime(delayTime[k]);
      hb.takeDelay(b);
    }
    const float va = ha.step(input[k]);
    const float vb = hb.step(input[k]);
    out[k] = va + (vb - va) * kCrossfade.w[k];
  }
  ha.save(a);
  hb.save(b);
  return out;
}

void CrossfadedDelay::skip(const SignalBlock& delayTime)
{
  if (a.buffer.empty() || b.buffer.empty())
    return;
  // The last delay times process would have set (samples 48 and 32).
  a.setDelayTime(delayTime[48]);
  b.setDelayTime(delayTime[32]);
}

void CrossfadedDelay::clear()
{
  for (InterpolatedDelay* h : {&a, &b})
  {
    for (float& s : h->buffer)
      s = 0.f;
    h->x1 = 0.f;
    h->y1 = 0.f;
  }
}

SignalBlock OnePoleLowpass::process(SignalBlock x)
{
  SignalBlock out;
  for (size_t k = 0; k < kFloatsPerVector; ++k)
  {
    y = b0 * x[k] + a * y;
    out[k] = y;
  }
  return out;
}

ReverbRoom reverbRoom(int room)
{
  switch (room)
  {
    case 1:
      return {0.0675f, 0.0675f, -4398.23f, 0.16f};
    case 2:
      return {0.145f, 0.145f, -5654.8667f, 0.2f};
    case 3:
      return {0.275f, 0.275f, -7539.8228f, 0.28f};
    default:
      return {0.5f, 0.5f, -628.31854f, 0.f};
  }
}

// The loop gain that takes 60 dB off in P seconds, P = 0.8 * 25^decay, when
// one pass through a chain lasts 0.5 * size seconds.
float reverbLoopGain(float size, float decay)
{
  if (decay >= 1.f)
    return 1.f;
  // 0.8 + (20 - 0.8) * 0.8 * ((20 / 0.8)^decay - 1) / (20 - 0.8)
  const float lo = 0.8f, hi = 20.f;
  const float shaped = lo * (std::pow(hi / lo, decay) - 1.f) / (hi - lo);
  const float p = lo + (hi - lo) * shaped;
  const float r = float(double(p) / (double(size) * 0.5));
  return std::exp2(-9.965784f / r);
}

void Reverb::setup(int rate)
{
  sampleRate = rate;
  const float sr = float(rate);
  gainGlide.setGlideTime(0.1f, sr);
  sizeGlide.setGlideTime(0.1f, sr);
  // The capacities cover every room up to 48 kHz; above it they grow with
  // the rate (bounded at 16 times, 768 kHz).
  float scale = sr / 48000.f;
  if (!(scale >= 1.f))
    scale = 1.f;
  if (scale > 16.f)
    scale = 16.f;
  for (int i = 0; i < kAllpasses; ++i)
  {
    allpasses[i].gain = kAllpassSpecs[i].gain;
    allpasses[i].delay.setMaxDelay(kAllpassSpecs[i].capacity * scale);
  }
  dl1.setMaxDelay(kLoopDelayCapacity * scale);
  dl2.setMaxDelay(kLoopDelayCapacity * scale);
  longestRing = std::max(dl1.bufferLength(), dl2.bufferLength());
  for (const ReverbAllpass& ap : allpasses)
    longestRing = std::max<uint64_t>(longestRing, ap.delay.bufferLength());
  // The rings are new and hold zeros.
  zeroWrites = longestRing;
  resting = false;
  setUpDone = true;
}

void Reverb::reset()
{
  gainGlide.clear();
  sizeGlide.clear();
  for (ReverbAllpass& ap : allpasses)
  {
    ap.delay.clear();
    ap.feedback = SignalBlock{};
  }
  dl1.clear();
  dl2.clear();
  feedbackLeft = SignalBlock{};
  feedbackRight = SignalBlock{};
  lp1.y = 0.f;
  lp2.y = 0.f;
  // Every ring holds zeros again.
  zeroWrites = longestRing;
  resting = false;
}

void Reverb::setDamping(float minusTwoPiCutoff)
{
  const float sr = sampleRate > 0 ? float(sampleRate) : 48000.f;
  const float a = std::exp(minusTwoPiCutoff / sr);
  lp1.setCoefficient(a);
  lp2.setCoefficient(a);
}

void Reverb::setRoom(const ReverbRoom& room)
{
  size = room.size;
  decay = room.decay;
  setDamping(room.minusTwoPiCutoff);
}

SignalBlock Reverb::_allpass(int index, float k, const SignalBlock& x, const SignalBlock& s)
{
  ReverbAllpass& ap = allpasses[index];
  const float c = ap.gain;
  SignalBlock t, y, delayTime;
  for (size_t i = 0; i < kFloatsPerVector; ++i)
  {
    t[i] = x[i] + c * ap.feedback[i];
    y[i] = ap.feedback[i] - c * t[i];
    delayTime[i] = atLeast(k * s[i], 64.f) - 64.f;
  }
  wroteZeros = wroteZeros && isSilent(t);
  ap.feedback = ap.delay.process(t, delayTime);
  return y;
}

bool Reverb::_atRest() const
{
  if (zeroWrites < longestRing || lp1.y != 0.f || lp2.y != 0.f || !isSilent(feedbackLeft) ||
      !isSilent(feedbackRight) || !dl1.interpolatorsAtRest() || !dl2.interpolatorsAtRest())
    return false;
  for (const ReverbAllpass& ap : allpasses)
    if (!ap.delay.interpolatorsAtRest() || !isSilent(ap.feedback))
      return false;
  return true;
}

void Reverb::_skip(const SignalBlock& s)
{
  SignalBlock delayTime;
  for (int index = 0; index < kAllpasses; ++index)
  {
    const float k = kAllpassSpecs[index].k;
    for (size_t i = 0; i < kFloatsPerVector; ++i)
      delayTime[i] = atLeast(k * s[i], 64.f) - 64.f;
    allpasses[index].delay.skip(delayTime);
  }
  SignalBlock dt1, dt2;
  for (size_t i = 0; i < kFloatsPerVector; ++i)
  {
    dt1[i] = atLeast(kLoopLeftK * s[i] - 64.f, 0.f);
    dt2[i] = atLeast(kLoopRightK * s[i] - 64.f, 0.f);
  }
  dl1.skip(dt1);
  dl2.skip(dt2);
}

std::pair<SignalBlock, SignalBlock> Reverb::process(SignalBlock input)
{
  if (!setUpDone)
    return {SignalBlock{}, SignalBlock{}};

  const float g = reverbLoopGain(size, decay);
  const SignalBlock gA = gainGlide(g);
  SignalBlock s = sizeGlide(2.f * size);
  const float sr = float(sampleRate);
  for (float& v : s)
    v *= sr;

  const bool silentIn = isSilent(input);
  resting = skipSilence && silentIn && _atRest();
  if (resting)
  {
    _skip(s);
    return {SignalBlock{}, SignalBlock{}};
  }
  // What the loop delays take in this vector is written too.
  wroteZeros = silentIn && isSilent(feedbackLeft) && isSilent(feedbackRight);

  SignalBlock y = _allpass(0, kAllpassSpecs[0].k, input, s);
  y = _allpass(1, kAllpassSpecs[1].k, y, s);
  y = _allpass(2, kAllpassSpecs[2].k, y, s);
  y = _allpass(3, kAllpassSpecs[3].k, y, s);

  SignalBlock dt1, dt2;
  for (size_t i = 0; i < kFloatsPerVector; ++i)
  {
    dt1[i] = atLeast(kLoopLeftK * s[i] - 64.f, 0.f);
    dt2[i] = atLeast(kLoopRightK * s[i] - 64.f, 0.f);
  }
  const SignalBlock d1 = dl1.process(feedbackLeft, dt1);
  SignalBlock l;
  for (size_t i = 0; i < kFloatsPerVector; ++i)
    l[i] = y[i] + d1[i];
  l = _allpass(6, kAllpassSpecs[6].k, _allpass(4, kAllpassSpecs[4].k, l, s), s);

  const SignalBlock d2 = dl2.process(feedbackRight, dt2);
  SignalBlock r;
  for (size_t i = 0; i < kFloatsPerVector; ++i)
    r[i] = y[i] + d2[i];
  r = _allpass(7, kAllpassSpecs[7].k, _allpass(5, kAllpassSpecs[5].k, r, s), s);

  SignalBlock tailLeft = _allpass(8, kAllpassSpecs[8].k, l, s);
  SignalBlock tailRight = _allpass(9, kAllpassSpecs[9].k, r, s);
  for (size_t i = 0; i < kFloatsPerVector; ++i)
  {
    tailLeft[i] *= gA[i];
    tailRight[i] *= gA[i];
  }
  feedbackRight = lp1.process(tailLeft);
  feedbackLeft = lp2.process(tailRight);
  zeroWrites = wroteZeros ? std::min(zeroWrites + kFloatsPerVector, longestRing) : 0;
  return {l, r};
}

}  // namespace ko
