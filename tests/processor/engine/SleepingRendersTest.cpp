// Renders of the factory saw with sleeping on (silent voices asleep and at
// rest, resting modulators and reverb) and off, compared. Where nothing
// moves freely while a voice rests (the space field still, no noise) the
// two agree within -120 dBFS; where the field turns or pulses run, each note
// keeps its level within 0.5 dB and its pitch within a cent, and pulses
// locked to the tempo keep their phase. (A field that carries its points
// away by noise has no such measure: they stand still while a voice rests,
// and how far they would have gone by then is chance.)

#include "EngineFixture.h"

#include "processor/dsp/FloatingPointMode.h"
#include "support/CountingAllocator.h"
#include "tools/make_partials/FactoryPartials.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

using namespace ko;
using namespace ko::test;

namespace
{

constexpr int kRate = 48000;
constexpr int kVectorsPerSecond = kRate / 64;

// One note at a time, each on its own voice after the others have rested
// (some after the 8 s set would have ended, some before), then a chord.
struct Note
{
  double start;
  double length;
  int key;
};
const Note kNotes[] = {
    {0.1, 0.5, 57}, {3.0, 0.6, 64}, {5.0, 0.4, 52}, {14.5, 0.6, 60}, {17.0, 0.5, 69}};
constexpr double kChordStart = 19.0, kChordLength = 0.5;
constexpr double kRenderSeconds = 21.5;

struct Render
{
  std::vector<float> left, right;
  int restingVectors = 0;  // vectors in which some voice rested
};

using Patch = std::function<void(EngineFixture&)>;

// Routes (or unroutes) a patcher source into a destination, the other rows
// as they are.
void route(EngineFixture& f, int source, int destination, bool on)
{
  uint8_t bytes[128];
  for (int i = 0; i < 32; ++i)
  {
    uint32_t row = f.engine->getPatcherRow(i);
    if (i == source)
      row = on ? row | (1u << destination) : row & ~(1u << destination);
    for (int b = 0; b < 4; ++b)
      bytes[4 * i + b] = static_cast<uint8_t>(row >> (8 * b));
  }
  ASSERT_TRUE(f.engine->setPatcherMatrix(Value(bytes, sizeof bytes)));
}

// dither: the resonators' dither, which a sleeping voice drops (it lies
// about at -120 dBFS by itself, so renders to be compared that closely go
// without it).
Render render(bool sleeping, const Patch& patch, bool dither = true)
{
  ScopedFlushToZero flushToZero;  // as process runs
  EngineFixture f(kRate);
  f.engine->switches.skipSilence = sleeping;
  f.engine->switches.dither = dither;
  f.params.setNormalizedValue(Path("input/voices"), Value(1.f));  // 8 voices
  f.context.setTime(true, 0.0, 120.0, kRate);
  patch(f);
  f.engine->setPendingPartials(makeSaw());
  Render r;
  const int total = static_cast<int>(kRenderSeconds * kVectorsPerSecond);
  for (int i = 0; i < total; ++i)
  {
    const double t = static_cast<double>(i) / kVectorsPerSecond;
    const double next = static_cast<double>(i + 1) / kVectorsPerSecond;
    auto at = [&](double when) { return when >= t && when < next; };
    for (const Note& n : kNotes)
    {
      if (at(n.start))
        f.noteOn(n.key, 0.8f);
      if (at(n.start + n.length))
        f.noteOff(n.key);
    }
    for (int key : {48, 55, 62, 67})
    {
      if (at(kChordStart))
        f.noteOn(key, 0.7f);
      if (at(kChordStart + kChordLength))
        f.noteOff(key);
    }
    f.run(1);
    for (const Voice& v : f.engine->voices)
      if (v.resting != Voice::RestHold::kNone)
      {
        ++r.restingVectors;
        break;
      }
  }
  r.left = std::move(f.left);
  r.right = std::move(f.right);
  return r;
}

size_t sampleAt(double seconds)
{
  return static_cast<size_t>(seconds * kRate);
}

double rms(const std::vector<float>& x, size_t from, size_t to)
{
  double s = 0.0;
  for (size_t i = from; i < to; ++i)
    s += double(x[i]) * double(x[i]);
  return std::sqrt(s / double(to - from));
}

// The fundamental of a note of the given key: the autocorrelation's peak
// near the key's period, between samples by a parabola.
double pitch(const std::vector<float>& x, size_t from, size_t to, int key)
{
  const double period = kRate / (440.0 * std::exp2((key - 69) / 12.0));
  auto correlation = [&](int lag)
  {
    double s = 0.0;
    for (size_t i = from; i + size_t(lag) < to; ++i)
      s += double(x[i]) * double(x[i + size_t(lag)]);
    return s;
  };
  int best = 0;
  double bestValue = -1e300;
  for (int lag = int(period * 0.9); lag <= int(period * 1.1) + 1; ++lag)
  {
    const double c = correlation(lag);
    if (c > bestValue)
    {
      bestValue = c;
      best = lag;
    }
  }
  const double a = correlation(best - 1), b = bestValue, c = correlation(best + 1);
  const double shift = 0.5 * (a - c) / (a - 2.0 * b + c);
  return kRate / (best + shift);
}

// The lag (in vectors, within +-lags) at which the two renders' per-vector
// levels agree best over a span.
int bestLag(const Render& a, const Render& b, size_t from, size_t to, int lags)
{
  auto level = [](const Render& r, size_t v)
  {
    double s = 0.0;
    for (size_t i = v * 64; i < v * 64 + 64; ++i)
      s += double(r.left[i]) * double(r.left[i]) + double(r.right[i]) * double(r.right[i]);
    return std::sqrt(s);
  };
  int best = 0;
  double bestScore = -1.0;
  for (int lag = -lags; lag <= lags; ++lag)
  {
    double score = 0.0;
    for (size_t v = from / 64 + size_t(lags); v + size_t(lags) < to / 64; ++v)
      score += level(a, v) * level(b, size_t(int64_t(v) + lag));
    if (score > bestScore)
    {
      bestScore = score;
      best = lag;
    }
  }
  return best;
}

struct ExactCase
{
  const char* name;
  Patch patch;
};

TEST(SleepingRenders, WithNothingMovingFreelyTheyAgreeWithinMinus120Dbfs)
{
  const ExactCase cases[] = {
      {"default patch, field still",
       [](EngineFixture& f)
       {
         f.set("space/speed", 0.f);
         f.set("space/noise", 0.f);
       }},
      {"band-pass resonators and a room",
       [](EngineFixture& f)
       {
         f.set("space/speed", 0.f);
         f.set("space/noise", 0.f);
         f.set("res/mode", 1.f);
         f.set("space/reverb", 2.f);
       }},
      {"resonators through, the envelopes on the amplitudes, gates open",
       [](EngineFixture& f)
       {
         f.set("space/speed", 0.f);
         f.set("space/noise", 0.f);
         f.set("res/mode", 3.f);
         f.set("gates/level", 0.2f);
         route(f, patcher::kPartialsAmp, patcher::kOscAmp, false);
         route(f, patcher::kEnvAll, patcher::kOscAmp, true);
       }},
      {"an LFO on the cutoff",
       [](EngineFixture& f)
       {
         f.set("space/speed", 0.f);
         f.set("space/noise", 0.f);
         f.set("res/freq/lfo/amount", 0.3f);
         f.set("res/freq/lfo/rate", 3.f);
       }},
  };
  for (const ExactCase& c : cases)
  {
    SCOPED_TRACE(c.name);
    const Render on = render(true, c.patch, false);
    const Render off = render(false, c.patch, false);
    EXPECT_GT(on.restingVectors, 5 * kVectorsPerSecond);
    EXPECT_EQ(off.restingVectors, 0);
    ASSERT_EQ(on.left.size(), off.left.size());
    float worst = 0.f, peak = 0.f;
    size_t at = 0;
    for (size_t i = 0; i < on.left.size(); ++i)
    {
      const float d =
          std::max(std::fabs(on.left[i] - off.left[i]), std::fabs(on.right[i] - off.right[i]));
      if (d > worst)
      {
        worst = d;
        at = i;
      }
      peak = std::max(peak, std::fabs(off.left[i]));
    }
    EXPECT_GT(peak, 0.01f);  // the notes were heard
    EXPECT_LE(worst, 1e-6f) << "at " << double(at) / kRate << " s";
  }
}

TEST(SleepingRenders, WithAMovingFieldOrPulsesEachNoteKeepsItsLevelPitchAndPhase)
{
  const ExactCase cases[] = {
      {"default patch", [](EngineFixture&) {}},
      {"a rotating field",
       [](EngineFixture& f)
       {
         f.set("space/speed", 0.5f);
         f.set("space/field", 1.f);
       }},

      {"pulses locked to the tempo on the amplitudes",
       [](EngineFixture& f)
       {
         f.set("pulses/sync", 1.f);
         f.set("pulses/level1", 1.f);
         f.set("pulses/noise", 0.2f);
         // Pulse 1 into the amplitudes beside the partials' own.
         route(f, patcher::kPulse1, patcher::kOscAmp, true);
       }},
  };
  for (const ExactCase& c : cases)
  {
    SCOPED_TRACE(c.name);
    const Render on = render(true, c.patch);
    const Render off = render(false, c.patch);
    EXPECT_GT(on.restingVectors, 5 * kVectorsPerSecond);
    for (const Note& n : kNotes)
    {
      SCOPED_TRACE(testing::Message() << "note at " << n.start << " s");
      const size_t from = sampleAt(n.start + 0.05), to = sampleAt(n.start + n.length);
      const double a = std::hypot(rms(on.left, from, to), rms(on.right, from, to));
      const double b = std::hypot(rms(off.left, from, to), rms(off.right, from, to));
      ASSERT_GT(b, 1e-3);
      EXPECT_LE(std::fabs(20.0 * std::log10(a / b)), 0.5);
      const double fa = pitch(on.left, from, to, n.key), fb = pitch(off.left, from, to, n.key);
      EXPECT_LE(std::fabs(1200.0 * std::log2(fa / fb)), 1.0) << fa << " Hz against " << fb;
      EXPECT_EQ(bestLag(on, off, from, to, 12), 0);
    }
  }
}

TEST(SleepingRenders, RestingAndWakingAllocateNothing)
{
  ScopedFlushToZero flushToZero;
  EngineFixture f(kRate);
  f.params.setNormalizedValue(Path("input/voices"), Value(1.f));
  f.set("res/freq/lfo/amount", 0.2f);
  f.set("pulses/level1", 1.f);
  f.engine->setPendingPartials(makeSaw());
  f.run(2);
  for (int k = 0; k < 3; ++k)
    f.noteOn(50 + 4 * k);
  f.run(200);
  for (int k = 0; k < 3; ++k)
    f.noteOff(50 + 4 * k);
  // Until every voice rests (the gates' fade, then the wait before a rest).
  int vectors = 0;
  auto allResting = [&]
  {
    for (const Voice& v : f.engine->voices)
      if (v.resting == Voice::RestHold::kNone)
        return false;
    return true;
  };
  for (; vectors < 30 * kVectorsPerSecond && !allResting(); ++vectors)
    f.run(1);
  ASSERT_TRUE(allResting());
  test::AllocationCounter counter;
  f.run(100);            // resting, an LFO still moving
  f.set("res/q", 0.6f);  // a setting changed while resting
  f.run(10);
  f.noteOn(62);  // a voice wakes and brings its states up to date
  f.run(100);
  f.noteOff(62);
  f.run(10);
  EXPECT_EQ(counter.count(), 0u);
  EXPECT_GT(f.peak(f.left.size() - 120 * 64), 1e-3f);
}

}  // namespace
