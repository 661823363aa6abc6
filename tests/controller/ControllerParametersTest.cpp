// The controller object: instance numbering and registry entries, host
// parameters, the MIDI-controller mapping, texts and conversions.

#include "ControllerFixture.h"

#include "controller/HostText.h"
#include "editor/PluginEditorView.h"

#include "core/SharedInstance.h"

#include <cmath>
#include <string>

namespace ctltest
{
using Steinberg::Vst::ziru::PluginEditorView;
namespace
{

// Converts the host's UTF-16 title to UTF-8 so it can be compared with a literal.
std::string titleOf(const ParameterInfo& info)
{
  return std::string(Steinberg::Vst::ziru::utf16ToText(info.title).getText());
}

// Reads a value's text through the host interface. A failing call records a test failure, but the
// text is still returned.
std::string textOf(PluginController* c, ParamID id, double v)
{
  String128 text{};
  EXPECT_EQ(c->getParamStringByValue(id, v, text), kResultOk);
  return std::string(Steinberg::Vst::ziru::utf16ToText(text).getText());
}

// Writes UTF-8 text into a host String128 as UTF-16.
void setText(String128 out, const char* utf8)
{
  Steinberg::Vst::ziru::textToUTF16(ko::TextFragment(utf8), out);
}

// The host id of an automatable parameter is its index, and a failed lookup yields 0.
ParamID idOf(PluginController* c, const char* name)
{
  std::size_t index = 0;
  EXPECT_TRUE(c->findAutomatableIndex(ko::Path(name), index)) << name;
  return static_cast<ParamID>(index);
}

// Instance numbers count live controllers from 1. Each controller registers its actor as
// Zirucontroller plus its number and is unregistered when destroyed, so a freed number is given
// out again.
TEST(ControllerInstances, NumbersNamesAndRegistryEntries)
{
  SharedInstanceRef<ActorRegistry> registry;
  {
    ControllerRef first;
    EXPECT_EQ(probe(first).instanceNumber(), 1);
    EXPECT_EQ(probe(first).actorName(), ko::Path("Zirucontroller1"));
    EXPECT_EQ(probe(first).viewName(), ko::Path("Ziruview1"));
    // The actor name is a single-symbol path.
    EXPECT_EQ(probe(first).actorName().getSize(), 1);
    EXPECT_EQ(registry->getActor(ko::Path("Zirucontroller1")),
              static_cast<ko::Actor*>(first.controller));
    {
      ControllerRef second;
      EXPECT_EQ(probe(second).instanceNumber(), 2);
      EXPECT_EQ(probe(second).actorName(), ko::Path("Zirucontroller2"));
      EXPECT_EQ(registry->getActor(ko::Path("Zirucontroller2")),
                static_cast<ko::Actor*>(second.controller));
    }
    EXPECT_EQ(registry->getActor(ko::Path("Zirucontroller2")), nullptr);
  }
  EXPECT_EQ(registry->getActor(ko::Path("Zirucontroller1")), nullptr);
  ControllerRef again;
  // With both controllers gone, numbering starts again at 1.
  EXPECT_EQ(probe(again).instanceNumber(), 1);
  EXPECT_EQ(probe(again).actorName(), ko::Path("Zirucontroller1"));
}

// Messages sent by actor name wait in the queue until a timer tick comes at least 16 ms later. The
// clock counts microseconds here, so 17000 is 17 ms.
TEST(ControllerInstances, QueueTimerDispatchesMessagesSentByName)
{
  SharedInstanceRef<Timers> timers;
  int64_t now = 0;
  timers->setClock([&now] { return now; });
  {
    ControllerRef c;
    EXPECT_EQ(probe(c).learnParamPath(), ko::Path());
    sendMessageToActor(probe(c).actorName(),
                       Message(ko::Path("set_prop/learn_param"), Value("partials/tilt")));
    timers->tick();
    EXPECT_EQ(probe(c).learnParamPath(), ko::Path()) << "handled before 16 ms passed";
    now += 17000;
    timers->tick();
    EXPECT_EQ(probe(c).learnParamPath(), ko::Path("partials/tilt"));
  }
  // Restores the default clock, so later tests do not see the fake one.
  timers->setClock({});
}

// The editor sends only values and commands, none of which may be lost: a
// full queue grows and keeps every message in order. Only at its largest is
// a message that does not fit lost, and said so.
TEST(ControllerInstances, AFullQueueGrowsAndKeepsEveryMessage)
{
  SharedInstanceRef<Timers> timers;
  int64_t now = 0;
  timers->setClock([&now] { return now; });
  {
    ControllerRef c;
    auto send = [&](const char* path)
    {
      sendMessageToActor(probe(c).actorName(),
                         Message(ko::Path("set_prop/learn_param"), Value(path)));
    };
    testing::internal::CaptureStdout();
    // 600 messages exceed the starting size, so the queue must grow without printing anything and
    // hand them over in order, the last one last.
    for (int i = 0; i < 599; ++i)
      send("osc/ratio");
    send("partials/tilt");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    now += 17000;
    timers->tick();
    EXPECT_EQ(probe(c).learnParamPath(), ko::Path("partials/tilt")) << "the last one was lost";

    testing::internal::CaptureStdout();
    // Sending kMaxQueueSize messages in one go is more than the largest queue holds, so one is
    // lost and the loss is logged exactly once.
    for (std::size_t i = 0; i < PluginController::kMaxQueueSize; ++i)
      send("osc/ratio");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Controller: full queue! \n");
  }
  timers->setClock({});
}

// Querying for IMidiMapping yields the same object, from which IEditController can be queried
// back. Each query adds a reference, which is released at the end.
TEST(ControllerInstances, AnswersMidiMappingThroughItsInterface)
{
  ControllerRef c;
  IMidiMapping* mapping = nullptr;
  ASSERT_EQ(c->queryInterface(IMidiMapping::iid, reinterpret_cast<void**>(&mapping)), kResultOk);
  ASSERT_NE(mapping, nullptr);
  IEditController* editController = nullptr;
  ASSERT_EQ(
      mapping->queryInterface(IEditController::iid, reinterpret_cast<void**>(&editController)),
      kResultOk);
  EXPECT_EQ(static_cast<void*>(static_cast<PluginController*>(editController)),
            static_cast<void*>(c.controller));
  editController->release();
  mapping->release();
}

TEST_F(ControllerTest, HostParametersTitlesFlagsAndSteps)
{
  const uint32 n = controller_->automatableCount();
  ASSERT_GT(n, 2u);
  // After the automatable parameters come 16 channels × 130 controller numbers = 2080 hidden MIDI
  // parameters.
  EXPECT_EQ(controller_->getParameterCount(), static_cast<int32>(n + 2080));
  ASSERT_EQ(handler_.restarts.size(), 1u);
  EXPECT_EQ(handler_.restarts[0], 48);

  ParameterInfo info{};
  ASSERT_EQ(controller_->getParameterInfo(0, info), kResultOk);
  EXPECT_EQ(info.id, 0u);
  EXPECT_EQ(titleOf(info), "bypass");
  EXPECT_EQ(info.stepCount, 1);
  EXPECT_EQ(info.flags,
            ParameterInfo::kCanAutomate | ParameterInfo::kIsList | ParameterInfo::kIsBypass);

  ASSERT_EQ(controller_->getParameterInfo(1, info), kResultOk);
  EXPECT_EQ(titleOf(info), "input/voices");
  EXPECT_EQ(info.stepCount, 6);

  ASSERT_EQ(controller_->getParameterInfo(static_cast<int32>(n - 1), info), kResultOk);
  EXPECT_EQ(titleOf(info), "final_param");
  EXPECT_EQ(info.id, n - 1);
  EXPECT_EQ(info.defaultNormalizedValue, 0.0);

  // A MIDI parameter's id is n + channel*130 + controller, so channel 3 with CC74 gives n + 464.
  const ParamID cc = n + 130 * 3 + 74;
  ASSERT_EQ(controller_->getParameterInfo(static_cast<int32>(cc), info), kResultOk);
  EXPECT_EQ(info.id, cc);
  EXPECT_EQ(titleOf(info), "CC74, ch3");
  EXPECT_EQ(info.flags, ParameterInfo::kIsReadOnly | ParameterInfo::kIsHidden);
  EXPECT_EQ(info.stepCount, 0);
  EXPECT_EQ(probe(controller_).paramTree().getRealValue(ko::Path("current_patch")),
            Value("default.kopreset"));
}

TEST_F(ControllerTest, MidiControllerAssignmentsAndRefusals)
{
  const uint32 n = controller_->automatableCount();
  struct Case
  {
    int32 bus;
    int16 channel;
    int16 controllerNumber;
    bool mapped;
    ParamID id;
  };
  // Bus 3, channel 15, controller 129 gives n + 15*130 + 129 = n + 2079, the last id, so the bus
  // takes no part in the id. Controllers 128 and 129 map; 130, numbers outside 0..129 and channels
  // outside 0..15 are refused.
  const Case cases[] = {
      {0, 0, 0, true, n},       {3, 15, 129, true, n + 2079},
      {0, 1, 7, true, n + 137}, {0, 0, 128, true, n + 128},  // channel pressure
      {0, 1, 130, false, 0},  // program change is no controller parameter
      {0, 0, -1, false, 0},     {0, 0, 255, false, 0},
      {0, 16, 0, false, 0},     {0, -1, 7, false, 0},
  };
  for (const Case& k : cases)
  {
    // A sentinel that must still be there after a refusal.
    ParamID id = 12345;
    const tresult r =
        controller_->getMidiControllerAssignment(k.bus, k.channel, k.controllerNumber, id);
    EXPECT_EQ(r, k.mapped ? kResultTrue : kResultFalse) << k.channel << "/" << k.controllerNumber;
    EXPECT_EQ(id, k.mapped ? k.id : 12345u) << k.channel << "/" << k.controllerNumber;
  }
}

TEST_F(ControllerTest, ParameterTextsAndConversions)
{
  const ParamID voices = idOf(controller_, "input/voices");  // 1/2/3/4/5/6/8
  EXPECT_EQ(textOf(controller_, voices, 0.0), "1");
  EXPECT_EQ(textOf(controller_, voices, 1.0), "8");
  // Values above 1 select the last list item rather than failing.
  EXPECT_EQ(textOf(controller_, voices, 2.0), "8") << "beyond the list: the last item";
  EXPECT_EQ(textOf(controller_, 0, 1.0), "on");

  const ParamID tilt = idOf(controller_, "partials/tilt");  // -1 .. 1
  EXPECT_EQ(textOf(controller_, tilt, 0.5), "0");
  // tilt spans -1..1, so normalized 0.75 gives -1 + 0.75*2 = 0.5 in plain units, and its text
  // shows two decimals.
  EXPECT_NEAR(controller_->normalizedParamToPlain(tilt, 0.75), 0.5, 1e-6);
  EXPECT_NEAR(controller_->plainParamToNormalized(tilt, 0.5), 0.75, 1e-6);
  EXPECT_EQ(textOf(controller_, tilt, 0.75), "0.50");

  const uint32 n = controller_->automatableCount();
  // MIDI parameters convert and read as 0, and ids past the MIDI block get no text at all.
  EXPECT_EQ(controller_->plainParamToNormalized(n + 5, 3.0), 0.0);
  EXPECT_EQ(controller_->getParamNormalized(n + 5), 0.0);
  String128 text{};
  EXPECT_EQ(controller_->getParamStringByValue(n + 2080 + 7, 0.5, text), kResultFalse);
}

TEST_F(ControllerTest, ValuesFromTextRefuseWhatTheyCannotRead)
{
  const ParamID tilt = idOf(controller_, "partials/tilt");
  const ParamID voices = idOf(controller_, "input/voices");
  struct Case
  {
    ParamID id;
    const char* text;
    bool read;
    double normalized;
  };
  // Leading spaces and trailing units are accepted, and values beyond the range are clamped, so 7
  // gives 1.0. Empty, non-numeric, nan and inf texts are refused.
  const Case cases[] = {
      {tilt, "0.5", true, 0.75}, {tilt, "  -1 units", true, 0.0}, {tilt, "+1", true, 1.0},
      {tilt, "7", true, 1.0},  // clamped into the host's range
      {tilt, "", false, 0},      {tilt, "abc", false, 0},         {tilt, "nan", false, 0},
      {tilt, "inf", false, 0},   {voices, "8", true, 1.0},        {voices, "1", true, 0.0},
      {0, "on", true, 1.0},      {0, "off", true, 0.0},           {0, "maybe", false, 0},
  };
  for (const Case& k : cases)
  {
    String128 text{};
    setText(text, k.text);
    // -42 marks the output, so a refusal that still writes to it is caught.
    ParamValue out = -42.0;
    const tresult r = controller_->getParamValueByString(k.id, text, out);
    EXPECT_EQ(r, k.read ? kResultOk : kResultFalse) << k.text;
    if (k.read)
      EXPECT_NEAR(out, k.normalized, 1e-6) << k.text;
    else
      EXPECT_EQ(out, -42.0) << k.text << ": the output must stay untouched";
  }
}

TEST_F(ControllerTest, SetParamNormalizedStoresAndInformsTheEditor)
{
  const uint32 n = controller_->automatableCount();
  const ParamID tilt = idOf(controller_, "partials/tilt");
  // MIDI parameter ids are refused.
  EXPECT_EQ(controller_->setParamNormalized(n, 0.5), kResultFalse);
  // tilt at 0.25 is stored as plain -1 + 0.25*2 = -0.5, and the editor is sent the normalized
  // value with flags 4.
  EXPECT_EQ(controller_->setParamNormalized(tilt, 0.25), kResultOk);
  EXPECT_NEAR(probe(controller_).paramTree().getRealFloatValue(ko::Path("partials/tilt")), -0.5f,
              1e-6);
  EXPECT_NEAR(controller_->getParamNormalized(tilt), 0.25, 1e-6);
  const auto received = view_->drain();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].address, ko::Path("set_param/partials/tilt"));
  EXPECT_EQ(received[0].flags, 4u);
  EXPECT_NEAR(received[0].value.getFloatValue(), 0.25f, 1e-6);
}

// Views come from the factory the controller was given (none without one):
// the editor only, sized from "view_size" clamped to the panel's limits, with
// the controller as its link.
TEST_F(ControllerTest, EditorViewSizedFromViewSize)
{
  // Without an editor factory no view is created.
  EXPECT_EQ(controller_->createView("editor"), nullptr);
  // Tears the fixture down and rebuilds it with the editor factory.
  TearDown();
  makeController(PluginEditorView::create);
  // Only the exact name "editor" gives a view; a different case and a null name are refused.
  EXPECT_EQ(controller_->createView("Editor"), nullptr);
  EXPECT_EQ(controller_->createView(nullptr), nullptr);
  struct Case
  {
    Value size;
    int w, h;
  };
  // 1300×700 is kept as it is, 400×200 is raised to 520×280, and a NaN width gives 1040×560.
  const Case cases[] = {{Value({1300.f, 700.f}), 1300, 700},
                        {Value({400.f, 200.f}), 520, 280},
                        {Value({std::nanf(""), 700.f}), 1040, 560}};
  for (const Case& c : cases)
  {
    probe(controller_).paramTree().setRealValue(ko::Path("view_size"), c.size);
    IPlugView* view = controller_->createView("editor");
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(dynamic_cast<PluginEditorView&>(*view).getController(),
              static_cast<ko::EditorLink*>(controller_));
    ViewRect r;
    ASSERT_EQ(view->getSize(&r), kResultOk);
    EXPECT_EQ(r.getWidth(), c.w);
    EXPECT_EQ(r.getHeight(), c.h);
    // release returns 0, so the test held the only reference to the view.
    EXPECT_EQ(view->release(), 0u);
  }
}

}  // namespace
}  // namespace ctltest
