// The displays fed as in the plug-in: the real processor plays notes through
// the test host, its signal timer's work sends the published signals to the
// real controller, and the controller's "set_signal" messages reach the
// displays through an actor registered under the editor's actor name.
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "controller/ControllerProbe.h"
#include "DisplaysTestSupport.h"
#include "controller/PluginController.h"
#include "core/Actor.h"
#include "core/ActorRegistry.h"
#include "editor/displays/EnvelopesDisplay.h"
#include "editor/displays/OutputDisplay.h"
#include "editor/displays/PulsesDisplay.h"
#include "editor/displays/ScopeDisplay.h"
#include "editor/displays/SpaceDisplay.h"
#include "processor/ProcStateFixture.h"
#include "public.sdk/source/vst/hosting/hostclasses.h"

using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace Steinberg::Vst::ziru;
using namespace displays_test;

namespace
{
// Stands in for the editor's message handling: "set_signal/<name>" goes to
// receiveSignal of every display subscribed to <name>, with that name.
class EditorStandIn : public ko::Actor
{
 public:
  explicit EditorStandIn(ko::Path name)
  {
    resizeQueue(2048);
    registerActor(name, this);
  }
  void subscribe(ko::Widget* w, const char* signal) { subscribers[Symbol(signal)].push_back(w); }
  void handleMessage(Message m) override
  {
    if (ko::firstSymbol(m.address) != Symbol("set_signal"))
      return;
    const Symbol name = ko::lastSymbol(m.address);
    ++received[name];
    for (ko::Widget* w : subscribers[name])
      w->receiveSignal(m.value, name);
  }

  std::map<Symbol, std::vector<ko::Widget*>> subscribers;
  std::map<Symbol, int> received;
};

// What one draw recorded: every box and colour, in order.
std::vector<float> fingerprint(const ko::test::RecordingNanoVG& nvg)
{
  std::vector<float> out;
  auto box = [&](const ko::test::Box& b) {
    out.insert(out.end(), {b.minX, b.minY, b.maxX, b.maxY});
  };
  for (const auto& f : nvg.fills)
  {
    box(f.bounds);
    out.insert(out.end(), {f.color.r, f.color.g, f.color.b, f.color.a});
  }
  for (const auto& s : nvg.strokes)
    for (const auto& b : s.paths)
      box(b);
  return out;
}

struct Display
{
  const char* name;
  ko::Widget* widget;
  std::vector<const char*> signals;
};
}  // namespace

TEST(SignalFeed, DisplaysChangeWhileNotesPlay)
{
  ko::test::TestEnvironment environment;  // a private home and timers on a test clock
  ko::test::ProcessorInstance processor;
  ASSERT_TRUE(processor.driver->bringUp(48000.0, 16384));
  ASSERT_TRUE(ko::test::writePartialsFile("test/tone", *ko::test::makePartials(16, 400)));

  HostApplication host;
  PluginController* controller = new PluginController();
  ASSERT_EQ(controller->initialize(&host), kResultOk);
  EditorStandIn editor(probe(controller).viewName());
  auto* controllerPoint = static_cast<IConnectionPoint*>(controller);
  ASSERT_EQ(controllerPoint->connect(processor.cp()), kResultOk);
  ASSERT_EQ(processor.cp()->connect(controllerPoint), kResultOk);
  ASSERT_EQ(ko::test::notifyProcessor(processor.cp(), "set_param/partials_file",
                                      Value("test/tone.ziru"), 16),
            kResultOk);
  // Pulses that start on every partial and partials that move in space.
  for (const char* moving : {"pulses/prob", "space/speed", "space/noise"})
    ASSERT_EQ(ko::test::notifyProcessor(processor.cp(), std::string("set_param/") + moving,
                                        Value(0.9f), 16),
              kResultOk);

  ZiruEnvelopesDisplay envelopes(
      {{"bounds", rect(6.125f, 0.875f, 2.125f, 1.125f)}, {"indicator", color(1, 1, 1, 1)}});
  ZiruPulsesDisplay pulses({{"bounds", rect(9.125f, 0.875f, 3.75f, 0.3125f)},
                            {"color", color(1, 0, 0, 1)},
                            {"indicator", color(1, 1, 1, 1)}});
  ZiruSpaceDisplay space({{"bounds", rect(8.125f, 4.75f, 2.75f, 1.875f)},
                          {"color", color(0, 0, 1, 1)},
                          {"indicator", color(1, 1, 1, 1)}});
  ZiruScopeDisplay scope({{"bounds", rect(0.125f, 4.75f, 1.75f, 1.875f)}});
  ZiruOutputDisplay output({{"bounds", rect(12.125f, 6.125f, 0.75f, 0.5f)}});
  const Display displays[] = {
      {"envelopes", &envelopes, {"env_time"}},
      {"pulses", &pulses, {"pulses_amp", "pulses_center", "pulses_width"}},
      {"space", &space, {"space_pos", "space_theta"}},
      {"scope", &scope, {"scope"}},
      {"output", &output, {"output_scope"}},
  };
  // As the application view binds them: descriptions and current values of
  // the parameters each display takes, and one subscription per signal.
  {
    auto lock = probe(controller).lockParams();
    ko::ParameterTree& tree = probe(controller).paramTree();
    for (const ko::Path& name : tree.getLayout()->names)
      for (const Display& d : displays)
        if (const ko::ParameterDescription* description = tree.getDescription(name))
          if (d.widget->isBoundToParam(name))
          {
            d.widget->params.addParameter(*description, name);
            d.widget->params.setNormalizedValue(name, tree.getNormalizedValue(name));
          }
  }
  for (const Display& d : displays)
    for (const char* s : d.signals)
    {
      editor.subscribe(d.widget, s);
      controller->handleMessage(Message(ko::Path("do/subscribe_to_signal"), Value(s)));
    }
  // As the editor says once it is attached: the processor publishes from now on.
  controller->handleMessage(Message(ko::Path("do/attach_view")));
  Canvas canvas;
  const DrawContext dc = canvas.context(80.f);
  scope.resize(dc);

  // Three notes, then two stretches of playing, each followed by the signal
  // timer's work and the editor's queue. The first stretch fills the scope's
  // rings (one frame per 512 samples) and ends with the notes in their sustain.
  ko::test::ProcessorDriver& driver = *processor.driver;
  driver.process(64);
  for (int16 pitch : {48, 55, 64})
    driver.events.noteOn(0, pitch, 0.9f);
  std::map<const char*, std::vector<float>> first;
  for (int pass = 0; pass < 2; ++pass)
  {
    // The second stretch releases them and starts another.
    if (pass == 1)
    {
      for (int16 pitch : {48, 55, 64})
        driver.events.noteOff(0, pitch);
      driver.events.noteOn(0, 60, 0.7f);
      // The default patch feeds the scope a steady value: its level moves it.
      ASSERT_EQ(
          ko::test::notifyProcessor(processor.cp(), "set_param/scope/level_p", Value(0.2f), 16),
          kResultOk);
    }
    for (int block = 0; block < (pass == 0 ? 140 : 24); ++block)
    {
      driver.process(512);
      driver.events.clear();
      if (block % 16 == 15)
      {
        environment.tick();  // the signal timer
        editor.dispatchQueuedMessages();
      }
    }
    editor.received.clear();
    environment.tick();
    editor.dispatchQueuedMessages();
    for (const Display& d : displays)
    {
      for (const char* s : d.signals)
        EXPECT_GT(editor.received[Symbol(s)], 0) << d.name << " got no " << s;
      canvas.draw(*d.widget, 80.f);
      const std::vector<float> print = fingerprint(canvas.nvg);
      if (pass == 0)
        first[d.name] = print;
      else
        EXPECT_NE(print, first[d.name]) << d.name << " did not change between the frames";
    }
  }
  // Voices in use leave markers, ticks and dots.
  canvas.draw(envelopes, 80.f);
  EXPECT_FALSE(canvas.nvg.strokes.at(1).paths.empty()) << "envelope markers";
  canvas.draw(pulses, 80.f);
  EXPECT_FALSE(canvas.nvg.strokes.at(2).paths.empty()) << "pulse ticks";
  EXPECT_GT(space.positionVoices, 0);

  processor.cp()->disconnect(controllerPoint);
  controllerPoint->disconnect(processor.cp());
  controller->terminate();
  controller->release();
}
