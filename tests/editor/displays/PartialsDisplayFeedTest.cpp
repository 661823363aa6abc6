// The partials display fed by the real processor and controller: the test
// host plays a note on a partials file written by the project's generator,
// the processor publishes "partials_time", the controller turns it into
// "set_signal/partials_time" for the actor registered under the editor's
// name, and the display's ticks move between two frames.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "controller/ControllerProbe.h"
#include "controller/PluginController.h"
#include "core/Actor.h"
#include "core/ActorRegistry.h"
#include "core/DataFolders.h"
#include "core/Files.h"
#include "core/SharedInstance.h"
#include "core/Timers.h"
#include "gui/DrawContext.h"
#include "gui/DrawingResources.h"
#include "processor/PluginProcessor.h"
#include "support/RecordingNanoVG.h"
#include "support/TestHost.h"
#include "tests/editor/displays/PartialsDisplayTestSupport.h"

extern char** environ;

namespace partials_display_test
{
namespace
{
using Steinberg::Vst::IConnectionPoint;
using Steinberg::Vst::ziru::PluginController;
using Steinberg::Vst::ziru::PluginProcessor;

// HOME and XDG_CONFIG_HOME in a fresh folder while it lives, so that the
// generator and the processor meet in a data folder of the test's own.
class TemporaryHome
{
 public:
  TemporaryHome()
  {
    _save("HOME", home_);
    _save("XDG_CONFIG_HOME", config_);
    std::random_device rd;
    root_ = std::filesystem::temp_directory_path() /
            ("ziru-partials-display-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(root_ / "config");
    setenv("HOME", root_.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
  }
  ~TemporaryHome()
  {
    _restore("HOME", home_);
    _restore("XDG_CONFIG_HOME", config_);
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }

 private:
  using Saved = std::pair<bool, std::string>;
  static void _save(const char* name, Saved& s)
  {
    const char* v = std::getenv(name);
    s = {v != nullptr, v ? v : ""};
  }
  static void _restore(const char* name, const Saved& s)
  {
    if (s.first)
      setenv(name, s.second.c_str(), 1);
    else
      unsetenv(name);
  }
  std::filesystem::path root_;
  Saved home_, config_;
};

// Runs the generator; its exit status.
int runMakePartials()
{
  const char* path = ZIRU_MAKE_PARTIALS;
  char* argv[] = {const_cast<char*>(path), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, path, nullptr, nullptr, argv, environ) != 0)
    return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
    return -1;
  return WEXITSTATUS(status);
}

// Stands in for the editor: registered under the controller's view name, it
// routes what the editor routes to the partials display.
class EditorStandIn : public ko::Actor
{
 public:
  EditorStandIn(ko::Path name, ZiruPartialsDisplay& display, PluginController& controller)
      : display_(display), controller_(controller)
  {
    resizeQueue(2048);
    registerActor(name, this);
  }

  void handleMessage(Message m) override
  {
    const Symbol first = ko::firstSymbol(m.address);
    const ko::Path rest = ko::withoutFirst(m.address);
    if (first == Symbol("set_signal"))
    {
      ++signals;
      display_.receiveSignal(m.value, ko::lastSymbol(m.address));
    }
    else if (first == Symbol("set_param") && display_.isBoundToParam(rest))
      display_.handleMessage(m, nullptr);
    else if (first == Symbol("partials"))
      display_.handleMessage(Message(rest, m.value, m.flags), nullptr);
    else if (first == Symbol("editor") && rest == ko::Path("do/update_partials"))
      display_.receiveNamedPointer(const_cast<ZiruPartials*>(controller_.getPartials()),
                                   "partials");
  }

  int signals{0};

 private:
  ZiruPartialsDisplay& display_;
  PluginController& controller_;
};

class PartialsDisplayFeed : public ::testing::Test
{
 protected:
  void SetUp() override
  {
    timers_->setClock([this] { return nowUs_; });
    timers_->start();
  }
  void TearDown() override
  {
    timers_->stop();
    timers_->setClock({});
  }

  // The injected clock moves on; the timers, the processor's signal timer
  // and the controller's queue among them, run once.
  void tick(int ms = 34)
  {
    nowUs_ += ms * 1000;
    timers_->tick();
  }

  DrawContext context()
  {
    DrawContext dc;
    dc.vg = nvg_.vg();
    dc.resources = &resources_;
    dc.coords.gridSizeInPixels = 80.f;
    return dc;
  }

  // The x of each voice tick of one frame.
  std::vector<float> tickPositions(ZiruPartialsDisplay& display)
  {
    display.animate(33, context());
    nvg_.beginFrame(300.f, 90.f);
    display.draw(context());
    nvg_.endFrame();
    std::vector<float> xs;
    for (const auto& s : nvg_.strokes)
      if (s.color.g == 1.f)  // "indicator_color"
        for (const auto& box : s.paths)
          xs.push_back((box.minX + box.maxX) / 2.f);
    return xs;
  }

  TemporaryHome home_;
  SharedInstanceRef<Timers> timers_;
  int64_t nowUs_{1000000};
  ko::test::RecordingNanoVG nvg_;
  DrawingResources resources_;
};

TEST_F(PartialsDisplayFeed, TheTicksFollowTheProcessorsPartialsTime)
{
  ASSERT_EQ(runMakePartials(), 0);
  const ko::Path saw =
      getDataFilePath("Orvane", "Ziru", Symbol("partials"), ko::Path("synthetic/tones/saw"));
  ASSERT_TRUE(fileExists(saw));

  auto* processor = new PluginProcessor;
  ko::test::ProcessorDriver driver(static_cast<Steinberg::Vst::IAudioProcessor*>(processor));
  processor->release();  // the driver holds the references now
  ASSERT_TRUE(driver.bringUp(48000.0, 16384));

  ko::test::TestHostContext hostContext;
  auto* controller = new PluginController;
  ASSERT_EQ(controller->initialize(&hostContext), Steinberg::kResultOk);

  ZiruPartialsDisplay display({{"bounds", Value(Matrix{2.125f, 0.875f, 3.75f, 1.125f})},
                               {"indicator_color", Value(Matrix{0.f, 1.f, 0.f, 1.f})},
                               {"signal_name", Value("partials_time")}});
  bindParameters(display);
  display.resize(context());
  {
    EditorStandIn editor(probe(controller).viewName(), display, *controller);
    auto* processorPoint = static_cast<IConnectionPoint*>(processor);
    auto* controllerPoint = static_cast<IConnectionPoint*>(controller);
    ASSERT_EQ(processorPoint->connect(controllerPoint), Steinberg::kResultOk);
    ASSERT_EQ(controllerPoint->connect(processorPoint), Steinberg::kResultOk);

    // What the editor asks for when it attaches.
    sendMessageToActor(probe(controller).actorName(),
                       Message("do/subscribe_to_signal", Value("partials_time")));
    sendMessageToActor(probe(controller).actorName(), Message("do/attach_view"));
    for (int i = 0; i < 10; ++i)
    {
      driver.process(512);
      tick();
      editor.dispatchQueuedMessages();
    }
    display.animate(33, context());  // the next frame adopts the set
    ASSERT_NE(display.getPartials(), nullptr);
    EXPECT_EQ(display.getPartials()->partials.size(), 64u);

    driver.events.noteOn(0, 57, 0.9f);
    driver.process(512);
    driver.events.clear();
    auto playFor = [&](int blocks)
    {
      for (int i = 0; i < blocks; ++i)
      {
        driver.process(1600);  // 33 ms of audio per tick
        tick();
        editor.dispatchQueuedMessages();
      }
    };
    playFor(6);
    EXPECT_GT(editor.signals, 0);
    const std::vector<float> before = tickPositions(display);
    playFor(15);  // half a second
    const std::vector<float> after = tickPositions(display);

    ASSERT_FALSE(before.empty());
    ASSERT_FALSE(after.empty());
    // Each tick lies where the voice's published time maps, and every one
    // moved right with the playing note.
    const ZiruPartials& set = *display.getPartials();
    std::vector<float> expected;
    for (int v = 0; v < display.getVoiceCount(); ++v)
      for (int p = 0; p < 64; ++p)
        if (display.getVoiceState(v, p).amp > 0.0001f)
          expected.push_back(display.getVoiceSignal(p, v) * set.timeRange.second /
                             set.timeRange.second * 299.f);
    ASSERT_EQ(after.size(), expected.size());
    for (size_t i = 0; i < after.size(); ++i)
      EXPECT_NEAR(after[i], expected[i], 0.01f) << i;
    ASSERT_EQ(before.size(), after.size());
    for (size_t i = 0; i < after.size(); ++i)
      EXPECT_GT(after[i], before[i] + 1.f) << i;
    controllerPoint->disconnect(processorPoint);
    processorPoint->disconnect(controllerPoint);
  }
  controller->terminate();
  controller->release();
}
}  // namespace
}  // namespace partials_display_test
