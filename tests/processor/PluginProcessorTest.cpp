#include "processor/dsp/FloatingPointMode.h"
#include "processor/PluginIds.h"
#include "processor/PluginProcessor.h"
#include "processor/ProcStateSupport.h"
#include "processor/ProcessorProbe.h"
#include "support/CountingAllocator.h"
#include "support/TestHost.h"

#include "pluginterfaces/base/ustring.h"
#include "pluginterfaces/vst/vstspeaker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>

using namespace Steinberg;
using namespace Steinberg::Vst;
using Steinberg::Vst::ziru::PluginProcessor;

namespace ko
{
namespace
{

// A processor created as the factory does, driven through its interfaces.
struct ProcessorFixture : ::testing::Test
{
  ProcessorFixture() : raw(new PluginProcessor), driver(static_cast<IAudioProcessor*>(raw))
  {
    raw->release();  // the driver holds the only references now
  }

  PluginProcessor& p() { return *raw; }

  // Brings the processor up and lets the engine settle on eight voices: a
  // change of the voice count frees every voice, so notes are sent after it.
  bool start(double rate, int32 maxBlock)
  {
    if (!driver.bringUp(rate, maxBlock))
      return false;
    driver.changes.add(idOf("input/voices"), 0, 1.0);
    driver.process(64);
    return probe(p()).converter().getPolyphony() == 8;
  }
  float real(const char* name)
  {
    return probe(*raw).audioValues().getRealFloatValue(ko::Path(name));
  }
  uint32 idOf(const char* name)
  {
    const ko::Path path(name);
    for (size_t i = 0; i < probe(*raw).automatableNames().size(); ++i)
      if (probe(*raw).automatableNames()[i] == path)
        return static_cast<uint32>(i);
    ADD_FAILURE() << name << " is not automatable";
    return 0;
  }

  PluginProcessor* raw;
  test::ProcessorDriver driver;
};

std::string busName(const BusInfo& info)
{
  std::string s;
  for (const char16* c = info.name; *c; ++c)
    s.push_back(static_cast<char>(*c));
  return s;
}

TEST_F(ProcessorFixture, DeclaresItsBusesAndAnswersLikeAStereoInstrument)
{
  ASSERT_EQ(driver.initialize(), kResultOk);
  IComponent* c = driver.component();
  EXPECT_EQ(c->getBusCount(kEvent, kInput), 1);
  EXPECT_EQ(c->getBusCount(kAudio, kOutput), 1);
  EXPECT_EQ(c->getBusCount(kAudio, kInput), 0);
  EXPECT_EQ(c->getBusCount(kEvent, kOutput), 0);

  BusInfo info{};
  ASSERT_EQ(c->getBusInfo(kEvent, kInput, 0, info), kResultTrue);
  EXPECT_EQ(busName(info), "Events In");
  EXPECT_EQ(info.channelCount, 16);
  EXPECT_EQ(info.busType, kMain);
  EXPECT_EQ(info.flags, uint32(BusInfo::kDefaultActive));
  ASSERT_EQ(c->getBusInfo(kAudio, kOutput, 0, info), kResultTrue);
  EXPECT_EQ(busName(info), "Stereo Out");
  EXPECT_EQ(info.channelCount, 2);
  EXPECT_EQ(info.busType, kMain);

  TUID controller;
  ASSERT_EQ(c->getControllerClassId(controller), kResultOk);
  EXPECT_EQ(FUID::fromTUID(controller), ziru::kControllerUID);

  IAudioProcessor* a = driver.processor();
  EXPECT_EQ(a->canProcessSampleSize(kSample32), kResultTrue);
  EXPECT_EQ(a->canProcessSampleSize(kSample64), kResultFalse);
  EXPECT_EQ(a->getLatencySamples(), 0u);

  struct Case
  {
    const char* name;
    std::vector<SpeakerArrangement> in, out;
    tresult result;
  };
  const Case cases[] = {
      {"stereo out, no input", {}, {SpeakerArr::kStereo}, kResultTrue},
      {"mono out", {}, {SpeakerArr::kMono}, kResultFalse},
      {"5.1 out", {}, {SpeakerArr::k51}, kResultFalse},
      {"empty arrangement", {}, {0}, kResultFalse},
      {"stereo in and out", {SpeakerArr::kStereo}, {SpeakerArr::kStereo}, kResultTrue},
      {"mono in", {SpeakerArr::kMono}, {SpeakerArr::kStereo}, kResultFalse},
      {"nothing at all", {}, {}, kResultTrue},
      {"only the first output counts", {}, {SpeakerArr::kStereo, SpeakerArr::kMono}, kResultTrue},
  };
  for (const Case& k : cases)
  {
    SCOPED_TRACE(k.name);
    auto in = k.in;
    auto out = k.out;
    EXPECT_EQ(a->setBusArrangements(in.data(), int32(in.size()), out.data(), int32(out.size())),
              k.result);
    SpeakerArrangement now = 0;
    ASSERT_EQ(a->getBusArrangement(kOutput, 0, now), kResultTrue);
    EXPECT_EQ(now, SpeakerArr::kStereo);  // never changed
  }

  // A second initialize is refused; after terminate the buses come back once.
  EXPECT_NE(driver.initialize(), kResultOk);
  EXPECT_EQ(c->terminate(), kResultOk);
  EXPECT_EQ(c->getBusCount(kAudio, kOutput), 0);
  ASSERT_EQ(driver.initialize(), kResultOk);
  EXPECT_EQ(c->getBusCount(kEvent, kInput), 1);
  EXPECT_EQ(c->getBusCount(kAudio, kOutput), 1);

  // Interfaces reached through the component.
  void* obj = nullptr;
  EXPECT_EQ(c->queryInterface(IProcessContextRequirements::iid, &obj), kResultOk);
  ASSERT_NE(obj, nullptr);
  auto* req = static_cast<IProcessContextRequirements*>(obj);
  EXPECT_NE(req->getProcessContextRequirements() & IProcessContextRequirements::kNeedTempo, 0u);
  req->release();
  EXPECT_EQ(c->queryInterface(IConnectionPoint::iid, &obj), kResultOk);
  static_cast<IConnectionPoint*>(obj)->release();
}

TEST_F(ProcessorFixture, SetupReplacesUnusableSampleRates)
{
  ASSERT_EQ(driver.initialize(), kResultOk);
  struct Case
  {
    double host;
    int32 used;
  };
  const Case cases[] = {
      {48000.0, 48000},
      {44100.9, 44100},
      {0.0, 44100},
      {-96000.0, 44100},
      {std::numeric_limits<double>::quiet_NaN(), 44100},
      {1e12, 768000},
      {std::numeric_limits<double>::infinity(), 768000},
      {96000.0, 96000},
  };
  for (const Case& k : cases)
  {
    SCOPED_TRACE(k.host);
    EXPECT_EQ(driver.setupProcessing(k.host, 512), kResultOk);
    EXPECT_EQ(probe(p()).sampleRate(), k.used);
    EXPECT_EQ(probe(p()).inverseSampleRate(), 1.f / float(k.used));
    EXPECT_EQ(probe(p()).converter().sampleRate, double(k.used));
    // The voice count the parameters ask for (the default "input/voices" is 4).
    EXPECT_EQ(probe(p()).converter().getPolyphony(), 4);
  }
  EXPECT_EQ(driver.setupProcessing(48000.0, 512, kSample64), kResultFalse);
}

TEST(PluginProcessorInstances, NumbersCountUpAndStartAgain)
{
  auto* a = new PluginProcessor;
  auto* b = new PluginProcessor;
  auto* c = new PluginProcessor;
  EXPECT_EQ(probe(*a).instanceNumber(), 1u);
  EXPECT_EQ(probe(*b).instanceNumber(), 2u);
  EXPECT_EQ(probe(*c).instanceNumber(), 3u);
  ASSERT_FALSE(probe(*a).parameterNames().empty());
  EXPECT_NE(probe(*a).position(probe(*a).parameterNames().front()), nullptr);
  a->release();
  b->release();
  c->release();
  auto* d = new PluginProcessor;
  EXPECT_EQ(probe(*d).instanceNumber(), 1u);
  d->release();
}

TEST_F(ProcessorFixture, ParameterNamesAndGroups)
{
  ASSERT_FALSE(probe(p()).parameterNames().empty());
  ASSERT_FALSE(probe(p()).automatableNames().empty());
  EXPECT_EQ(probe(p()).automatableNames()[0], ko::Path("bypass"));
  for (size_t i = 0; i < probe(p()).parameterNames().size(); i += 37)
  {
    const size_t* index = probe(p()).position(probe(p()).parameterNames()[i]);
    ASSERT_NE(index, nullptr);
    EXPECT_EQ(*index, i);
  }
  EXPECT_GE(probe(p()).stateNames().size(), probe(p()).automatableNames().size());
}

TEST_F(ProcessorFixture, ProcessRunsVectorsAndWritesTheOutputs)
{
  ASSERT_TRUE(start(48000, 4096));
  driver.setOutputMarker(true);
  for (int frames : {64, 100, 28, 1, 4096, 0})
  {
    SCOPED_TRACE(frames);
    EXPECT_EQ(driver.process(frames), kResultOk);
    for (int i = 0; i < frames; ++i)
    {
      ASSERT_NE(driver.left[size_t(i)], 12345.f);
      ASSERT_NE(driver.right[size_t(i)], 12345.f);
      ASSERT_TRUE(std::isfinite(driver.left[size_t(i)]) && std::isfinite(driver.right[size_t(i)]));
    }
    if (size_t(frames) < driver.left.size())
    {
      EXPECT_EQ(driver.left[size_t(frames)], 12345.f);  // nothing past the block
    }
    EXPECT_EQ(driver.outputBus.silenceFlags, frames > 0 ? 0u : 3u);
  }
}

TEST_F(ProcessorFixture, BlocksThatRenderNothingAreSilencedAndFlagged)
{
  ASSERT_TRUE(start(48000, 16384));
  const uint32 drift = idOf("input/drift");
  struct Case
  {
    const char* name;
    bool context;
    bool bypass;
    int frames;
    bool paramsApplied;
  };
  const Case cases[] = {
      {"bypass on", true, true, 256, true},
      {"over the block limit", true, false, 16385, true},
  };
  for (const Case& k : cases)
  {
    SCOPED_TRACE(k.name);
    driver.setOutputMarker(true);
    driver.changes.add(idOf("bypass"), 0, k.bypass ? 1.0 : 0.0);
    driver.changes.add(drift, 0, 0.0);
    driver.events.noteOn(0, 60, 1.f);
    const float before = real("input/drift");
    driver.process(k.frames, k.context);
    for (int i = 0; i < k.frames; ++i)
    {
      ASSERT_EQ(driver.left[size_t(i)], 0.f);
      ASSERT_EQ(driver.right[size_t(i)], 0.f);
    }
    EXPECT_EQ(driver.outputBus.silenceFlags, 3u);
    // A bypassed block plays its events into the voices; an over-long one
    // keeps them for the next block that renders (a note-off must arrive).
    EXPECT_EQ(probe(p()).converter().pendingEvents(), k.bypass ? 0u : 1u);
    ASSERT_NE(before, 0.f);
    EXPECT_EQ(real("input/drift"), k.paramsApplied ? 0.f : before);
    driver.changes.add(drift, 0, 0.5);
    driver.changes.add(idOf("bypass"), 0, 0.0);
    driver.process(64);
    EXPECT_EQ(probe(p()).converter().pendingEvents(), 0u);
  }
}

TEST_F(ProcessorFixture, BlocksUpToTheAnnouncedMaximumAreRendered)
{
  struct Case
  {
    int32 announced;
    int frames;
    bool rendered;
  };
  const Case cases[] = {
      {512, 16384, true},    {512, 16385, false},    {32768, 32768, true},
      {32768, 32769, false}, {1 << 20, 65536, true}, {1 << 20, 65537, false},
  };
  ASSERT_TRUE(start(48000, 512));
  for (const Case& k : cases)
  {
    SCOPED_TRACE(::testing::Message() << k.announced << " / " << k.frames);
    driver.activate(false);
    ASSERT_EQ(driver.setupProcessing(48000, k.announced), kResultOk);
    driver.activate(true);
    driver.process(k.frames);
    // Counted from this block's transport on: the samples its vectors ran.
    const uint64_t ran = probe(p()).audioContext().clock.samplesSinceTime;
    EXPECT_EQ(ran >= uint64_t(k.frames), k.rendered);
    EXPECT_EQ(driver.outputBus.silenceFlags, k.rendered ? 0u : 3u);
  }
}

TEST_F(ProcessorFixture, OutputsNeedTwoChannelsWithBuffers)
{
  ASSERT_TRUE(start(48000, 1024));
  driver.events.noteOn(0, 60, 1.f);
  driver.outputChannels = 1;
  driver.setOutputMarker(true);
  EXPECT_EQ(driver.process(128), kResultOk);
  EXPECT_EQ(driver.left[5], 0.f);
  EXPECT_EQ(driver.right[5], 12345.f);  // not part of the host's bus
  // The note waits for the next block that renders, at its first sample.
  EXPECT_EQ(probe(p()).converter().pendingEvents(), 1u);
  EXPECT_EQ(probe(p()).converter().bufferedEvents()[0].time, 0);
  EXPECT_EQ(probe(p()).hostAdapter().heldOutput(0), 0u);

  driver.outputChannels = 2;
  driver.nullBuffers = true;
  EXPECT_EQ(driver.process(128), kResultOk);
  EXPECT_EQ(probe(p()).hostAdapter().heldOutput(0), 0u);

  driver.nullBuffers = false;
  EXPECT_EQ(driver.process(128), kResultOk);
  EXPECT_EQ(probe(p()).converter().pendingEvents(), 0u);
  EXPECT_TRUE(probe(p()).converter().voices[1].isHeld());
}

// Flush calls and some hosts send no process context: the block's changes
// and events still count, and it renders with the transport stopped.
TEST_F(ProcessorFixture, CallsWithoutAContextApplyChangesAndRender)
{
  ASSERT_TRUE(start(48000, 1024));
  const uint32 drift = idOf("input/drift");
  driver.context.tempo = 90.0;
  driver.process(64);

  driver.setOutputMarker(true);
  driver.changes.add(drift, 0, 0.0);
  driver.events.noteOn(0, 60, 1.f);
  EXPECT_EQ(driver.process(256, false), kResultOk);
  EXPECT_EQ(real("input/drift"), 0.f);
  EXPECT_TRUE(probe(p()).converter().voices[1].isHeld());
  for (int i = 0; i < 256; ++i)
    ASSERT_NE(driver.left[size_t(i)], 12345.f);
  EXPECT_EQ(driver.outputBus.silenceFlags, 0u);
  EXPECT_EQ(probe(p()).audioContext().clock.phasor[0], -1.f);  // transport stopped

  // A flush: no samples, no buffers, no context. Bypass still reaches the
  // parameters, and the bypassed block after it gives exact zeros.
  driver.changes.add(idOf("bypass"), 0, 1.0);
  ProcessData flush{};
  flush.symbolicSampleSize = kSample32;
  flush.inputParameterChanges = &driver.changes;
  ASSERT_EQ(driver.processor()->process(flush), kResultOk);
  driver.changes.clear();
  EXPECT_EQ(real("bypass"), 1.f);
  driver.process(256, false);
  for (int i = 0; i < 256; ++i)
    ASSERT_EQ(driver.left[size_t(i)], 0.f);
}

TEST_F(ProcessorFixture, ParameterQueues)
{
  ASSERT_TRUE(start(48000, 1024));
  const uint32 drift = idOf("input/drift");
  const uint32 a = probe(p()).automatableCount();

  // The last point of a queue wins.
  auto* q = driver.changes.add(drift, 0, 0.1);
  int32 index = 0;
  q->addPoint(10, 0.25, index);
  q->addPoint(20, 0.5, index);
  driver.process(64);
  const float half = real("input/drift");
  EXPECT_FLOAT_EQ(half,
                  probe(p()).audioValues().normalizedToReal(Value(0.5f), ko::Path("input/drift")));

  // A queue whose last point cannot be read is skipped.
  driver.changes.add(drift, 0, 1.0)->setFailing(true);
  driver.process(64);
  EXPECT_EQ(real("input/drift"), half);

  // Values that are no number are ignored; out-of-range ones are clamped.
  driver.changes.add(drift, 0, std::numeric_limits<double>::quiet_NaN());
  driver.process(64);
  EXPECT_EQ(real("input/drift"), half);
  driver.changes.add(drift, 0, 7.0);
  driver.process(64);
  EXPECT_FLOAT_EQ(probe(p()).audioValues().getNormalizedFloatValue(ko::Path("input/drift")), 1.f);

  // MIDI-controller identifiers and anything beyond them leave the parameters alone.
  driver.changes.add(drift, 0, 0.5);
  driver.changes.add(a, 0, 1.0);
  driver.changes.add(a + 2079, 3, 0.5);
  driver.changes.add(a + 2080, 0, 0.0);
  driver.changes.add(0xffffffffu, 0, 0.0);
  driver.process(64);
  EXPECT_EQ(real("input/drift"), half);
}

TEST_F(ProcessorFixture, NoteEventsReachTheConverterWithTheirTunedPitch)
{
  ASSERT_TRUE(start(48000, 1024));
  driver.events.noteOn(0, 69, 0.5f);
  driver.events.noteOn(1, 81, 2.f);      // a velocity above 1 is brought to 1
  driver.events.noteOn(2, 200, 1.f);     // beyond the key table: dropped
  driver.events.noteOn(3, 60, 1.f, 16);  // channel index 16 is channel 17: dropped
  driver.events.noteOn(4, -3, 1.f);      // dropped
  driver.process(64);
  const NoteConverter& c = probe(p()).converter();
  EXPECT_EQ(c.voices[1].owner, 69u);
  EXPECT_EQ(c.voices[1].notePitch, 0.f);
  EXPECT_EQ(c.voices[1].gate, 0.5f);
  EXPECT_EQ(c.voices[2].owner, 81u);
  EXPECT_NEAR(c.voices[2].notePitch, 1.f, 1e-6);
  EXPECT_EQ(c.voices[2].gate, 1.f);
  EXPECT_FALSE(c.voices[3].isHeld());

  driver.events.noteOff(10, 69);
  driver.process(64);
  EXPECT_FALSE(c.voices[1].isHeld());
  EXPECT_EQ(c.voices[1].vel[9], 0.5f);
  EXPECT_EQ(c.voices[1].vel[10], 0.f);
}

TEST(PluginProcessorFirstBlock, ANoteInTheFirstBlockAfterSetupIsKept)
{
  // The set-up takes the voice count the parameters ask for, so the engine's
  // first vector changes nothing and drops no note of that vector.
  struct Case
  {
    float voicesNormalized;  // < 0: the default
    int polyphony;
  };
  for (const Case c : {Case{-1.f, 4}, Case{1.f, 8}, Case{0.f, 1}})
  {
    auto* raw = new PluginProcessor;
    test::ProcessorDriver driver(static_cast<IAudioProcessor*>(raw));
    raw->release();
    // The controller's value, sent before the host sets the processor up.
    if (c.voicesNormalized >= 0.f)
    {
      ASSERT_EQ(test::notifyProcessor(raw, "set_param/input/voices", Value(c.voicesNormalized)),
                kResultOk);
    }
    ASSERT_TRUE(driver.bringUp(48000, 1024));
    const NoteConverter& converter = probe(*raw).converter();
    EXPECT_EQ(converter.getPolyphony(), c.polyphony);
    driver.events.noteOn(0, 60, 1.f);
    driver.process(64);
    EXPECT_EQ(converter.getPolyphony(), c.polyphony);
    EXPECT_TRUE(converter.voices[1].isHeld()) << c.polyphony;
    EXPECT_EQ(converter.voices[1].owner, 60u) << c.polyphony;
  }
}

TEST_F(ProcessorFixture, ShortHostBlocksLoseNoEvents)
{
  // Host blocks of 32 samples: every other block runs no vector of its own.
  ASSERT_TRUE(start(48000, 32));
  const NoteConverter& c = probe(p()).converter();
  for (int k = 0; k < 16; ++k)
  {
    const int16 key = int16(60 + k / 2);
    if (k % 2 == 0)
      driver.events.noteOn(3, key, 1.f);
    else
      driver.events.noteOff(5, key);
    driver.process(32);
  }
  driver.process(32);
  driver.process(32);
  for (int v = 1; v <= 8; ++v)
  {
    SCOPED_TRACE(v);
    EXPECT_FALSE(c.voices[size_t(v)].isHeld());  // every note off arrived
    EXPECT_NEAR(c.voices[size_t(v)].notePitch,   // and every note on
                std::log2(probe(p()).tuning().pitchRatios[60 + v - 1]), 1e-6);
  }

  // An offset beyond the block is kept at its last sample.
  driver.events.noteOn(5000, 70, 1.f);
  driver.process(64);
  EXPECT_TRUE(c.voices[1].isHeld());
  EXPECT_EQ(c.voices[1].vel[62], 0.f);
  EXPECT_EQ(c.voices[1].vel[63], 1.f);
}

TEST_F(ProcessorFixture, TransportReachesTheTempoPhasor)
{
  ASSERT_TRUE(start(48000, 1024));
  driver.context.state = 0;
  driver.process(64);
  EXPECT_EQ(probe(p()).audioContext().clock.phasor[0], -1.f);
  driver.context.state = ProcessContext::kPlaying;
  driver.context.projectTimeMusic = 3.0;
  driver.context.tempo = 120.0;
  driver.process(64);
  EXPECT_EQ(probe(p()).audioContext().clock.phasor[0], 0.f);
  EXPECT_FLOAT_EQ(probe(p()).audioContext().clock.phasor[1], 1.f / 24000.f);

  // A context without a rate runs at the rate given in the setup.
  driver.context.state = 0;
  driver.process(64);
  driver.context.state = ProcessContext::kPlaying;
  driver.context.sampleRate = 0.0;
  driver.context.projectTimeMusic = 5.0;
  driver.process(64);
  EXPECT_FLOAT_EQ(probe(p()).audioContext().clock.phasor[1], 1.f / 24000.f);
}

TEST_F(ProcessorFixture, TheHostsFloatingPointModeSurvivesProcess)
{
  ASSERT_TRUE(start(48000, 1024));
  const uint32_t original = readFloatingPointMode();
  // A host running without flush-to-zero and with the round-down mode.
  const uint32_t host = (original & ~kFlushToZeroBits & ~0x6000u) | 0x2000u;
  writeFloatingPointMode(host);
  driver.events.noteOn(0, 60, 1.f);
  driver.process(100);
  const uint32_t after = readFloatingPointMode();
  writeFloatingPointMode(original);
  EXPECT_EQ(after, host);
  EXPECT_EQ(probe(p()).keptFPControl(), host);

  {
    ScopedFlushToZero ftz;
    EXPECT_EQ(readFloatingPointMode() & kFlushToZeroBits, kFlushToZeroBits);
    volatile float tiny = 1e-30f;
    volatile float denormal = tiny * 1e-10f;
    EXPECT_EQ(denormal, 0.f);
  }
  EXPECT_EQ(readFloatingPointMode(), original);
}

// Blocks of every size with notes, automation, controller changes at offsets
// outside the block and resets (the controller's clear and pause, which the
// audio thread carries out) allocate nothing.
TEST_F(ProcessorFixture, NoAllocationsInProcessAfterWarmUp)
{
  ASSERT_TRUE(start(48000, 4096));
  const uint32 drift = idOf("input/drift");
  const uint32 voices = idOf("input/voices");
  const uint32 pedal = probe(p()).automatableCount() + 64;
  auto fill = [&](int block)
  {
    for (int i = 0; i < 40; ++i)
      driver.events.noteOn(i * 3, int16(30 + (i + block) % 60), 0.7f, int16(i % 16));
    for (int i = 0; i < 40; ++i)
      driver.events.noteOff(i * 5, int16(30 + (i + block * 7) % 60), int16(i % 16));
    driver.changes.add(drift, 0, (block % 10) / 10.0);
    driver.changes.add(voices, 0, (block % 7) / 7.0);
    driver.changes.add(probe(p()).automatableCount() + 129, 5, 0.5);
    driver.changes.add(pedal, -7, 1.0);
    driver.changes.add(pedal, 100000, 0.0);
    driver.changes.add(pedal + 130, std::numeric_limits<int32>::max(), (block % 2) * 1.0);
    const char* reset = block % 5 == 1 ? "do/clear" : block % 5 == 3 ? "do/pause" : nullptr;
    if (reset)
    {
      EXPECT_EQ(test::notifyProcessor(raw, reset, Value()), kResultOk);
    }
  };
  // With an editor open: the signals are published too.
  ASSERT_EQ(test::notifyProcessor(raw, "publish_signals", Value(1.f)), kResultOk);
  for (int block = 0; block < 4; ++block)
  {
    fill(block);
    driver.process(512);
  }
  const int sizes[] = {512, 100, 28, 1, 63, 4096, 0, 333};
  for (int block = 0; block < 40; ++block)
  {
    fill(block);
    driver.context.state = block % 3 ? ProcessContext::kPlaying : 0;
    driver.context.projectTimeMusic += 0.1;
    test::AllocationCounter counter;
    driver.process(sizes[block % 8]);
    ASSERT_EQ(counter.count(), 0u) << "block " << block;
  }
}

// Blocks that hold more events than the note converter keeps make room
// (controller changes merge, note-ons give way, repeated releases go) without
// allocating, bypassed or not; the note-off at the end of each still lands.
TEST_F(ProcessorFixture, AFloodedBlockMakesRoomWithoutAllocating)
{
  ASSERT_TRUE(start(48000, 8192));
  const uint32 a = probe(p()).automatableCount();
  const uint32 bypass = idOf("bypass");
  for (int block = 0; block < 6; ++block)
  {
    SCOPED_TRACE(block);
    driver.changes.add(bypass, 0, block % 2 ? 1.0 : 0.0);
    driver.events.noteOn(0, 60, 1.f);
    driver.process(64);
    for (int i = 0; i < 6000; ++i)
      driver.changes.add(a + uint32((i % 16) * 130 + 1 + (i / 16) % 60), i / 2, (i % 100) / 99.0);
    for (int i = 0; i < 5000; ++i)
      driver.events.noteOn(i, int16(61 + i % 60), 1.f, int16(i % 16));
    for (int i = 0; i < 5000; ++i)
      driver.events.noteOff(5000 + i / 2, int16(61 + i % 60), int16(i % 16));
    driver.events.noteOff(8000, 60);
    test::AllocationCounter counter;
    driver.process(8192);
    EXPECT_EQ(counter.count(), 0u);
    EXPECT_LE(probe(p()).converter().pendingEvents(), ko::NoteConverter::kMaxEvents);
    for (int v = 1; v <= 8; ++v)
      EXPECT_FALSE(probe(p()).converter().voices[size_t(v)].isHeld()) << "voice " << v;
  }
}

TEST_F(ProcessorFixture, EventAndParameterStormsStayFinite)
{
  ASSERT_TRUE(start(48000, 16384));
  std::mt19937 rng(1234);
  auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const uint32 a = probe(p()).automatableCount();
  const double odd[] = {0.0,
                        1.0,
                        -1.0,
                        2.0,
                        std::numeric_limits<double>::quiet_NaN(),
                        std::numeric_limits<double>::infinity(),
                        0.5,
                        1e-300};
  for (int block = 0; block < 600; ++block)
  {
    const int frames = uniform(0, 9) == 0 ? uniform(0, 17000) : uniform(0, 1024);
    const int events = uniform(0, 60);
    for (int i = 0; i < events; ++i)
    {
      Event e{};
      e.sampleOffset = uniform(-10, frames + 10);
      e.type = uniform(0, 8) == 0 ? uint16(uniform(0, 7)) : uint16(uniform(0, 1));
      e.noteOn.channel = int16(uniform(-2, 20));
      e.noteOn.pitch = int16(uniform(-200, 400));
      e.noteOn.velocity = uniform(0, 10) == 0 ? std::numeric_limits<float>::quiet_NaN()
                                              : float(uniform(-10, 130)) / 100.f;
      driver.events.add(e);
    }
    const int params = uniform(0, 12);
    for (int i = 0; i < params; ++i)
    {
      const uint32 id =
          uniform(0, 3) == 0 ? uint32(uniform(0, int(a) + 2100)) : uint32(uniform(0, int(a) - 1));
      // bypass stays mostly off so that vectors run
      if (id == 0 && uniform(0, 5) != 0)
        continue;
      const double v = uniform(0, 4) == 0 ? odd[uniform(0, 7)] : uniform(0, 1000) / 1000.0;
      driver.changes.add(id, uniform(0, std::max(frames - 1, 0)), v);
    }
    driver.context.state = uniform(0, 3) ? ProcessContext::kPlaying : 0;
    driver.context.projectTimeMusic = uniform(0, 20) == 0 ? std::numeric_limits<double>::quiet_NaN()
                                                          : uniform(-400, 4000) / 100.0;
    driver.context.tempo = uniform(0, 20) == 0 ? 0.0 : uniform(20, 300);
    driver.process(frames, uniform(0, 30) != 0);
    for (int i = 0; i < std::min(frames, 16384); ++i)
    {
      ASSERT_TRUE(std::isfinite(driver.left[size_t(i)])) << block;
      ASSERT_TRUE(std::isfinite(driver.right[size_t(i)])) << block;
    }
    const NoteConverter& c = probe(p()).converter();
    for (const InputVoice& v : c.voices)
      for (size_t j = 0; j < 64; ++j)
        ASSERT_TRUE(std::isfinite(v.pitch[j]) && std::isfinite(v.vel[j]) && std::isfinite(v.z[j]))
            << block;
    ASSERT_TRUE(std::isfinite(probe(p()).audioContext().clock.phasor[0]));
  }
}

// Hosts stop calling process once the tail has passed after the last note:
// the tail covers the release and the reverb at the current settings, and
// the output really is quiet when it ends.
TEST_F(ProcessorFixture, TheTailCoversTheReleaseAndTheReverb)
{
  ASSERT_TRUE(start(48000, 4800));
  IAudioProcessor* a = driver.processor();
  driver.changes.add(idOf("osc/amp"), 0, 1.0);
  driver.changes.add(idOf("space/reverb"), 0, 1.0);  // large room
  driver.process(64);
  const uint32 tail = a->getTailSamples();
  EXPECT_GT(tail, 48000u * 2u) << "the large room rings for about two seconds";

  driver.events.noteOn(0, 60, 1.f);
  for (int i = 0; i < 10; ++i)
    driver.process(4800);
  driver.events.noteOff(0, 60);
  float atRelease = 0.f, early = 0.f, late = 0.f;
  for (uint32 done = 0; done < tail; done += 4800)
  {
    driver.process(4800);
    float blockPeak = 0.f;
    for (int i = 0; i < 4800; ++i)
      blockPeak = std::max(blockPeak, std::fabs(driver.left[size_t(i)]));
    if (done == 4800u * 10u)
      early = blockPeak;  // a second after the note-off
    if (done == 0)
      atRelease = blockPeak;
    late = blockPeak;
  }
  EXPECT_GT(early, 1e-2f * atRelease) << "still ringing a second after the note-off";
  EXPECT_LT(late, 1.1e-3f * atRelease) << "60 dB down when the tail ends";

  // A longer release lengthens the tail by that much.
  driver.changes.add(idOf("env/release"), 0, 1.0);  // 16 s
  driver.process(64);
  EXPECT_GE(a->getTailSamples(), tail + 48000u * 15u);
}

// Settings the host changes in a block come before the block's notes: a
// note late in the block is not lost to a new voice count, and plays with
// the voice count and unison of its own block.
TEST_F(ProcessorFixture, ANotePlaysWithTheSettingsOfItsOwnBlock)
{
  ASSERT_TRUE(start(48000, 512));
  const uint32 voices = idOf("input/voices");
  const ko::NoteConverter& converter = probe(p()).converter();
  auto held = [&converter]
  {
    int n = 0;
    for (int v = 1; v <= 8; ++v)
      n += converter.voices[size_t(v)].isHeld() ? 1 : 0;
    return n;
  };

  driver.changes.add(voices, 0, 1.0 / 6.0);  // two voices
  driver.events.noteOn(448, 60, 1.f);
  driver.process(512);
  EXPECT_EQ(converter.getPolyphony(), 2);
  EXPECT_EQ(held(), 1) << "the note late in the block is not lost";

  driver.events.noteOff(0, 60);
  driver.changes.add(voices, 0, 0.5);  // four voices
  driver.changes.add(idOf("input/unison"), 0, 1.0);
  driver.events.noteOn(0, 62, 1.f);
  driver.process(512);
  EXPECT_EQ(converter.getPolyphony(), 4);
  EXPECT_EQ(held(), 4) << "unison takes every voice from the note's first sample";
}

}  // namespace
}  // namespace ko
