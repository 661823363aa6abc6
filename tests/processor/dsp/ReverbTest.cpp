#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "processor/dsp/FloatingPointMode.h"
#include "processor/dsp/Reverb.h"

using namespace ko;

namespace
{

SignalBlock impulseAt(size_t k)
{
  SignalBlock b;
  b[k] = 1.f;
  return b;
}

}  // namespace

TEST(Reverb, DelayBufferSizesAndFractionalDelays)
{
  struct Case
  {
    float samples;
    size_t length;
  } cases[] = {{436.f, 512}, {0.f, 64}, {1984.7f, 2048}, {-5.f, 64}, {NAN, 64}, {9936.f, 16384}};
  for (const Case& c : cases)
  {
    CrossfadedDelay d;
    d.setMaxDelay(c.samples);
    EXPECT_EQ(d.bufferLength(), c.length) << c.samples;
    EXPECT_EQ(d.a.mask, c.length - 1);
    // One line for both heads; a copy's heads read the copy's line.
    EXPECT_EQ(d.a.ring, d.line.data());
    EXPECT_EQ(d.b.ring, d.line.data());
    const CrossfadedDelay copy = d;
    EXPECT_EQ(copy.a.ring, copy.line.data());
    EXPECT_EQ(copy.b.ring, copy.line.data());
    EXPECT_EQ(copy.line, d.line);
  }

  InterpolatedDelay h;
  std::vector<float> ring(64, 0.f);
  h.ring = ring.data();
  h.mask = 63;
  h.setDelayTime(1.3f);
  EXPECT_EQ(h.delay, 0);
  EXPECT_NEAR(h.coefficient, -0.53f * 0.3f + 0.24f * 0.09f, 1e-6f);
  h.setDelayTime(2.7f);
  EXPECT_EQ(h.delay, 2);
  EXPECT_NEAR(h.coefficient, -0.53f * -0.3f + 0.24f * 0.09f, 1e-6f);
  h.setDelayTime(1e9f);  // held inside the ring
  EXPECT_EQ(h.delay, 61);
  h.setDelayTime(NAN);
  EXPECT_EQ(h.delay, 0);
}

TEST(Reverb, DelayLineDelaysAndInterpolates)
{
  CrossfadedDelay d;
  d.setMaxDelay(100.f);
  SignalBlock times;
  for (float& t : times)
    t = 10.f;                       // delay 9 plus the allpass's own sample
  d.process(SignalBlock{}, times);  // both heads take the delay
  SignalBlock out = d.process(impulseAt(0), times);
  for (size_t k = 0; k < 64; ++k)
    EXPECT_EQ(out[k], k == 10 ? 1.f : 0.f) << k;

  // A fractional delay spreads the impulse but keeps its sum.
  for (float& t : times)
    t = 20.5f;
  d.process(SignalBlock{}, times);
  out = d.process(impulseAt(0), times);
  float sum = 0.f;
  for (int v = 0; v < 4; ++v)
  {
    for (size_t k = 0; k < 64; ++k)
    {
      if (v == 0 && k < 19)
      {
        EXPECT_EQ(out[k], 0.f) << k;
      }
      sum += out[k];
    }
    out = d.process(SignalBlock{}, times);
  }
  EXPECT_NEAR(sum, 1.f, 1e-4f);

  CrossfadedDelay empty;
  const SignalBlock silent = empty.process(impulseAt(3), times);
  for (float v : silent)
    EXPECT_EQ(v, 0.f);
}

TEST(Reverb, DelayLineIsTwoHeadsSteppedSampleBySample)
{
  // Delay times that move inside each vector, reach the ring's length and
  // fall to 0, on a ring that wraps many times: the line's output is the
  // crossfade of two heads stepped one sample at a time, each on a ring of
  // its own, bit for bit.
  CrossfadedDelay d;
  d.setMaxDelay(100.f);
  std::vector<float> ringA = d.line, ringB = d.line;
  InterpolatedDelay a = d.a, b = d.b;
  a.ring = ringA.data();
  b.ring = ringB.data();
  uint32_t seed = 5;
  for (int vector = 0; vector < 40; ++vector)
  {
    SignalBlock input, times;
    for (size_t k = 0; k < 64; ++k)
    {
      seed = seed * 1664525u + 1013904223u;
      input[k] = static_cast<float>(seed >> 8) * 1e-7f - 0.8f;
      times[k] = vector % 5 == 3 ? 1e6f : 0.37f * static_cast<float>((vector * 64 + k) % 300);
    }
    if (vector == 7)
      times[16] = NAN;
    const SignalBlock out = d.process(input, times);
    for (size_t k = 0; k < 64; ++k)
    {
      if (k == 16 || k == 48)
        a.setDelayTime(times[k]);
      if (k == 0 || k == 32)
        b.setDelayTime(times[k]);
      const float va = a.step(input[k]);
      const float vb = b.step(input[k]);
      // Head b's weight: 0 at samples 0 and 32, 1 at 16 and 48.
      const size_t m = k % 32;
      const float w = m <= 16 ? static_cast<float>(m) / 16.f : static_cast<float>(32 - m) / 16.f;
      ASSERT_EQ(out[k], va + (vb - va) * w) << vector << " " << k;
    }
  }
}

TEST(Reverb, LoopGainsOfTheRooms)
{
  struct Case
  {
    int room;
    float gain;
  } cases[] = {{1, 0.791f}, {2, 0.675f}, {3, 0.613f}, {0, 0.649f}, {7, 0.649f}, {-1, 0.649f}};
  for (const Case& c : cases)
  {
    const ReverbRoom r = reverbRoom(c.room);
    EXPECT_NEAR(reverbLoopGain(r.size, r.decay), c.gain, 0.001f) << c.room;
  }
  EXPECT_EQ(reverbLoopGain(0.5f, 1.f), 1.f);
  EXPECT_EQ(reverbRoom(0).inputLevel, 0.f);
  EXPECT_EQ(reverbRoom(3).inputLevel, 0.28f);
}

TEST(Reverb, ImpulseResponseOfEachRoom)
{
  const float direct = 0.75f * 0.7f * 0.625f * 0.625f * 0.7f * 0.6f;
  struct Case
  {
    int room;
    float minTail;  // energy after the first vector
  } cases[] = {{1, 1e-4f}, {2, 1e-4f}, {3, 1e-4f}, {0, 1e-4f}};
  for (const Case& c : cases)
  {
    Reverb rv;
    rv.setup(48000);
    rv.reset();
    rv.setRoom(reverbRoom(c.room));
    auto [l, r] = rv.process(impulseAt(5));
    for (size_t k = 0; k < 64; ++k)
    {
      const float want = k == 5 ? direct : 0.f;
      EXPECT_NEAR(l[k], want, 1e-6f) << "room " << c.room << " sample " << k;
      EXPECT_NEAR(r[k], want, 1e-6f) << "room " << c.room << " sample " << k;
    }
    // The tail rings on and dies away.
    float early = 0.f, late = 0.f;
    for (int v = 0; v < 400; ++v)
    {
      auto [tl, tr] = rv.process(SignalBlock{});
      for (size_t k = 0; k < 64; ++k)
      {
        ASSERT_TRUE(std::isfinite(tl[k]) && std::isfinite(tr[k]));
        const float e = tl[k] * tl[k] + tr[k] * tr[k];
        if (v < 50)
          early += e;
        if (v >= 350)
          late += e;
      }
    }
    EXPECT_GT(early, c.minTail) << "room " << c.room;
    EXPECT_LT(late, 0.5f * early) << "room " << c.room;
  }
}

TEST(Reverb, AnechoicAfterSilenceStaysSilentAndResetClears)
{
  Reverb rv;
  rv.setup(44100);
  rv.reset();
  rv.setRoom(reverbRoom(0));
  for (int v = 0; v < 50; ++v)
  {
    auto [l, r] = rv.process(SignalBlock{});
    for (size_t k = 0; k < 64; ++k)
      ASSERT_TRUE(l[k] == 0.f && r[k] == 0.f);
  }
  rv.setRoom(reverbRoom(3));
  for (int v = 0; v < 20; ++v)
    rv.process(impulseAt(0));
  rv.reset();
  rv.setRoom(reverbRoom(0));
  for (int v = 0; v < 50; ++v)
  {
    auto [l, r] = rv.process(SignalBlock{});
    for (size_t k = 0; k < 64; ++k)
      ASSERT_TRUE(l[k] == 0.f && r[k] == 0.f) << v << " " << k;
  }
}

TEST(Reverb, ProcessBeforeSetupIsSilentAndSafe)
{
  Reverb rv;
  rv.setRoom(reverbRoom(2));
  auto [l, r] = rv.process(impulseAt(0));
  for (size_t k = 0; k < 64; ++k)
    EXPECT_TRUE(l[k] == 0.f && r[k] == 0.f);
  rv.reset();
  EXPECT_FALSE(rv.isSetUp());
}

TEST(Reverb, BuffersHoldEveryRoomAtHighSampleRates)
{
  const float k[Reverb::kAllpasses] = {0.00476f, 0.00358f, 0.00973f, 0.0083f, 0.029f,
                                       0.021f,   0.078f,   0.09f,    0.111f,  0.096f};
  for (int rate : {44100, 48000, 88200, 96000, 176400, 192000})
  {
    Reverb rv;
    rv.setup(rate);
    // The largest size any room sets is 0.5: S = 2 * 0.5 * rate.
    const float s = float(rate);
    for (int i = 0; i < Reverb::kAllpasses; ++i)
      EXPECT_GE(float(rv.allpassDelay(i).bufferLength()), k[i] * s + 64.f)
          << rate << " AP" << i + 1;
    EXPECT_GE(float(rv.loopDelay(0).bufferLength()), 0.0313f * s + 64.f) << rate;
    EXPECT_GE(float(rv.loopDelay(1).bufferLength()), 0.0371f * s + 64.f) << rate;
  }
  Reverb at48;
  at48.setup(48000);
  EXPECT_EQ(at48.allpassDelay(0).bufferLength(), 512u);
  EXPECT_EQ(at48.allpassDelay(9).bufferLength(), 16384u);
  EXPECT_EQ(at48.loopDelay(0).bufferLength(), 4096u);
}

TEST(Reverb, LargerRoomsRingLonger)
{
  // With the glides settled, the share of the tail that is left after
  // 0.3 s grows from the small to the large room (60 dB in about 1.0, 1.3
  // and 1.9 s).
  float previous = 0.f;
  for (int room : {1, 2, 3})
  {
    Reverb rv;
    rv.setup(48000);
    rv.reset();
    rv.setRoom(reverbRoom(room));
    for (int v = 0; v < 100; ++v)
      rv.process(SignalBlock{});
    rv.process(impulseAt(0));
    float early = 0.f, late = 0.f;
    for (int v = 0; v < 300; ++v)
    {
      auto [l, r] = rv.process(SignalBlock{});
      for (size_t k = 0; k < 64; ++k)
      {
        const float e = l[k] * l[k] + r[k] * r[k];
        if (v < 75)
          early += e;  // the first 0.1 s
        else if (v >= 225)
          late += e;  // 0.3 s to 0.4 s
      }
    }
    const float share = late / early;
    EXPECT_GT(share, previous) << "room " << room;
    previous = share;
  }
}

// Once its rings hold nothing above -130 dBFS, a reverb fed silence drops
// that and leaves out its delay lines; it must give what it would have
// given but for what it dropped, through the rest and after sound comes
// back, with the room changing while it rests.
TEST(Reverb, RestingInSilenceDropsOnlyWhatLiesBelowMinus130Dbfs)
{
  ko::ScopedFlushToZero flushToZero;  // as the plug-in runs: tails reach exact zeros
  ko::Reverb skipping, plain;
  plain.setSkipSilence(false);
  for (ko::Reverb* r : {&skipping, &plain})
  {
    r->setup(48000);
    r->reset();
  }
  int rested = 0, restedThenSounded = 0;
  bool wasResting = false;
  for (int vector = 0; vector < 95000; ++vector)
  {
    // Bursts after long silences (a tail takes about a minute to reach exact
    // zeros); the room changes while resting.
    const bool burst = vector % 45000 < 20;
    const int room = 1 + (vector / 15000) % 3;
    ko::SignalBlock in;
    if (burst)
      for (size_t i = 0; i < ko::kFloatsPerVector; ++i)
        in[i] = 0.3f * std::sin(0.05f * float(vector * 64 + int(i)));
    std::pair<ko::SignalBlock, ko::SignalBlock> out[2];
    int k = 0;
    for (ko::Reverb* r : {&skipping, &plain})
    {
      r->setRoom(ko::reverbRoom(room));
      out[k++] = r->process(in);
    }
    // A rest drops what is left below -130 dBFS, and nothing else.
    for (size_t i = 0; i < ko::kFloatsPerVector; ++i)
    {
      ASSERT_LE(std::fabs(out[0].first[i] - out[1].first[i]), 3.2e-7f) << "vector " << vector;
      ASSERT_LE(std::fabs(out[0].second[i] - out[1].second[i]), 3.2e-7f) << "vector " << vector;
    }
    EXPECT_FALSE(plain.isResting());
    rested += skipping.isResting() ? 1 : 0;
    if (wasResting && burst)
      ++restedThenSounded;
    wasResting = skipping.isResting();
  }
  EXPECT_GT(rested, 5000);
  EXPECT_GT(restedThenSounded, 0);
}

// Delays run side by side give what each gives on its own, bit for bit, and
// end in the same state: short and long rings, delay times that move within
// a vector, times past the ring (held at its length: those run on their own),
// a time that is not a number, and a delay never set up.
TEST(Reverb, GroupedDelaysMatchDelaysRunOneAtATime)
{
  struct Case
  {
    float capacity;  // setMaxDelay, < 0: never set up
    float time;      // delay time at the vector's start
    float slope;     // change per sample
  } cases[] = {{100.f, 10.f, 0.f}, {436.f, 300.5f, 0.01f}, {2536.f, 1.2f, 0.3f},
               {64.f, 1e9f, 0.f},  {936.f, 900.f, -0.7f},  {3500.f, NAN, 0.f},
               {-1.f, 20.f, 0.f},  {100.f, 99.f, 0.f},     {9936.f, 5328.4f, 0.02f}};
  constexpr int n = sizeof cases / sizeof cases[0];
  CrossfadedDelay alone[n], grouped[n];
  for (int i = 0; i < n; ++i)
    if (cases[i].capacity >= 0.f)
    {
      alone[i].setMaxDelay(cases[i].capacity);
      grouped[i].setMaxDelay(cases[i].capacity);
    }
  uint32_t seed = 1;
  auto noise = [&seed]()
  {
    seed = seed * 1664525u + 1013904223u;
    return float(int32_t(seed)) * 4.6566e-10f;
  };
  for (int vector = 0; vector < 300; ++vector)
  {
    SignalBlock inputs[n], times[n], outAlone[n], outGrouped[n];
    DelayJob jobs[n];
    for (int i = 0; i < n; ++i)
    {
      for (size_t k = 0; k < kFloatsPerVector; ++k)
      {
        inputs[i][k] = noise();
        times[i][k] = cases[i].time + cases[i].slope * float(vector * 64 + int(k));
      }
      outAlone[i] = alone[i].process(inputs[i], times[i]);
      jobs[i] = {&grouped[i], &inputs[i], &times[i], &outGrouped[i]};
    }
    CrossfadedDelay::processGroup(jobs, n);
    for (int i = 0; i < n; ++i)
    {
      ASSERT_EQ(0, std::memcmp(outAlone[i].data, outGrouped[i].data, sizeof(SignalBlock)))
          << "case " << i << ", vector " << vector;
      for (const auto& heads :
           {std::make_pair(&alone[i].a, &grouped[i].a), std::make_pair(&alone[i].b, &grouped[i].b)})
      {
        ASSERT_EQ(heads.first->delay, heads.second->delay) << i;
        ASSERT_EQ(heads.first->writePosition, heads.second->writePosition) << i;
        ASSERT_EQ(0, std::memcmp(&heads.first->x1, &heads.second->x1, sizeof(float))) << i;
        ASSERT_EQ(0, std::memcmp(&heads.first->y1, &heads.second->y1, sizeof(float))) << i;
        ASSERT_EQ(0,
                  std::memcmp(&heads.first->coefficient, &heads.second->coefficient, sizeof(float)))
            << i;
      }
      ASSERT_EQ(alone[i].line, grouped[i].line) << i;
    }
  }
}
