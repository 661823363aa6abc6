/*
 * Tests the signal taps and how the processor publishes them to its controller. SignalTap is first
 * tested on its own: ring size, reading the newest frames, overflow, and keeping one sample in
 * 2^shift. The SignalsTest fixture then brings a processor up with or without an editor asking for
 * signals, writes directly into named taps found through the probe's publisher, and calls tick to
 * send them. Each message sent is checked by its "c" (channels) and "f" (frames) integers and by
 * its float bytes. Taps are drained and the peer's messages cleared before each write, so only the
 * test's own frames are counted.
 */
#include "ProcStateFixture.h"

#include "processor/SignalTap.h"

#include <cmath>
#include <numeric>
#include <set>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace ko
{
namespace test
{
namespace
{

TEST(SignalTapTest, RingsAreSizedByFramesBlocksAndChannels)
{
  struct Case
  {
    int frames, blocks, channels, shift;
    size_t ring;
  };
  // In every case the expected ring is frames × blocks × channels floats, with 64 as the smallest.
  // For example, 1 × 8 × 1 = 8 gives 64, and 256 × 1 × 64 = 16384. The shift does not change the
  // size in any of these cases.
  for (const Case& c :
       {Case{1, 8, 1, 0, 64}, Case{1, 8, 64, 0, 512}, Case{1, 8, 256, 0, 2048},
        Case{256, 1, 64, 9, 16384}, Case{256, 1, 2, 2, 512}, Case{256, 1, 1, 2, 256}})
  {
    SignalTap tap(c.frames, c.blocks, c.channels, c.shift);
    EXPECT_EQ(tap.ringSize(), c.ring);
    // A new tap holds nothing until a frame is written.
    EXPECT_EQ(tap.held(), 0u);
  }
}

TEST(SignalTapTest, ReadNewestDropsTheOldestFloats)
{
  // The tap has two channels. Writing one float per call fills a frame one channel at a time.
  SignalTap tap(1, 1, 2, 0);
  for (float v : {1.f, 2.f, 3.f, 4.f, 5.f})
    tap.writeFrame(&v, 1);
  // held counts floats, and five are held. So 5 / 2 = 2 whole frames.
  EXPECT_EQ(tap.held() / 2, 2u);
  float out[4] = {};
  // Asking for 2 frames returns the newest 2 × 2 = 4 floats. The oldest float, 1, is dropped, and
  // the read leaves the tap empty.
  EXPECT_EQ(tap.readNewest(out, 2), 4u);
  EXPECT_EQ(std::vector<float>(out, out + 4), (std::vector<float>{2.f, 3.f, 4.f, 5.f}));
  EXPECT_EQ(tap.held(), 0u);
}

TEST(SignalTapTest, AnOverfullRingKeepsOnlyTheNewest)
{
  SignalTap tap(1, 1, 1, 0);  // 64 floats
  for (int i = 0; i < 200; ++i)
  {
    const float v = static_cast<float>(i);
    tap.writeFrame(&v);
  }
  // After 200 writes into 64 floats, the ring holds exactly its size.
  EXPECT_EQ(tap.held(), 64u);
  std::vector<float> out(64);
  // Asking for 100 frames returns only the 64 floats held, all of them the newest. The oldest one
  // left is 200 − 64 = 136.
  EXPECT_EQ(tap.readNewest(out.data(), 100), 64u);
  EXPECT_EQ(out.front(), 136.f);
  EXPECT_EQ(out.back(), 199.f);
}

TEST(SignalTapTest, DecimationCountsAcrossCalls)
{
  // Shift 2 keeps every fourth sample. So 64 samples of 2 channels give 16 frames, which is 32
  // floats.
  SignalTap tap(256, 1, 2, 2);
  SignalBlock blocks[2];
  for (size_t i = 0; i < 64; ++i)
  {
    blocks[0][i] = static_cast<float>(i);
    blocks[1][i] = -static_cast<float>(i);
  }
  // The two blocks are interleaved into frames: channel 0, then channel 1.
  tap.writeFrames(blocks, 64);
  EXPECT_EQ(tap.held(), 32u);  // 16 frames of 2
  std::vector<float> out(32);
  tap.readNewest(out.data(), 16);
  EXPECT_EQ(out[0], 3.f);  // every fourth sample, the first at index 3
  EXPECT_EQ(out[1], -3.f);
  // out[30] is the first float of frame 15, which is sample 4 × 15 + 3 = 63.
  EXPECT_EQ(out[30], 63.f);

  // On a one-channel tap, shift 1 keeps every second write. The count carries over between
  // separate writeFrame calls, so the five writes keep only the values 1 and 3.
  SignalTap scalar(1, 8, 1, 1);
  for (int i = 0; i < 5; ++i)
  {
    const float v = static_cast<float>(i);
    scalar.writeFrame(&v);
  }
  EXPECT_EQ(scalar.held(), 2u);  // calls 2 and 4
}

struct SignalsTest : ProcStateFixture
{
  // Looks up a tap by its published name in the processor's publisher.
  SignalTap* tap(const char* name) { return probe(p()).publisher().find(ko::Path(name)); }

  // Brought up and connected as with an editor open: the controller asks for
  // the signals.
  void bringUpWithEditor()
  {
    bringUp();
    ASSERT_EQ(notifyProcessor(cp(), "publish_signals", Value(1.f)), kResultOk);
  }

  // Floats waiting in every tap together.
  size_t heldFloats()
  {
    size_t held = 0;
    // The sum is in floats, not frames, so a partly written frame counts too.
    probe(p()).publisher().forEachSignal([&](const ko::Path&, SignalTap& t) { held += t.held(); });
    return held;
  }
};

TEST_F(SignalsTest, InitializeFilesEverySignal)
{
  bringUpWithEditor();
  std::vector<std::string> names;
  probe(p()).publisher().forEachSignal([&](const ko::Path& name, SignalTap&)
                                       { names.push_back(ko::pathToText(name).getText()); });
  auto has = [&](const std::string& n)
  { return std::find(names.begin(), names.end(), n) != names.end(); };
  // The test expects eighteen patcher inputs, ten named signals and the ratio meter. The total
  // then adds one signal for each engine modulator.
  for (int i = 1; i <= 18; ++i)
    EXPECT_TRUE(has("patcher_in_" + std::to_string(i))) << i;
  for (const char* n : {"partials_time", "env_time", "pulses_amp", "space_pos", "space_theta",
                        "scope", "output_scope", "input_envs", "pulses_center", "pulses_width"})
    EXPECT_TRUE(has(n)) << n;
  EXPECT_TRUE(has("osc/ratio/meter"));
  EXPECT_EQ(names.size(), 28u + probe(p()).engine().modulators.size());
  // The publisher's buffer size is pinned at 524288 floats.
  EXPECT_EQ(Steinberg::Vst::ziru::SignalPublisher::kBufferFloats, 524288u);
}

// Empties every tap, so that only what the test writes is sent.
void drainTaps(Steinberg::Vst::ziru::PluginProcessor& proc)
{
  // 16384 floats is the largest ring among the sizing cases. Dividing by the tap's channel count
  // keeps each read within the scratch buffer.
  std::vector<float> scratch(16384);
  probe(proc).publisher().forEachSignal(
      [&](const ko::Path&, SignalTap& tap)
      { tap.readNewest(scratch.data(), scratch.size() / tap.getChannels()); });
}

TEST_F(SignalsTest, OneTickSendsTheNewestFramesOfEachSignal)
{
  // Eight voices, as after a state load both sides have taken up.
  ASSERT_EQ(notifyProcessor(cp(), "set_param/input/voices", Value(1.f)), kResultOk);
  bringUpWithEditor();
  // One block lets the eight voices take effect before the taps are drained.
  driver->process(64);
  drainTaps(p());
  peer.messages.clear();

  SignalBlock out[2];
  for (size_t i = 0; i < 64; ++i)
  {
    out[0][i] = 0.5f;
    out[1][i] = -0.5f;
  }
  // 64 samples at shift 2 become 16 stereo frames.
  tap("output_scope")->writeFrames(out, 64);
  std::vector<float> frame(64);
  for (int k = 0; k < 10; ++k)
  {
    std::fill(frame.begin(), frame.end(), static_cast<float>(k));
    // Frame k is filled with k, so the frames that are sent can be told apart.
    tap("env_time")->writeFrame(frame.data());
  }
  SignalBlock scope[64];
  for (int v = 0; v < 9; ++v)  // 9 x 64 samples at shift 9: 1 frame
    tap("scope")->writeFrames(scope, 64);

  // Only the three taps written since the drain have anything to send.
  tick();
  std::map<std::string, SentMessage> byId;
  for (const SentMessage& m : peer.startingWith("signal/"))
    byId[m.id] = m;
  ASSERT_EQ(byId.size(), 3u);

  const SentMessage& o = byId.at("signal/output_scope");
  EXPECT_EQ(o.ints.at("c"), 2);
  EXPECT_EQ(o.ints.at("f"), 16);
  // 16 frames × 2 channels × 4 bytes per float.
  ASSERT_EQ(o.b.size(), 16u * 2u * 4u);
  EXPECT_EQ(o.floats()[0], 0.5f);
  EXPECT_EQ(o.floats()[1], -0.5f);

  // Polyphony 8: at most eight 64-float frames, the newest.
  const SentMessage& e = byId.at("signal/env_time");
  EXPECT_EQ(e.ints.at("c"), 64);
  EXPECT_EQ(e.ints.at("f"), 8);
  EXPECT_EQ(e.floats().front(), 2.f);
  EXPECT_EQ(e.floats().back(), 9.f);

  const SentMessage& s = byId.at("signal/scope");
  EXPECT_EQ(s.ints.at("c"), 64);
  EXPECT_EQ(s.ints.at("f"), 1);

  // Nothing new: the next tick sends nothing.
  peer.messages.clear();
  // The first tick read the taps empty, so the second tick finds nothing.
  tick();
  EXPECT_TRUE(peer.startingWith("signal/").empty());
}

TEST_F(SignalsTest, TheEnginesSignalsCarryTheirChannelsAndFrames)
{
  bringUpWithEditor();
  // A file of 16 partials gives the engine something to publish for each voice.
  ASSERT_TRUE(writePartialsFile("test/tone", *makePartials(16, 100)));
  ASSERT_EQ(notifyProcessor(cp(), "set_param/partials_file", Value("test/tone.ziru"), 16),
            kResultOk);
  driver->process(64);
  // The held note puts at least one voice in use; that count is n below.
  driver->events.noteOn(0, 60, 1.f);
  driver->process(64);
  drainTaps(p());
  peer.messages.clear();

  // 256 samples are four vectors of 64. output_scope keeps every fourth sample, giving 64 frames.
  // input_envs sends one 8-channel frame per vector, giving 4 frames. The patcher inputs send the
  // fewer of 4 and n.
  driver->process(256);  // four vectors
  tick();
  std::map<std::string, SentMessage> byId;
  for (const SentMessage& m : peer.startingWith("signal/"))
    byId[m.id] = m;
  const int64_t n = probe(p()).engine().voicesInUse;
  ASSERT_GE(n, 1);
  struct Expected
  {
    const char* id;
    int64_t channels, frames;
  };
  const Expected table[] = {
      {"signal/output_scope", 2, 64},   // 16 frames a vector at shift 2
      {"signal/partials_time", 64, n},  // one frame per voice in use
      {"signal/env_time", 64, n},
      {"signal/pulses_amp", 64, n},
      {"signal/space_pos", 256, n},
      {"signal/input_envs", 8, 4},
      {"signal/patcher_in_1", 1, std::min<int64_t>(4, n)},
      {"signal/patcher_in_18", 1, std::min<int64_t>(4, n)},
      {"signal/osc/ratio/meter", 1, 64},
  };
  for (const Expected& x : table)
  {
    SCOPED_TRACE(x.id);
    // Each expected signal must have sent exactly one message.
    ASSERT_EQ(byId.count(x.id), 1u);
    const SentMessage& m = byId.at(x.id);
    EXPECT_EQ(m.ints.at("c"), x.channels);
    EXPECT_EQ(m.ints.at("f"), x.frames);
    // The payload is channels × frames × 4 bytes.
    EXPECT_EQ(m.b.size(), static_cast<size_t>(x.channels * x.frames) * 4u);
    for (float v : m.floats())
      EXPECT_TRUE(std::isfinite(v));
  }
  // Four single values cannot fill an 8-channel frame yet.
  EXPECT_EQ(byId.count("signal/pulses_center"), 0u);
  // The newest output frames are the last samples of the block.
  const std::vector<float> out = byId.at("signal/output_scope").floats();
  // The last kept sample is 255 = 4 × 63 + 3, so the scope ends with sample 255 of both channels.
  EXPECT_EQ(out[out.size() - 2], driver->left[255]);
  EXPECT_EQ(out[out.size() - 1], driver->right[255]);
}

TEST_F(SignalsTest, OneVoiceGetsOneFramePerVoiceSignal)
{
  bringUpWithEditor();
  // "input/voices" is a list "1/2/3/4/5/6/8": normalized 0 is one voice.
  driver->changes.add(idOf("input/voices"), 0, 0.0);
  driver->process(64);
  driver->changes.clear();
  driver->process(64);  // the next block publishes the new polyphony
  drainTaps(p());
  peer.messages.clear();

  std::vector<float> frame(64);
  for (int k = 0; k < 3; ++k)
  {
    std::fill(frame.begin(), frame.end(), static_cast<float>(k));
    // Three frames go into a tap whose polyphony is now one.
    tap("env_time")->writeFrame(frame.data());
  }
  tick();
  const auto sent = peer.startingWith("signal/env_time");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].ints.at("f"), 1);
  // Only the newest frame, filled with 2, is sent.
  EXPECT_EQ(sent[0].floats(), std::vector<float>(64, 2.f));
}

TEST_F(SignalsTest, TheTimerRunsEvery33Milliseconds)
{
  bringUpWithEditor();
  drainTaps(p());
  peer.messages.clear();
  // "space_theta" has 8 channels: eight single values make one frame.
  for (int i = 0; i < 8; ++i)
  {
    const float v = static_cast<float>(i);
    // Each single float fills one channel of the 8-channel frame.
    tap("space_theta")->writeFrame(&v, 1);
  }
  // 20 ms is short of the 33 ms period, so nothing is sent yet.
  tick(20);
  EXPECT_TRUE(peer.startingWith("signal/").empty());
  // 14 ms more makes 34, past one period, so one message is sent.
  tick(14);
  EXPECT_EQ(peer.startingWith("signal/space_theta").size(), 1u);
}

TEST_F(SignalsTest, SignalsArePublishedOnlyWhileAnEditorAsksForThem)
{
  bringUp();  // no editor: nothing asks for the signals
  driver->events.noteOn(0, 60, 1.f);
  for (int b = 0; b < 4; ++b)
    driver->process(512);
  tick();
  EXPECT_TRUE(peer.startingWith("signal/").empty());
  EXPECT_EQ(heldFloats(), 0u);  // nothing was even written

  // An editor opens: the next tick carries the vectors published since.
  ASSERT_EQ(notifyProcessor(cp(), "publish_signals", Value(1.f)), kResultOk);
  // One 64-sample block runs after the editor opens.
  driver->process(64);
  tick();
  std::set<std::string> ids;
  for (const SentMessage& m : peer.startingWith("signal/"))
    ids.insert(m.id);
  for (const char* id : {"signal/env_time", "signal/output_scope", "signal/osc/ratio/meter",
                         "signal/patcher_in_1", "signal/input_envs"})
    EXPECT_EQ(ids.count(id), 1u) << id;
  const auto scope = peer.startingWith("signal/output_scope");
  ASSERT_EQ(scope.size(), 1u);
  EXPECT_EQ(scope[0].ints.at("f"), 16);  // one vector at every fourth sample

  // It closes: nothing more is written or sent (the single values of
  // "space_theta" and the pulses wait for a whole frame).
  ASSERT_EQ(notifyProcessor(cp(), "publish_signals", Value(0.f)), kResultOk);
  peer.messages.clear();
  // This count is taken after closing, so any float written later would raise it.
  const size_t partialFrames = heldFloats();
  for (int b = 0; b < 4; ++b)
    driver->process(512);
  tick();
  EXPECT_TRUE(peer.startingWith("signal/").empty());
  EXPECT_EQ(heldFloats(), partialFrames);

  // Frames published before an editor closed are not shown by the next one.
  ASSERT_EQ(notifyProcessor(cp(), "publish_signals", Value(1.f)), kResultOk);
  driver->process(64);
  // Open, one block, close, open again, one block: only the second block's 16 frames arrive.
  // Closing drops what the first block published.
  ASSERT_EQ(notifyProcessor(cp(), "publish_signals", Value(0.f)), kResultOk);
  ASSERT_EQ(notifyProcessor(cp(), "publish_signals", Value(1.f)), kResultOk);
  driver->process(64);
  peer.messages.clear();
  tick();
  const auto again = peer.startingWith("signal/output_scope");
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0].ints.at("f"), 16);
}

TEST_F(SignalsTest, TheSoundIsTheSameWithAndWithoutAnEditor)
{
  bringUp();
  // A second instance that asks for signals; this fixture's own instance does not.
  ProcessorInstance shown;
  shown.bringUp();
  ASSERT_EQ(notifyProcessor(shown.cp(), "publish_signals", Value(1.f)), kResultOk);
  ASSERT_TRUE(writePartialsFile("test/tone", *makePartials(16, 100)));
  for (ProcessorInstance* instance : {static_cast<ProcessorInstance*>(this), &shown})
  {
    ASSERT_EQ(
        notifyProcessor(instance->cp(), "set_param/partials_file", Value("test/tone.ziru"), 16),
        kResultOk);
    // Both instances get six notes at sample offsets 0 to 35 and keys 48 to 73.
    for (int k = 0; k < 6; ++k)
      instance->driver->events.noteOn(k * 7, static_cast<int16>(48 + 5 * k), 0.8f);
  }
  float peak = 0.f;
  for (int b = 0; b < 40; ++b)
  {
    driver->process(256);
    shown.driver->process(256);
    // Publishing must not change a single sample, so the blocks are compared exactly.
    ASSERT_EQ(driver->left, shown.driver->left) << "block " << b;
    ASSERT_EQ(driver->right, shown.driver->right) << "block " << b;
    driver->events.clear();
    shown.driver->events.clear();
    for (float x : driver->left)
      peak = std::max(peak, std::fabs(x));
  }
  // A silent run would pass the comparison trivially; the peak shows that sound was made.
  EXPECT_GT(peak, 0.f);
}

TEST_F(SignalsTest, AfterTerminateNothingIsSentAndTapsKeepFilling)
{
  bringUpWithEditor();
  raw->disconnect(&peer);
  connected = false;
  // After terminate, the taps can still be written, but tick sends nothing.
  ASSERT_EQ(driver->component()->terminate(), kResultOk);
  const float v = 1.f;
  for (int i = 0; i < 100; ++i)
    tap("space_theta")->writeFrame(&v, 1);
  tick();
  EXPECT_TRUE(peer.messages.empty());
  // 100 single values go into a 64-float ring, and held stops at 64.
  EXPECT_EQ(tap("space_theta")->held(), 64u);
}

}  // namespace
}  // namespace test
}  // namespace ko
