// Container view: event routing, mouse capture, visibility and drawing.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "GuifwTestSupport.h"
#include "gui/DrawingResources.h"
#include "gui/View.h"
#include "gui/WidgetCollection.h"

using namespace guifw_test;
using ko::Path;
using ko::Rect;

namespace
{
// Only type and position are set; positions are in the same grid units as the children's bounds.
GUIEvent event(const char* type, float x, float y)
{
  GUIEvent e;
  e.type = Symbol(type);
  e.position = ko::Vec2(x, y);
  return e;
}

class ViewFixture : public ::testing::Test
{
 protected:
  // The view covers 20 x 10 grid units. At 10 pixels per unit that is the 200 x 100 pixel frame
  // every draw begins with, so a child at grid (2, 3) is drawn at (20, 30).
  ViewFixture() : root_(&tree_), view_(root_, {{"bounds", rect(0, 0, 20, 10)}})
  {
    dc_.vg = nvg_.vg();
    dc_.resources = &resources_;
    dc_.style = &style_;
    dc_.coords.gridSizeInPixels = 10.f;
    dc_.coords.viewSizeInPixels = ko::Vec2(200.f, 100.f);
  }

  // Adding at a name already in use replaces that widget. Each recorder logs into the fixture's
  // shared log under its own name.
  RecordingWidget* add(const char* name, std::initializer_list<ko::NamedValue> props,
                       bool takes = true)
  {
    root_.addWidget<RecordingWidget>(name, props);
    auto* w = static_cast<RecordingWidget*>(root_[name].get());
    w->settings.log = &log_;
    w->settings.name = name;
    w->settings.takesEvents = takes;
    return w;
  }

  MessageList send(const char* type, float x, float y)
  {
    return view_.processGUIEvent(dc_.coords, event(type, x, y));
  }

  void draw()
  {
    // Cleared first, so the log holds only this frame's draws.
    log_.clear();
    nvg_.beginFrame(200.f, 100.f);
    view_.draw(dc_);
    nvg_.endFrame();
  }

  ko::WidgetTree tree_;
  WidgetCollection root_;
  ko::View view_;
  RecordingNanoVG nvg_;
  DrawingResources resources_;
  ko::PropertyTree style_;
  DrawContext dc_;
  Log log_;
};
}  // namespace

TEST_F(ViewFixture, EventsGoToTheLowestZFirstAndEdgesBelongToTheLeftAndTop)
{
  struct Case
  {
    float x, y;
    bool aTakes;
    std::vector<std::string> expected;
  };
  // a covers (0, 0) to (2, 2) with z 0, and b covers (1, 1) to (3, 3) with z 1, so a is asked
  // first and b only when a does not take the event. Left and top edges are inside, right and
  // bottom are not: x = 2 misses a but hits b, (1, 1) is b's corner, and (3, 2) and (0.5, 2) hit
  // neither.
  const Case cases[] = {
      {1.5f, 1.5f, true, {"a:down"}},
      {1.5f, 1.5f, false, {"a:down", "b:down"}},
      {2.f, 1.5f, true, {"b:down"}},            // a's right edge misses a
      {1.f, 1.f, false, {"a:down", "b:down"}},  // b's top-left corner hits b
      {0.f, 0.f, true, {"a:down"}},
      {3.f, 2.f, true, {}},  // b's right and bottom edges miss b
      {0.5f, 2.f, true, {}},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " a takes " << c.aTakes);
    tree_.clear();
    add("b", {{"bounds", rect(1, 1, 2, 2)}, {"z", Value(1.f)}});
    add("a", {{"bounds", rect(0, 0, 2, 2)}}, c.aTakes);  // "z" absent counts as 0
    log_.clear();
    // The up ends any capture before the next case.
    send("down", c.x, c.y);
    send("up", c.x, c.y);
    std::vector<std::string> downs;
    // Only downs are kept, since the up goes to whichever widget captured the down.
    for (auto& l : log_)
      if (l.find(":down") != std::string::npos)
        downs.push_back(l);
    EXPECT_EQ(downs, c.expected);
  }
}

TEST_F(ViewFixture, EqualZTheChildThatGetsEventsFirstIsDrawnOnTop)
{
  // Interned in reverse order on purpose.
  const Symbol s2("eqz-second"), s1("eqz-first");
  add("eqz-second", {{"bounds", rect(0, 0, 2, 2)}, {"visible", Value(1.f)}}, false);
  add("eqz-first", {{"bounds", rect(0, 0, 2, 2)}, {"visible", Value(1.f)}}, false);
  send("down", 1, 1);
  // Drawing runs in the opposite order to events, so the child offered a click first ends up on
  // top.
  EXPECT_EQ(log_, (Log{"eqz-first:down", "eqz-second:down"}));
  draw();
  EXPECT_EQ(log_, (Log{"eqz-second:draw", "eqz-first:draw"}));
}

TEST_F(ViewFixture, CaptureHoldsTheMouseFromDownToUp)
{
  RecordingWidget* a = add("a", {{"bounds", rect(0, 0, 2, 2)}});
  RecordingWidget* b = add("b", {{"bounds", rect(5, 5, 2, 2)}});
  // a takes the down and replies, which makes it the capture widget.
  EXPECT_FALSE(send("down", 1, 1).empty());
  EXPECT_EQ(view_.mouseCaptureWidget, a);
  send("drag", 6, 6);    // over b, still a's
  send("drag", 50, 50);  // outside everything
  a->setProperty("visible", Value(0.f));
  // The up still reaches a although a is now hidden, and it releases the capture.
  send("up", 6, 6);
  EXPECT_EQ(view_.mouseCaptureWidget, nullptr);
  EXPECT_EQ(log_, (Log{"a:down", "a:drag", "a:drag", "a:up"}));
  EXPECT_TRUE(b->events.empty());

  // The next "down" is hit-tested again.
  send("down", 6, 6);
  EXPECT_EQ(view_.mouseCaptureWidget, b);
  send("up", 6, 6);

  // A "down" nobody takes captures nothing.
  b->settings.takesEvents = false;
  a->setProperty("visible", Value(1.f));
  log_.clear();
  EXPECT_TRUE(send("down", 6, 6).empty());
  EXPECT_EQ(view_.mouseCaptureWidget, nullptr);
  send("drag", 1, 1);
  // With no capture the drag is hit-tested again and reaches a at (1, 1).
  EXPECT_EQ(log_, (Log{"b:down", "a:drag"}));
}

TEST_F(ViewFixture, LostReleaseEndsTheGestureBeforeTheNextDown)
{
  RecordingWidget* dial =
      add("dial", {{"bounds", rect(0, 0, 2, 2)}, {"param", Value("env/attack")}});
  dial->settings.dialLike = true;
  RecordingWidget* b = add("b", {{"bounds", rect(5, 5, 2, 2)}});
  send("down", 1, 1);
  send("drag", 1.5f, 3.f);
  EXPECT_TRUE(dial->engaged);
  // The "up" never arrives; the user clicks b.
  const MessageList r = send("down", 6, 6);
  EXPECT_FALSE(dial->engaged);
  ASSERT_EQ(dial->events.size(), 3u);
  EXPECT_EQ(dial->events[2].type, Symbol("up"));
  EXPECT_EQ(dial->events[2].position, ko::Vec2(1.5f, 3.f));
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].address, Path("editor/set_param/env/attack"));
  EXPECT_EQ(r[0].flags, 2u);
  EXPECT_EQ(r[1].address, Path("ack"));
  EXPECT_EQ(view_.mouseCaptureWidget, b);
}

TEST_F(ViewFixture, ReplacedOrClearedCaptureIsForgotten)
{
  add("a", {{"bounds", rect(0, 0, 2, 2)}});
  send("down", 1, 1);
  // The captured widget is replaced at its name: the new one is not captured.
  RecordingWidget* fresh = add("a", {{"bounds", rect(0, 0, 2, 2)}});
  EXPECT_TRUE(send("drag", 9, 9).empty());
  EXPECT_TRUE(fresh->events.empty());
  EXPECT_EQ(view_.mouseCaptureWidget, nullptr);

  send("down", 1, 1);
  tree_.clear();
  EXPECT_TRUE(send("up", 1, 1).empty());
  EXPECT_EQ(view_.mouseCaptureWidget, nullptr);
}

TEST_F(ViewFixture, VisibilityForEventsAndDrawing)
{
  struct Case
  {
    const char* name;
    Value visible;
    bool hasVisible;
    bool getsEvents;
    bool drawn;
  };
  // Of these values, only an explicit zero keeps events away and only 1 gets the widget drawn;
  // absent, NaN and text visibilities get events but are not drawn.
  const Case cases[] = {
      {"absent", Value(), false, true, false},
      {"zero", Value(0.f), true, false, false},
      {"one", Value(1.f), true, true, true},
      {"nan", Value(std::numeric_limits<float>::quiet_NaN()), true, true, false},
      {"text", Value("yes"), true, true, false},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    tree_.clear();
    RecordingWidget* w = c.hasVisible
                             ? add("w", {{"bounds", rect(0, 0, 2, 2)}, {"visible", c.visible}})
                             : add("w", {{"bounds", rect(0, 0, 2, 2)}});
    send("down", 1, 1);
    send("up", 1, 1);
    EXPECT_EQ(!w->events.empty(), c.getsEvents);
    // Marked dirty so that each case gets a full draw.
    view_.setDirty(true);
    draw();
    EXPECT_EQ(w->drawCalls > 0, c.drawn);
  }

  // Without "bounds" a widget is neither hit nor drawn.
  tree_.clear();
  RecordingWidget* nb = add("nb", {{"visible", Value(1.f)}});
  send("down", 0, 0);
  view_.setDirty(true);
  draw();
  EXPECT_TRUE(nb->events.empty());
  EXPECT_EQ(nb->drawCalls, 0);
}

TEST_F(ViewFixture, GrandchildrenBelongToTheirOwnView)
{
  // Under a plain widget, a grandchild gets no events at all.
  add("plain", {{"bounds", rect(0, 0, 10, 10)}}, false);
  // The plain parent takes nothing here, yet the grandchild is still not offered the down.
  RecordingWidget* pg = add("plain/g", {{"bounds", rect(0, 0, 2, 2)}});
  send("down", 1, 1);
  EXPECT_EQ(log_, (Log{"plain:down"}));
  EXPECT_TRUE(pg->events.empty());
  tree_.clear();

  // Under a child view, it gets them through that view.
  root_.addWidget<ko::View>("sub", {{"bounds", rect(0, 0, 10, 10)}, {"visible", Value(1.f)}});
  RecordingWidget* g = add("sub/g", {{"bounds", rect(0, 0, 2, 2)}, {"visible", Value(1.f)}});
  send("down", 1, 1);
  EXPECT_EQ(g->events.size(), 1u);

  // A clean view whose child view is clean draws nothing, and cleans the grandchild.
  draw();
  g->drawCalls = 0;
  g->dirty = true;
  draw();
  EXPECT_EQ(g->drawCalls, 0);
  EXPECT_FALSE(g->dirty);
  EXPECT_TRUE(nvg_.fills.empty());
}

TEST_F(ViewFixture, FullDrawPaintsBackgroundThenChildrenHighestZFirst)
{
  RecordingWidget* a =
      add("a", {{"bounds", rect(2, 3, 2, 2)}, {"visible", Value(1.f)}, {"z", Value(0.f)}});
  add("b", {{"bounds", rect(3, 3, 2, 2)}, {"visible", Value(1.f)}, {"z", Value(1.f)}});
  draw();
  // Highest z is drawn first, so the z 0 child, which gets events first, is painted last, on top.
  EXPECT_EQ(log_, (Log{"b:draw", "a:draw"}));
  ASSERT_EQ(nvg_.fills.size(), 1u);  // the background of the whole view
  EXPECT_FLOAT_EQ(nvg_.fills[0].bounds.maxX, 200.f);
  EXPECT_FLOAT_EQ(nvg_.fills[0].bounds.maxY, 100.f);
  // Grid (2, 3) at 10 pixels per unit.
  EXPECT_FLOAT_EQ(a->drawX, 20.f);
  EXPECT_FLOAT_EQ(a->drawY, 30.f);
  EXPECT_FALSE(view_.dirty);
  EXPECT_FALSE(a->dirty);

  // Nothing dirty: nothing drawn.
  draw();
  EXPECT_TRUE(log_.empty());
  EXPECT_TRUE(nvg_.fills.empty());

  // Without background: children only.
  view_.setProperty("draw_background", Value(0.f));
  view_.setDirty(true);
  draw();
  EXPECT_TRUE(nvg_.fills.empty());
  EXPECT_EQ(log_.size(), 2u);
}

TEST_F(ViewFixture, ScaleAndPositionMoveTheWholeDrawing)
{
  RecordingWidget* a = add("a", {{"bounds", rect(0, 0, 2, 2)}, {"visible", Value(1.f)}});
  view_.setProperty("scale", Value(0.5f));
  // At scale 0.5, the child's origin at grid (0, 0) lands at (50, 25), a quarter of the 200 x 100
  // frame in from each side.
  draw();
  EXPECT_FLOAT_EQ(a->drawX, 50.f);
  EXPECT_FLOAT_EQ(a->drawY, 25.f);

  // Clearing the view's properties drops the scale, so bounds are given again. The position (1, 2)
  // then moves the origin to (10, 20) pixels.
  view_.properties.children.clear();
  view_.setProperty("bounds", rect(0, 0, 20, 10));
  view_.setProperty("position", Value(Matrix{1.f, 2.f}));
  view_.setDirty(true);
  draw();
  EXPECT_FLOAT_EQ(a->drawX, 10.f);
  EXPECT_FLOAT_EQ(a->drawY, 20.f);
}

TEST_F(ViewFixture, PartialRedrawGroupsOverlappingChildren)
{
  struct Child
  {
    const char* name;
    Rect bounds;
    float z;
    bool dirty;
  };
  struct Case
  {
    const char* what;
    std::vector<Child> children;
    Log draws;
    // Background areas in whole pixels (grid 10), in order.
    std::vector<Rect> backgrounds;
  };
  // Backgrounds are whole pixels at 10 per grid unit, so a 2 x 2 child at the origin repaints (0,
  // 0, 20, 20). In the neighbour case a reaches 20.5 pixels, rounded out to 21, and b starts at
  // 20.7, inside that last pixel, so b is redrawn. In the chain case c starts at 25 pixels, past
  // the dirty area, so it is not drawn although it overlaps b.
  const std::vector<Case> cases = {
      // Only the dirty child's pixels are repainted: a clean child over
      // them is drawn again, clipped to them, and widens nothing.
      {"dirty under clean: both, higher z first, in the dirty area",
       {{"a", Rect(0, 0, 2, 2), 0, true}, {"b", Rect(1, 1, 2, 2), 1, false}},
       {"b:draw", "a:draw"},
       {Rect(0, 0, 20, 20)}},
      {"two apart: two groups",
       {{"a", Rect(0, 0, 1, 1), 0, true}, {"b", Rect(10, 5, 1, 1), 0, true}},
       {"a:draw", "b:draw"},
       {Rect(0, 0, 10, 10), Rect(100, 50, 10, 10)}},
      {"dirty children that overlap: one area",
       {{"a", Rect(0, 0, 2, 2), 0, true}, {"b", Rect(1, 1, 2, 2), 0, true}},
       {"b:draw", "a:draw"},
       {Rect(0, 0, 30, 30)}},
      {"a chain reaches no further than the dirty area",
       {{"a", Rect(0, 0, 2, 2), 0, true},
        {"b", Rect(1, 1, 2, 2), 0, false},
        {"c", Rect(2.5f, 2.5f, 2, 2), 0, false}},
       {"b:draw", "a:draw"},
       {Rect(0, 0, 20, 20)}},
      {"touching edges do not overlap",
       {{"a", Rect(0, 0, 2, 2), 0, true}, {"b", Rect(2, 0, 2, 2), 0, false}},
       {"a:draw"},
       {Rect(0, 0, 20, 20)}},
      {"a neighbour in the pixels the repaint reaches",
       {{"a", Rect(0, 0, 2.05f, 2), 0, true}, {"b", Rect(2.07f, 0, 2, 2), 0, false}},
       {"b:draw", "a:draw"},
       {Rect(0, 0, 21, 20)}},
      {"a clean child across two dirty ones apart: drawn in each area",
       {{"a", Rect(0, 0, 2, 1), 0, true},
        {"c", Rect(4, 0, 2, 1), 0, true},
        {"b", Rect(1.5f, 0, 3, 1), 0, false}},
       {"b:draw", "a:draw", "c:draw", "b:draw"},
       {Rect(0, 0, 20, 10), Rect(40, 0, 20, 10)}},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    tree_.clear();
    for (const Child& ch : c.children)
      add(ch.name, {{"bounds", rect(ch.bounds.x, ch.bounds.y, ch.bounds.width, ch.bounds.height)},
                    {"visible", Value(1.f)},
                    {"z", Value(ch.z)}});
    // A full draw first cleans every child; the flags of each case then make the second draw
    // partial.
    view_.setDirty(true);
    draw();
    for (const Child& ch : c.children)
      root_[ch.name]->dirty = ch.dirty;
    draw();
    EXPECT_EQ(log_, c.draws);
    ASSERT_EQ(nvg_.fills.size(), c.backgrounds.size());
    for (size_t i = 0; i < c.backgrounds.size(); ++i)
    {
      const Rect& e = c.backgrounds[i];
      EXPECT_FLOAT_EQ(nvg_.fills[i].bounds.minX, e.x);
      EXPECT_FLOAT_EQ(nvg_.fills[i].bounds.minY, e.y);
      EXPECT_FLOAT_EQ(nvg_.fills[i].bounds.maxX, e.x + e.width);
      EXPECT_FLOAT_EQ(nvg_.fills[i].bounds.maxY, e.y + e.height);
    }
  }
}

TEST_F(ViewFixture, MovedChildRepaintsItsPreviousArea)
{
  add("m", {{"bounds", rect(5, 0, 1, 1)}, {"visible", Value(1.f)}});
  add("old-neighbour", {{"bounds", rect(0, 0, 1, 1)}, {"visible", Value(1.f)}});
  draw();
  // The old area, 0 to 10 pixels, and the new one, 50 to 60, are repainted as one fill from 0 to
  // 60, which reaches old-neighbour.
  root_["m"]->setProperty("previous_bounds", rect(0, 0, 1, 1));
  root_["m"]->dirty = true;
  draw();
  // The uncovered area is repainted, and what lies there is redrawn over it.
  EXPECT_EQ(log_, (Log{"old-neighbour:draw", "m:draw"}));
  ASSERT_EQ(nvg_.fills.size(), 1u);
  EXPECT_FLOAT_EQ(nvg_.fills[0].bounds.minX, 0.f);
  EXPECT_FLOAT_EQ(nvg_.fills[0].bounds.maxX, 60.f);

  // Invisible dirty children are not redrawn.
  root_["m"]->setProperty("visible", Value(0.f));
  root_["m"]->dirty = true;
  draw();
  EXPECT_TRUE(log_.empty());
}

TEST_F(ViewFixture, AChildHiddenMovedOrShrunkLeavesNothingOfItselfBehind)
{
  // "a" changes without being marked dirty (as a popup that closes does);
  // "n" overlaps where "a" was drawn. Grid 10.
  struct Case
  {
    const char* what;
    std::function<void(ko::Widget&)> change;
    Log draws;
    Rect background;
  };
  // a covers 50 to 70 pixels across and 0 to 20 down. Hidden, shrunk or closed, its old area is
  // repainted; moved to grid (10, 5), it gets one fill spanning both places, 50 to 110 across and
  // 0 to 60 down.
  const std::vector<Case> cases = {
      {"hidden",
       [](ko::Widget& a) { a.setProperty("visible", Value(0.f)); },
       {"n:draw"},
       Rect(50, 0, 20, 20)},
      {"moved away",
       [](ko::Widget& a) { a.setBounds(Rect(10, 5, 1, 1)); },
       {"n:draw", "a:draw"},
       Rect(50, 0, 60, 60)},
      {"shrunk",
       [](ko::Widget& a) { a.setBounds(Rect(5, 0, 1, 1)); },
       {"n:draw", "a:draw"},
       Rect(50, 0, 20, 20)},
      {"closed to no size",
       [](ko::Widget& a) { a.setBounds(Rect()); },
       {"n:draw", "a:draw"},
       Rect(50, 0, 20, 20)},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    tree_.clear();
    RecordingWidget* a = add("a", {{"bounds", rect(5, 0, 2, 2)}, {"visible", Value(1.f)}});
    add("n", {{"bounds", rect(6, 1, 2, 2)}, {"visible", Value(1.f)}});
    view_.setDirty(true);
    draw();
    EXPECT_FALSE(view_.needsDraw());
    c.change(*a);
    // With the dirty flag cleared, the view has to notice the change from how a looked when it was
    // last drawn.
    a->dirty = false;
    EXPECT_TRUE(view_.needsDraw());
    draw();
    EXPECT_EQ(log_, c.draws);
    ASSERT_EQ(nvg_.fills.size(), 1u);
    EXPECT_FLOAT_EQ(nvg_.fills[0].bounds.minX, c.background.x);
    EXPECT_FLOAT_EQ(nvg_.fills[0].bounds.minY, c.background.y);
    EXPECT_FLOAT_EQ(nvg_.fills[0].bounds.maxX, c.background.x + c.background.width);
    EXPECT_FLOAT_EQ(nvg_.fills[0].bounds.maxY, c.background.y + c.background.height);
    // Repainted once: the next draw has nothing to do.
    EXPECT_FALSE(view_.needsDraw());
    draw();
    EXPECT_TRUE(log_.empty());
    EXPECT_TRUE(nvg_.fills.empty());
  }
}

TEST_F(ViewFixture, NeedsDrawOnlyWhenADrawWouldChangeSomething)
{
  RecordingWidget* a = add("a", {{"bounds", rect(0, 0, 1, 1)}, {"visible", Value(1.f)}});
  RecordingWidget* hidden = add("h", {{"bounds", rect(3, 0, 1, 1)}, {"visible", Value(0.f)}});
  EXPECT_TRUE(view_.needsDraw());  // a new view is dirty
  draw();
  EXPECT_FALSE(view_.needsDraw());
  // A dirty widget that stays hidden gives nothing to draw.
  hidden->dirty = true;  // never drawn, still hidden
  EXPECT_FALSE(view_.needsDraw());
  a->dirty = true;
  EXPECT_TRUE(view_.needsDraw());
  draw();
  EXPECT_FALSE(view_.needsDraw());
}

TEST_F(ViewFixture, BlinkingDebugOutlineForcesAFullDrawEvery32Draws)
{
  style_.setProperty("draw_dirty_widgets", Value(1.f));
  RecordingWidget* a = add("a", {{"bounds", rect(0, 0, 1, 1)}, {"visible", Value(1.f)}});
  // Every other draw finds nothing dirty, so without the forced full draw a would be drawn only
  // once.
  for (int i = 0; i < 40; ++i)
    draw();  // draws 1 (dirty) to 40
  // Full at the first draw, and when drawCount reached 32 at the start of a clean draw.
  EXPECT_EQ(a->drawCalls, 2);
}

TEST_F(ViewFixture, AnimateReachesEveryChildAndSetDirtyEveryDepth)
{
  RecordingWidget* a = add("a", {{"visible", Value(0.f)}});
  a->animateReply = {Message("x/1"), Message("x/2")};
  root_.addWidget<ko::View>("v", {});
  RecordingWidget* g = add("v/g", {});
  g->animateReply = {Message("x/4")};
  RecordingWidget* b = add("b", {});
  b->animateReply = {Message("x/3")};
  // a animates even though it is hidden, and it gets the elapsed time as given. Its two replies
  // come first, so b's x/3 and g's x/4 land at 2 and 3.
  const MessageList r = view_.animate(33, dc_);
  // Walk order a, b, v; the sub view animates its own children.
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(r[2].address, Path("x/3"));
  EXPECT_EQ(r[3].address, Path("x/4"));
  EXPECT_EQ(a->animateSteps, std::vector<int>{33});

  // setDirty reaches through the sub view to its grandchild, both for false and for true.
  view_.setDirty(false);
  EXPECT_FALSE(g->dirty);
  view_.setDirty(true);
  EXPECT_TRUE(g->dirty);
  EXPECT_TRUE(view_.dirty);
}
