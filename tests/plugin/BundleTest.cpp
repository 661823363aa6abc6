// The built bundle as a host meets it: loaded with dlopen, its factory and
// class records, its parameters and MIDI mapping, the link between processor
// and controller, states, a note's pitch, two instances side by side,
// instances made on several threads at once, and many instances made and
// destroyed.

#include "HostKit.h"
#include "Render.h"

// Read only, to see the controller's instance number from outside.
#include "controller/ControllerProbe.h"
#include "controller/PluginController.h"

#include "public.sdk/source/common/memorystream.h"
#include "base/source/fstreamer.h"

#include "support/MemoryStreamBytes.h"
#include "support/PartialsFiles.h"
#include "support/TempFolder.h"

#include "core/DataFolders.h"
#include "core/Files.h"
#include "core/ValueTreeBinary.h"
#include "partials/ZiruPartialsFile.h"
#include "support/WaitUntil.h"
#include "support/ZeroCrossings.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <atomic>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace ziruhost;
using ko::test::streamBytes;
using ko::test::writeBytes;

namespace
{

constexpr double kRate = 48000.0;
constexpr int32 kBlock = 512;

std::string bundlePath()
{
  const char* overridePath = std::getenv("ZIRU_BUNDLE");
  return overridePath ? overridePath : ZIRU_BUNDLE_PATH;
}

std::string titleOf(const ParameterInfo& info)
{
  return toUtf8(info.title);
}

// The bundle keeps its type information to itself, so the type check of the
// sanitizer build cannot see through this cast.
__attribute__((no_sanitize("vptr"))) int32 controllerNumber(IEditController* controller)
{
  return Steinberg::Vst::ziru::probe(
             static_cast<Steinberg::Vst::ziru::PluginController*>(controller))
      .instanceNumber();
}

// The number of partials in the set the controller received (0 for none).
__attribute__((no_sanitize("vptr"))) std::size_t partialsReceived(IEditController* controller)
{
  const auto& set =
      Steinberg::Vst::ziru::probe(static_cast<Steinberg::Vst::ziru::PluginController*>(controller))
          .partials();
  return set ? set->partials.size() : 0;
}

double frequency(const std::vector<float>& x)
{
  return ko::test::crossingFrequency(x, kRate);
}

float peak(const std::vector<float>& x)
{
  float p = 0.f;
  for (float v : x)
    p = std::max(p, std::fabs(v));
  return p;
}

class BundleTest : public ::testing::Test
{
 protected:
  void SetUp() override
  {
    // A home of our own: no installed partials or scales, nothing of the user's touched.
    home_.emplace();
    ASSERT_FALSE(home_->root().empty());
    std::string error;
    module_ = PluginModule::load(bundlePath(), error);
    ASSERT_NE(module_, nullptr) << error;
  }

  void TearDown() override
  {
    module_.reset();
    home_.reset();
  }

  std::unique_ptr<PluginInstance> makeInstance(bool connect = true)
  {
    std::string error;
    auto instance = PluginInstance::create(*module_, host_, error, connect);
    EXPECT_NE(instance, nullptr) << error;
    return instance;
  }

  ParamID idOf(PluginInstance& instance, const char* title)
  {
    ParamID id = 0;
    EXPECT_TRUE(instance.findParameter(title, id)) << title;
    return id;
  }

  // Renders seconds in host blocks with the given notes and moves (times
  // relative to the start of this call) and returns the left channel.
  std::vector<float> play(PluginInstance& instance, double seconds,
                          const std::vector<NoteSpec>& notes = {},
                          const std::vector<ParamMove>& moves = {})
  {
    std::vector<float> left, right;
    std::string error;
    EXPECT_TRUE(render(instance, host_, notes, moves, seconds, kRate, kBlock, left, right, error))
        << error;
    return left;
  }

  std::optional<ko::test::TemporaryHome> home_;
  HostContext host_;
  std::unique_ptr<PluginModule> module_;
};

TEST_F(BundleTest, FactoryAndClassRecords)
{
  IPluginFactory* factory = module_->factory();
  PFactoryInfo info;
  ASSERT_EQ(factory->getFactoryInfo(&info), kResultOk);
  EXPECT_STREQ(info.vendor, "Orvane");
  EXPECT_EQ(info.flags, 16);
  EXPECT_STREQ(info.url, "");
  EXPECT_STREQ(info.email, "");

  // A second call hands out the same factory with one more reference.
  using FactoryFunction = IPluginFactory* (*)();
  auto getFactory = reinterpret_cast<FactoryFunction>(module_->symbol("GetPluginFactory"));
  ASSERT_NE(getFactory, nullptr);
  IPluginFactory* again = getFactory();
  EXPECT_EQ(again, factory);
  EXPECT_EQ(factory->addRef(), 3u);
  factory->release();
  again->release();
  ASSERT_EQ(factory->countClasses(), 2);

  FUnknownPtr<IPluginFactory3> factory3(factory);
  ASSERT_TRUE(factory3);
  struct Expected
  {
    uint32 words[4];
    const char* category;
    const char* name;
    uint32 flags;
    const char* subCategories;
  };
  const Expected expected[] = {
      {{0x5AC60F06, 0xE63E4B8C, 0x829DAD05, 0x2C5F8513},
       "Audio Module Class",
       "Ziru",
       1,
       "Instrument|Synth"},
      {{0x35D1489C, 0xE4324CC1, 0xB5707B05, 0x2E215893},
       "Component Controller Class",
       "Ziru Controller",
       0,
       ""},
  };
  for (int32 i = 0; i < 2; ++i)
  {
    PClassInfo2 c;
    ASSERT_EQ(factory3->getClassInfo2(i, &c), kResultOk);
    const Expected& e = expected[i];
    for (int w = 0; w < 4; ++w)
      for (int b = 0; b < 4; ++b)
        EXPECT_EQ(static_cast<uint8_t>(c.cid[4 * w + b]),
                  static_cast<uint8_t>(e.words[w] >> (24 - 8 * b)))
            << i << " word " << w;
    EXPECT_EQ(c.cardinality, PClassInfo::kManyInstances);
    EXPECT_STREQ(c.category, e.category);
    EXPECT_STREQ(c.name, e.name);
    EXPECT_EQ(c.classFlags, e.flags);
    EXPECT_STREQ(c.subCategories, e.subCategories);
    EXPECT_STREQ(c.vendor, "");
    EXPECT_STREQ(c.version, ZIRU_VERSION);
    EXPECT_STREQ(c.sdkVersion, "VST 3.7.13");

    PClassInfoW w;
    ASSERT_EQ(factory3->getClassInfoUnicode(i, &w), kResultOk);
    EXPECT_EQ(toUtf8(w.name), e.name);
  }
}

TEST_F(BundleTest, ParametersAsTheHostSeesThem)
{
  auto instance = makeInstance();
  IEditController* c = instance->controller;
  ASSERT_EQ(c->getParameterCount(), 2405);
  const ParamID n = 2405 - 2080;

  ParameterInfo info{};
  ASSERT_EQ(c->getParameterInfo(0, info), kResultOk);
  EXPECT_EQ(titleOf(info), "bypass");
  EXPECT_EQ(info.flags,
            ParameterInfo::kCanAutomate | ParameterInfo::kIsList | ParameterInfo::kIsBypass);
  ASSERT_EQ(c->getParameterInfo(1, info), kResultOk);
  EXPECT_EQ(titleOf(info), "input/voices");
  EXPECT_EQ(info.stepCount, 6);
  EXPECT_EQ(info.flags, ParameterInfo::kCanAutomate | ParameterInfo::kIsList);
  ASSERT_EQ(c->getParameterInfo(static_cast<int32>(n - 1), info), kResultOk);
  EXPECT_EQ(titleOf(info), "final_param");
  ASSERT_EQ(c->getParameterInfo(static_cast<int32>(n + 130 * 3 + 74), info), kResultOk);
  EXPECT_EQ(titleOf(info), "CC74, ch3");
  EXPECT_EQ(info.flags, ParameterInfo::kIsReadOnly | ParameterInfo::kIsHidden);
  ASSERT_EQ(c->getParameterInfo(2404, info), kResultOk);
  EXPECT_EQ(titleOf(info), "CC129, ch15");

  String128 text{};
  ASSERT_EQ(c->getParamStringByValue(1, 1.0, text), kResultOk);
  EXPECT_EQ(toUtf8(text), "8");
  const ParamID pitch = idOf(*instance, "osc/pitch");
  ASSERT_EQ(c->getParamStringByValue(pitch, c->plainParamToNormalized(pitch, 440.0), text),
            kResultOk);
  EXPECT_EQ(toUtf8(text), "440.00") << "no units";
  ParamValue v = -1.0;
  const char16 eight[] = {'8', 0};
  ASSERT_EQ(c->getParamValueByString(1, const_cast<TChar*>(eight), v), kResultOk);
  EXPECT_EQ(v, 1.0);
  const char16 junk[] = {'x', 0};
  EXPECT_EQ(c->getParamValueByString(pitch, const_cast<TChar*>(junk), v), kResultFalse);
}

TEST_F(BundleTest, MidiControllerMapping)
{
  auto instance = makeInstance();
  FUnknownPtr<IMidiMapping> mapping(instance->controller);
  ASSERT_TRUE(mapping);
  const ParamID n = 2405 - 2080;
  struct Case
  {
    int16 channel;
    int16 cc;
    bool mapped;
    ParamID id;
  };
  for (const Case& k : {Case{0, 0, true, n}, Case{15, 129, true, n + 2079},
                        Case{1, 7, true, n + 137}, Case{0, 130, false, 0}, Case{1, 130, false, 0},
                        Case{16, 0, false, 0}, Case{-1, 0, false, 0}, Case{0, -1, false, 0}})
  {
    ParamID id = 99999;
    EXPECT_EQ(mapping->getMidiControllerAssignment(0, k.channel, k.cc, id),
              k.mapped ? kResultTrue : kResultFalse)
        << k.channel << "/" << k.cc;
    if (k.mapped)
      EXPECT_EQ(id, k.id);
    else
      EXPECT_EQ(id, 99999u) << "program change must not alias the next channel's CC 0";
  }
}

TEST_F(BundleTest, ConnectTrace)
{
  auto instance = makeInstance();
  // Everything since the instance was made is still kept.
  ASSERT_EQ(instance->trace.firstKept(), 0u);
  const auto& trace = instance->trace.kept();
  const ParamID finalParam = 2405 - 2080 - 1;

  std::vector<TraceEntry> edits;
  for (const auto& e : trace)
  {
    if (e.kind == TraceEntry::kBeginEdit || e.kind == TraceEntry::kPerformEdit ||
        e.kind == TraceEntry::kEndEdit)
      edits.push_back(e);
  }
  ASSERT_GE(edits.size(), 6u);
  ASSERT_EQ(edits.size() % 3, 0u);
  for (std::size_t i = 0; i < edits.size(); i += 3)
  {
    EXPECT_EQ(edits[i].kind, TraceEntry::kBeginEdit);
    EXPECT_EQ(edits[i + 1].kind, TraceEntry::kPerformEdit);
    EXPECT_EQ(edits[i + 2].kind, TraceEntry::kEndEdit);
    EXPECT_EQ(edits[i].id, edits[i + 1].id);
    EXPECT_EQ(edits[i].id, edits[i + 2].id);
  }
  EXPECT_EQ(edits[1].id, finalParam);
  EXPECT_EQ(edits[1].value, 0.0);
  EXPECT_EQ(edits[edits.size() - 2].id, finalParam);
  EXPECT_EQ(edits[edits.size() - 2].value, 1.0);

  // Text and blob parameters go to the processor as messages, complete edits forced through.
  bool sawScale = false, sawMatrix = false;
  for (const auto& e : trace)
  {
    if (e.kind != TraceEntry::kToProcessor)
      continue;
    if (e.message == "set_param/scale_file")
    {
      sawScale = true;
      EXPECT_EQ(e.flags, 19);
      ASSERT_GE(e.payload.size(), 4u);
      EXPECT_EQ(e.payload[0], 'T');
    }
    if (e.message == "set_param/patcher_matrix")
    {
      sawMatrix = true;
      EXPECT_EQ(e.flags, 19);
      ASSERT_EQ(e.payload.size(), 4u + 128u);
      EXPECT_EQ(e.payload[0], 'B');
    }
  }
  EXPECT_TRUE(sawScale);
  EXPECT_TRUE(sawMatrix);
}

TEST_F(BundleTest, StatesRoundTripByteForByte)
{
  auto a = makeInstance();
  ASSERT_TRUE(a->start(kRate, kBlock));
  const ParamID pitch = idOf(*a, "osc/pitch");
  play(*a, 0.05, {}, {{0.0, pitch, 0.3}});

  MemoryStream componentState, controllerState;
  ASSERT_EQ(a->component->getState(&componentState), kResultOk);
  ASSERT_EQ(a->controller->getState(&controllerState), kResultOk);
  const std::vector<uint8_t> componentBytes = streamBytes(componentState);
  const std::vector<uint8_t> controllerBytes = streamBytes(controllerState);
  ASSERT_GT(componentBytes.size(), 100u);
  ASSERT_GT(controllerBytes.size(), 20u);

  auto b = makeInstance();
  MemoryStream in1, in2, in3;
  writeBytes(in1, componentBytes);
  ASSERT_EQ(b->component->setState(&in1), kResultOk);
  writeBytes(in2, componentBytes);
  ASSERT_EQ(b->controller->setComponentState(&in2), kResultOk);
  writeBytes(in3, controllerBytes);
  ASSERT_EQ(b->controller->setState(&in3), kResultOk);
  EXPECT_NEAR(b->controller->getParamNormalized(pitch), 0.3, 1e-6);

  MemoryStream out1, out2;
  ASSERT_EQ(b->component->getState(&out1), kResultOk);
  ASSERT_EQ(b->controller->getState(&out2), kResultOk);
  EXPECT_EQ(streamBytes(out1), componentBytes);
  EXPECT_EQ(streamBytes(out2), controllerBytes);
  a->stop();
}

TEST_F(BundleTest, PlainFloatComponentState)
{
  auto instance = makeInstance(false);
  IEditController* c = instance->controller;
  MemoryStream floats;
  IBStreamer writer(&floats, kLittleEndian);
  for (float f :
       {1.f, 123.f, 2.f, 1.f})  // bypass, scale_file (a text: kept), input/voices, input/unison
    writer.writeFloat(f);
  floats.seek(0, IBStream::kIBSeekSet, nullptr);
  ASSERT_EQ(c->setComponentState(&floats), kResultOk);
  EXPECT_EQ(c->getParamNormalized(0), 1.0);
  EXPECT_EQ(c->getParamNormalized(idOf(*instance, "input/unison")), 1.0);
  EXPECT_NE(c->getParamNormalized(idOf(*instance, "input/bend")), 1.0)
      << "fewer floats than parameters";

  // The scale file kept its text: connected now, the processor gets a text.
  instance->trace.clear();
  ASSERT_TRUE(instance->connect());
  bool sawText = false;
  for (const auto& e : instance->trace.kept())
    if (e.kind == TraceEntry::kToProcessor && e.message == "set_param/scale_file")
      sawText = !e.payload.empty() && e.payload[0] == 'T';
  EXPECT_TRUE(sawText);
}

TEST_F(BundleTest, NoteSoundsAtItsPitchAndAutomationReachesTheSound)
{
  auto instance = makeInstance();
  ASSERT_TRUE(instance->start(kRate, kBlock));
  IEditController* c = instance->controller;
  const ParamID amp = idOf(*instance, "osc/amp");
  const ParamID drift = idOf(*instance, "input/drift");
  play(*instance, 0.6, {}, {{0.0, drift, c->plainParamToNormalized(drift, 0.0)}});

  // No partials are installed in this home and the oscillator is off: silence.
  std::vector<float> quiet = play(*instance, 1.0, {{0.0, 0.9, 69, 1.f, 0}});
  EXPECT_LT(peak(quiet), 1e-4f);
  play(*instance, 1.0);

  // The host turns the oscillator up; the note now sounds at the engine's pitch.
  play(*instance, 0.1, {}, {{0.0, amp, c->plainParamToNormalized(amp, 1.0)}});
  EXPECT_NEAR(c->getParamNormalized(amp), 1.0, 1e-6);
  for (int key : {69, 57, 76})
  {
    instance->noteOn(0, static_cast<int16>(key), 1.f);
    play(*instance, 1.2);  // past the envelope's decay
    const std::vector<float> held = play(*instance, 0.5);
    instance->noteOff(0, static_cast<int16>(key));
    EXPECT_GT(peak(held), 0.01f) << key;
    const double expected = 220.0 * std::pow(2.0, (key - 69) / 12.0) * 1.0000018;
    EXPECT_NEAR(frequency(held) / expected, 1.0, 1e-4) << key;
    play(*instance, 1.0);
  }
  instance->stop();
}

TEST_F(BundleTest, TwoInstancesKeepApart)
{
  {
    auto a = makeInstance();
    auto b = makeInstance();
    EXPECT_EQ(controllerNumber(a->controller), 1);
    EXPECT_EQ(controllerNumber(b->controller), 2);
    const ParamID pitch = idOf(*a, "osc/pitch");
    ASSERT_TRUE(a->start(kRate, kBlock));
    ASSERT_TRUE(b->start(kRate, kBlock));
    const double before = b->controller->getParamNormalized(pitch);
    play(*a, 0.05, {}, {{0.0, pitch, 0.9}});
    EXPECT_NEAR(a->controller->getParamNormalized(pitch), 0.9, 1e-6);
    EXPECT_EQ(b->controller->getParamNormalized(pitch), before);

    MemoryStream sa, sb;
    a->component->getState(&sa);
    b->component->getState(&sb);
    EXPECT_NE(streamBytes(sa), streamBytes(sb));
    a->stop();
    b->stop();
  }
  auto again = makeInstance();
  EXPECT_EQ(controllerNumber(again->controller), 1);
}

// Hosts that open a project may make its instances on several threads at
// once. Every instance works, loads the default partials set, and keeps what
// is set in it to itself: host values, processor state and sound.
TEST_F(BundleTest, InstancesMadeOnSeveralThreadsAtOnceKeepApart)
{
  // The default set, silent: only the oscillator sounds.
  ASSERT_TRUE(ko::test::writePartialsFile("synthetic/tones/saw", ko::test::onePartialSet(0.f)));

  constexpr int kThreads = 4;
  std::vector<std::unique_ptr<HostContext>> hosts;
  for (int i = 0; i < kThreads; ++i)
    hosts.push_back(std::make_unique<HostContext>());
  std::vector<std::unique_ptr<PluginInstance>> made(kThreads);
  std::vector<std::string> errors(kThreads);
  {
    std::atomic<int> waiting{kThreads};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
      threads.emplace_back(
          [&, i]
          {
            // All threads start creating together.
            waiting.fetch_sub(1);
            while (waiting.load() > 0)
              std::this_thread::yield();
            made[i] = PluginInstance::create(*module_, *hosts[i], errors[i]);
            if (made[i] && !made[i]->start(kRate, kBlock))
              errors[i] = "start failed";
          });
    for (std::thread& t : threads)
      t.join();
  }
  std::set<int32> numbers;
  for (int i = 0; i < kThreads; ++i)
  {
    ASSERT_NE(made[i], nullptr) << errors[i];
    ASSERT_TRUE(errors[i].empty()) << errors[i];
    numbers.insert(controllerNumber(made[i]->controller));
  }
  EXPECT_EQ(numbers, (std::set<int32>{1, 2, 3, 4}));

  // Each instance its own oscillator pitch.
  const double pitches[kThreads] = {110.0, 165.0, 261.0, 392.0};
  const ParamID pitch = idOf(*made[0], "osc/pitch");
  const ParamID amp = idOf(*made[0], "osc/amp");
  const ParamID drift = idOf(*made[0], "input/drift");
  std::vector<double> normalized(kThreads);
  for (int i = 0; i < kThreads; ++i)
  {
    PluginInstance& instance = *made[i];
    IEditController* c = instance.controller;
    normalized[i] = c->plainParamToNormalized(pitch, pitches[i]);
    std::vector<float> left, right;
    std::string error;
    ASSERT_TRUE(render(instance, *hosts[i], {},
                       {{0.0, amp, c->plainParamToNormalized(amp, 1.0)},
                        {0.0, drift, c->plainParamToNormalized(drift, 0.0)},
                        {0.0, pitch, normalized[i]}},
                       0.2, kRate, kBlock, left, right, error))
        << error;
  }

  for (int i = 0; i < kThreads; ++i)
  {
    SCOPED_TRACE(i);
    PluginInstance& instance = *made[i];
    EXPECT_NEAR(instance.controller->getParamNormalized(pitch), normalized[i], 1e-6);
    EXPECT_EQ(partialsReceived(instance.controller), 1u) << "the default set reached it";

    // The processor's own state carries its own pitch.
    MemoryStream state, in;
    ASSERT_EQ(instance.component->getState(&state), kResultOk);
    writeBytes(in, streamBytes(state));
    auto reader = makeInstance();
    ASSERT_EQ(reader->controller->setComponentState(&in), kResultOk);
    EXPECT_NEAR(reader->controller->getParamNormalized(pitch), normalized[i], 1e-6);

    // And its audio thread plays it.
    std::vector<float> left, right;
    std::string error;
    instance.noteOn(0, 69, 1.f);
    ASSERT_TRUE(render(instance, *hosts[i], {}, {}, 1.2, kRate, kBlock, left, right, error));
    ASSERT_TRUE(render(instance, *hosts[i], {}, {}, 0.5, kRate, kBlock, left, right, error));
    instance.noteOff(0, 69);
    EXPECT_GT(peak(left), 0.01f);
    EXPECT_NEAR(frequency(left) / pitches[i], 1.0, 1e-3);
  }
  for (auto& instance : made)
    instance->stop();
}

TEST_F(BundleTest, CreateAndDestroyRepeatedly)
{
  for (int round = 0; round < 12; ++round)
  {
    auto instance = makeInstance(round % 3 != 2);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(controllerNumber(instance->controller), 1);
    EXPECT_GE(host_.runLoop.timerCount(), 1u) << "the plug-in ticks from the host's run loop";
    if (round % 2 == 0)
    {
      ASSERT_TRUE(instance->start(kRate, kBlock));
      play(*instance, 0.05, {{0.0, 0.03, 60 + round, 0.8f, 0}});
      instance->stop();
    }
  }
  EXPECT_EQ(host_.runLoop.timerCount(), 0u) << "no timer outlives the instances";
  // Unloading and loading the module again starts from scratch.
  module_.reset();
  std::string error;
  module_ = PluginModule::load(bundlePath(), error);
  ASSERT_NE(module_, nullptr) << error;
  auto instance = makeInstance();
  EXPECT_EQ(instance->controller->getParameterCount(), 2405);
}

// The controller finds its data folders through the user's user-dirs.dirs.
// A FIFO in its place (nobody writing to it) must not keep the host waiting
// while it makes an instance: the file is refused and ~/Music is used.
TEST_F(BundleTest, AFifoAsTheUserDirsFileDoesNotHangTheHost)
{
  const std::filesystem::path config = home_->root() / ".config";
  std::filesystem::create_directories(config);
  const std::filesystem::path fifo = config / "user-dirs.dirs";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

  std::atomic<bool> done{false};
  std::unique_ptr<PluginInstance> instance;
  std::thread maker(
      [&]
      {
        instance = makeInstance();
        done = true;
      });
  // A maker that waits for a writer waits for ever; one that does not is
  // done well within the tests' deadline (WaitUntil.h).
  const bool blocked = !ko::test::waitUntil([&] { return done.load(); });
  // Let a blocked maker go before failing: each open for writing ends one
  // wait of a reader, and the maker reads the file more than once.
  while (!done)
  {
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0)
      ::close(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  maker.join();
  EXPECT_FALSE(blocked) << "making an instance waited for the FIFO";
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(getUserMusicFolder(), filesystemPathToPath(home_->music()));
}

// The component state of one text parameter, as the processor writes its
// records: name, value, end mark.
std::vector<uint8_t> textState(const std::string& name, const std::string& text)
{
  std::vector<uint8_t> out;
  auto put = [&out](int32 v)
  {
    for (int b = 0; b < 4; ++b)
      out.push_back(static_cast<uint8_t>(static_cast<uint32>(v) >> (8 * b)));
  };
  for (const std::string* s : {&name, &text})
  {
    put(static_cast<int32>(s->size()));
    for (char c : *s)
      put(static_cast<unsigned char>(c));
  }
  put(0);
  return out;
}

float peakBetween(const std::vector<float>& x, double from, double to, double rate = kRate)
{
  const std::size_t a = static_cast<std::size_t>(from * rate);
  const std::size_t b = std::min(x.size(), static_cast<std::size_t>(to * rate));
  float p = 0.f;
  for (std::size_t i = a; i < b; ++i)
    p = std::max(p, std::fabs(x[i]));
  return p;
}

// Steinberg's validator and hosts flush parameter changes with a call that
// has no samples, no buffers and no process context: bypass set that way
// reaches the saved state, and a bypassed block stays exactly silent.
TEST_F(BundleTest, AFlushCallWithoutContextCarriesBypassIntoTheState)
{
  auto a = makeInstance();
  ASSERT_TRUE(a->start(kRate, kBlock));
  const ParamID amp = idOf(*a, "osc/amp");
  play(*a, 0.1, {}, {{0.0, amp, 1.0}});

  HostParameterChanges changes;
  changes.add(0, 0, 1.0);  // bypass
  ProcessData flush{};
  flush.processMode = kRealtime;
  flush.symbolicSampleSize = kSample32;
  flush.inputParameterChanges = &changes;
  ASSERT_EQ(a->processor->process(flush), kResultOk);

  MemoryStream saved;
  ASSERT_EQ(a->component->getState(&saved), kResultOk);
  auto b = makeInstance();
  MemoryStream forController;
  writeBytes(forController, streamBytes(saved));
  ASSERT_EQ(b->controller->setComponentState(&forController), kResultOk);
  EXPECT_EQ(b->controller->getParamNormalized(0), 1.0) << "bypass persists";

  const std::vector<float> bypassed = play(*a, 0.5, {{0.0, 0.4, 69, 1.f, 0}});
  for (float x : bypassed)
    ASSERT_EQ(x, 0.f);
  a->stop();
}

// A project loaded while the transport runs: the state arrives between two
// blocks and a note follows in the next block, early or late in it. The
// note plays, with the loaded settings (two voices, unison, 0.3 s delay).
TEST_F(BundleTest, ANoteInTheBlockAfterAStateLoadPlaysWithTheLoadedSettings)
{
  std::vector<uint8_t> state;
  {
    auto source = makeInstance();
    ASSERT_TRUE(source->start(kRate, kBlock));
    IEditController* c = source->controller;
    const ParamID voices = idOf(*source, "input/voices");
    const ParamID delay = idOf(*source, "env/delay");
    play(*source, 0.05, {},
         {{0.0, idOf(*source, "osc/amp"), 1.0},
          {0.0, voices, c->plainParamToNormalized(voices, 1.0)},
          {0.0, idOf(*source, "input/unison"), 1.0},
          {0.0, delay, c->plainParamToNormalized(delay, 0.3)}});
    MemoryStream out;
    ASSERT_EQ(source->component->getState(&out), kResultOk);
    state = streamBytes(out);
    source->stop();
  }
  for (int32 offset : {0, 448})
  {
    SCOPED_TRACE(offset);
    auto b = makeInstance();
    ASSERT_TRUE(b->start(kRate, kBlock));
    play(*b, 0.6);  // past the output's fade-in
    MemoryStream in;
    writeBytes(in, state);
    ASSERT_EQ(b->component->setState(&in), kResultOk);
    b->noteOn(offset, 69, 1.f);
    const std::vector<float> out = play(*b, 1.0);
    const double noteAt = offset / kRate;
    EXPECT_LT(peakBetween(out, 0.0, noteAt + 0.25), 1e-3f) << "the loaded delay holds the note";
    EXPECT_GT(peakBetween(out, noteAt + 0.4, 1.0), 0.01f) << "the note is not lost";
    b->stop();
  }
}

// A project reopened in a new process: the controller's state holds a
// learned MIDI source as a whole number. It is restored and the learned
// controller still moves its parameter (here the oscillator's level, so the
// note is heard only with the controller up).
TEST_F(BundleTest, ALearnedSourceSurvivesAReloadInANewProcess)
{
  auto a = makeInstance();
  const ParamID firstController = a->controller->getParameterCount() - 2080;
  Tree<Value> learned;
  learned.add(ko::Path("osc/amp/learn/source"), Value(uint32_t(7)));
  learned.add(ko::Path("osc/amp/learn/amount"), Value(1.f));
  std::vector<uint8_t> bytes = valueTreeToBinary(learned);
  std::vector<uint8_t> stream(4);
  ko::writeU32LE(stream.data(), static_cast<uint32_t>(bytes.size()));
  stream.insert(stream.end(), bytes.begin(), bytes.end());
  MemoryStream in, saved;
  writeBytes(in, stream);
  ASSERT_EQ(a->controller->setState(&in), kResultOk);
  ASSERT_EQ(a->controller->getState(&saved), kResultOk);
  const std::vector<uint8_t> savedBytes = streamBytes(saved);
  ASSERT_GT(savedBytes.size(), 4u);
  const Tree<Value> back =
      binaryToValueTree(std::vector<uint8_t>(savedBytes.begin() + 4, savedBytes.end()));
  const Value* source = back.getValuePtr(ko::Path("osc/amp/learn/source"));
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(source->getType(), Value::kUnsigned);
  EXPECT_EQ(source->getUnsignedValue(), 7u);
  const std::string stateFile = home_->str() + "/controller.state";
  std::ofstream(stateFile, std::ios::binary)
      .write(reinterpret_cast<const char*>(savedBytes.data()),
             static_cast<std::streamsize>(savedBytes.size()));

  // The host tool restores the state in a process of its own and reports the peak.
  auto peakInNewProcess = [&](bool withState, double controller)
  {
    const std::string command =
        std::string(ZIRU_BUILD_DIR) + "/tools/vst3host/ziru-vst3host --bundle '" + bundlePath() +
        "' --out '" + home_->str() +
        "/learn.wav' --float --seconds 1.6 --note 0.6:69:0.8 --param " +
        std::to_string(firstController + 7) + "=" + std::to_string(controller) + "@0.55" +
        (withState ? " --controller-state '" + stateFile + "'" : std::string());
    std::FILE* pipe = popen(command.c_str(), "r");
    EXPECT_NE(pipe, nullptr);
    std::string text;
    char buffer[256];
    while (pipe && std::fgets(buffer, sizeof buffer, pipe))
      text += buffer;
    EXPECT_EQ(pipe ? pclose(pipe) : -1, 0) << text;
    const std::size_t at = text.find("peak ");
    EXPECT_NE(at, std::string::npos) << text;
    return at == std::string::npos ? -1.0 : std::atof(text.c_str() + at + 5);
  };
  EXPECT_GT(peakInNewProcess(true, 1.0), 0.01);
  EXPECT_LT(peakInNewProcess(true, 0.0), 1e-4);
  EXPECT_LT(peakInNewProcess(false, 1.0), 1e-4) << "nothing learned without the state";
}

// A partial becomes audible with its carrier and its modulator in phase: a
// one-partial set sounds at one level at every key and sample rate.
TEST_F(BundleTest, APartialSoundsAtOneLevelAtEveryKeyAndRate)
{
  ASSERT_TRUE(ko::test::writePartialsFile("one", ko::test::onePartialSet()));

  for (double rate : {44100.0, 48000.0, 96000.0})
  {
    SCOPED_TRACE(rate);
    auto instance = makeInstance();
    ASSERT_TRUE(instance->start(rate, kBlock));
    MemoryStream in;
    writeBytes(in, textState("partials_file", "one.ziru"));
    ASSERT_EQ(instance->component->setState(&in), kResultOk);
    std::vector<float> left, right;
    std::string error;
    // The resonator off ("thru"): its low-pass would shape the level by key.
    ASSERT_TRUE(render(*instance, host_, {}, {{0.0, idOf(*instance, "res/mode"), 1.0}}, 0.6, rate,
                       kBlock, left, right, error))
        << error;

    double lowest = 1e9, highest = -1e9;
    int lowestKey = 0, highestKey = 0;
    for (int key = 48; key <= 96; ++key)
    {
      ASSERT_TRUE(render(*instance, host_, {{0.0, 0.6, key, 1.f, 0}}, {}, 2.0, rate, kBlock, left,
                         right, error))
          << error;
      double sum = 0.0;
      const std::size_t from = static_cast<std::size_t>(0.35 * rate);
      const std::size_t to = static_cast<std::size_t>(0.55 * rate);
      for (std::size_t i = from; i < to; ++i)
        sum += double(left[i]) * left[i] + double(right[i]) * right[i];
      const double level = 10.0 * std::log10(sum / double(to - from) + 1e-30);
      if (level < lowest)
        lowest = level, lowestKey = key;
      if (level > highest)
        highest = level, highestKey = key;
    }
    EXPECT_GT(lowest, -40.0) << "the partial sounds";
    EXPECT_LT(highest - lowest, 0.2)
        << "quietest key " << lowestKey << " (" << lowest << " dB), loudest key " << highestKey
        << " (" << highest << " dB)";
    instance->stop();
  }
}

// Whole-number parameters: hosts see one step per whole number, and the
// value shown is the one played, saved and shown again after a reload.
TEST_F(BundleTest, WholeNumberParametersShowStoreAndRestoreOneValue)
{
  auto a = makeInstance();
  auto b = makeInstance();
  ASSERT_TRUE(a->start(kRate, kBlock));
  IEditController* c = a->controller;
  struct Case
  {
    const char* name;
    int32 steps;
  };
  for (const Case& k :
       {Case{"input/bend", 24}, Case{"input/glide", 500}, Case{"input/mod_num", 94}})
  {
    SCOPED_TRACE(k.name);
    const ParamID id = idOf(*a, k.name);
    ParameterInfo info{};
    for (int32 i = 0; i < c->getParameterCount(); ++i)
      if (c->getParameterInfo(i, info) == kResultOk && info.id == id)
        break;
    ASSERT_EQ(info.id, id);
    EXPECT_EQ(info.stepCount, k.steps);
    // Every seventh step and the last.
    for (int32 step = 0; step <= k.steps;
         step = step == k.steps ? k.steps + 1 : std::min(step + 7, k.steps))
    {
      SCOPED_TRACE(step);
      const double normalized = static_cast<double>(step) / k.steps;
      String128 text{};
      ASSERT_EQ(c->getParamStringByValue(id, normalized, text), kResultOk);
      const double plain = c->normalizedParamToPlain(id, normalized);
      EXPECT_EQ(plain, std::round(plain));
      EXPECT_EQ(toUtf8(text), std::to_string(static_cast<long>(plain)));

      play(*a, 0.02, {}, {{0.0, id, normalized}});
      MemoryStream saved;
      ASSERT_EQ(a->component->getState(&saved), kResultOk);
      MemoryStream reload;
      writeBytes(reload, streamBytes(saved));
      ASSERT_EQ(b->controller->setComponentState(&reload), kResultOk);
      const double restored = b->controller->getParamNormalized(id);
      String128 shown{};
      ASSERT_EQ(b->controller->getParamStringByValue(id, restored, shown), kResultOk);
      EXPECT_EQ(toUtf8(shown), toUtf8(text));
      EXPECT_EQ(b->controller->normalizedParamToPlain(id, restored), plain);
    }
  }
  a->stop();
}

}  // namespace
