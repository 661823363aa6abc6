// The built bundle as a host meets it: loaded with dlopen, its factory and
// class records, its parameters and MIDI mapping, the link between processor
// and controller, states, a note's pitch, two instances side by side, and
// many instances made and destroyed.

#include "HostKit.h"
#include "Render.h"

// Read only, to see the controller's instance number from outside.
#include "ControllerProbe.h"
#include "controller/PluginController.h"

#include "public.sdk/source/common/memorystream.h"
#include "base/source/fstreamer.h"

#include "support/MemoryStreamBytes.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

using namespace ziruhost;
using ko::test::streamBytes;
using ko::test::writeBytes;

namespace
{

// Sample rate for every render, and the rate frequency uses to turn the spacing of crossings into
// hertz.
constexpr double kRate = 48000.0;
// Host block size in samples, passed both to start and to render.
constexpr int32 kBlock = 512;

// A set ZIRU_BUNDLE environment variable overrides the build-time path; SetUp and the reload at
// the end of CreateAndDestroyRepeatedly both load from here.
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
  // The probe reads the instance number the controller holds. The tests below expect 1 for the
  // first live instance of a loaded module and 1 again once the earlier instances are destroyed.
  return Steinberg::Vst::ziru::probe(
             static_cast<Steinberg::Vst::ziru::PluginController*>(controller))
      .instanceNumber();
}

// Frequency from the rising zero crossings of a signal.
double frequency(const std::vector<float>& x)
{
  // An interpolated crossing time is always above 0 because a/(a-b) lies in (0, 1], so a negative
  // first means no crossing has been seen yet.
  double first = -1.0, last = -1.0;
  int crossings = 0;
  for (std::size_t i = 1; i < x.size(); ++i)
  {
    const double a = x[i - 1], b = x[i];
    if (a < 0.0 && b >= 0.0)
    {
      // Linear interpolation of where the segment from a to b reaches zero. For a = -0.5 and b =
      // 0.5 at i = 10, t = 9 + (-0.5)/(-1.0) = 9.5.
      const double t = static_cast<double>(i - 1) + a / (a - b);
      if (first < 0.0)
        first = t;
      last = t;
      ++crossings;
    }
  }
  // Crossings minus one whole periods span last - first samples. For example, 11 crossings 2400
  // samples apart give 10 * 48000 / 2400 = 200 Hz. Fewer than two crossings measure no period and
  // give 0.
  return crossings < 2 ? 0.0 : (crossings - 1) * kRate / (last - first);
}

// Largest absolute sample, and 0 for an empty signal.
float peak(const std::vector<float>& x)
{
  float p = 0.f;
  for (float v : x)
    p = std::max(p, std::fabs(v));
  return p;
}

// Each test gets a fresh temporary home and a freshly loaded module. Instances are made from that
// module against the one shared HostContext.
class BundleTest : public ::testing::Test
{
 protected:
  void SetUp() override
  {
    // A home of our own: no installed partials or scales, nothing of the user's touched.
    home.emplace();
    ASSERT_FALSE(home->root().empty());
    std::string error;
    module = PluginModule::load(bundlePath(), error);
    // A fatal failure in SetUp keeps gtest from running the test body, so the tests may use module
    // without checking it.
    ASSERT_NE(module, nullptr) << error;
  }

  void TearDown() override
  {
    // The module is unloaded before the home goes away, the reverse of the order SetUp builds
    // them.
    module.reset();
    home.reset();
  }

  std::unique_ptr<PluginInstance> makeInstance(bool connect = true)
  {
    std::string error;
    // connect decides whether processor and controller are linked at creation;
    // PlainFloatComponentState and every third round of CreateAndDestroyRepeatedly ask for an
    // unlinked instance.
    auto instance = PluginInstance::create(*module, host, error, connect);
    // EXPECT rather than ASSERT because a fatal gtest assertion cannot be used in a function that
    // returns a value; on failure the caller gets null.
    EXPECT_NE(instance, nullptr) << error;
    return instance;
  }

  ParamID idOf(PluginInstance& instance, const char* title)
  {
    ParamID id = 0;
    // A missing title records a failure and returns id 0.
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
    // A failed render is recorded, but whatever render left in left is still returned.
    EXPECT_TRUE(render(instance, host, notes, moves, seconds, kRate, kBlock, left, right, error))
        << error;
    return left;
  }

  // Held in an optional so that SetUp creates the home and TearDown destroys it, rather than the
  // fixture's constructor and destructor.
  std::optional<ko::test::TemporaryHome> home;
  HostContext host;
  std::unique_ptr<PluginModule> module;
};

TEST_F(BundleTest, FactoryAndClassRecords)
{
  IPluginFactory* factory = module->factory();
  PFactoryInfo info;
  ASSERT_EQ(factory->getFactoryInfo(&info), kResultOk);
  EXPECT_STREQ(info.vendor, "Orvane");
  EXPECT_EQ(info.flags, 16);
  EXPECT_STREQ(info.url, "");
  EXPECT_STREQ(info.email, "");

  // A second call hands out the same factory with one more reference.
  using FactoryFunction = IPluginFactory* (*)();
  // Looked up by its exported name, the way a host finds the entry point after loading the
  // library.
  auto getFactory = reinterpret_cast<FactoryFunction>(module->symbol("GetPluginFactory"));
  ASSERT_NE(getFactory, nullptr);
  IPluginFactory* again = getFactory();
  EXPECT_EQ(again, factory);
  // addRef returns the new count. The test expects 3: the reference behind factory, one more from
  // the second call, and this addRef. The two releases below undo the last two.
  EXPECT_EQ(factory->addRef(), 3u);
  factory->release();
  again->release();
  // Index 0 is the processor component and index 1 its controller, matching the rows of expected.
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
    // Each 32-bit word lays its bytes into cid most significant first. Byte b of word w sits at
    // cid[4w + b] and is the word shifted right by 24, 16, 8, then 0 bits.
    for (int w = 0; w < 4; ++w)
      for (int b = 0; b < 4; ++b)
        EXPECT_EQ(static_cast<uint8_t>(c.cid[4 * w + b]),
                  static_cast<uint8_t>(e.words[w] >> (24 - 8 * b)))
            << i << " word " << w;
    // Cardinality, empty vendor, version and SDK version are the same for both classes; only the
    // fields in expected differ.
    EXPECT_EQ(c.cardinality, PClassInfo::kManyInstances);
    EXPECT_STREQ(c.category, e.category);
    EXPECT_STREQ(c.name, e.name);
    EXPECT_EQ(c.classFlags, e.flags);
    EXPECT_STREQ(c.subCategories, e.subCategories);
    EXPECT_STREQ(c.vendor, "");
    EXPECT_STREQ(c.version, "1.1.0");
    EXPECT_STREQ(c.sdkVersion, "VST 3.7.13");

    PClassInfoW w;
    // The unicode record must carry the same name as the 8-bit record.
    ASSERT_EQ(factory3->getClassInfoUnicode(i, &w), kResultOk);
    EXPECT_EQ(toUtf8(w.name), e.name);
  }
}

TEST_F(BundleTest, ParametersAsTheHostSeesThem)
{
  auto instance = makeInstance();
  IEditController* c = instance->controller;
  // 2405 parameters: 325 of the plug-in's own, then 2080 MIDI controller slots, which is 16
  // channels times 130 controllers.
  ASSERT_EQ(c->getParameterCount(), 2405);
  // n = 325 is the first MIDI slot. Channel c, controller k sits at n + 130c + k, so n - 1 is the
  // last of the plug-in's own parameters.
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
  // Channel 3, controller 74 is 325 + 390 + 74 = 789. MIDI slots are read only and hidden.
  ASSERT_EQ(c->getParameterInfo(static_cast<int32>(n + 130 * 3 + 74), info), kResultOk);
  EXPECT_EQ(titleOf(info), "CC74, ch3");
  EXPECT_EQ(info.flags, ParameterInfo::kIsReadOnly | ParameterInfo::kIsHidden);
  // Index 2404 = 325 + 130 * 15 + 129 is the last slot: channel 15, controller 129.
  ASSERT_EQ(c->getParameterInfo(2404, info), kResultOk);
  EXPECT_EQ(titleOf(info), "CC129, ch15");

  String128 text{};
  // The list parameter input/voices shows normalized 1.0 as the text 8.
  ASSERT_EQ(c->getParamStringByValue(1, 1.0, text), kResultOk);
  EXPECT_EQ(toUtf8(text), "8");
  const ParamID pitch = idOf(*instance, "osc/pitch");
  // Plain 440 is converted to normalized and back to text, which comes out with two decimals.
  ASSERT_EQ(c->getParamStringByValue(pitch, c->plainParamToNormalized(pitch, 440.0), text),
            kResultOk);
  EXPECT_EQ(toUtf8(text), "440.00") << "no units";
  ParamValue v = -1.0;
  const char16 eight[] = {'8', 0};
  // The reverse lookup turns text 8 back into normalized 1.0. The cast only satisfies the
  // interface's non-const parameter.
  ASSERT_EQ(c->getParamValueByString(1, const_cast<TChar*>(eight), v), kResultOk);
  EXPECT_EQ(v, 1.0);
  const char16 junk[] = {'x', 0};
  // Unparsable text gives kResultFalse.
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
  // Mapped cases are the first slot, the last slot, and channel 1 controller 7 at n + 130 + 7.
  // Rejected cases are controller 130, channel 16, and negative channel or controller. Under n +
  // 130c + k, channel 0's controller 130 would equal channel 1's controller 0.
  for (const Case& k : {Case{0, 0, true, n}, Case{15, 129, true, n + 2079},
                        Case{1, 7, true, n + 137}, Case{0, 130, false, 0}, Case{1, 130, false, 0},
                        Case{16, 0, false, 0}, Case{-1, 0, false, 0}, Case{0, -1, false, 0}})
  {
    // A sentinel the call must leave as it is whenever it reports no mapping.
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
  const auto& trace = instance->trace;
  // final_param has id 324, the last of the plug-in's own parameters.
  const ParamID finalParam = 2405 - 2080 - 1;

  std::vector<TraceEntry> edits;
  for (const auto& e : trace)
  {
    if (e.kind == TraceEntry::kBeginEdit || e.kind == TraceEntry::kPerformEdit ||
        e.kind == TraceEntry::kEndEdit)
      edits.push_back(e);
  }
  // At least two triples, each a begin, perform and end on one id.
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
  // The creation edits are bracketed: the first perform sets final_param to 0 and the last sets it
  // to 1.
  EXPECT_EQ(edits[1].id, finalParam);
  EXPECT_EQ(edits[1].value, 0.0);
  EXPECT_EQ(edits[edits.size() - 2].id, finalParam);
  EXPECT_EQ(edits[edits.size() - 2].value, 1.0);

  // Text and blob parameters go to the processor as messages, complete edits forced through.
  bool sawScale = false, sawMatrix = false;
  // A second pass over the whole trace, this time over messages sent to the processor.
  for (const auto& e : trace)
  {
    if (e.kind != TraceEntry::kToProcessor)
      continue;
    if (e.message == "set_param/scale_file")
    {
      sawScale = true;
      EXPECT_EQ(e.flags, 19);
      ASSERT_GE(e.payload.size(), 4u);
      // The payload starts with a type tag: T for the scale file's text here, B for the matrix
      // blob below.
      EXPECT_EQ(e.payload[0], 'T');
    }
    if (e.message == "set_param/patcher_matrix")
    {
      sawMatrix = true;
      EXPECT_EQ(e.flags, 19);
      // The matrix payload is exactly 4 + 128 bytes, the tag included.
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
  // The pitch move is rendered first, so the pitch restored into b can be checked against 0.3.
  play(*a, 0.05, {}, {{0.0, pitch, 0.3}});

  MemoryStream componentState, controllerState;
  ASSERT_EQ(a->component->getState(&componentState), kResultOk);
  ASSERT_EQ(a->controller->getState(&controllerState), kResultOk);
  const std::vector<uint8_t> componentBytes = streamBytes(componentState);
  const std::vector<uint8_t> controllerBytes = streamBytes(controllerState);
  // These minimum sizes only catch empty or truncated streams; the contents are compared byte for
  // byte further down.
  ASSERT_GT(componentBytes.size(), 100u);
  ASSERT_GT(controllerBytes.size(), 20u);

  auto b = makeInstance();
  // Each setState gets its own stream, because reading advances a stream's position and one stream
  // could not feed two readers.
  MemoryStream in1, in2, in3;
  writeBytes(in1, componentBytes);
  ASSERT_EQ(b->component->setState(&in1), kResultOk);
  writeBytes(in2, componentBytes);
  ASSERT_EQ(b->controller->setComponentState(&in2), kResultOk);
  writeBytes(in3, controllerBytes);
  ASSERT_EQ(b->controller->setState(&in3), kResultOk);
  // The controller takes the pitch from the component state, within float rounding.
  EXPECT_NEAR(b->controller->getParamNormalized(pitch), 0.3, 1e-6);

  MemoryStream out1, out2;
  ASSERT_EQ(b->component->getState(&out1), kResultOk);
  ASSERT_EQ(b->controller->getState(&out2), kResultOk);
  // Saving b again must reproduce a's bytes exactly, so nothing is lost or re-encoded in the round
  // trip.
  EXPECT_EQ(streamBytes(out1), componentBytes);
  EXPECT_EQ(streamBytes(out2), controllerBytes);
  // a is stopped only after all state checks; b was never started.
  a->stop();
}

TEST_F(BundleTest, PlainFloatComponentState)
{
  // Unconnected, so nothing reaches a processor until connect below.
  auto instance = makeInstance(false);
  IEditController* c = instance->controller;
  MemoryStream floats;
  IBStreamer writer(&floats, kLittleEndian);
  for (float f :
       {1.f, 123.f, 2.f, 1.f})  // bypass, scale_file (a text: kept), input/voices, input/unison
    writer.writeFloat(f);
  // Rewinds so setComponentState reads from the first float.
  floats.seek(0, IBStream::kIBSeekSet, nullptr);
  ASSERT_EQ(c->setComponentState(&floats), kResultOk);
  // Bypass takes the stored 1 as its normalized value.
  EXPECT_EQ(c->getParamNormalized(0), 1.0);
  EXPECT_EQ(c->getParamNormalized(idOf(*instance, "input/unison")), 1.0);
  EXPECT_NE(c->getParamNormalized(idOf(*instance, "input/bend")), 1.0)
      << "fewer floats than parameters";

  // The scale file kept its text: connected now, the processor gets a text.
  instance->trace.clear();
  // Connecting replays parameters to the processor. sawText is overwritten on each scale_file
  // message, so only the last one decides.
  ASSERT_TRUE(instance->connect());
  bool sawText = false;
  for (const auto& e : instance->trace)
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
  // Drift is set to plain 0 before any pitch is measured below.
  play(*instance, 0.6, {}, {{0.0, drift, c->plainParamToNormalized(drift, 0.0)}});

  // No partials are installed in this home and the oscillator is off: silence.
  std::vector<float> quiet = play(*instance, 1.0, {{0.0, 0.9, 69, 1.f, 0}});
  // A peak under 1e-4 counts as silence.
  EXPECT_LT(peak(quiet), 1e-4f);
  // A second of rendering with no notes between the silent note and the next step.
  play(*instance, 1.0);

  // The host turns the oscillator up; the note now sounds at the engine's pitch.
  play(*instance, 0.1, {}, {{0.0, amp, c->plainParamToNormalized(amp, 1.0)}});
  // The host's move also shows up in the controller, not only in the sound.
  EXPECT_NEAR(c->getParamNormalized(amp), 1.0, 1e-6);
  for (int key : {69, 57, 76})
  {
    // noteOn and noteOff act directly rather than through play's note list, so the note stays held
    // across several play calls.
    instance->noteOn(0, static_cast<int16>(key), 1.f);
    play(*instance, 1.2);  // past the envelope's decay
    const std::vector<float> held = play(*instance, 0.5);
    instance->noteOff(0, static_cast<int16>(key));
    EXPECT_GT(peak(held), 0.01f) << key;
    // 220 Hz at key 69 scaled by equal temperament: key 57 gives 110 Hz and key 76 about 329.63
    // Hz, each times the fixed factor 1.0000018.
    const double expected = 220.0 * std::pow(2.0, (key - 69) / 12.0) * 1.0000018;
    // A ratio within 1e-4 allows about 0.022 Hz at 220 Hz.
    EXPECT_NEAR(frequency(held) / expected, 1.0, 1e-4) << key;
    // A second of rendering after noteOff before the next key starts.
    play(*instance, 1.0);
  }
  instance->stop();
}

TEST_F(BundleTest, TwoInstancesKeepApart)
{
  {
    auto a = makeInstance();
    auto b = makeInstance();
    // Numbers follow creation order within the module.
    EXPECT_EQ(controllerNumber(a->controller), 1);
    EXPECT_EQ(controllerNumber(b->controller), 2);
    const ParamID pitch = idOf(*a, "osc/pitch");
    ASSERT_TRUE(a->start(kRate, kBlock));
    ASSERT_TRUE(b->start(kRate, kBlock));
    // b's pitch is read before a moves and must be unchanged afterwards.
    const double before = b->controller->getParamNormalized(pitch);
    play(*a, 0.05, {}, {{0.0, pitch, 0.9}});
    EXPECT_NEAR(a->controller->getParamNormalized(pitch), 0.9, 1e-6);
    EXPECT_EQ(b->controller->getParamNormalized(pitch), before);

    MemoryStream sa, sb;
    a->component->getState(&sa);
    b->component->getState(&sb);
    // Differing states show that a's move did not land in b.
    EXPECT_NE(streamBytes(sa), streamBytes(sb));
    a->stop();
    b->stop();
  }
  // With both instances destroyed at the end of the scope, a new instance gets number 1 again.
  auto again = makeInstance();
  EXPECT_EQ(controllerNumber(again->controller), 1);
}

TEST_F(BundleTest, CreateAndDestroyRepeatedly)
{
  for (int round = 0; round < 12; ++round)
  {
    // Rounds 2, 5, 8 and 11 create the instance unconnected; the other rounds connect.
    auto instance = makeInstance(round % 3 != 2);
    ASSERT_NE(instance, nullptr);
    // The previous round's instance is destroyed at the end of its iteration, so each new one is
    // number 1.
    EXPECT_EQ(controllerNumber(instance->controller), 1);
    EXPECT_GE(host.runLoop.timerCount(), 1u) << "the plug-in ticks from the host's run loop";
    // Even rounds start, play a short note on key 60 plus the round number, and stop; odd rounds
    // only create and destroy.
    if (round % 2 == 0)
    {
      ASSERT_TRUE(instance->start(kRate, kBlock));
      play(*instance, 0.05, {{0.0, 0.03, 60 + round, 0.8f, 0}});
      instance->stop();
    }
  }
  // Checked after the loop, once the last instance has been destroyed.
  EXPECT_EQ(host.runLoop.timerCount(), 0u) << "no timer outlives the instances";
  // Unloading and loading the module again starts from scratch.
  module.reset();
  std::string error;
  module = PluginModule::load(bundlePath(), error);
  ASSERT_NE(module, nullptr) << error;
  auto instance = makeInstance();
  // The reloaded module presents the full parameter set again.
  EXPECT_EQ(instance->controller->getParameterCount(), 2405);
}

}  // namespace
