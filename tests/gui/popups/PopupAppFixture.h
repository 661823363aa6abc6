// An application view with a real edit controller around it, shown in a
// platform view on an X server of the test's own (so clicks, pixels and the
// clipboard are nobody else's): the controller works in a temporary home
// whose Music folder holds the patches, and its save dialog is a script.
// The view stands in for the editor: it forwards "controller/..." messages,
// counts "editor/do/popup_closed" and records everything it handles.
#pragma once

#include "gui/GuiTestSupport.h"  // gtest before the X11 headers and their macros

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "controller/ControllerFixture.h"
#include "controller/PatchTestSupport.h"
#include "gui/AppView.h"
#include "gui/platform/PlatformView.h"
#include "gui/popups/PopupMenu.h"
#include "params/ParameterDescription.h"
#include "support/WaitUntil.h"

namespace popuptest
{
class TestEditorView : public ko::AppView
{
 public:
  explicit TestEditorView(int instanceNumber);

  void handleMessage(Message m) override;
  void initializeResources(NVGcontext*) override {}
  void clearResources() override {}
  void layoutView(DrawContext) override {}
  void onGUIEvent(GUIEvent) override {}
  void resizeWindow(ko::Vec2) override {}

  // Everything handled, "editor" removed.
  std::vector<Message> received;
  int popupClosedCount{0};
};

class PopupAppTest : public ::testing::Test
{
 protected:
  static constexpr int kWidth = 780;  // 13 x 7 grid units of 60 pixels
  static constexpr int kHeight = 420;
  static constexpr float kGrid = 60.f;

  void SetUp() override;
  void TearDown() override;

  // Builds the widgets given, then shows them all and binds them to the
  // parameters (as the editor does once its panel is built).
  void finishWidgets();

  // One frame of kFrameMs on the test's clock, then one event and message
  // pass. The clock of the timer service (and so of every animation) only
  // moves here, so the animations advance by whole frames however long Mesa
  // takes to draw one.
  void pump();
  static constexpr int kFrameMs = 20;
  // Pumps until done holds or the tests' deadline has passed (WaitUntil.h).
  template <typename F>
  bool pumpUntil(F done)
  {
    return ko::test::waitUntil(done, [this] { pump(); });
  }
  void pumpFor(int ms);
  static void sleepMs(int ms);

  // The editor's opening sequence for a popup, at once.
  void openPopup(ko::PopupMenu& popup, ko::Rect target, ko::Rect content,
                 const std::vector<std::pair<const char*, Value>>& properties = {});
  bool waitForState(ko::PopupMenu& popup, const char* state);

  // A click (or its parts) at a point in grid units. Each waits for its
  // input to reach the view before it pumps: a press and a release always,
  // a move when it drags (only a move with the left button held makes an
  // event of the view's).
  void press(float gx, float gy);
  void moveTo(float gx, float gy);
  void release();
  void click(float gx, float gy);
  // Syncs the synthetic input sent on the window's connection, then turns
  // the view's X event handlers (the clock stands still) until the input has
  // reached the view's event queue, within the tests' deadline (WaitUntil.h).
  void deliverInput();

  guitest::Snapshot snapshot();
  // One pixel of the window, read alone (fast enough to catch a short flash).
  guitest::Rgb readPixel(float gx, float gy);
  // Keeps the window's pixels as the PNG picture name + ".png" (TestPictures.h).
  void savePng(const guitest::Snapshot& s, const std::string& name);
  static guitest::Rgb pixelAt(const guitest::Snapshot& s, float gx, float gy);

  std::unique_ptr<ko::test::PrivateXServer> server_;
  std::unique_ptr<patchtest::PrivateHome> home_;
  Steinberg::Vst::HostApplication host_;
  ctltest::HandlerRecorder handler_;
  ctltest::ProcessorPeer peer_;
  Steinberg::Vst::ziru::PluginController* controller_{nullptr};
  ko::ParameterDescriptionList descriptions_;
  std::unique_ptr<TestEditorView> view_;
  std::unique_ptr<guitest::HostWindow> window_;
  guitest::FakeRunLoop loop_;
  std::unique_ptr<ko::PlatformView> platform_;
  int rootX_{0}, rootY_{0};
  std::shared_ptr<std::atomic<int64_t>> nowUs_ = std::make_shared<std::atomic<int64_t>>(1000000);
  std::string skipReason_;
};
}  // namespace popuptest
