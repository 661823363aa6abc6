// Every popup of the panel opened beside the control that asks for it and
// closed with a click beside it, on an X server of the test's own: the
// panel under the popup is afterwards what it was before the popup opened.
#include "gui/GuiTestSupport.h"  // gtest before the X11 headers and their macros

#include <X11/extensions/XTest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "EditorTestSupport.h"
#include "HostedEditorFixture.h"
#include "core/SharedInstance.h"
#include "core/Timers.h"
#include "editor/PluginEditorView.h"
#include "gui/popups/PopupMenu.h"
#include "support/PrivateXServer.h"

using guitest::FakeRunLoop;
using guitest::HostWindow;
using Steinberg::IPlugView;
using Steinberg::kResultOk;
using Steinberg::Vst::ziru::PluginEditorView;
using Steinberg::Vst::ziru::PopupController;

namespace
{
constexpr int kGrid = 80;  // 1040 x 560 pixels

// The displays, which may move by themselves, in grid units.
const ko::Rect kDisplays[] = {{2.125f, 0.875f, 3.75f, 1.125f},  {6.125f, 0.875f, 2.125f, 1.125f},
                              {9.125f, 0.875f, 3.75f, 0.3125f}, {0.125f, 4.75f, 1.75f, 1.875f},
                              {8.125f, 4.75f, 2.75f, 1.875f},   {12.125f, 6.125f, 0.75f, 0.5f}};

bool masked(int x, int y)
{
  for (const ko::Rect& r : kDisplays)
    if (x >= r.x * kGrid && x < (r.x + r.width) * kGrid && y >= r.y * kGrid &&
        y < (r.y + r.height) * kGrid)
      return true;
  return false;
}

void save(const guitest::Snapshot& snap, const std::string& name)
{
  EXPECT_TRUE(editortest::saveSnapshot(ko::test::testPicturePath(name), snap));
}

class EditorPopupTraceTest : public editortest::HostedEditorTest
{
 protected:
  EditorPopupTraceTest() : HostedEditorTest(23) {}

  void click(ko::Vec2 at)
  {
    Display* d = window_->display();
    XTestFakeMotionEvent(d, DefaultScreen(d), rootX_ + int(at.x * kGrid),
                         rootY_ + int(at.y * kGrid), CurrentTime);
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    deliverInput();
    pumpFor(48);
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    deliverInput();
    pumpFor(48);
  }

  guitest::Snapshot snapshot()
  {
    return guitest::readWindow(window_->display(), window_->window());
  }

  // The control whose "popup" names key (for the parameter popup, the
  // OSCILLATORS offset dial).
  ko::Widget* opener(const char* key)
  {
    if (std::string(key) == "param_popup")
      return view_->findWidget("osc-offset");
    ko::Widget* found = nullptr;
    view_->widgets().forEachWidget(
        [&](ko::Widget& w, const ko::Path&, int)
        {
          if (!found && w.getTextProperty("popup") == ko::TextFragment(key))
            found = &w;
        });
    return found;
  }

  // What the control sends when it asks for its popup.
  void request(const char* key, ko::Widget& from)
  {
    auto send = [this](const char* address, const Value& v)
    { view_->handleMessage(Message(address, v, 0)); };
    send("editor/do/set_popup_widget", Value(key));
    send("editor/set_popup_prop/target_bounds", from.getProperty("bounds"));
    for (const char* name : {"popup_size", "float_side", "collection"})
      if (from.hasProperty(name))
        send((std::string("editor/set_popup_prop/") + name).c_str(), from.getProperty(name));
    if (std::string(key) == "param_popup")
      send("editor/set_popup_prop/modal_param", from.getProperty("param"));
    send("editor/do/request_popup", Value(1.f));
  }
};

TEST_F(EditorPopupTraceTest, AClosedPopupLeavesThePanelAsItWas)
{
  const char* const keys[] = {"param_popup",       "header_popup",      "input_popup",
                              "message_popup",     "preset_tree_popup", "partials_tree_popup",
                              "scales_tree_popup", "files_popup",       "partials_popup",
                              "scope_popup"};
  for (const char* key : keys)
  {
    SCOPED_TRACE(key);
    ASSERT_TRUE(PopupController::isPopupKey(key));
    auto* popup = dynamic_cast<ko::PopupMenu*>(view_->findWidget(key));
    ASSERT_NE(popup, nullptr);
    ko::Widget* from = opener(key);
    ASSERT_NE(from, nullptr);
    const guitest::Snapshot before = snapshot();
    ASSERT_EQ(before.width, 1040);

    request(key, *from);
    ko::test::waitUntil([&] { return popup->getState() == Symbol("open"); }, [&] { pumpFor(32); });
    ASSERT_EQ(popup->getState(), Symbol("open"));
    pumpFor(100);
    const guitest::Snapshot shown = snapshot();
    // A click on the panel beside the popup, where no control lies.
    const ko::Rect m = popup->menuRect();
    ko::Vec2 beside(-1.f, -1.f);
    for (ko::Vec2 p : {ko::Vec2(11.f, 0.25f), ko::Vec2(2.6f, 0.25f), ko::Vec2(12.6f, 3.0f),
                       ko::Vec2(0.4f, 3.0f), ko::Vec2(6.5f, 2.95f), ko::Vec2(2.f, 1.f)})
    {
      const bool inside = p.x >= m.x && p.x < m.x + m.width && p.y >= m.y && p.y < m.y + m.height;
      GUIEvent e;
      e.position = p;
      bool control = false;
      for (ko::Widget* w : view_->rootView().findWidgetsAtPoint(e))
        control |= dynamic_cast<ko::PopupMenu*>(w) == nullptr;
      if (!inside && !control)
      {
        beside = p;
        break;
      }
    }
    ASSERT_GE(beside.x, 0.f) << "no free spot beside the popup";
    click(beside);
    ko::test::waitUntil([&] { return popup->getState() == Symbol("closed"); },
                        [&] { pumpFor(32); });
    ASSERT_EQ(popup->getState(), Symbol("closed"));
    EXPECT_EQ(view_->popups().current().getSize(), 0);
    pumpFor(100);
    const guitest::Snapshot after = snapshot();
    ASSERT_EQ(after.width, 1040);

    int popupPixels = 0, left = 0;
    int x0 = 1040, y0 = 560, x1 = -1, y1 = -1;
    for (int y = 0; y < 560; ++y)
      for (int x = 0; x < 1040; ++x)
      {
        if (masked(x, y))
          continue;
        popupPixels += guitest::near(before.at(x, y), shown.at(x, y), 8) ? 0 : 1;
        if (guitest::near(before.at(x, y), after.at(x, y), 8))
          continue;
        ++left;
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
      }
    EXPECT_GT(popupPixels, 1000) << "the popup was not drawn";
    EXPECT_EQ(left, 0) << "pixels the closed popup left on the panel, from (" << x0 << ", " << y0
                       << ") to (" << x1 << ", " << y1 << ")";
    // Pictures to look at: the scope menu over the oscillators, the file
    // browser over the partials display, and any popup that left pixels.
    if (left != 0 || std::string(key) == "scope_popup" || std::string(key) == "preset_tree_popup")
    {
      save(before, std::string("popup_") + key + "_before.png");
      save(shown, std::string("popup_") + key + "_open.png");
      save(after, std::string("popup_") + key + "_closed.png");
    }
  }
}
}  // namespace
