// Helpers for the GUI tests that need an X display with GL 3.3: a plain X11
// parent window as a host makes one, a fake host run loop, a recording client
// and pixel reading from a window.
#pragma once

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gui/GUIEvent.h"
#include "gui/platform/PlatformView.h"
#include "gui/platform/PlatformViewClient.h"
#include "pluginterfaces/gui/iplugview.h"

namespace guitest
{
// Empty when the GUI tests can run, else why they are skipped (no display,
// no GL 3.3 core context).
std::string whyNoDisplay();

#define SKIP_WITHOUT_GL()                                                                          \
  do                                                                                               \
  {                                                                                                \
    const std::string why = guitest::whyNoDisplay();                                               \
    if (!why.empty())                                                                              \
      GTEST_SKIP() << why;                                                                         \
  } while (false)

// A host's run loop that the test ticks by hand.
class FakeRunLoop : public Steinberg::Linux::IRunLoop
{
 public:
  Steinberg::tresult PLUGIN_API registerEventHandler(Steinberg::Linux::IEventHandler* handler,
                                                     Steinberg::Linux::FileDescriptor fd) override;
  Steinberg::tresult PLUGIN_API
  unregisterEventHandler(Steinberg::Linux::IEventHandler* handler) override;
  Steinberg::tresult PLUGIN_API registerTimer(Steinberg::Linux::ITimerHandler* handler,
                                              Steinberg::Linux::TimerInterval ms) override;
  Steinberg::tresult PLUGIN_API unregisterTimer(Steinberg::Linux::ITimerHandler* handler) override;
  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID, void** obj) override
  {
    *obj = nullptr;
    return Steinberg::kNoInterface;
  }
  Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
  Steinberg::uint32 PLUGIN_API release() override { return 1; }

  // Fires the timers, then the event handlers (as a host's loop would).
  void tick();
  void fireEvents();

  bool refuseTimers{false};  // a broken host
  std::vector<Steinberg::Linux::ITimerHandler*> timers;
  std::vector<Steinberg::Linux::TimerInterval> intervals;
  std::vector<Steinberg::Linux::IEventHandler*> handlers;
  std::vector<int> fds;
};

// A host's plug-in frame that offers its run loop, as a view asks for one
// when it attaches; resize requests are accepted as they come.
class RunLoopFrame : public Steinberg::IPlugFrame
{
 public:
  Steinberg::tresult PLUGIN_API resizeView(Steinberg::IPlugView*, Steinberg::ViewRect*) override
  {
    return Steinberg::kResultOk;
  }
  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override
  {
    if (Steinberg::FUnknownPrivate::iidEqual(iid, Steinberg::Linux::IRunLoop_iid))
    {
      *obj = static_cast<Steinberg::Linux::IRunLoop*>(&loop);
      return Steinberg::kResultOk;
    }
    *obj = nullptr;
    return Steinberg::kNoInterface;
  }
  Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
  Steinberg::uint32 PLUGIN_API release() override { return 1; }
  FakeRunLoop loop;
};

// Records what the platform view hands it; draws with a callback.
class RecordingClient : public ko::PlatformViewClient
{
 public:
  bool pushEvent(GUIEvent e) override
  {
    events.push_back(e);
    return true;
  }
  bool willHandleEvent(GUIEvent e) override
  {
    return !(e.type == Symbol("keydown") && e.keyCode != 127);
  }
  void viewResized(NVGcontext*, ko::Vec2 size, float scale) override
  {
    ++resizes;
    lastSize = size;
    lastScale = scale;
  }
  void animate(NVGcontext*) override { ++animations; }
  void render(NVGcontext* vg) override
  {
    ++renders;
    if (draw)
      draw(vg, lastSize.x, lastSize.y);
  }
  bool needsRender() override { return wantsRender; }
  void viewShown(bool shown) override { shownChanges.push_back(shown); }

  std::function<void(NVGcontext*, float, float)> draw;
  bool wantsRender{true};
  std::vector<bool> shownChanges;
  std::vector<GUIEvent> events;
  int resizes{0};
  int animations{0};
  int renders{0};
  ko::Vec2 lastSize;
  float lastScale{0.f};
};

// A mapped top-level window of the given size on its own display connection.
// Its contents are kept off-screen (Composite), so that windows of tests
// running side by side cannot cover what a test reads back.
class HostWindow
{
 public:
  HostWindow(int width, int height, int x = 0, int y = 0);
  ~HostWindow();
  Display* display() const { return display_; }
  Window window() const { return window_; }
  // Number of child windows the parent has now.
  int childCount() const;
  void destroyWindow();

 private:
  Display* display_{nullptr};
  Window window_{0};
};

struct Rgb
{
  int r, g, b;
};

// The pixels of a window read back from the X server (row-major, top first).
struct Snapshot
{
  int width{0};
  int height{0};
  std::vector<Rgb> pixels;
  Rgb at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};
Snapshot readWindow(Display* display, Window window);

// True when the colours differ by at most `tolerance` per channel.
bool near(Rgb a, Rgb b, int tolerance = 24);
std::string toString(Rgb c);

struct Rgba
{
  int r, g, b, a;
};

// A GL 3.3 context and NanoVG from a platform view that is never shown, for
// drawing into offscreen layers (skipped without a display with GL 3.3).
class OffscreenNanoVGTest : public ::testing::Test
{
 protected:
  void SetUp() override;
  void TearDown() override;

  // Draws into a fresh w x h layer (between begin and end of a NanoVG frame)
  // and reads its pixels back, top row first.
  std::vector<Rgba> renderLayer(int w, int h, const std::function<void()>& draw);

  NVGcontext* vg_{nullptr};

 private:
  RecordingClient client_;
  std::unique_ptr<HostWindow> host_;
  std::unique_ptr<ko::PlatformView> view_;
  std::unique_ptr<ko::PlatformView::ContextScope> scope_;
};

}  // namespace guitest
