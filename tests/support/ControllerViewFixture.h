#pragma once
// An application view on a real X display with a real edit controller behind
// it, for tests that drive widgets with synthetic mouse and key input.
//
// The controller is a PluginController with the SDK's host application, a
// component handler and a processor peer that record what it does (the
// controller tests' fixture), in a home folder of the test's own. The view
// is a ko::AppView subclass that routes messages as the editor does, shown
// in a PlatformView inside a plain X11 window on a private Xvfb server, so
// that the pointer moved by XTest belongs to this test alone. Time is a
// manual clock: pump() advances it and runs the timers, the view's event
// handling and the frames.
//
// Usage: add widgets to view().widgets() (and wire them), then open(); drive
// input with the XInput helpers and pump(); read handler, peer and
// view().received.

#include "gui/GuiTestSupport.h"  // gtest before the X11 headers and their macros

#include <X11/Xlib.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "controller/ControllerFixture.h"
#include "controller/PatchTestSupport.h"
#include "core/SharedInstance.h"
#include "core/Timers.h"
#include "gui/AppView.h"
#include "gui/platform/PlatformView.h"

namespace ko
{
namespace test
{
using ctltest::HandlerRecorder;
using ctltest::ProcessorPeer;
using Steinberg::Vst::ziru::PluginController;

// The editor's message routing and style, without its panel.
class ControllerAppView : public AppView
{
 public:
  ControllerAppView(PluginController* controller);

  // The editor's style, and DejaVu Sans as "orvanesans" when installed.
  void initializeResources(NVGcontext* vg) override;
  void clearResources() override;
  // Every widget gets resize with the new coordinates.
  void layoutView(DrawContext dc) override;
  // Delete (key 127) becomes "do/delete_selected" to the widget "patcher".
  void onGUIEvent(GUIEvent e) override;
  void resizeWindow(Vec2) override {}
  bool pushEvent(GUIEvent e) override;
  // Counts the frames.
  void animate(NVGcontext* vg) override;
  // Records every message, then: "editor/do/update_collection" rescans the
  // collection and hands it to its widgets; "patcher/..." goes to the widget
  // "patcher"; the popup requests ("editor/do/set_popup_widget",
  // "editor/set_popup_prop/...", "editor/do/request_popup",
  // "editor/do/cancel_popup") are only recorded; the rest as AppView.
  void handleMessage(Message m) override;

  // Addresses of the recorded messages that begin with prefix, in order.
  std::vector<Message> receivedWithPrefix(const std::string& prefix) const;

  PluginController* controller;
  std::vector<Message> received;
  uint64_t pushedEvents{0};
  uint64_t frames{0};
};

class ControllerViewTest : public ::testing::Test
{
 protected:
  static constexpr int kWidth = 624;   // 13 grid units of 48 pixels
  static constexpr int kHeight = 336;  // 7 grid units

  void SetUp() override;
  void TearDown() override;

  // Shows the view: resources, bindings, attach, timers and the controller's
  // "do/attach_view"; then runs until the first frame is drawn.
  void open();
  // Advances the manual clock by ms in 16 ms ticks, handling X events, the
  // timers (the controller's and the view's queues) and a frame every other tick.
  void pump(int ms);
  // Handles X events until `count` more events reached the view (within the
  // tests' deadline, WaitUntil.h), without moving the clock.
  bool waitForEvents(uint64_t before, uint64_t count);

  // Synthetic input at view pixel positions.
  void moveTo(int x, int y);
  void button(unsigned b, bool press);
  void key(unsigned long keysym, bool press);
  // A press, moves in `steps` to (x1, y1), and a release, each delivered.
  void dragLine(unsigned b, int x0, int y0, int x1, int y1, int steps);
  void click(unsigned b, int x, int y);

  // The view's window pixels, kept as the PNG picture pngName (TestPictures.h).
  guitest::Snapshot snapshot(const std::string& pngName);

  ControllerAppView& view() { return *view_; }

  std::unique_ptr<patchtest::PrivateHome> home_;
  Steinberg::Vst::HostApplication host_;
  HandlerRecorder handler_;
  ProcessorPeer peer_;
  PluginController* controller_{nullptr};
  SharedInstanceRef<Timers> timers_;
  int64_t nowUs_{1000000};
  bool opened_{false};

 private:
  std::unique_ptr<guitest::HostWindow> window_;
  std::unique_ptr<ControllerAppView> view_;
  std::unique_ptr<PlatformView> platform_;
  Display* input_{nullptr};
  int rootX_{0}, rootY_{0};
  int tick_{0};
};

// Writes RGB pixels as an 8-bit PNG; false when the file cannot be written.
bool writePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb);
}  // namespace test
}  // namespace ko
