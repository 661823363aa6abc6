// The editor as a host meets it: the built bundle loaded with dlopen, the
// view made by the controller's createView, embedded into X11 windows under
// Xvfb and driven by the host's run loop, in a home folder of its own.
#pragma once

#include "gui/GuiTestSupport.h"  // gtest before the X11 headers and their macros

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "HostKit.h"
#include "support/TempFolder.h"
#include "support/WaitUntil.h"

namespace editortest
{
class EditorBundleTest : public ::testing::Test
{
 protected:
  void SetUp() override
  {
    SKIP_WITHOUT_GL();
    homeFolder_.emplace();
    ASSERT_FALSE(homeFolder_->root().empty());
    home_ = homeFolder_->str();
    std::string error;
    module_ = ziruhost::PluginModule::load(ZIRU_BUNDLE_PATH, error);
    ASSERT_NE(module_, nullptr) << error;
    instance_ = ziruhost::PluginInstance::create(*module_, host_, error, true);
    ASSERT_NE(instance_, nullptr) << error;
  }

  void TearDown() override
  {
    instance_.reset();
    module_.reset();
    homeFolder_.reset();
  }

  // Lets the host's loop run for about ms milliseconds of frames and timers.
  void pump(int ms)
  {
    for (int t = 0; t < ms; t += 16)
    {
      host_.runLoop.pump(16);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  // Turns the host's loop until done holds or the tests' deadline has passed
  // (WaitUntil.h).
  template <typename F>
  bool pumpUntil(F done)
  {
    return ko::test::waitUntil(done, [this] { pump(16); });
  }

  int countToProcessor(const char* id) const
  {
    return static_cast<int>(instance_->trace.count(ziruhost::TraceEntry::kToProcessor, id));
  }

  Steinberg::IPlugView* makeView()
  {
    Steinberg::IPlugView* view =
        instance_->controller->createView(Steinberg::Vst::ViewType::kEditor);
    EXPECT_NE(view, nullptr);
    return view;
  }

  // A home of the test's own, HOME and XDG_CONFIG_HOME put back after.
  std::optional<ko::test::TemporaryHome> homeFolder_;
  std::string home_;
  ziruhost::HostContext host_;
  std::unique_ptr<ziruhost::PluginModule> module_;
  std::unique_ptr<ziruhost::PluginInstance> instance_;
};
}  // namespace editortest
