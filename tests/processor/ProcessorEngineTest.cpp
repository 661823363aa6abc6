// The engine rendered through the processor's VST 3 interfaces: pitch,
// voices, unison, silence, a random-parameter soak and allocations.

#include "processor/PluginProcessor.h"
#include "processor/ProcStateSupport.h"
#include "processor/ProcessorProbe.h"
#include "support/CountingAllocator.h"
#include "support/TestHost.h"
#include "support/ZeroCrossings.h"

#include "engine/EngineFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <string>

using namespace Steinberg;
using namespace Steinberg::Vst;
using Steinberg::Vst::ziru::PluginProcessor;

namespace ko
{
namespace
{

constexpr double kRate = 48000.0;

struct EngineThroughProcessor : ::testing::Test
{
  EngineThroughProcessor() : raw(new PluginProcessor), driver(static_cast<IAudioProcessor*>(raw))
  {
    raw->release();
  }

  void SetUp() override
  {
    ASSERT_TRUE(driver.bringUp(kRate, 4096));
    driver.context.sampleRate = kRate;
    driver.context.tempo = 120.0;
    // No partials file: the partials give nothing, so the oscillators' own
    // amplitude makes the note heard.
    setReal("osc/amp", 1.f);
    setReal("input/drift", 0.f);
    render(0.6);  // the output gain fades in over 500 ms
  }

  void setReal(const char* path, float value)
  {
    probe(*raw).audioValues().setRealValue(Path(path), Value(value));
  }
  void setNormalized(const char* path, float value)
  {
    probe(*raw).audioValues().setNormalizedValue(Path(path), Value(value));
  }

  void event(NoteEvent::Type type, int key, float value, float velocity = 0.f)
  {
    NoteEvent e;
    e.type = type;
    e.channel = 1;
    e.key = static_cast<uint16_t>(key);
    e.value = value;
    e.velocity = velocity;
    probe(*raw).audioContext().addInputEvent(e);
  }

  void noteOn(int key, float velocity = 1.f)
  {
    driver.events.noteOn(0, static_cast<int16>(key), velocity);
  }
  void noteOff(int key) { driver.events.noteOff(0, static_cast<int16>(key)); }

  // Renders `seconds` in blocks of 512 and keeps the output.
  void render(double seconds)
  {
    left.clear();
    right.clear();
    const int blocks = static_cast<int>(seconds * kRate / 512.0);
    for (int b = 0; b < blocks; ++b)
    {
      driver.process(512);
      driver.events.clear();
      left.insert(left.end(), driver.left.begin(), driver.left.begin() + 512);
      right.insert(right.end(), driver.right.begin(), driver.right.begin() + 512);
    }
  }

  // Frequency from the rising zero crossings of the left channel.
  double frequency() const { return ko::test::crossingFrequency(left, kRate); }

  float peak() const
  {
    float p = 0.f;
    for (size_t i = 0; i < left.size(); ++i)
      p = std::max(p, std::max(std::fabs(left[i]), std::fabs(right[i])));
    return p;
  }

  PluginProcessor* raw;
  test::ProcessorDriver driver;
  std::vector<float> left;
  std::vector<float> right;
};

// 220 Hz at key 69 ("osc/pitch" 220), times the oscillators' 2^x estimate.
double expected(double semitones)
{
  return 220.0 * std::pow(2.0, semitones / 12.0) * 1.0000018;
}

TEST_F(EngineThroughProcessor, FundamentalFollowsTheKey)
{
  for (int key : {45, 57, 69, 76})
  {
    noteOn(key);
    render(1.2);  // past the envelope's decay
    render(0.5);
    EXPECT_NEAR(frequency() / expected(key - 69), 1.0, 1e-4) << key;
    noteOff(key);
    render(1.0);
  }
}

TEST_F(EngineThroughProcessor, FundamentalFollowsThePitchBend)
{
  setReal("input/bend", 7.f);
  for (float bend : {1.f, -0.5f, 0.f})
  {
    noteOn(69);
    event(NoteEvent::kPitchBend, 0, bend);
    render(1.2);  // past the envelope's decay
    render(0.5);
    EXPECT_NEAR(frequency() / expected(7.0 * bend), 1.0, 1e-4) << bend;
    noteOff(69);
    render(1.0);
  }
}

TEST_F(EngineThroughProcessor, FundamentalFollowsTheTuning)
{
  std::string scale = "! quarter.scl\nquarter tones\n24\n!\n";
  for (int i = 1; i <= 24; ++i)
    scale += std::to_string(50 * i) + ".0\n";
  probe(*raw).tuning().load(scale, "");
  for (int key : {69, 75, 81})
  {
    noteOn(key);
    render(1.2);  // past the envelope's decay
    render(0.5);
    EXPECT_NEAR(frequency() / expected(0.5 * (key - 69)), 1.0, 1e-4) << key;
    noteOff(key);
    render(1.0);
  }
}

TEST_F(EngineThroughProcessor, OneVoiceKeepsOnlyTheLastOfOverlappingNotes)
{
  setNormalized("input/voices", 0.f);
  render(0.1);
  ASSERT_EQ(probe(*raw).converter().getPolyphony(), 1);
  noteOn(57);
  render(0.3);
  noteOn(64);
  render(1.2);
  render(0.5);
  EXPECT_EQ(probe(*raw).engine().voicesInUse, 1);
  EXPECT_NEAR(frequency() / expected(64 - 69), 1.0, 1e-4);
}

TEST_F(EngineThroughProcessor, UnisonVoicesPlayTogether)
{
  noteOn(69);
  render(1.2);
  render(0.5);
  const float single = peak();
  noteOff(69);
  render(1.5);

  setNormalized("input/unison", 1.f);
  render(0.05);  // the converter takes the setting in the next vector
  noteOn(69);
  render(1.2);
  render(0.5);
  const NoteConverter& c = probe(*raw).converter();
  const int n = c.getPolyphony();
  ASSERT_GT(n, 1);
  for (int v = 1; v <= n; ++v)
  {
    EXPECT_TRUE(c.voices[static_cast<size_t>(v)].isHeld()) << v;
    EXPECT_EQ(c.voices[static_cast<size_t>(v)].pitch[63], c.voices[1].pitch[63]);
  }
  EXPECT_NEAR(frequency() / expected(0), 1.0, 1e-4);
  // Their phases differ (a voice keeps its oscillators' phases from earlier
  // notes), but together they are louder than one.
  EXPECT_GT(peak(), 1.5f * single);
  EXPECT_EQ(probe(*raw).engine().voicesInUse, n);
}

TEST_F(EngineThroughProcessor, SilenceInGivesExactSilenceOut)
{
  setReal("res/mode", 3.f);  // through
  for (float room : {0.f, 2.f})
  {
    setReal("space/reverb", room);
    render(0.5);
    for (size_t i = 0; i < left.size(); ++i)
    {
      ASSERT_EQ(left[i], 0.f) << room;
      ASSERT_EQ(right[i], 0.f);
    }
  }
  // An idle voice in a filter mode is asleep: exact silence too.
  setReal("res/mode", 0.f);
  render(0.5);
  EXPECT_EQ(peak(), 0.f);
  // Kept awake, the resonators' dither is its only sound.
  probe(*raw).engine().switches.skipSilence = false;
  render(0.5);
  EXPECT_GT(peak(), 0.f);
  EXPECT_LT(peak(), 1e-4f);
}

TEST_F(EngineThroughProcessor, RandomParameterSoakStaysFiniteAndClipped)
{
  double seconds = 3.0;
  if (const char* s = std::getenv("ZIRU_SOAK_SECONDS"))
    seconds = std::max(0.1, std::atof(s));
  std::mt19937 rng(1234);
  std::uniform_real_distribution<float> unit(0.f, 1.f);
  std::uniform_int_distribution<int> key(24, 108);
  double done = 0.0;
  while (done < seconds)
  {
    for (const Path& name : probe(*raw).automatableNames())
      if (!(name == Path("bypass")))
        probe(*raw).audioValues().setNormalizedValue(name, Value(unit(rng)));
    setReal("out/clip", 1.f);
    for (int i = 0; i < 3; ++i)
      noteOn(key(rng), unit(rng));
    if (unit(rng) < 0.5f)
      event(NoteEvent::kPitchBend, 0, 2.f * unit(rng) - 1.f);
    render(0.25);
    done += 0.25;
    for (size_t i = 0; i < left.size(); ++i)
    {
      ASSERT_TRUE(std::isfinite(left[i]) && std::isfinite(right[i])) << done;
      // The clip's polynomial may round a few float steps above 1.
      ASSERT_LE(std::fabs(left[i]), 1.00001f) << done << " " << left[i] - 1.f;
      ASSERT_LE(std::fabs(right[i]), 1.00001f) << done << " " << right[i] - 1.f;
    }
    for (int k = 24; k <= 108; ++k)
      if (unit(rng) < 0.05f)
        noteOff(k);
  }
}

TEST_F(EngineThroughProcessor, ProcessAllocatesNothingWithEveryStageActive)
{
  probe(*raw).engine().setPendingPartials(test::makeHarmonicSet(64, 2.f));
  setNormalized("input/voices", 1.f);
  setReal("space/reverb", 2.f);
  setReal("space/speed", 1.f);
  setReal("space/noise", 0.5f);
  setReal("space/home", 2.f);
  setReal("pulses/level1", 1.f);
  setReal("res/mode", 1.f);
  setReal("out/clip", 1.f);
  for (int k = 0; k < 8; ++k)
    noteOn(48 + 3 * k);
  // With an editor open: the signals are published too.
  ASSERT_EQ(test::notifyProcessor(raw, "publish_signals", Value(1.f)), kResultOk);
  render(0.5);  // warm-up
  test::AllocationCounter counter;
  for (int b = 0; b < 100; ++b)
  {
    driver.process(512);
    if (b == 50)
      noteOff(48);
  }
  EXPECT_EQ(counter.count(), 0u);
  EXPECT_EQ(probe(*raw).engine().voicesInUse, 8);
}

}  // namespace
}  // namespace ko
