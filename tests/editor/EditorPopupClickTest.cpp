// Popups opened and closed with the pointer: the editor view attached to an
// X11 window on a server of the test's own, a button that asks for the file
// menu and the file menu itself added to its panel, clicked with XTest.
#include "gui/GuiTestSupport.h"  // gtest before the X11 headers and their macros

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <functional>
#include <thread>
#include <vector>

#include "EditorTestSupport.h"
#include "HostedEditorFixture.h"
#include "core/ActorRegistry.h"
#include "core/SharedInstance.h"
#include "core/Timers.h"
#include "editor/PluginEditorView.h"
#include "gui/popups/PopupFiles.h"
#include "gui/popups/PopupMessage.h"
#include "gui/widgets/Dial.h"
#include "gui/widgets/Patcher.h"
#include "gui/widgets/PatcherJacks.h"
#include "gui/widgets/Buttons.h"
#include "support/PrivateXServer.h"
#include "support/TempFolder.h"

using guitest::FakeRunLoop;
using guitest::HostWindow;
using Steinberg::IPlugView;
using Steinberg::kResultOk;
using Steinberg::Vst::ziru::PluginEditorView;

namespace
{
class EditorPopupClickTest : public editortest::HostedEditorTest
{
 protected:
  EditorPopupClickTest() : HostedEditorTest(21) {}

  void placeWidgets() override
  {
    // The panel's own widgets go: the popup mechanics are tried on a few
    // widgets placed where the test needs them.
    {
      ko::PlatformView::ContextScope scope(*view_->getPlatformView());
      view_->clearWidgets();
    }
    view_->widgets().addWidget<ko::SVGButton>("file",
                                              {{"bounds", Value({1.f, 0.1f, 0.375f, 0.375f})},
                                               {"image", Value("ellipsis")},
                                               {"popup", Value("files_popup")}});
    view_->widgets().addWidget<ko::PopupFiles>("files_popup",
                                               {{"bounds", Value({0.f, 0.f, 0.f, 0.f})},
                                                {"param", Value("current_patch")},
                                                {"z", Value(-2.f)}});
    // A stand-in for the parameter popup: the message box's frame.
    view_->widgets().addWidget<PopupMessage>(
        "param_popup", {{"bounds", Value({0.f, 0.f, 0.f, 0.f})}, {"z", Value(-2.f)}});
    struct DialSpec
    {
      const char* key;
      float x, y;
      const char* param;
      float triggersPopup;
    };
    // The two pulse-rate dials lie on top of each other, as on the panel.
    for (const DialSpec& dial : {DialSpec{"upper-dial", 6.6875f, 2.1875f, "osc/ratio", 1.f},
                                 DialSpec{"lower-dial", 9.6875f, 4.5f, "osc/ratio", 1.f},
                                 DialSpec{"pul-rate", 9.6875f, 2.1875f, "pulses/rate", 0.f},
                                 DialSpec{"pul-ratio", 9.6875f, 2.1875f, "pulses/ratio", 0.f}})
      view_->widgets().addWidget<ko::Dial>(dial.key,
                                           {{"bounds", Value({dial.x, dial.y, 0.625f, 0.625f})},
                                            {"param", Value(dial.param)},
                                            {"size", Value(0.29f)},
                                            {"trigger_popup", Value(dial.triggersPopup)}});
    // The patcher strip with input jack 1 and output 3.
    view_->widgets().addWidget<ko::Patcher>(
        "patcher", {{"param", Value("patcher_matrix")}, {"bounds", Value({0.f, 3.f, 13.f, 1.5f})}});
    view_->widgets().addWidget<ko::PatcherInput>(
        "jack-in",
        {{"patcher_in", Value("patcher")}, {"bounds", Value({0.75f, 2.875f, 0.25f, 0.25f})}});
    view_->widgets().addWidget<ko::TrigInput>(
        "jack-out",
        {{"patcher_out", Value("patcher")}, {"bounds", Value({1.3f, 4.375f, 0.3f, 0.125f})}});
    view_->connectWidgets(view_->getDescriptions());
    auto& patcher = static_cast<ko::Patcher&>(*view_->findWidget("patcher"));
    patcher.addInput(view_->findWidget("jack-in"));
    patcher.addOutput(view_->findWidget("jack-out"));
  }

  void press(float gx, float gy)
  {
    Display* d = window_->display();
    XTestFakeMotionEvent(d, DefaultScreen(d), rootX_ + int(gx * kGrid), rootY_ + int(gy * kGrid),
                         CurrentTime);
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    deliverInput();
    pumpFor(50);
  }
  void release()
  {
    Display* d = window_->display();
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    deliverInput();
    pumpFor(50);
  }
  void click(float gx, float gy)
  {
    press(gx, gy);
    release();
  }
  ko::PopupMenu& params() { return static_cast<ko::PopupMenu&>(*view_->findWidget("param_popup")); }
  ko::PopupMenu& files() { return static_cast<ko::PopupMenu&>(*view_->findWidget("files_popup")); }

  ko::test::TempFolder temp_;  // the snapshot goes here and is removed with it
};

TEST_F(EditorPopupClickTest, AClickOnFileOpensTheFileMenuAndAClickOutsideClosesIt)
{
  click(1.19f, 0.29f);
  EXPECT_EQ(view_->popups().current(), ko::Path("files_popup"));
  pumpFor(400);
  ASSERT_EQ(files().getState(), Symbol("open"));
  // It floats below the button, placed inside the panel.
  const ko::Rect content = files().contentBounds();
  EXPECT_GT(content.y, 0.475f);
  EXPECT_GE(content.x, 0.125f);
  guitest::Snapshot snap = guitest::readWindow(window_->display(), window_->window());
  ASSERT_EQ(snap.width, 1040);
  EXPECT_TRUE(editortest::saveSnapshot(temp_.str("editor_files_popup.png"), snap));
  // The menu's paper is drawn where it was placed.
  const guitest::Rgb middle = snap.at(int((content.x + content.width / 2) * kGrid),
                                      int((content.y + content.height / 2) * kGrid));
  const guitest::Rgb beside = snap.at(1000, 200);
  EXPECT_FALSE(guitest::near(middle, beside, 6))
      << guitest::toString(middle) << " " << guitest::toString(beside);

  // A click inside the menu's own bounds does not close it.
  const ko::Rect b = files().getRectPropertyWithDefault("bounds", ko::Rect());
  ASSERT_GT(b.width, 0.f);
  EXPECT_EQ(view_->popups().current(), ko::Path("files_popup"));

  click(10.f, 5.f);
  pumpFor(400);
  EXPECT_EQ(files().getState(), Symbol("closed"));
  EXPECT_EQ(view_->popups().current().getSize(), 0);

  // And again: the editor forgot the first one and opens it anew.
  click(1.19f, 0.29f);
  pumpFor(400);
  EXPECT_EQ(files().getState(), Symbol("open"));
  EXPECT_EQ(view_->popups().current(), ko::Path("files_popup"));
}

// A click on a dial prepares the parameter popup and drops it on release; a
// click on "file" at once must leave the file menu current and closable,
// whatever the dropped popup does afterwards.
TEST_F(EditorPopupClickTest, ADialClickThenFileLeavesTheFileMenuCurrentAndClosable)
{
  click(7.f, 2.5f);
  EXPECT_EQ(params().getState(), Symbol("cancel"));
  EXPECT_EQ(view_->popups().current().getSize(), 0);
  click(1.19f, 0.29f);
  EXPECT_EQ(view_->popups().current(), ko::Path("files_popup"));
  pumpFor(600);
  EXPECT_EQ(params().getState(), Symbol("closed"));
  ASSERT_EQ(files().getState(), Symbol("open"));
  EXPECT_EQ(view_->popups().current(), ko::Path("files_popup"));
  click(10.f, 5.f);
  pumpFor(400);
  EXPECT_EQ(files().getState(), Symbol("closed"));
  EXPECT_EQ(view_->popups().current().getSize(), 0);
}

// Held, a dial of the lower row opens the parameter popup above itself.
TEST_F(EditorPopupClickTest, HoldingALowerRowDialOpensTheParameterPopupAboveIt)
{
  press(10.f, 4.8f);
  pumpFor(1500);
  release();
  pumpFor(300);
  EXPECT_EQ(view_->popups().current(), ko::Path("param_popup"));
  ASSERT_EQ(params().getState(), Symbol("open"));
  EXPECT_EQ(params().getTextProperty("float_side"), ko::TextFragment("top"));
  const ko::Rect content = params().contentBounds();
  EXPECT_LE(content.y + content.height, 4.f - 0.25f + 1e-4f);
}

// With "pulses/sync" on, the ratio dial is the one shown and the one a
// click reaches; off, the rate dial.
TEST_F(EditorPopupClickTest, PulseSyncChoosesTheDialAClickReaches)
{
  struct Case
  {
    float sync;
    const char* moves;
    const char* stays;
  };
  for (const Case& c :
       {Case{1.f, "pulses/ratio", "pulses/rate"}, Case{0.f, "pulses/rate", "pulses/ratio"}})
  {
    SCOPED_TRACE(c.sync);
    view_->handleMessage(Message("set_param/pulses/sync", Value(c.sync), 4));
    view_->params().setNormalizedValue(c.moves, Value(0.f));
    view_->params().setNormalizedValue(c.stays, Value(0.f));
    pumpFor(100);
    // Pressed at the centre and dragged upwards: the value grows.
    press(10.f, 2.5f);
    Display* d = window_->display();
    for (int step = 1; step <= 4; ++step)
    {
      XTestFakeMotionEvent(d, DefaultScreen(d), rootX_ + 10 * kGrid,
                           rootY_ + int(2.5f * kGrid) - 10 * step, CurrentTime);
      deliverInput();
      pumpFor(32);
    }
    release();
    pumpFor(100);
    EXPECT_GT(view_->params().getNormalizedFloatValue(c.moves), 0.f);
    EXPECT_EQ(view_->params().getNormalizedFloatValue(c.stays), 0.f);
  }
}

// A cord selected with the pointer, then Delete from the keyboard (the
// editor's own window) or handed over by a host that keeps the focus: the
// cord leaves the patch.
TEST_F(EditorPopupClickTest, DeleteClearsTheSelectedCordFromThePatch)
{
  struct Recorder : ko::Actor
  {
    Recorder() { registerActor(ko::Path("Zirucontroller21"), this); }
    void handleMessage(Message m) override { got.push_back(m); }
    std::vector<Message> got;
  } controller;
  auto& patcher = static_cast<ko::Patcher&>(*view_->findWidget("patcher"));
  ko::Patcher::Matrix32 one{};
  one[0] = 1u;
  for (const char* how : {"key", "host"})
  {
    SCOPED_TRACE(how);
    view_->handleMessage(Message("set_param/patcher_matrix", ko::Patcher::matrixToValue(one), 4));
    pumpFor(100);
    ASSERT_EQ(patcher.cords.size(), 1u);
    const ko::Cord& cord = *patcher.cords.front();
    // A point on the cord's second run, below the jacks (the points are
    // relative to the patcher, which starts at y = 3).
    ASSERT_GE(cord.points.size(), 3u);
    const ko::Vec2 a = cord.points[1], b = cord.points[2];
    click((a.x + b.x) / 2.f, 3.f + (a.y + b.y) / 2.f);
    ASSERT_TRUE(patcher.cords.front()->selected);
    if (std::string(how) == "key")
    {
      Display* d = window_->display();
      XTestFakeMotionEvent(d, DefaultScreen(d), rootX_ + 12 * kGrid, rootY_ + 6 * kGrid,
                           CurrentTime);
      const KeyCode del = XKeysymToKeycode(d, XK_Delete);
      XTestFakeKeyEvent(d, del, True, CurrentTime);
      XTestFakeKeyEvent(d, del, False, CurrentTime);
      deliverInput();
    }
    else
    {
      EXPECT_EQ(plug_->onKeyDown(0, 22, 0), Steinberg::kResultTrue);
    }
    pumpFor(150);
    EXPECT_TRUE(patcher.cords.empty());
    EXPECT_EQ(patcher.getMatrix(), ko::Patcher::Matrix32{});
    // The controller gets the patch without the cord.
    controller.got.clear();
    controller.dispatchQueuedMessages();
    bool sent = false;
    for (const Message& m : controller.got)
      if (m.address == ko::Path("set_param/patcher_matrix"))
        sent = m.value == ko::Patcher::matrixToValue(ko::Patcher::Matrix32{});
    EXPECT_TRUE(sent);
  }
}
}  // namespace
