#include "processor/dsp/Reverb.h"

#include "core/RingLength.h"
#include "processor/dsp/simd/Lanes4.h"
#include "processor/dsp/simd/Multi.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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

// Crossfade weight of head B against head A: 0 where head b's turns start, 1
// where head a's do.
struct Crossfade
{
  float w[kFloatsPerVector];
  Crossfade()
  {
    constexpr size_t kTurn = CrossfadedDelay::kTurn;
    for (size_t k = 0; k < kFloatsPerVector; ++k)
    {
      const size_t m = k % (2 * kTurn);
      w[k] = m <= kTurn ? float(m) / float(kTurn) : float(2 * kTurn - m) / float(kTurn);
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

// Below -130 dBFS: what the reverb may drop once its rings hold nothing
// louder (a NaN is not quiet).
constexpr float kRestLevel = 3.1622776e-7f;
inline bool isQuiet(float x)
{
  return std::fabs(x) <= kRestLevel;
}
inline bool isQuiet(const SignalBlock& b)
{
  bool quiet = true;
  for (float x : b)
    quiet = quiet && isQuiet(x);
  return quiet;
}
inline bool isQuiet(const InterpolatedDelay& h)
{
  return isQuiet(h.x1) && isQuiet(h.y1);
}

inline float atLeast(float x, float lo)
{
  return x > lo ? x : lo;
}  // NaN gives lo

// The delay times of a delay of k times the size less 64 samples (at least
// 0), at the samples a crossfaded delay reads from `from` on: the first
// sample of every turn (of the last turns, for a skipped delay). Other
// samples are left as they are.
void setDelayTimes(SignalBlock& delayTime, float k, const SignalBlock& s, size_t from = 0)
{
  for (size_t i = from; i < kFloatsPerVector; i += CrossfadedDelay::kTurn)
    delayTime[i] = atLeast(k * s[i], 64.f) - 64.f;
}

}  // namespace

void InterpolatedDelay::setDelayTime(float d)
{
  if (ringLength() < 2)
    return;
  const float longest = float(ringLength() - 2);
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

void CrossfadedDelay::setMaxDelay(float samples)
{
  if (!(samples >= 0.f))
    samples = 0.f;
  if (samples > 16777216.f)
    samples = 16777216.f;
  const size_t p = ringLength(size_t(samples) + 64);
  line.assign(p, 0.f);
  for (InterpolatedDelay* h : {&a, &b})
  {
    h->ring = line.data();
    h->mask = p - 1;
    h->writePosition = 0;
  }
}

CrossfadedDelay::CrossfadedDelay(const CrossfadedDelay& other)
    : a(other.a), b(other.b), line(other.line)
{
  a.ring = b.ring = line.empty() ? nullptr : line.data();
}

CrossfadedDelay& CrossfadedDelay::operator=(const CrossfadedDelay& other)
{
  if (this != &other)
  {
    a = other.a;
    b = other.b;
    line = other.line;
    a.ring = b.ring = line.empty() ? nullptr : line.data();
  }
  return *this;
}

SignalBlock CrossfadedDelay::process(SignalBlock input, SignalBlock delayTime)
{
  SignalBlock out;
  if (line.empty())
    return out;
  for (size_t k = 0; k < kFloatsPerVector; ++k)
  {
    if (k % kTurn == 0)
      (isHeadATurn(k / kTurn) ? a : b).setDelayTime(delayTime[k]);
    const float va = a.step(input[k]);
    const float vb = b.step(input[k]);
    out[k] = va + (vb - va) * kCrossfade.w[k];
  }
  return out;
}

namespace
{

// The heads of up to six delays, one per lane: three SSE vectors whose
// recursions the processor overlaps.
using HeadLanes = simd::Multi<simd::Lanes4, 3>;
constexpr int kGroupHeads = HeadLanes::kWidth;
constexpr int kGroupDelays = kGroupHeads / 2;

// A head's delays and coefficients for the vector, taken in the order
// process takes them, one entry a turn. Returns false (the head as it was)
// when a read could reach a sample written later in the vector.
struct HeadPlan
{
  int32_t delay[CrossfadedDelay::kTurns];
  float coefficient[CrossfadedDelay::kTurns];
};

template <bool kHeadA>
bool planHead(InterpolatedDelay& h, const SignalBlock& delayTime, HeadPlan& plan)
{
  const int32_t oldDelay = h.delay;
  const float oldCoefficient = h.coefficient;
#pragma GCC unroll 4
  for (size_t q = 0; q < CrossfadedDelay::kTurns; ++q)
  {
    if (CrossfadedDelay::isHeadATurn(q) == kHeadA)
      h.setDelayTime(delayTime[q * CrossfadedDelay::kTurn]);
    plan.delay[q] = h.delay;
    plan.coefficient[q] = h.coefficient;
  }
  const int64_t safe = int64_t(h.ringLength()) - int64_t(kFloatsPerVector);
  for (int32_t d : plan.delay)
    if (d < 0 || int64_t(d) > safe)
    {
      h.delay = oldDelay;
      h.coefficient = oldCoefficient;
      return false;
    }
  return true;
}

// Writes the vector's input into the ring and gathers what the head reads
// at each sample into lane `lane` of reads (sample-major), and its
// coefficient for each turn into coefficients (turn-major). Every write comes first: no read reaches a sample written
// later in the vector (planHead saw to it), so each read finds what process
// would have found.
void gatherHead(InterpolatedDelay& h, const SignalBlock& input, const HeadPlan& plan, int lane,
                float* reads, float* coefficients)
{
  float* ring = h.ring;
  const uint64_t mask = h.mask;
  const uint64_t start = h.writePosition;
  const size_t before = std::min<size_t>(kFloatsPerVector, size_t(mask + 1 - start));
  std::memcpy(ring + start, input.data, before * sizeof(float));
  std::memcpy(ring, input.data + before, (kFloatsPerVector - before) * sizeof(float));
  constexpr size_t kTurn = CrossfadedDelay::kTurn;
  for (size_t q = 0; q < CrossfadedDelay::kTurns; ++q)
  {
    const uint64_t first = (start + kTurn * q - uint64_t(int64_t(plan.delay[q]))) & mask;
    float* r = reads + kTurn * q * kGroupHeads + size_t(lane);
    if (first + kTurn <= mask + 1)
      for (size_t i = 0; i < kTurn; ++i)
        r[i * kGroupHeads] = ring[first + i];
    else
      for (size_t i = 0; i < kTurn; ++i)
        r[i * kGroupHeads] = ring[(first + i) & mask];
    coefficients[q * kGroupHeads + size_t(lane)] = plan.coefficient[q];
  }
  h.writePosition = (start + kFloatsPerVector) & mask;
}

}  // namespace

void CrossfadedDelay::processGroup(const DelayJob* jobs, int count)
{
  using V = HeadLanes;
  for (int first = 0; first < count; first += kGroupDelays)
  {
    const int n = std::min(count - first, kGroupDelays);
    alignas(16) float reads[kFloatsPerVector * kGroupHeads] = {};
    alignas(16) float coefficients[kTurns * kGroupHeads] = {};
    alignas(16) float x1[kGroupHeads] = {};
    alignas(16) float y1[kGroupHeads] = {};
    bool grouped[kGroupDelays] = {};
    for (int j = 0; j < n; ++j)
    {
      const DelayJob& job = jobs[first + j];
      CrossfadedDelay& d = *job.delay;
      if (d.line.empty())
      {
        *job.output = SignalBlock{};
        continue;
      }
      HeadPlan planA, planB;
      if (!planHead<true>(d.a, *job.delayTime, planA))
        continue;
      if (!planHead<false>(d.b, *job.delayTime, planB))
      {
        // Head a back to where it was, for process.
        d.a.delay = planA.delay[0];
        d.a.coefficient = planA.coefficient[0];
        continue;
      }
      grouped[j] = true;
      gatherHead(d.a, *job.input, planA, 2 * j, reads, coefficients);
      gatherHead(d.b, *job.input, planB, 2 * j + 1, reads, coefficients);
      x1[2 * j] = d.a.x1;
      y1[2 * j] = d.a.y1;
      x1[2 * j + 1] = d.b.x1;
      y1[2 * j + 1] = d.b.y1;
    }

    // out = c (s - y1) + x1, then x1 = s and y1 = out, as InterpolatedDelay::step.
    V::F x = V::load(x1), y = V::load(y1);
    for (size_t q = 0; q < kTurns; ++q)
    {
      const V::F c = V::load(coefficients + q * kGroupHeads);
      for (size_t k = kTurn * q; k < kTurn * q + kTurn; ++k)
      {
        const V::F s = V::load(reads + k * kGroupHeads);
        y = V::add(V::mul(c, V::sub(s, y)), x);
        x = s;
        // The outputs replace the reads, which are not needed again.
        V::store(reads + k * kGroupHeads, y);
      }
    }
    V::store(x1, x);
    V::store(y1, y);

    for (int j = 0; j < n; ++j)
    {
      const DelayJob& job = jobs[first + j];
      CrossfadedDelay& d = *job.delay;
      if (!grouped[j])
      {
        if (!d.line.empty())
          *job.output = d.process(*job.input, *job.delayTime);
        continue;
      }
      d.a.x1 = x1[2 * j];
      d.a.y1 = y1[2 * j];
      d.b.x1 = x1[2 * j + 1];
      d.b.y1 = y1[2 * j + 1];
      SignalBlock& out = *job.output;
      for (size_t k = 0; k < kFloatsPerVector; ++k)
      {
        const float va = reads[k * kGroupHeads + size_t(2 * j)];
        const float vb = reads[k * kGroupHeads + size_t(2 * j + 1)];
        out[k] = va + (vb - va) * kCrossfade.w[k];
      }
    }
  }
}

void CrossfadedDelay::skip(const SignalBlock& delayTime)
{
  if (line.empty())
    return;
  // The last delay times process would have set.
  for (size_t q = kLastTurns / kTurn; q < kTurns; ++q)
    (isHeadATurn(q) ? a : b).setDelayTime(delayTime[q * kTurn]);
}

void CrossfadedDelay::clear()
{
  std::fill(line.begin(), line.end(), 0.f);
  for (InterpolatedDelay* h : {&a, &b})
  {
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
  sampleRate_ = rate;
  const float sr = float(rate);
  gainGlide_.setGlideTime(0.1f, sr);
  sizeGlide_.setGlideTime(0.1f, sr);
  // The capacities cover every room up to 48 kHz; above it they grow with
  // the rate (bounded at 16 times, 768 kHz).
  float scale = sr / 48000.f;
  if (!(scale >= 1.f))
    scale = 1.f;
  if (scale > 16.f)
    scale = 16.f;
  for (int i = 0; i < kAllpasses; ++i)
  {
    allpasses_[i].gain = kAllpassSpecs[i].gain;
    allpasses_[i].delay.setMaxDelay(kAllpassSpecs[i].capacity * scale);
  }
  dl1_.setMaxDelay(kLoopDelayCapacity * scale);
  dl2_.setMaxDelay(kLoopDelayCapacity * scale);
  longestRing_ = std::max(dl1_.bufferLength(), dl2_.bufferLength());
  for (const ReverbAllpass& ap : allpasses_)
    longestRing_ = std::max<uint64_t>(longestRing_, ap.delay.bufferLength());
  // The rings are new and hold zeros.
  zeroWrites_ = longestRing_;
  resting_ = false;
  setUpDone_ = true;
}

void Reverb::reset()
{
  gainGlide_.clear();
  sizeGlide_.clear();
  _clearLines();
  // Every ring holds zeros again.
  zeroWrites_ = longestRing_;
  resting_ = false;
}

void Reverb::setDamping(float minusTwoPiCutoff)
{
  const float sr = sampleRate_ > 0 ? float(sampleRate_) : 48000.f;
  const float a = std::exp(minusTwoPiCutoff / sr);
  lp1_.setCoefficient(a);
  lp2_.setCoefficient(a);
}

void Reverb::setRoom(const ReverbRoom& room)
{
  size = room.size;
  decay = room.decay;
  setDamping(room.minusTwoPiCutoff);
}

SignalBlock Reverb::_allpass(int index, const SignalBlock& x, const SignalBlock& s, SignalBlock& t,
                             SignalBlock& delayTime)
{
  ReverbAllpass& ap = allpasses_[index];
  const float c = ap.gain;
  const float k = kAllpassSpecs[index].k;
  SignalBlock y;
  for (size_t i = 0; i < kFloatsPerVector; ++i)
  {
    t[i] = x[i] + c * ap.feedback[i];
    y[i] = ap.feedback[i] - c * t[i];
  }
  setDelayTimes(delayTime, k, s);
  wroteZeros_ = wroteZeros_ && isQuiet(t);
  return y;
}

bool Reverb::_atRest() const
{
  if (zeroWrites_ < longestRing_ || !isQuiet(lp1_.y) || !isQuiet(lp2_.y) ||
      !isQuiet(feedbackLeft_) || !isQuiet(feedbackRight_))
    return false;
  for (const CrossfadedDelay* d : {&dl1_, &dl2_})
    if (!isQuiet(d->a) || !isQuiet(d->b))
      return false;
  for (const ReverbAllpass& ap : allpasses_)
    if (!isQuiet(ap.delay.a) || !isQuiet(ap.delay.b) || !isQuiet(ap.feedback))
      return false;
  return true;
}

void Reverb::_clearLines()
{
  for (ReverbAllpass& ap : allpasses_)
  {
    ap.delay.clear();
    ap.feedback = SignalBlock{};
  }
  dl1_.clear();
  dl2_.clear();
  feedbackLeft_ = SignalBlock{};
  feedbackRight_ = SignalBlock{};
  lp1_.y = 0.f;
  lp2_.y = 0.f;
}

void Reverb::_skip(const SignalBlock& s)
{
  // A skipped delay only takes the times of its last turns (see
  // CrossfadedDelay::skip).
  constexpr size_t kFrom = CrossfadedDelay::kLastTurns;
  SignalBlock delayTime;
  for (int index = 0; index < kAllpasses; ++index)
  {
    setDelayTimes(delayTime, kAllpassSpecs[index].k, s, kFrom);
    allpasses_[index].delay.skip(delayTime);
  }
  SignalBlock dt1, dt2;
  setDelayTimes(dt1, kLoopLeftK, s, kFrom);
  setDelayTimes(dt2, kLoopRightK, s, kFrom);
  dl1_.skip(dt1);
  dl2_.skip(dt2);
}

std::pair<SignalBlock, SignalBlock> Reverb::process(SignalBlock input)
{
  if (!setUpDone_)
    return {SignalBlock{}, SignalBlock{}};

  const float g = reverbLoopGain(size, decay);
  const SignalBlock gA = gainGlide_(g);
  SignalBlock s = sizeGlide_(2.f * size);
  const float sr = float(sampleRate_);
  for (float& v : s)
    v *= sr;

  const bool silentIn = isSilent(input);
  // Resting leaves everything _atRest looks at as it was (reset and setup
  // end a rest), so a reverb that rested in the last vector still is at rest.
  const bool wasResting = resting_;
  resting_ = skipSilence_ && silentIn && (resting_ || _atRest());
  if (resting_)
  {
    // Everything left lies below the rest level: from here on the reverb
    // holds exact zeros, as a rest needs.
    if (!wasResting)
      _clearLines();
    _skip(s);
    return {SignalBlock{}, SignalBlock{}};
  }
  // What the loop delays take in this vector is written too.
  wroteZeros_ = silentIn && isQuiet(feedbackLeft_) && isQuiet(feedbackRight_);

  // An allpass's output leaves before its delay runs (the delay's output is
  // the next vector's feedback), so the delays run in two groups: the four
  // diffusers with both loop delays, then the six allpasses of the chains,
  // whose inputs wait on the loop delays.
  SignalBlock t[kAllpasses], delayTime[kAllpasses];
  SignalBlock y = _allpass(0, input, s, t[0], delayTime[0]);
  y = _allpass(1, y, s, t[1], delayTime[1]);
  y = _allpass(2, y, s, t[2], delayTime[2]);
  y = _allpass(3, y, s, t[3], delayTime[3]);

  SignalBlock dt1, dt2;
  setDelayTimes(dt1, kLoopLeftK, s);
  setDelayTimes(dt2, kLoopRightK, s);
  SignalBlock d1, d2;
  DelayJob jobs[6];
  for (int i = 0; i < 4; ++i)
    jobs[i] = {&allpasses_[i].delay, &t[i], &delayTime[i], &allpasses_[i].feedback};
  jobs[4] = {&dl1_, &feedbackLeft_, &dt1, &d1};
  jobs[5] = {&dl2_, &feedbackRight_, &dt2, &d2};
  CrossfadedDelay::processGroup(jobs, 6);

  SignalBlock l, r;
  for (size_t i = 0; i < kFloatsPerVector; ++i)
    l[i] = y[i] + d1[i];
  l = _allpass(6, _allpass(4, l, s, t[4], delayTime[4]), s, t[6], delayTime[6]);
  for (size_t i = 0; i < kFloatsPerVector; ++i)
    r[i] = y[i] + d2[i];
  r = _allpass(7, _allpass(5, r, s, t[5], delayTime[5]), s, t[7], delayTime[7]);
  SignalBlock tailLeft = _allpass(8, l, s, t[8], delayTime[8]);
  SignalBlock tailRight = _allpass(9, r, s, t[9], delayTime[9]);
  for (int i = 4; i < kAllpasses; ++i)
    jobs[i - 4] = {&allpasses_[i].delay, &t[i], &delayTime[i], &allpasses_[i].feedback};
  CrossfadedDelay::processGroup(jobs, 6);

  for (size_t i = 0; i < kFloatsPerVector; ++i)
  {
    tailLeft[i] *= gA[i];
    tailRight[i] *= gA[i];
  }
  feedbackRight_ = lp1_.process(tailLeft);
  feedbackLeft_ = lp2_.process(tailRight);
  zeroWrites_ = wroteZeros_ ? std::min(zeroWrites_ + kFloatsPerVector, longestRing_) : 0;
  return {l, r};
}

}  // namespace ko
