// The built bundle's audio side as a host meets it: releases that arrive
// whatever a block holds, while bypassed or late in a block, the tail a host
// honours, a voice retriggered while it sounds, silence after a reset, and
// states that break off, are damaged or name what the instance does not
// know.

#include "HostKit.h"
#include "Render.h"

#include "public.sdk/source/common/memorystream.h"
#include "public.sdk/source/vst/hosting/hostclasses.h"

#include "support/MemoryStreamBytes.h"
#include "support/PartialsFiles.h"
#include "support/TempFolder.h"

#include "tools/make_partials/FactoryPartials.h"
#include "core/DataFolders.h"
#include "core/Files.h"
#include "core/Value.h"
#include "core/ValueTreeBinary.h"
#include "partials/ZiruPartialsFile.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <vector>

using namespace ziruhost;
using ko::test::streamBytes;
using ko::test::writeBytes;

namespace
{

constexpr double kRate = 48000.0;
constexpr int32 kBlock = 512;
constexpr int kMidiSlots = 130;

std::string bundlePath()
{
  const char* overridePath = std::getenv("ZIRU_BUNDLE");
  return overridePath ? overridePath : ZIRU_BUNDLE_PATH;
}

// Little-endian int32s, as states hold them.
void putInt(std::vector<uint8_t>& out, int32 v)
{
  for (int b = 0; b < 4; ++b)
    out.push_back(static_cast<uint8_t>(static_cast<uint32>(v) >> (8 * b)));
}
void putString(std::vector<uint8_t>& out, const std::string& ascii)
{
  putInt(out, static_cast<int32>(ascii.size()));
  for (char c : ascii)
    putInt(out, static_cast<unsigned char>(c));
}

// A command to the processor as its controller sends one ("do/clear").
void sendToProcessor(PluginInstance& instance, const char* id)
{
  FUnknownPtr<IConnectionPoint> point(instance.component);
  ASSERT_TRUE(point);
  IPtr<HostMessage> message = owned(new HostMessage);
  message->setMessageID(id);
  const auto record = valueToBinary(Value());
  ASSERT_NE(record, nullptr);
  message->getAttributes()->setBinary("b", record->data(), static_cast<uint32>(record->size()));
  message->getAttributes()->setInt("f", 0);
  EXPECT_EQ(point->notify(message), kResultOk);
}

// The normalized value of every host parameter.
std::vector<ParamValue> hostValues(IEditController& controller)
{
  std::vector<ParamValue> values;
  const int32 count = controller.getParameterCount();
  for (int32 i = 0; i < count; ++i)
  {
    ParameterInfo info{};
    values.push_back(controller.getParameterInfo(i, info) == kResultOk
                         ? controller.getParamNormalized(info.id)
                         : -1.0);
  }
  return values;
}

// The resident memory of this process, in bytes.
long residentBytes()
{
  long pages = 0, resident = 0;
  std::ifstream statm("/proc/self/statm");
  statm >> pages >> resident;
  return resident * sysconf(_SC_PAGESIZE);
}

class BundleAudioTest : public ::testing::Test
{
 protected:
  void SetUp() override
  {
    home_.emplace();
    ASSERT_FALSE(home_->root().empty());
    // The default patch plays the factory saw.
    ASSERT_TRUE(ko::test::writePartialsFile("synthetic/tones/saw", *makeSaw()));
    std::string error;
    module_ = PluginModule::load(bundlePath(), error);
    ASSERT_NE(module_, nullptr) << error;
  }

  void TearDown() override
  {
    module_.reset();
    home_.reset();
  }

  std::unique_ptr<PluginInstance> startInstance()
  {
    std::string error;
    auto instance = PluginInstance::create(*module_, host_, error);
    EXPECT_NE(instance, nullptr) << error;
    if (instance)
    {
      EXPECT_TRUE(instance->start(kRate, 8192));
    }
    return instance;
  }

  ParamID idOf(PluginInstance& instance, const char* title)
  {
    ParamID id = 0;
    EXPECT_TRUE(instance.findParameter(title, id)) << title;
    return id;
  }

  // Blocks of kBlock samples for the seconds given; both channels, one
  // after the other.
  std::vector<float> play(PluginInstance& instance, double seconds)
  {
    std::vector<float> out;
    const auto blocks = static_cast<int>(std::ceil(seconds * kRate / kBlock));
    for (int b = 0; b < blocks; ++b)
    {
      EXPECT_EQ(instance.process(kBlock), kResultOk);
      out.insert(out.end(), instance.left.begin(), instance.left.begin() + kBlock);
      out.insert(out.end(), instance.right.begin(), instance.right.begin() + kBlock);
    }
    return out;
  }

  static float peak(const std::vector<float>& x)
  {
    float p = 0.f;
    for (float v : x)
      p = std::max(p, std::fabs(v));
    return p;
  }

  std::optional<ko::test::TemporaryHome> home_;
  HostContext host_;
  std::unique_ptr<PluginModule> module_;
};

// Whatever one host block holds, every release in it arrives: the notes
// held before it fall silent.
TEST_F(BundleAudioTest, ReleasesArriveWhateverABlockHolds)
{
  struct Case
  {
    const char* label;
    // Holds notes in one block, then fills the next with releases and more.
    void (*fill)(PluginInstance&, ParamID firstController, bool holding);
    bool mpe = false;  // voices belong to channels
  };
  const Case cases[] = {
      {"a panic block (MPE): per channel sustain off, bend centre, 128 note-offs",
       [](PluginInstance& in, ParamID first, bool holding)
       {
         if (holding)
         {
           for (int16 key = 120; key < 128; ++key)
             in.noteOn(0, key, 1.f, 15);
           return;
         }
         for (int16 channel = 0; channel < 16; ++channel)
         {
           in.automate(first + ParamID(channel * kMidiSlots + 64), 0.0, 0);
           in.automate(first + ParamID(channel * kMidiSlots + 129), 0.5, 0);
           for (int16 key = 0; key < 128; ++key)
             in.noteOff(0, key, channel);
         }
       },
       true},
      {"2100 controller changes before the note-off",
       [](PluginInstance& in, ParamID first, bool holding)
       {
         if (holding)
         {
           in.noteOn(0, 60, 1.f);
           return;
         }
         for (int32 i = 0; i < 2100; ++i)
           in.automate(first + 1, (i % 128) / 127.0, i);
         in.noteOff(4000, 60);
       }},
      {"6000 controller changes on every channel before the note-off",
       [](PluginInstance& in, ParamID first, bool holding)
       {
         if (holding)
         {
           in.noteOn(0, 60, 1.f);
           return;
         }
         for (int32 i = 0; i < 6000; ++i)
           in.automate(first + ParamID((i % 16) * kMidiSlots + 1 + (i / 16) % 60), (i % 100) / 99.0,
                       i / 2);
         in.noteOff(3000, 60);
       }},
      {"5000 note-ons of other keys, their note-offs and the held note's note-off",
       [](PluginInstance& in, ParamID, bool holding)
       {
         if (holding)
         {
           in.noteOn(0, 60, 1.f);
           return;
         }
         for (int32 i = 0; i < 5000; ++i)
           in.noteOn(i / 2, static_cast<int16>(61 + i % 60), 1.f);
         for (int16 key = 61; key < 121; ++key)
           in.noteOff(3000, key);
         in.noteOff(4000, 60);
       }},
      {"5000 note-offs of keys not held before the one that is",
       [](PluginInstance& in, ParamID, bool holding)
       {
         if (holding)
         {
           in.noteOn(0, 60, 1.f, 3);
           return;
         }
         for (int32 i = 0; i < 5000; ++i)
           in.noteOff(i / 2, static_cast<int16>(61 + i % 60), static_cast<int16>(i % 16));
         in.noteOff(4000, 60, 3);
       }},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.label);
    auto instance = startInstance();
    ASSERT_NE(instance, nullptr);
    const ParamID first = ParamID(instance->controller->getParameterCount()) - 2080;
    if (c.mpe)
    {
      // The controller's state chooses the protocol and passes it on.
      Tree<Value> settings;
      settings.add(ko::Path("input_protocol"), Value(1.f));
      const std::vector<uint8_t> tree = valueTreeToBinary(settings);
      std::vector<uint8_t> bytes(4);
      ko::writeU32LE(bytes.data(), static_cast<uint32_t>(tree.size()));
      bytes.insert(bytes.end(), tree.begin(), tree.end());
      Steinberg::MemoryStream in;
      writeBytes(in, bytes);
      ASSERT_EQ(instance->controller->setState(&in), kResultOk);
    }
    play(*instance, 0.6);  // past the output's fade-in
    c.fill(*instance, first, true);
    const float held = peak(play(*instance, 0.5));
    ASSERT_GT(held, 0.01f);
    c.fill(*instance, first, false);
    ASSERT_EQ(instance->process(8192), kResultOk);
    play(*instance, 3.0);
    EXPECT_LT(peak(play(*instance, 0.5)), held * 1e-3f) << "a note hangs";
    instance->stop();
  }
}

// A controller change whose offset lies outside its block is a host fault:
// it counts at the nearest sample of the block, as note events do. A pedal
// released at any such offset releases the note it held in that block.
TEST_F(BundleAudioTest, APedalReleaseOutsideItsBlockActsInThatBlock)
{
  // Pedal down, note 60 held 0.5 s and let go under the pedal, then the
  // pedal up at the offset in one block, and what follows.
  auto render = [&](int32 offset)
  {
    std::vector<float> out;
    auto instance = startInstance();
    EXPECT_NE(instance, nullptr);
    if (!instance)
      return out;
    const ParamID pedal = ParamID(instance->controller->getParameterCount()) - 2080 + 64;
    play(*instance, 0.6);
    instance->automate(pedal, 1.0, 0);
    instance->noteOn(0, 60, 1.f);
    play(*instance, 0.5);
    instance->noteOff(0, 60);
    play(*instance, 0.2);
    instance->automate(pedal, 0.0, offset);
    out = play(*instance, 2.5);
    instance->stop();
    return out;
  };
  const std::vector<float> atLast = render(kBlock - 1);
  const std::vector<float> atFirst = render(0);
  ASSERT_FALSE(atLast.empty());
  const float held = peak({atLast.begin(), atLast.begin() + 2 * kBlock});
  ASSERT_GT(held, 0.01f) << "the pedal held the note";
  ASSERT_LT(peak({atLast.end() - 2 * kBlock, atLast.end()}), held * 1e-3f) << "released";
  struct Case
  {
    int32 offset;
    const std::vector<float>& sameAs;
  };
  const Case cases[] = {{kBlock, atLast},
                        {100000, atLast},
                        {std::numeric_limits<int32>::max(), atLast},
                        {-1, atFirst},
                        {std::numeric_limits<int32>::min(), atFirst}};
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.offset);
    const std::vector<float> out = render(c.offset);
    ASSERT_EQ(out.size(), c.sameAs.size());
    size_t firstDifference = 0;
    while (firstDifference < out.size() && out[firstDifference] == c.sameAs[firstDifference])
      ++firstDifference;
    EXPECT_EQ(firstDifference, out.size())
        << "differs from the release inside the block from output value " << firstDifference;
  }
}

// While bypassed the host hears exact zeros, but releases still reach the
// voices: a note released during bypass does not sound when it ends.
TEST_F(BundleAudioTest, ANoteReleasedWhileBypassedStaysReleased)
{
  auto instance = startInstance();
  ASSERT_NE(instance, nullptr);
  play(*instance, 0.6);
  instance->noteOn(0, 60, 1.f);
  const float held = peak(play(*instance, 0.5));
  ASSERT_GT(held, 0.01f);
  instance->automate(0, 1.0, 0);  // bypass
  play(*instance, 0.1);
  instance->noteOff(0, 60);
  const std::vector<float> bypassed = play(*instance, 4.0);
  for (float x : bypassed)
    ASSERT_EQ(x, 0.f);
  instance->automate(0, 0.0, 0);
  EXPECT_LT(peak(play(*instance, 1.0)), held * 1e-3f);
  // Notes played after the bypass sound as usual.
  instance->noteOn(0, 64, 1.f);
  EXPECT_GT(peak(play(*instance, 0.5)), 0.01f);
  instance->stop();
}

// A reset while a note sounds (the host switching the instance off and on or
// setting it up again, a state load, the controller's pause and clear before
// a patch) starts the output from silence: exact zeros, no fade of the old
// partials, until the next note, which sounds as usual.
TEST_F(BundleAudioTest, AfterAResetTheOutputIsSilentUntilTheNextNote)
{
  struct Case
  {
    const char* label;
    void (*reset)(PluginInstance&);
  };
  const Case cases[] = {
      {"deactivated and activated again",
       [](PluginInstance& in)
       {
         EXPECT_EQ(in.processor->setProcessing(false), kResultOk);
         EXPECT_EQ(in.component->setActive(false), kResultOk);
         EXPECT_EQ(in.component->setActive(true), kResultOk);
         EXPECT_EQ(in.processor->setProcessing(true), kResultOk);
       }},
      {"set up again while inactive",
       [](PluginInstance& in)
       {
         EXPECT_EQ(in.processor->setProcessing(false), kResultOk);
         EXPECT_EQ(in.component->setActive(false), kResultOk);
         ProcessSetup setup{kRealtime, kSample32, 8192, kRate};
         EXPECT_EQ(in.processor->setupProcessing(setup), kResultOk);
         EXPECT_EQ(in.component->setActive(true), kResultOk);
         EXPECT_EQ(in.processor->setProcessing(true), kResultOk);
       }},
      {"its own state loaded",
       [](PluginInstance& in)
       {
         Steinberg::MemoryStream saved;
         ASSERT_EQ(in.component->getState(&saved), kResultOk);
         saved.seek(0, IBStream::kIBSeekSet, nullptr);
         EXPECT_EQ(in.component->setState(&saved), kResultOk);
       }},
      {"cleared by the controller", [](PluginInstance& in) { sendToProcessor(in, "do/clear"); }},
      {"paused and cleared by the controller, as before a patch",
       [](PluginInstance& in)
       {
         sendToProcessor(in, "do/pause");
         sendToProcessor(in, "do/clear");
       }},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.label);
    auto instance = startInstance();
    ASSERT_NE(instance, nullptr);
    play(*instance, 0.6);
    instance->noteOn(0, 60, 1.f);
    const float held = peak(play(*instance, 1.0));
    ASSERT_GT(held, 0.01f);
    c.reset(*instance);
    const std::vector<float> after = play(*instance, 0.5);
    const auto sounding =
        std::count_if(after.begin(), after.end(), [](float x) { return x != 0.f; });
    EXPECT_EQ(sounding, 0) << "samples after the reset, peak " << peak(after);
    instance->noteOn(0, 64, 1.f);
    EXPECT_GT(peak(play(*instance, 0.5)), 0.01f) << "the next note sounds";
    instance->stop();
  }
}

// A host stops processing once the tail has passed after the last note: a
// note held 0.5 s at velocity 127 is 60 dB below its level by the end of the
// tail reported at its note-off, at the defaults (key 60) and with each
// stage that can outlast them drawn out.
TEST_F(BundleAudioTest, TheTailCoversEveryStageThatStillSounds)
{
  struct Case
  {
    const char* label;
    int key;
    std::vector<std::pair<const char*, double>> settings;  // normalized
  };
  const Case cases[] = {
      {"the default patch", 60, {}},
      {"slow gates", 60, {{"gates/decay", 1.0}}},
      {"gates following the partials' pitch", 60, {{"gates/lopass", 1.0}}},
      {"a long release spread up the partials", 60, {{"env/release", 0.65}, {"env/hi_scale", 1.0}}},
      {"a linear release", 60, {{"env/curve", 0.0}}},
      {"a release that follows pitch, on a low key", 24, {{"env/scale", 2.0 / 3.0}}},
      {"a resonant low resonator", 48, {{"res/freq", 0.1}, {"res/q", 0.8}}},
      {"the large room", 60, {{"space/reverb", 1.0}}},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.label);
    auto instance = startInstance();
    ASSERT_NE(instance, nullptr);
    for (const auto& [title, value] : c.settings)
      instance->automate(idOf(*instance, title), value, 0);
    play(*instance, 0.6);
    instance->noteOn(0, static_cast<int16>(c.key), 1.f);
    const float note = peak(play(*instance, 0.5));
    ASSERT_GT(note, 0.01f);
    instance->noteOff(0, static_cast<int16>(c.key));
    const uint32 tail = instance->processor->getTailSamples();
    ASSERT_LT(tail, uint32(120 * kRate)) << "a finite tail";
    play(*instance, tail / kRate);
    const float after = peak(play(*instance, 1.0));
    EXPECT_LT(after, note * 1e-3f)
        << "tail " << tail / kRate << " s, then " << 20.0 * std::log10(after / note) << " dB";
    instance->stop();
  }
}

// A partial's carrier and modulator sound together; a voice retriggered at
// another key while the partial still sounds keeps them in phase, so the
// new note is as loud as on a fresh voice.
TEST_F(BundleAudioTest, ARetriggeredPartialSoundsAsLoudAsAFreshOne)
{
  ASSERT_TRUE(ko::test::writePartialsFile("one", ko::test::onePartialSet()));

  // The level of key 92 over a steady stretch, after a first key (or none)
  // held 0.6 s on the only voice.
  auto levelOf92 = [&](int firstKey)
  {
    auto instance = startInstance();
    EXPECT_NE(instance, nullptr);
    if (!instance)
      return 0.0;
    std::vector<uint8_t> state;
    putString(state, "partials_file");
    putString(state, "one.ziru");
    putInt(state, 0);
    Steinberg::MemoryStream in;
    writeBytes(in, state);
    EXPECT_EQ(instance->component->setState(&in), kResultOk);
    const ParamID voices = idOf(*instance, "input/voices");
    instance->automate(voices, 0.0, 0);  // the list's first item: one voice
    // The resonator off ("thru"): its low-pass would shape the level by key.
    instance->automate(idOf(*instance, "res/mode"), 1.0, 0);
    play(*instance, 0.6);
    if (firstKey > 0)
    {
      instance->noteOn(0, static_cast<int16>(firstKey), 1.f);
      play(*instance, 0.6);
    }
    instance->noteOn(0, 92, 1.f);
    play(*instance, 0.35);
    const std::vector<float> steady = play(*instance, 0.2);
    double sum = 0.0;
    for (float x : steady)
      sum += double(x) * x;
    instance->stop();
    return 10.0 * std::log10(sum / double(steady.size()) + 1e-30);
  };
  const double fresh = levelOf92(0);
  EXPECT_GT(fresh, -40.0) << "the partial sounds";
  for (int firstKey : {54, 60, 72, 102})
    EXPECT_NEAR(levelOf92(firstKey), fresh, 0.5) << "after key " << firstKey;
}

// A state that breaks off inside a record is refused and leaves every value
// as it was; one that ends on a record boundary without its end mark (as
// older states may) loads.
TEST_F(BundleAudioTest, ATruncatedStateLeavesEveryValueAsItWas)
{
  auto source = startInstance();
  ASSERT_NE(source, nullptr);
  IEditController* c = source->controller;
  const ParamID drift = idOf(*source, "input/drift");
  source->automate(drift, 0.2, 0);
  source->automate(idOf(*source, "out/level"), 0.9, 0);
  play(*source, 0.05);
  Steinberg::MemoryStream saved;
  ASSERT_EQ(source->component->getState(&saved), kResultOk);
  const std::vector<uint8_t> full = streamBytes(saved);
  ASSERT_GT(full.size(), 100u);
  ASSERT_NE(c, nullptr);

  auto target = startInstance();
  ASSERT_NE(target, nullptr);
  Steinberg::MemoryStream before;
  ASSERT_EQ(target->component->getState(&before), kResultOk);
  const std::vector<uint8_t> original = streamBytes(before);
  ASSERT_NE(original, full);
  // The first record is "bypass" (6 code points and a float: 32 bytes).
  for (size_t cut :
       {size_t(2), size_t(20), size_t(34), size_t(60), full.size() / 2, full.size() - 6})
  {
    SCOPED_TRACE(cut);
    Steinberg::MemoryStream in, out;
    writeBytes(in, std::vector<uint8_t>(full.begin(), full.begin() + std::ptrdiff_t(cut)));
    EXPECT_EQ(target->component->setState(&in), kResultFalse);
    ASSERT_EQ(target->component->getState(&out), kResultOk);
    EXPECT_EQ(streamBytes(out), original) << "every value as it was";
  }
  Steinberg::MemoryStream unmarked, out;
  writeBytes(unmarked, std::vector<uint8_t>(full.begin(), full.end() - 4));
  EXPECT_EQ(target->component->setState(&unmarked), kResultOk);
  ASSERT_EQ(target->component->getState(&out), kResultOk);
  EXPECT_EQ(streamBytes(out), full);
  source->stop();
  target->stop();
}

// A saved state with one bit of its first word flipped (the first record's
// name length) is neither form: both the processor and the controller refuse
// it and change nothing. The plain-float form is never longer than one float
// per state parameter.
TEST_F(BundleAudioTest, AStateWithADamagedFirstWordIsRefused)
{
  auto source = startInstance();
  ASSERT_NE(source, nullptr);
  source->automate(idOf(*source, "input/drift"), 0.2, 0);
  source->automate(idOf(*source, "env/attack"), 0.7, 0);
  play(*source, 0.05);
  Steinberg::MemoryStream saved;
  ASSERT_EQ(source->component->getState(&saved), kResultOk);
  const std::vector<uint8_t> full = streamBytes(saved);
  ASSERT_GT(full.size(), 8u);
  ASSERT_EQ(ko::readU32LE(full.data()), 6u) << "the first record is \"bypass\"";
  source->stop();

  auto target = startInstance();
  ASSERT_NE(target, nullptr);
  Steinberg::MemoryStream before;
  ASSERT_EQ(target->component->getState(&before), kResultOk);
  const std::vector<uint8_t> original = streamBytes(before);
  const std::vector<ParamValue> hostBefore = hostValues(*target->controller);
  for (uint32_t first : {0x80000006u, 0x01000006u, 0x00100006u, 0xffffffffu, 0x7fffffffu})
  {
    SCOPED_TRACE(testing::Message() << std::hex << first);
    std::vector<uint8_t> damaged = full;
    ko::writeU32LE(damaged.data(), first);
    Steinberg::MemoryStream forProcessor, forController, out;
    writeBytes(forProcessor, damaged);
    writeBytes(forController, damaged);
    EXPECT_EQ(target->component->setState(&forProcessor), kResultFalse);
    ASSERT_EQ(target->component->getState(&out), kResultOk);
    EXPECT_EQ(streamBytes(out), original) << "every value as it was";
    EXPECT_EQ(target->controller->setComponentState(&forController), kResultFalse);
    EXPECT_EQ(hostValues(*target->controller), hostBefore) << "every host parameter as it was";
  }
  target->stop();
}

// What a state names is looked up, never kept: states full of names the
// instance does not know, each naming partials and scale files of its own,
// leave the process's memory flat.
TEST_F(BundleAudioTest, StatesWithUnknownNamesLeaveMemoryFlat)
{
  std::string error;
  auto instance = PluginInstance::create(*module_, host_, error, false);
  ASSERT_NE(instance, nullptr) << error;
  auto stateNumber = [](int n)
  {
    std::vector<uint8_t> state;
    // Names of one element each, all different: the table would keep each.
    for (int i = 0; i < 100; ++i)
      putString(state, std::to_string(n * 100 + i) + std::string(190, 'u'));
    const std::string file = std::to_string(n) + std::string(200, 'f');
    putString(state, "partials_file");
    putString(state, "made/up/" + file + ".ziru");
    putString(state, "scale_file");
    putString(state, "made/up/" + file + ".scl");
    putInt(state, 0);
    return state;
  };
  long afterWarmUp = 0;
  testing::internal::CaptureStdout();  // each missing file is reported
  for (int n = 0; n < 1000; ++n)
  {
    Steinberg::MemoryStream in;
    writeBytes(in, stateNumber(n));
    ASSERT_EQ(instance->component->setState(&in), kResultOk) << n;
    if (n == 49)
      afterWarmUp = residentBytes();
  }
  const long growth = residentBytes() - afterWarmUp;
  testing::internal::GetCapturedStdout();
  std::printf("resident memory after 950 more states: %+ld bytes\n", growth);
  RecordProperty("ResidentGrowthBytes", std::to_string(growth));
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer keeps freed memory in quarantine";
#endif
  EXPECT_LT(growth, 1L << 20);
}

}  // namespace
