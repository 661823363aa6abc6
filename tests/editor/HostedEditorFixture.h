// The instrument's editor view (no controller) embedded in a host window of
// 1040 x 560 pixels on a private X server, as a host embeds it. Animations
// and frames pace on one manual clock that pumpFor advances, so a loaded
// machine cannot let an animation end or a frame go missing between two
// checks: every tick draws one frame. Synthetic input is waited for until
// it reaches the view (deliverInput). Main thread.
#pragma once

#include "gui/GuiTestSupport.h"  // gtest before the X11 headers and their macros

#include <atomic>
#include <cstdint>
#include <memory>

#include "core/SharedInstance.h"
#include "core/Timers.h"
#include "editor/PluginEditorView.h"
#include "support/PrivateXServer.h"
#include "support/WaitUntil.h"

namespace editortest
{
class HostedEditorTest : public ::testing::Test
{
 protected:
  static constexpr int kGrid = 80;  // 1040 x 560 pixels

  // instanceNumber names the view's actor.
  explicit HostedEditorTest(int instanceNumber) : instanceNumber_(instanceNumber) {}

  void SetUp() override
  {
    server_ = std::make_unique<ko::test::PrivateXServer>();
    if (!server_->start("1280x720x24"))
      GTEST_SKIP() << "no private X server (Xvfb)";
    SKIP_WITHOUT_GL();
    timers_->setClock([clock = clock_] { return clock->load(); });
    timers_->start();
    plug_ = Steinberg::Vst::ziru::PluginEditorView::create(nullptr, "editor",
                                                           Value({1040.f, 560.f}), instanceNumber_);
    view_ = static_cast<Steinberg::Vst::ziru::PluginEditorView*>(plug_);
    window_ = std::make_unique<guitest::HostWindow>(1040, 560);
    plug_->setFrame(&frame_);
    ASSERT_EQ(plug_->attached(reinterpret_cast<void*>(window_->window()), "X11EmbedWindowID"),
              Steinberg::kResultOk);
    view_->getPlatformView()->setClock([clock = clock_] { return clock->load(); });
    ASSERT_NO_FATAL_FAILURE(placeWidgets());
    Window child;
    XTranslateCoordinates(window_->display(), window_->window(),
                          DefaultRootWindow(window_->display()), 0, 0, &rootX_, &rootY_, &child);
    pumpFor(300);
    // The first frames wait for the X server to map and size the view.
    ko::test::waitUntil([&]
                        { return view_->coords().gridSizeInPixels == static_cast<float>(kGrid); },
                        [&] { pumpFor(16); });
    ASSERT_EQ(view_->coords().gridSizeInPixels, static_cast<float>(kGrid));
  }

  void TearDown() override
  {
    if (plug_)
    {
      plug_->removed();
      plug_->release();
    }
    window_.reset();
    timers_->stop();
    timers_->setClock({});
    server_.reset();
  }

  // Once the view is attached, before its first frames: a test's own widgets.
  virtual void placeWidgets() {}

  // Advances the clock by ms in ticks of 16 ms, each turning the host's loop.
  void pumpFor(int ms)
  {
    for (int t = 0; t < ms; t += 16)
    {
      clock_->fetch_add(16000);
      frame_.loop.tick();
    }
  }

  // Syncs the synthetic input sent on the window's connection, then turns
  // the view's X event handlers (the clock stands still) until the input has
  // reached the view's event queue, within the tests' deadline (WaitUntil.h).
  void deliverInput()
  {
    const size_t before = view_->queuedEventCount();
    XSync(window_->display(), False);
    EXPECT_TRUE(ko::test::waitUntil([&] { return view_->queuedEventCount() > before; },
                                    [&] { frame_.loop.fireEvents(); }))
        << "the input did not reach the view";
  }

  SharedInstanceRef<Timers> timers_;
  std::shared_ptr<std::atomic<int64_t>> clock_ = std::make_shared<std::atomic<int64_t>>(1000000);
  std::unique_ptr<ko::test::PrivateXServer> server_;
  std::unique_ptr<guitest::HostWindow> window_;
  guitest::RunLoopFrame frame_;
  Steinberg::IPlugView* plug_{nullptr};
  Steinberg::Vst::ziru::PluginEditorView* view_{nullptr};
  int rootX_{0}, rootY_{0};

 private:
  int instanceNumber_;
};
}  // namespace editortest
