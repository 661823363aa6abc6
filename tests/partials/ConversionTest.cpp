// Conversion of analysis partials into the instrument's partials.
#include <gtest/gtest.h>

#include <cjson/cJSON.h>

#include <cmath>
#include <string>

#include "PartialsTestUtils.h"
#include "core/Path.h"
#include "partials/KefoPartials.h"
#include "partials/KefoToZiru.h"

using partials_test::dataPath;

namespace
{

// Tolerance for the time and amplitude tracks. It is tight enough that the hand-worked values
// below must match to float rounding.
constexpr float kTol = 1e-6f;

// Builds one analysis partial with a constant frequency and zero bandwidth and phase on every
// frame. Each track takes the length of time, so amp must be passed with that same length.
KefoPartial analysisPartial(std::vector<float> time, std::vector<float> amp, float hz)
{
  KefoPartial p;
  const size_t n = time.size();
  p.time = std::move(time);
  p.amp = std::move(amp);
  p.freq.assign(n, hz);
  p.bw.assign(n, 0.f);
  p.phase.assign(n, 0.f);
  return p;
}

// The result of one conversion: the converter's success flag, the converted set and everything the
// converter printed to stdout.
struct Converted
{
  bool ok;
  ZiruPartials out;
  std::string log;
};

// Runs the converter with stdout captured, so that tests can match its log lines against expected
// text.
Converted convert(KefoPartials& in)
{
  Converted c;
  testing::internal::CaptureStdout();
  c.ok = kefoToZiruPartials(in, c.out);
  c.log = testing::internal::GetCapturedStdout();
  return c;
}

// Loads a test data file, throws away the loader's printout, then converts the set. A failed load
// is recorded by EXPECT_NE and returned with ok false and an empty set, so the caller's
// ASSERT_TRUE(c.ok) stops the test before anything is used.
Converted convertFile(const char* name)
{
  testing::internal::CaptureStdout();
  std::unique_ptr<KefoPartials> in = loadKefoPartialsFile(ko::Path(dataPath(name).c_str()));
  testing::internal::GetCapturedStdout();
  EXPECT_NE(in, nullptr);
  if (!in)
    return Converted{false, {}, {}};
  return convert(*in);
}

// Compares one track frame by frame. The size check is fatal only inside this helper: on a
// mismatch it returns here and the calling test goes on.
void expectTrack(const std::vector<float>& actual, const std::vector<float>& expected,
                 const char* what)
{
  SCOPED_TRACE(what);
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_NEAR(actual[i], expected[i], kTol) << "frame " << i;
}

}  // namespace

// Two overlapping partials, worked out by hand: slots at 200 and 400 Hz, fades
// of 1 ms (or half the first/last interval), a shift of -8 ms, a peak of
// 0.4 + 0.3 and 32 copies of each partial.
TEST(KefoConversion, SmallFileByHand)
{
  Converted c = convertFile("convert_small.kfo");
  ASSERT_TRUE(c.ok) << c.log;
  // The log reports the moment of most overlap in input time. Subtracting the 8 ms shift from
  // 0.015 gives the maxActiveTime of 0.007 checked below.
  EXPECT_EQ(c.log, "max active partials: 2 at time: 0.015\n");
  const ZiruPartials& out = c.out;
  // Outputs are grouped by input partial: indices 0 to 31 are copies of the 200 Hz partial and 32
  // to 63 are copies of the 400 Hz one.
  ASSERT_EQ(out.partials.size(), 64u);
  EXPECT_EQ(out.fundamental, 100.f);
  EXPECT_EQ(out.version, 0);
  EXPECT_EQ(out.source, ko::TextFragment("two partials"));
  EXPECT_EQ(out.resolution, 50.f);
  EXPECT_EQ(out.windowWidth, 0.04f);
  EXPECT_EQ(out.ampFloor, -90.f);
  EXPECT_EQ(out.freqDrift, 20.f);
  EXPECT_EQ(out.loCut, 30.f);
  EXPECT_EQ(out.hiCut, 18000.f);

  // Each copy is scaled by one over the summed peak of 0.7 and by one over its 32 copies. So 32
  // copies of 0.4a plus 32 copies of 0.3a add up to 1.
  const float a = 1.f / 0.7f / 32.f;
  for (size_t j = 0; j < 32; ++j)
  {
    SCOPED_TRACE(j);
    const ZiruPartial& p = out.partials[j];
    // The first and last frames are the added fades, at amplitude 0. Frequency is counted in
    // octaves above the 100 Hz fundamental, so 200 Hz becomes 1.
    expectTrack(p.time, {0.002f, 0.003f, 0.012f, 0.021f, 0.022f}, "time");
    expectTrack(p.amp, {0.f, 0.2f * a, 0.4f * a, 0.2f * a, 0.f}, "amp");
    expectTrack(p.freq, {1.f, 1.f, 1.f, 1.f, 1.f}, "freq");
    expectTrack(p.bw, {0.1f, 0.1f, 0.1f, 0.1f, 0.1f}, "bw");
    // Each fade frame takes the phase of its neighbouring frame.
    expectTrack(p.phase, {0.f, 0.f, 1.f, 2.f, 2.f}, "phase");
    EXPECT_FLOAT_EQ(p.meanFrequency, 1.f);
  }
  for (size_t j = 32; j < 64; ++j)
  {
    SCOPED_TRACE(j);
    const ZiruPartial& p = out.partials[j];
    expectTrack(p.time, {0.007f, 0.0075f, 0.008f, 0.031f, 0.032f}, "time");
    expectTrack(p.amp, {0.f, 0.3f * a, 0.3f * a, 0.3f * a, 0.f}, "amp");
    expectTrack(p.freq, {2.f, 2.f, 2.f, 2.f, 2.f}, "freq");
    EXPECT_FLOAT_EQ(p.meanFrequency, 2.f);
  }

  // the statistics are those of the two partials before scaling and spreading
  EXPECT_EQ(out.nPartials, 2u);
  // These ranges use output times and octaves but unscaled amplitudes, for example 0.4 rather than
  // 0.4 times a.
  ASSERT_EQ(out.partialTimeRanges.size(), 2u);
  EXPECT_NEAR(out.partialTimeRanges[0].first, 0.002f, kTol);
  EXPECT_NEAR(out.partialTimeRanges[0].second, 0.022f, kTol);
  EXPECT_NEAR(out.partialTimeRanges[1].first, 0.007f, kTol);
  EXPECT_NEAR(out.partialTimeRanges[1].second, 0.032f, kTol);
  EXPECT_NEAR(out.timeRange.first, 0.002f, kTol);
  EXPECT_NEAR(out.timeRange.second, 0.032f, kTol);
  EXPECT_EQ(out.ampRange.first, 0.f);
  EXPECT_NEAR(out.ampRange.second, 0.4f, kTol);
  EXPECT_NEAR(out.freqRange.first, 1.f, kTol);
  EXPECT_NEAR(out.freqRange.second, 2.f, kTol);
  EXPECT_EQ(out.bandwidthRange.first, 0.f);
  EXPECT_NEAR(out.bandwidthRange.second, 0.1f, kTol);
  EXPECT_EQ(out.maxActivePartials, 2u);
  EXPECT_NEAR(out.maxActiveTime, 0.007f, kTol);

  // the summed amplitude of the 64 outputs peaks at 1
  ZiruPartials check = out;
  // Stats are recomputed on a copy before the frame lookups, in the same order that FrameAtTime
  // uses.
  calcPartialsStats(check);
  float peak = 0.f;
  // The loop samples 128 times from 0 to 0.032; the last sample falls on the end, where a lookup
  // gives 0. Around 0.01 to 0.016 both partials return their peak frames, so the sum there is 32
  // times 0.4a plus 32 times 0.3a, which is 1.
  for (int i = 0; i < 128; ++i)
  {
    float sum = 0.f;
    for (size_t k = 0; k < 64; ++k)
      sum += getPartialFrameAtTime(check, k, i * 0.032f / 127.f).amp;
    peak = std::max(peak, sum);
  }
  EXPECT_NEAR(peak, 1.f, 1e-5f);
}

// A single input partial fills all 64 outputs, and the last copy is the one checked. 440 Hz over
// the 220 Hz fundamental is 1 octave, and a is one over the peak of 0.6 and over 64 copies.
TEST(KefoConversion, OnePartialOneSlot)
{
  KefoPartials in;
  in.fundamental = 220.f;
  in.partials.push_back(analysisPartial({0.f, 0.01f, 0.02f}, {0.5f, 0.6f, 0.5f}, 440.f));
  Converted c = convert(in);
  ASSERT_TRUE(c.ok);
  ASSERT_EQ(c.out.partials.size(), 64u);
  const ZiruPartial& p = c.out.partials[63];
  expectTrack(p.time, {0.002f, 0.003f, 0.012f, 0.021f, 0.022f}, "time");
  const float a = 1.f / 0.6f / 64.f;
  expectTrack(p.amp, {0.f, 0.5f * a, 0.6f * a, 0.5f * a, 0.f}, "amp");
  expectTrack(p.freq, {1.f, 1.f, 1.f, 1.f, 1.f}, "freq");
}

TEST(KefoConversion, ShortPartialFadesAndFundamentals)
{
  // Fundamentals of 0, 1 and NaN are all expected to fall back to 220 Hz; only 440 is kept as
  // given.
  for (float fundamental : {0.f, 1.f, std::nanf(""), 440.f})
  {
    SCOPED_TRACE(fundamental);
    KefoPartials in;
    in.fundamental = fundamental;
    // The partial lasts only 0.4 ms, so its fades shrink to half that interval. The expected first
    // and last steps are therefore 0.2 ms each.
    in.partials.push_back(analysisPartial({0.f, 0.0004f}, {1.f, 1.f}, 440.f));
    Converted c = convert(in);
    ASSERT_TRUE(c.ok);
    const float expected = fundamental == 440.f ? 440.f : 220.f;
    EXPECT_EQ(c.out.fundamental, expected);
    const ZiruPartial& p = c.out.partials[0];
    expectTrack(p.time, {0.002f, 0.0022f, 0.0022f, 0.0024f}, "time");
    // Frequency is measured in octaves above the fundamental in use: 1 with 220 Hz and 0 with 440
    // Hz.
    EXPECT_NEAR(p.freq[0], std::log2(440.f / expected), kTol);
  }
}

TEST(KefoConversion, SlotsFreeOnlyAfterTheirEnd)
{
  // one slot: a partial starting after the first one ended joins its slot
  {
    KefoPartials in;
    in.partials.push_back(analysisPartial({0.f, 0.5f, 1.0f}, {1.f, 1.f, 1.f}, 100.f));
    in.partials.push_back(analysisPartial({1.1f, 1.5f, 2.0f}, {1.f, 1.f, 1.f}, 120.f));
    Converted c = convert(in);
    ASSERT_TRUE(c.ok);
    const ZiruPartial& p = c.out.partials[0];
    // Both partials share slot 0. Each has 3 frames plus 2 fades, giving 10 frames in time order.
    ASSERT_EQ(p.time.size(), 10u);
    EXPECT_TRUE(std::is_sorted(p.time.begin(), p.time.end()));
    // The last frame belongs to the second partial, measured in octaves above the 220 Hz fallback
    // fundamental.
    EXPECT_NEAR(p.freq[9], std::log2(120.f / 220.f), kTol);
  }
  // a slot ending exactly where the next partial starts stays busy: the
  // statistics count the two as overlapping, so two slots are made
  {
    KefoPartials in;
    in.partials.push_back(analysisPartial({0.f, 1.0f}, {1.f, 1.f}, 100.f));
    in.partials.push_back(analysisPartial({1.0f, 2.0f}, {1.f, 1.f}, 100.f));
    Converted c = convert(in);
    ASSERT_TRUE(c.ok) << c.log;
    EXPECT_EQ(c.out.nPartials, 2u);
  }
  // more partials at once than the 64 slots: out of partials, reported
  {
    KefoPartials in;
    // Seventy partials that all span 3 to 4 s would need 70 slots at the same time.
    for (int i = 0; i < 70; ++i)
      in.partials.push_back(analysisPartial({3.f, 4.f}, {1.f, 1.f}, 100.f + i));
    Converted c = convert(in);
    EXPECT_FALSE(c.ok);
    EXPECT_NE(c.log.find("kefoToZiruPartials: out of partials (2)!\n"), std::string::npos) << c.log;
  }
}

TEST(KefoConversion, SpreadOverSixtyFourOutputs)
{
  struct Case
  {
    int partials;
    std::vector<int> copies;
  };
  // The 64 outputs are split as evenly as possible. With 3 partials, 64 becomes 21 plus 21 plus
  // 22, and the remainder goes to the last partial.
  const Case cases[] = {{1, {64}}, {2, {32, 32}}, {3, {21, 21, 22}}};
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.partials);
    KefoPartials in;
    for (int i = 0; i < c.partials; ++i)
      in.partials.push_back(analysisPartial({0.f, 0.5f, 1.f}, {1.f, 1.f, 1.f}, 100.f * (i + 1)));
    Converted conv = convert(in);
    ASSERT_TRUE(conv.ok);
    ASSERT_EQ(conv.out.partials.size(), 64u);
    size_t j = 0;
    for (int k = 0; k < c.partials; ++k)
    {
      const float octaves = std::log2(100.f * (k + 1) / 220.f);
      // Every input partial peaks at 1, so the summed peak equals the partial count. With 3
      // partials, each copy of the third partial carries 1/3/22.
      const float amp = 1.f / c.partials / c.copies[k];
      for (int n = 0; n < c.copies[k]; ++n, ++j)
      {
        // Output frame 2 is the second input frame, which comes right after the lead-in frame.
        EXPECT_NEAR(conv.out.partials[j].freq[2], octaves, kTol) << j;
        EXPECT_NEAR(conv.out.partials[j].amp[2], amp, kTol) << j;
      }
    }
  }
}

TEST(KefoConversion, SixtyFourSlotsUsedAreNotSpread)
{
  KefoPartials in;
  // Partials are pushed from the highest frequency down, yet the outputs are expected in rising
  // mean frequency, one copy each. Each copy is scaled by 1/64, because all 64 partials peak at 1
  // together.
  for (int i = 63; i >= 0; --i)
    in.partials.push_back(analysisPartial({0.f, 0.5f, 1.f}, {1.f, 1.f, 1.f}, 50.f + 10.f * i));
  Converted c = convert(in);
  ASSERT_TRUE(c.ok) << c.log;
  ASSERT_EQ(c.out.partials.size(), 64u);
  for (size_t j = 1; j < 64; ++j)
    EXPECT_LT(c.out.partials[j - 1].meanFrequency, c.out.partials[j].meanFrequency);
  EXPECT_NEAR(c.out.partials[0].amp[2], 1.f / 64.f, kTol);
}

TEST(KefoConversion, DamagedPartialsAreSkipped)
{
  Converted c = convertFile("damaged.kfo");
  ASSERT_TRUE(c.ok) << c.log;
  EXPECT_NE(c.log.find("kefoToZiruPartials: skipped 5 unusable partials.\n"), std::string::npos)
      << c.log;
  // All 64 outputs are copies of the one surviving partial, at 3 times the fundamental, so each
  // copy carries 1/64.
  ASSERT_EQ(c.out.partials.size(), 64u);
  for (const ZiruPartial& p : c.out.partials)
  {
    // only the partial whose tracks were cut to two frames is left
    expectTrack(p.time, {0.002f, 0.003f, 0.101f, 0.102f}, "time");
    expectTrack(p.amp, {0.f, 1.f / 64.f, 1.f / 64.f, 0.f}, "amp");
    for (float f : p.freq)
      EXPECT_NEAR(f, std::log2(3.f), kTol);
  }
}

TEST(KefoConversion, UnusableSetsAreRefused)
{
  struct Case
  {
    const char* name;
    const char* json;
    const char* message;
  };
  const Case cases[] = {
      {"no partials", "{}", "kefoToZiruPartials: no usable partials!\n"},
      {"only one-frame partials",
       "{\"p0\": {\"time\": [0], \"amp\": [1], \"freq\": [100], \"bw\": [0], \"phase\": [0]}}",
       "kefoToZiruPartials: no usable partials!\n"},
      {"silent",
       "{\"p0\": {\"time\": [0, 0.1, 0.2], \"amp\": [0, 0, 0], \"freq\": [100, 100, 100], \"bw\": "
       "[0, 0, 0], "
       "\"phase\": [0, 0, 0]}}",
       "kefoToZiruPartials: the partials have no amplitude!\n"},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    cJSON* doc = cJSON_Parse(c.json);
    ASSERT_NE(doc, nullptr);
    testing::internal::CaptureStdout();
    std::unique_ptr<KefoPartials> in = kefoPartialsFromJSON(*doc);
    testing::internal::GetCapturedStdout();
    cJSON_Delete(doc);
    Converted conv = convert(*in);
    EXPECT_FALSE(conv.ok);
    EXPECT_NE(conv.log.find(c.message), std::string::npos) << conv.log;
    // Even when a conversion fails, whatever it leaves in out must have finite amplitudes. The
    // silent case has a summed peak of 0.
    for (const ZiruPartial& p : conv.out.partials)
      for (float a : p.amp)
        EXPECT_TRUE(std::isfinite(a));
  }
}

TEST(KefoConversion, FrameAtTime)
{
  // Partial 0 has frames at 1, 2 and 4 s, and partial 1 has no frames. Index 2 lies past the end
  // of the set.
  ZiruPartials set;
  set.partials.push_back(
      partials_test::makePartial({1.f, 2.f, 4.f}, {0.1f, 0.2f, 0.3f}, {5.f, 6.f, 7.f}));
  set.partials.push_back(ZiruPartial{});
  calcPartialsStats(set);
  struct Case
  {
    size_t index;
    float time;
    float amp;
  };
  // A lookup takes the nearest frame without interpolating. At 1.4 the frame at 1 is nearer; at
  // 1.5 the tie takes the frame at 2; at 3.0 the tie between 2 and 4 takes 4. Times before the
  // first frame, or at or after the last, give amplitude 0.
  const Case cases[] = {
      {0, 0.5f, 0.f},                                     // before the partial
      {0, 1.0f, 0.1f}, {0, 1.4f, 0.1f}, {0, 1.5f, 0.2f},  // a tie takes the later frame
      {0, 3.0f, 0.3f}, {0, 3.9f, 0.3f}, {0, 4.0f, 0.f},   // the end is outside
      {1, 0.0f, 0.f},                                     // a partial without frames
      {2, 1.5f, 0.f},                                     // no such partial
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(testing::Message() << c.index << " at " << c.time);
    EXPECT_FLOAT_EQ(getPartialFrameAtTime(set, c.index, c.time).amp, c.amp);
  }
  // At the 1.5 tie, the whole later frame is used, including its frequency.
  EXPECT_FLOAT_EQ(getPartialFrameAtTime(set, 0, 1.5f).freq, 6.f);
}

// The frame bound: what the partials would take after the lead-in and
// lead-out frames are added, and again after the spread over 64 outputs.
TEST(KefoConversion, ResultsBeyondTheFrameBoundAreRefusedBeforeTheyAreMade)
{
  // Two partials at once of 3 frames: 2 x 5 frames packed, each spread
  // over 32 outputs: 320 frames.
  auto input = []
  {
    KefoPartials in;
    in.fundamental = 220.f;
    in.partials.push_back(analysisPartial({0.f, 0.01f, 0.02f}, {0.5f, 0.5f, 0.5f}, 220.f));
    in.partials.push_back(analysisPartial({0.f, 0.01f, 0.02f}, {0.5f, 0.5f, 0.5f}, 440.f));
    return in;
  };
  struct Case
  {
    size_t maxFrames;
    bool ok;
  };
  // A bound of 320 fits exactly, while 319 does not. At 10 the packed frames fit but the spread
  // ones do not. At 9 the conversion fails already on the 10 packed frames.
  for (const Case& c : {Case{320, true}, Case{319, false}, Case{10, false}, Case{9, false}})
  {
    SCOPED_TRACE(c.maxFrames);
    KefoPartials in = input();
    ZiruPartials out;
    testing::internal::CaptureStdout();
    // failure stays null on success and points to a fixed message when the conversion is refused.
    const char* failure = nullptr;
    EXPECT_EQ(kefoToZiruPartials(in, out, c.maxFrames, &failure), c.ok);
    EXPECT_STREQ(failure, c.ok ? nullptr : "the set would be too large to load back");
    const std::string log = testing::internal::GetCapturedStdout();
    if (!c.ok)
    {
      // The log names the frame count that broke the bound: 10 when even the packed set is too
      // large, and 320 otherwise.
      const std::string frames = c.maxFrames < 10 ? "10" : "320";
      EXPECT_NE(log.find("kefoToZiruPartials: the result would hold " + frames +
                         " frames, at most " + std::to_string(c.maxFrames) + " load back!"),
                std::string::npos)
          << log;
    }
    // Below 10 the refusal comes before any output partial is made.
    if (c.maxFrames < 10)
    {
      EXPECT_TRUE(out.partials.empty());
    }
  }
}
