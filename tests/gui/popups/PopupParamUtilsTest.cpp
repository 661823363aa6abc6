// The parameter popup alone: its layout, its rate/ratio choice, its home
// buttons for real parameters of the instrument, its ring and dial colours,
// and its learn commands, opened the way the editor opens it.
#include <cmath>
#include <set>

#include "PopupTestSupport.h"
#include "gui/popups/PopupParamUtils.h"
#include "gui/widgets/ScrollingPickers.h"
#include "params/ParameterList.h"

using namespace popuptest;
using ko::Path;
using ko::PopupParamUtils;
using ko::Rect;
using ko::Symbol;
using ko::Vec2;

namespace
{
// Fixture that adds the parameter popup to the shared root and reads its children's "enabled" and
// "visible" properties. It also sets the enabled state of the "*" controls from the instrument's
// real parameter list.
class PopupParamUtilsTest : public PopupFixture
{
 protected:
  // Each call adds a widget under the same key and returns the one the root then holds there.
  // Tests that call it more than once clear tree_.children between cases.
  PopupParamUtils& popup() { return add<PopupParamUtils>("param_popup"); }

  // The editor's binding of the "*" controls: enabled exactly when the
  // target has the parameter.
  void bindFor(PopupParamUtils& p, const char* target)
  {
    // Built once and then shared by every call and every test: the text of each parameter's name
    // from the full description list.
    static const std::set<std::string> names = []
    {
      ko::ParameterDescriptionList list;
      ko::buildParameterDescriptions(list);
      std::set<std::string> out;
      for (const auto& d : list)
      {
        const ko::TextFragment t = ko::pathToText(ko::getParameterName(*d));
        out.insert(std::string(t.getText(), t.byteLength()));
      }
      return out;
    }();
    // Only widgets with a "param" property whose first symbol is "*" are touched. Every other
    // widget keeps whatever enabled state it had.
    p.children.forEachWidget(
        [&](ko::Widget& w, const Path&, int)
        {
          if (!w.hasProperty("param"))
            return;
          const Path param(w.getTextProperty("param"));
          if (ko::firstSymbol(param) != Symbol("*"))
            return;
          const Path full(Path(target), ko::withoutFirst(param));
          // The widget is enabled exactly when the joined name's text is in the set. The same
          // popup can be rebound to another target, because each call sets the property both ways.
          w.setProperty("enabled", Value(names.count(
                                             [&]
                                             {
                                               const ko::TextFragment t = ko::pathToText(full);
                                               return std::string(t.getText(), t.byteLength());
                                             }()) > 0));
        });
  }

  // Defaults to true, so a widget no binding touched, such as title/close, counts as enabled.
  bool enabled(PopupParamUtils& p, const char* key)
  {
    return p.findChild(key)->getBoolPropertyWithDefault("enabled", true);
  }
  bool visible(PopupParamUtils& p, const char* key)
  {
    // Read without a default, unlike enabled().
    return p.findChild(key)->getBoolProperty("visible");
  }
};

// Each coordinate must lie within 1e-5 of the expected value. The label names the widget in any
// failure message.
void expectRect(const Rect& actual, const Rect& expected, const char* what)
{
  EXPECT_NEAR(actual.x, expected.x, 1e-5f) << what;
  EXPECT_NEAR(actual.y, expected.y, 1e-5f) << what;
  EXPECT_NEAR(actual.width, expected.width, 1e-5f) << what;
  EXPECT_NEAR(actual.height, expected.height, 1e-5f) << what;
}
}  // namespace

TEST_F(PopupParamUtilsTest, LayoutOfTheThreePages)
{
  PopupParamUtils& p = popup();
  const Value size = p.getPropertyRef("content_size");
  // content_size is a four-element matrix, and only its width and height (elements 2 and 3) are
  // checked.
  ASSERT_EQ(size.getMatrixValue().getLength(), 4);
  EXPECT_FLOAT_EQ(size.getMatrixValue()[2], 2.25f);
  EXPECT_FLOAT_EQ(size.getMatrixValue()[3], 2.25f);
  // The position of the content rect plays no part.
  p.handleMessage(Message("set_prop/content_bounds", rect(5.f, 3.f, 2.25f, 2.25f)), nullptr);
  // rate and ratio share one rect, as do their labels; the next test shows only one of each pair
  // is visible at a time. The home separator covers the same 2 x 2 area as both home buttons
  // together.
  const struct
  {
    const char* key;
    Rect r;
  } cases[] = {
      {"menu", Rect(0, 0, 2.25f, 2.25f)},
      {"menu/lfo", Rect(0, 0, 2.25f, 2.25f)},
      {"menu/home/lfo_button", Rect(0.125f, 0.125f, 2, 1)},
      {"menu/home/learn_button", Rect(0.125f, 1.125f, 2, 1)},
      {"menu/home/separator", Rect(0.125f, 0.125f, 2, 2)},
      {"menu/lfo/shape", Rect(0.125f, 0.125f, 1, 1)},
      {"menu/lfo/sync", Rect(1.125f, 0.125f, 1, 1)},
      {"menu/lfo/rate", Rect(0.125f, 1.1875f, 1, 1)},
      {"menu/lfo/ratio", Rect(0.125f, 1.1875f, 1, 1)},
      {"menu/lfo/rate_label", Rect(0.125f, 1.9375f, 1, 0.25f)},
      {"menu/lfo/ratio_label", Rect(0.125f, 1.9375f, 1, 0.25f)},
      {"menu/lfo/amount", Rect(1.125f, 1.1875f, 1.125f, 1)},
      {"menu/lfo/amount_label", Rect(1.1875f, 1.9375f, 1, 0.25f)},
      {"menu/learn/source", Rect(0.125f, 0.125f, 1, 2)},
      {"menu/learn/source_label", Rect(0.125f, 1.875f, 1, 0.25f)},
      {"menu/learn/amount", Rect(1.125f, 0.125f, 1, 2)},
      {"menu/learn/amount_label", Rect(1.125f, 1.875f, 1, 0.25f)},
      {"title", Rect(0, 0, 2.25f, 0.375f)},
      {"title/back", Rect(0, 0, 0.375f, 0.375f)},
      {"title/close", Rect(1.875f, 0, 0.375f, 0.375f)},
  };
  for (const auto& c : cases)
  {
    ko::Widget* w = p.findChild(c.key);
    // A missing child ends the test here rather than dereferencing null below.
    ASSERT_NE(w, nullptr) << c.key;
    expectRect(w->getRectPropertyWithDefault("bounds", Rect()), c.r, c.key);
  }
}

// Sync values 0 and 0.25 show the rate dial, while 0.5 and 1 show the ratio dial. The switch
// therefore lies somewhere above 0.25 and at or below 0.5.
TEST_F(PopupParamUtilsTest, SyncValueChoosesRateOrRatioNextFrame)
{
  const struct
  {
    float sync;
    bool rate;
  } cases[] = {{0.f, true}, {0.25f, true}, {0.5f, false}, {1.f, false}};
  PopupParamUtils& p = popup();
  for (const auto& c : cases)
  {
    // The value goes to the sync dial, not the popup. Visibility is checked only after one 16 ms
    // frame, with the popup still closed.
    p.findChild("menu/lfo/sync")
        ->handleMessage(Message("set_param/*/lfo/sync", Value(c.sync)), nullptr);
    frames(p, 1, 16);  // closed: the choice is made in every state
    EXPECT_EQ(visible(p, "menu/lfo/rate"), c.rate) << c.sync;
    EXPECT_EQ(visible(p, "menu/lfo/rate_label"), c.rate) << c.sync;
    EXPECT_EQ(visible(p, "menu/lfo/ratio"), !c.rate) << c.sync;
    EXPECT_EQ(visible(p, "menu/lfo/ratio_label"), !c.rate) << c.sync;
  }
}

// osc/ratio has both LFO and learn parameters, partials/loop has only learn ones, and env/to_zero
// has neither. Each home button follows whether the "*" controls of its page are enabled.
TEST_F(PopupParamUtilsTest, UpdatePathsEnablesTheButtonsOfTheTargetsPages)
{
  const struct
  {
    const char* target;
    bool lfo;
    bool learn;
  } cases[] = {
      {"osc/ratio", true, true},
      {"partials/loop", false, true},
      {"env/to_zero", false, false},
  };
  PopupParamUtils& p = popup();
  for (const auto& c : cases)
  {
    bindFor(p, c.target);
    // Sent after binding, so the popup derives the button states from the bound widgets.
    p.handleMessage(Message("do/update_paths"), nullptr);
    EXPECT_EQ(enabled(p, "menu/home/lfo_button"), c.lfo) << c.target;
    EXPECT_EQ(enabled(p, "menu/home/learn_button"), c.learn) << c.target;
    // title/close is never bound, so it stays enabled for every target.
    EXPECT_TRUE(enabled(p, "title/close")) << c.target;
  }
}

TEST_F(PopupParamUtilsTest, HoldRingShrinksAndDarkensThenOpens)
{
  PopupParamUtils& p = popup();
  p.handleMessage(Message("set_prop/indicator_color", color(0.1f, 0.2f, 0.3f, 0.8f)), nullptr);
  p.handleMessage(Message("set_prop/click_and_hold_time", Value(400.f)), nullptr);
  openPopup(p, Rect(1, 1, 1, 1), Rect(3, 1, 2.25f, 2.25f), false, "osc/ratio");
  const Rect pre = p.preOpenRect();
  // A target at (1, 1) of size 1 has its centre at (1.5, 1.5), so the square is again (1, 1, 1,
  // 1).
  expectRect(pre, Rect(1, 1, 1, 1), "1 x 1 square around the target centre");
  const float grid = 64.f;
  const struct
  {
    int ms;
    float radius;  // in G
    float alpha;   // factor of the indicator colour's alpha
  } cases[] = {{100, 0.375f, 0.015625f}, {300, 0.125f, 0.421875f}};
  // t holds the time already run, so the two cases advance by 100 ms and then by 200 ms.
  int t = 0;
  for (const auto& c : cases)
  {
    frames(p, 1, c.ms - t);
    t = c.ms;
    ASSERT_EQ(p.getState(), Symbol("pre_open"));
    draw(p, grid);
    // Only the ring is drawn.
    EXPECT_TRUE(nvg_.fills.empty()) << c.ms;
    ASSERT_EQ(nvg_.strokes.size(), 1u) << c.ms;
    const auto& ring = nvg_.strokes[0];
    const auto& box = ring.paths[0];
    // The path box reaches half a stroke width past the ring's radius, hence the width / 2 term
    // and the 1 px tolerance.
    const float outer = (box.maxX - box.minX) / 2.f;
    EXPECT_NEAR(outer, c.radius * grid + ring.width / 2.f, 1.f) << c.ms;
    EXPECT_NEAR(ring.color.a, 0.8f * c.alpha, 1e-4f) << c.ms;
    EXPECT_NEAR(ring.color.r, 0.1f, 1e-4f) << c.ms;
  }
  // 300 + 101 = 401 ms, just past the 400 ms hold time.
  frames(p, 1, 101);
  EXPECT_EQ(p.getState(), Symbol("opening"));
}

// Cancelling during the hold replies "ack" and enters "cancel". The popup then draws nothing and
// closes without telling the editor.
TEST_F(PopupParamUtilsTest, CancelDrawsNothingAndStaysSilent)
{
  PopupParamUtils& p = popup();
  p.handleMessage(Message("set_prop/indicator_color", color(0.1f, 0.2f, 0.3f, 1.f)), nullptr);
  p.handleMessage(Message("set_prop/click_and_hold_time", Value(400.f)), nullptr);
  openPopup(p, Rect(1, 1, 1, 1), Rect(3, 1, 2.25f, 2.25f), false, "osc/ratio");
  frames(p, 1, 100);
  MessageList replies;
  p.handleMessage(Message("do/cancel"), &replies);
  EXPECT_EQ(addresses(replies), "ack;");
  EXPECT_EQ(p.getState(), Symbol("cancel"));
  draw(p, 60.f);
  EXPECT_TRUE(nvg_.empty());
  // Two frames of 200 ms each take the popup from "cancel" to "closed".
  const MessageList later = frames(p, 2, 200);
  EXPECT_EQ(p.getState(), Symbol("closed"));
  EXPECT_EQ(countAddress(later, "editor/do/popup_closed"), 0);
  // "do/cancel" outside "pre_open" does nothing.
  replies.clear();
  p.handleMessage(Message("do/cancel"), &replies);
  EXPECT_TRUE(replies.empty());
  EXPECT_EQ(p.getState(), Symbol("closed"));
}

// On the first draw while open, each dial's color and color2 take the mark's RGB with alpha 0.15,
// and its indicator takes the mark itself.
TEST_F(PopupParamUtilsTest, DialsTakeTheMarkColourAtTheFirstDrawingOnly)
{
  PopupParamUtils& p = popup();
  style_.setProperty("mark", color(0.2f, 0.4f, 0.6f, 0.5f));
  // A draw while closed leaves the colours pending, so the mark is read later.
  draw(p, 60.f);  // closed: nothing set, nothing drawn
  EXPECT_TRUE(nvg_.empty());
  EXPECT_TRUE(p.colorsPending());
  openPopup(p, Rect(1, 1, 1, 1), Rect(3, 1, 2.25f, 2.25f), true, "osc/ratio");
  frames(p, 1, 16);
  draw(p, 60.f);
  EXPECT_FALSE(p.colorsPending());
  const float soft[4] = {0.2f, 0.4f, 0.6f, 0.15f};
  const float mark[4] = {0.2f, 0.4f, 0.6f, 0.5f};
  for (const char* key :
       {"menu/lfo/rate", "menu/lfo/ratio", "menu/lfo/amount", "menu/learn/amount"})
  {
    ko::Widget* d = p.findChild(key);
    for (const char* prop : {"color", "color2", "indicator"})
    {
      const auto& m = d->getPropertyRef(prop).getMatrixValue();
      ASSERT_EQ(m.getLength(), 4) << key << prop;
      const float* expected = std::string(prop) == "indicator" ? mark : soft;
      for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(m[i], expected[i], 1e-5f) << key << " " << prop << " " << i;
    }
  }
  // Changing the mark after the first drawing leaves the dials as they were: the red channel stays
  // 0.2.
  style_.setProperty("mark", color(1.f, 0.f, 0.f, 1.f));
  draw(p, 60.f);
  EXPECT_NEAR(p.findChild("menu/lfo/rate")->getPropertyRef("indicator").getMatrixValue()[0], 0.2f,
              1e-5f);
}

// The body spans x 3 to 5.25 and y 1 to 3.25. Target centre (1, 3) lies left of it within its
// height, giving (3, 3). Centre (7.5, 6.5) lies right and below, giving corner (5.25, 3.25).
// Centre (4, 5.5) lies straight below, giving (4, 3.25).
TEST_F(PopupParamUtilsTest, PointerEndsOnTheNearestEdgeOfTheBody)
{
  const float grid = 64.f;
  const struct
  {
    Rect target;
    Vec2 end;  // grid units in the view
  } cases[] = {
      // left of the menu, between its top and bottom: the left edge
      {Rect(0.5f, 2.5f, 1, 1), Vec2(3.f, 3.f)},
      // below and to the right: the bottom right corner
      {Rect(7.f, 6.f, 1, 1), Vec2(5.25f, 3.25f)},
      // straight below: the bottom edge at the target's x
      {Rect(3.5f, 5.f, 1, 1), Vec2(4.f, 3.25f)},
  };
  for (const auto& c : cases)
  {
    PopupParamUtils& p = popup();
    openPopup(p, c.target, Rect(3, 1, 2.25f, 2.25f), true, "osc/ratio");
    // Twenty frames of 20 ms each, 400 ms in all, are enough to reach "open".
    frames(p, 20, 20);
    ASSERT_EQ(p.getState(), Symbol("open"));
    draw(p, grid);
    // The pointer is the stroke of width G/32 whose box holds the target's
    // centre and the end point.
    const Vec2 T = Vec2(c.target.x + 0.5f, c.target.y + 0.5f) * grid;
    const Vec2 E = c.end * grid;
    bool found = false;
    for (const auto& s : nvg_.strokes)
    {
      // At a 64 px grid the pointer is 2 px wide. Only single-path strokes of that width are
      // compared, within one stroke width.
      if (s.width != grid / 32.f || s.paths.size() != 1)
        continue;
      const auto& b = s.paths[0];
      const float tol = s.width;
      if (std::fabs(std::min(T.x, E.x) - b.minX) < tol &&
          std::fabs(std::max(T.x, E.x) - b.maxX) < tol &&
          std::fabs(std::min(T.y, E.y) - b.minY) < tol &&
          std::fabs(std::max(T.y, E.y) - b.maxY) < tol)
        found = true;
    }
    EXPECT_TRUE(found) << c.end.x << "," << c.end.y;
    // Empties the tree so the next popup() starts from a fresh widget.
    tree_.children.clear();
  }
}

TEST_F(PopupParamUtilsTest, LearnCommandsAndTheQuickBack)
{
  PopupParamUtils& p = popup();
  openPopup(p, Rect(1, 1, 1, 1), Rect(3, 1, 2.25f, 2.25f), true, "osc/ratio");
  frames(p, 20, 20);
  ASSERT_EQ(p.getState(), Symbol("open"));

  MessageList replies;
  // Learning starts at once, before the page change begins.
  p.handleMessage(Message("do/learn"), &replies);
  EXPECT_EQ(addresses(replies), "controller/do/start_learn;");
  // 200 ms in, the change into the learn page has not ended: learning must
  // still stop.
  frames(p, 10, 20);
  EXPECT_NE(p.previousPage(), Path("menu/learn"));
  replies.clear();
  p.handleMessage(Message("do/back"), &replies);
  EXPECT_EQ(addresses(replies), "controller/do/stop_learn;");
  // After 600 ms more the popup is back on the home page.
  frames(p, 30, 20);
  EXPECT_EQ(p.currentPage(), Path("menu/home"));

  // Back from the LFO page sends no stop.
  replies.clear();
  // replies is not cleared between do/lfo and do/back, so the empty list shows neither message
  // sent anything.
  p.handleMessage(Message("do/lfo"), &replies);
  frames(p, 30, 20);
  p.handleMessage(Message("do/back"), &replies);
  EXPECT_TRUE(replies.empty()) << addresses(replies);
  frames(p, 30, 20);

  // A second learn, back after the page change has ended.
  p.handleMessage(Message("do/learn"), &replies);
  frames(p, 30, 20);
  EXPECT_EQ(p.previousPage(), Path("menu/learn"));
  p.handleMessage(Message("do/back"), &replies);
  EXPECT_EQ(addresses(replies), "controller/do/start_learn;controller/do/stop_learn;");

  // Close: no "ack".
  replies.clear();
  // do/close replies nothing here, unlike do/cancel during the hold.
  p.handleMessage(Message("do/close"), &replies);
  EXPECT_TRUE(replies.empty());
  EXPECT_EQ(p.getState(), Symbol("closing"));
}

// Messages under learn_source_menu reach the learn source picker only; the LFO shape picker stays
// empty.
TEST_F(PopupParamUtilsTest, LearnSourceMessagesReachOnlyTheSourceList)
{
  PopupParamUtils& p = popup();
  p.handleMessage(Message("learn_source_menu/do/add_item/cc7", Value(7.f)), nullptr);
  frames(p, 20, 20);
  auto* source = dynamic_cast<ko::ScrollingItemPicker*>(p.findChild("menu/learn/source"));
  auto* shape = dynamic_cast<ko::ScrollingItemPicker*>(p.findChild("menu/lfo/shape"));
  ASSERT_NE(source, nullptr);
  // After 400 ms of frames the item may be in either items or pendingItems, so the test counts
  // both lists.
  ASSERT_EQ(source->items.size() + source->pendingItems.size(), 1u);
  const ko::PickerItem& item = source->items.empty() ? source->pendingItems[0] : source->items[0];
  EXPECT_EQ(item.value.getFloatValue(), 7.f);
  EXPECT_TRUE(shape->items.empty() && shape->pendingItems.empty());
  p.handleMessage(Message("learn_source_menu/do/clear_items"), nullptr);
  // clear_items empties items without any frame in between.
  EXPECT_TRUE(source->items.empty());
}

// The case table gives the body offset, dot scale and angle at each state time. With bounce off,
// the values at 2000 ms are the same as the values at 1000 ms with bounce on.
TEST_F(PopupParamUtilsTest, BounceOnlyWhenAskedFor)
{
  const struct
  {
    bool bounce;
    int stateTime;
    float offsetY, dotScale, angle;
  } cases[] = {
      {true, 1000, 0.f, 1.f, 0.f},
      {true, 2000, 1.f, 0.875f, 0.0078125f},
      {false, 2000, 0.f, 1.f, 0.f},
  };
  for (const auto& c : cases)
  {
    PopupParamUtils& p = popup();
    p.handleMessage(Message("set_prop/bounce", Value(c.bounce)), nullptr);
    openPopup(p, Rect(1, 1, 1, 1), Rect(3, 1, 2.25f, 2.25f), true, "osc/ratio");
    frames(p, 1, 260);
    ASSERT_EQ(p.getState(), Symbol("open"));
    // After the 260 ms frame the popup is open with a state time of 250.
    ASSERT_EQ(p.stateTime(), 250);
    // This frame adds the rest, so the state time reaches the case's 1000 or 2000.
    frames(p, 1, c.stateTime - 250);
    EXPECT_NEAR(p.bodyOffset().x, 0.f, 1e-6f) << c.stateTime;
    EXPECT_NEAR(p.bodyOffset().y, c.offsetY, 1e-3f) << c.bounce << " " << c.stateTime;
    EXPECT_NEAR(p.dotScale(), c.dotScale, 1e-3f) << c.bounce << " " << c.stateTime;
    EXPECT_NEAR(p.bodyAngle(), c.angle, 1e-5f) << c.bounce << " " << c.stateTime;
    tree_.children.clear();
  }
}
