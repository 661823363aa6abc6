// Application view: event ring, double clicks, grid layout, message routing,
// signal subscriptions and the timers that drive it.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "GuifwTestSupport.h"
#include "core/ActorRegistry.h"
#include "core/SharedInstance.h"
#include "core/Timers.h"
#include "gui/AppView.h"

using namespace guifw_test;
using ko::Path;
using ko::Rect;
using ko::Vec2;

namespace
{
// Records what AppView calls on it: how many layouts and the coordinates of the last, each event
// passed to the hook, each window size asked for, and each second-timer call. The resource hooks
// do nothing, so the view runs without drawing resources.
class TestAppView : public ko::AppView
{
 public:
  using ko::AppView::AppView;
  void initializeResources(NVGcontext*) override {}
  void clearResources() override {}
  void layoutView(DrawContext dc) override
  {
    ++layouts;
    lastLayout = dc.coords;
  }
  void onGUIEvent(GUIEvent e) override { hookEvents.push_back(e); }
  void resizeWindow(Vec2 size) override { windowRequests.push_back(size); }
  void onSecondTimer() override { ++seconds; }

  int layouts{0};
  ko::GUICoordinates lastLayout;
  std::vector<GUIEvent> hookEvents;
  std::vector<Vec2> windowRequests;
  int seconds{0};
};

// Stands in for the controller's actor.
class FakeController : public ko::Actor
{
 public:
  // received is cleared first, so each call returns only what the registry delivered since the
  // last call; tests call it to drop messages sent during setup.
  void handleMessage(Message m) override { received.push_back(m); }
  std::vector<Message> take()
  {
    received.clear();
    dispatchQueuedMessages();
    return received;
  }
  std::vector<Message> received;
};

// Builds an event at a position in pixels with the given modifiers.
GUIEvent event(const char* type, float x, float y, uint32_t modifiers = 0)
{
  GUIEvent e;
  e.type = Symbol(type);
  e.position = Vec2(x, y);
  e.modifiers = modifiers;
  return e;
}

// Each fixture takes the next number, from 701 up, so the actor names of one test's view and
// controller never match another's.
int nextInstance = 700;

class AppViewFixture : public ::testing::Test
{
 protected:
  // Members start in declaration order, so instance_ holds its number before app_ is built with
  // it. The timers then read nowUs_ as their clock, which makes setTimeMs the only way time
  // passes, and controller_ is registered under the name the view sends controller messages to.
  AppViewFixture() : instance_(++nextInstance), app_(ko::TextFragment("Ziru"), instance_)
  {
    timers_->setClock([this] { return nowUs_; });
    timers_->start();
    registerActor(app_.controllerName(), &controller_);
  }
  ~AppViewFixture() override
  {
    // The view's timers and actor stop before the clock is taken away from the shared timers.
    app_.stopTimersAndActor();
    timers_->setClock({});
  }

  void setTimeMs(double ms)
  {
    // Milliseconds become microseconds, then one tick runs every timer that is due at the new
    // time.
    nowUs_ = static_cast<int64_t>(ms * 1000.0);
    timers_->tick();
  }

  // The editor's settings, at 1300 x 700 pixels on a display of scale 1.
  void editorLayout(float w = 1300.f, float h = 700.f, float scale = 1.f)
  {
    // 13 x 7 grid units at a fixed ratio, each unit 40 to 240 pixels; at 1300 x 700 and scale 1 a
    // unit is 100 pixels, so pixel positions divide by 100.
    app_.setGridUnits(Vec2(13.f, 7.f));
    app_.setFixedRatio(true);
    app_.setGridSizeLimits(40, 240);
    app_.viewResized(nullptr, Vec2(w, h), scale);
  }

  RecordingWidget* add(const char* name, std::initializer_list<ko::NamedValue> props)
  {
    // The widget is added to the view's tree and logs under its own name into log_.
    app_.widgets().addWidget<RecordingWidget>(name, props);
    auto* w = static_cast<RecordingWidget*>(app_.widgets()[name].get());
    w->settings.log = &log_;
    w->settings.name = name;
    return w;
  }

  SharedInstanceRef<Timers> timers_;
  SharedInstanceRef<ActorRegistry> registry_;
  // One second, so times computed from it stay positive.
  int64_t nowUs_{1000000};
  int instance_;
  FakeController controller_;
  TestAppView app_;
  Log log_;
};
}  // namespace

// The view registers as "Ziruview" plus its instance number and names its controller
// "Zirucontroller" plus the same number; a second view registers under its own name and is gone
// from the registry once destroyed.
TEST_F(AppViewFixture, RegistersUnderItsInstanceNameUntilDestroyed)
{
  const Path viewName(Symbol(("Ziruview" + std::to_string(instance_)).c_str()));
  EXPECT_EQ(app_.controllerName(),
            Path(Symbol(("Zirucontroller" + std::to_string(instance_)).c_str())));
  EXPECT_EQ(registry_->getActor(viewName), &app_);
  {
    TestAppView other(ko::TextFragment("Ziru"), 99999);
    EXPECT_EQ(registry_->getActor("Ziruview99999"), &other);
  }
  EXPECT_EQ(registry_->getActor("Ziruview99999"), nullptr);
}

// Only key code 127 is taken; other keys are refused by both willHandleEvent and pushEvent.
// willHandleEvent queues nothing, so the one queued event is the pushed 127.
TEST_F(AppViewFixture, KeysOtherThanDeleteGoToTheHost)
{
  GUIEvent key = event("keydown", 0, 0);
  key.keyCode = 'a';
  EXPECT_FALSE(app_.willHandleEvent(key));
  EXPECT_FALSE(app_.pushEvent(key));
  key.keyCode = 127;
  EXPECT_TRUE(app_.willHandleEvent(key));
  EXPECT_TRUE(app_.pushEvent(key));
  EXPECT_TRUE(app_.willHandleEvent(event("down", 0, 0)));
  EXPECT_EQ(app_.queuedEventCount(), 1u);
}

// The ring takes 2047 events; each push past that is refused and counted as dropped, whatever its
// type. Handling drains all 2047 to the widget, after which pushes succeed again.
TEST_F(AppViewFixture, TheRingHolds2047EventsAndReportsADrop)
{
  editorLayout();
  RecordingWidget* w = add("w", {{"bounds", rect(0, 0, 13, 7)}});
  for (int i = 0; i < 2047; ++i)
    ASSERT_TRUE(app_.pushEvent(event("drag", 1, 1))) << i;
  EXPECT_EQ(app_.queuedEventCount(), 2047u);
  EXPECT_FALSE(app_.pushEvent(event("drag", 2, 2)));
  EXPECT_FALSE(app_.pushEvent(event("up", 2, 2)));
  EXPECT_EQ(app_.droppedEventCount(), 2u);
  app_.handleGUIEvents();
  EXPECT_EQ(w->events.size(), 2047u);
  EXPECT_EQ(app_.queuedEventCount(), 0u);
  EXPECT_TRUE(app_.pushEvent(event("drag", 1, 1)));
}

// Events handled while the grid is unusable are discarded, not kept for later: the queue is empty,
// and neither the widget nor the hook sees them.
TEST_F(AppViewFixture, EventsWithoutAUsableGridAreDropped)
{
  RecordingWidget* w = add("w", {{"bounds", rect(0, 0, 100, 100)}});
  // Before the first resize.
  app_.pushEvent(event("down", 10, 10));
  app_.handleGUIEvents();
  EXPECT_TRUE(w->events.empty());
  EXPECT_TRUE(app_.hookEvents.empty());
  EXPECT_EQ(app_.queuedEventCount(), 0u);

  // A view of no size, and a fixed ratio without grid units.
  struct Case
  {
    const char* what;
    Vec2 units;
    Vec2 size;
  };
  // Each case leaves the grid at 0 pixels and the root view's bounds at zero.
  const Case cases[] = {{"zero size", Vec2(13, 7), Vec2(0, 0)},
                        {"zero height", Vec2(13, 7), Vec2(1300, 0)},
                        {"no grid units", Vec2(0, 0), Vec2(1300, 700)}};
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    app_.setFixedRatio(true);
    app_.setGridUnits(c.units);
    app_.viewResized(nullptr, c.size, 1.f);
    EXPECT_EQ(app_.coords().gridSizeInPixels, 0.f);
    const Rect b = app_.rootView().getRectPropertyWithDefault("bounds", Rect(1, 1, 1, 1));
    EXPECT_EQ(b, Rect(0, 0, 0, 0));
    app_.pushEvent(event("down", 10, 10));
    app_.handleGUIEvents();
    EXPECT_TRUE(w->events.empty());
  }

  // Once the view has a size, positions arrive in grid units.
  editorLayout();
  // With a 100-pixel grid, (150, 60) pixels arrive as (1.5, 0.6) units at both the widget and the
  // onGUIEvent hook.
  app_.pushEvent(event("down", 150, 60));
  app_.handleGUIEvents();
  ASSERT_EQ(w->events.size(), 1u);
  EXPECT_EQ(w->events[0].position, Vec2(1.5f, 0.6f));
  ASSERT_EQ(app_.hookEvents.size(), 1u);
  EXPECT_EQ(app_.hookEvents[0].position, Vec2(1.5f, 0.6f));

  // Only the position is converted: scroll amounts, screen position, key and
  // modifiers arrive as made.
  GUIEvent scroll =
      event("scroll", 250, 125, ko::guiModifiers::kShift | ko::guiModifiers::kControl);
  scroll.delta = Vec2(0, -3);
  scroll.screenPosition = Vec2(400, 300);
  app_.pushEvent(scroll);
  app_.handleGUIEvents();
  ASSERT_EQ(w->events.size(), 2u);
  EXPECT_EQ(w->events[1].position, Vec2(2.5f, 1.25f));
  EXPECT_EQ(w->events[1].delta, Vec2(0, -3));
  EXPECT_EQ(w->events[1].screenPosition, Vec2(400, 300));
  // The expected 3 is kShift | kControl, passed through as made.
  EXPECT_EQ(w->events[1].modifiers, 3u);
}

// A second up within 500 ms and under 8 points of the first is marked as a double click by
// modifier bit 8 on the up. The up after a double starts over, and at or past 500 ms a new window
// opens, so 999 ms counts against the up at 500.
TEST_F(AppViewFixture, DoubleClicksWithin500MsAnd8Points)
{
  struct Up
  {
    double ms;
    float xPoints;
    float yPoints;
  };
  struct Case
  {
    const char* what;
    std::vector<Up> ups;
    std::vector<bool> doubled;
  };
  const Case cases[] = {
      {"5 points apart", {{0, 10, 10}, {100, 13, 14}}, {false, true}},
      {"20 points apart, then near the first",
       {{0, 10, 10}, {100, 30, 10}, {200, 13, 10}},
       {false, false, true}},
      {"three at one spot", {{0, 10, 10}, {100, 10, 10}, {200, 10, 10}}, {false, true, false}},
      {"just inside the time", {{0, 10, 10}, {499.9, 10, 10}}, {false, true}},
      {"at the time limit a new window opens",
       {{0, 10, 10}, {500, 10, 10}, {999, 10, 10}},
       {false, false, true}},
      {"just inside the distance", {{0, 10, 10}, {50, 17.9f, 10}}, {false, true}},
      {"at the distance limit", {{0, 10, 10}, {50, 10, 18}}, {false, false}},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    // A display of scale 2: the distance is measured in points.
    editorLayout(2600.f, 1400.f, 2.f);
    // clearWidgets gives each case a fresh widget, so its events hold only this case's clicks.
    app_.clearWidgets();
    RecordingWidget* w = add("w", {{"bounds", rect(0, 0, 13, 7)}});
    // Ten seconds past the last case's end, so no window from an earlier case is still open.
    const double base = static_cast<double>(nowUs_) / 1000.0 + 10000.0;
    for (const Up& u : c.ups)
    {
      setTimeMs(base + u.ms);
      // Points are doubled into pixels at scale 2, so 17.9 points is 35.8 pixels and still inside
      // the 8-point limit.
      app_.pushEvent(event("down", u.xPoints * 2.f, u.yPoints * 2.f));
      app_.pushEvent(event("up", u.xPoints * 2.f, u.yPoints * 2.f, ko::guiModifiers::kShift));
      app_.handleGUIEvents();
    }
    std::vector<bool> doubled;
    for (const GUIEvent& e : w->events)
    {
      if (e.type == Symbol("down"))
      {
        EXPECT_EQ(e.modifiers, 0u);
      }
      if (e.type != Symbol("up"))
        continue;
      // Only up events carry the double-click bit; downs must arrive with no modifiers, and ups
      // keep the shift they were pushed with.
      doubled.push_back((e.modifiers & 8u) != 0);
      EXPECT_TRUE(e.modifiers & ko::guiModifiers::kShift);
    }
    EXPECT_EQ(doubled, c.doubled);
    setTimeMs(base + 5000.0);  // lets every window close
  }
}

// With a fixed ratio, the grid is the smaller of width / units.x and height / units.y, and the
// root takes size / grid: 1300 x 800 gives min(100, 114.3) = 100 and a 13 x 8 root, 2000 x 560
// gives 80 and 25 x 7, and the units stay as set. Without it, these rows give a grid of 60 pixels
// times the scale, and the units become size / grid, such as 1200 / 120 = 10 by 600 / 120 = 5.
TEST_F(AppViewFixture, GridForWindowSizes)
{
  struct Case
  {
    bool fixedRatio;
    Vec2 units;
    Vec2 size;
    float scale;
    float grid;
    Vec2 rootSize;
    Vec2 unitsAfter;
  };
  const Case cases[] = {
      {true, Vec2(13, 7), Vec2(1300, 800), 1.f, 100.f, Vec2(13, 8), Vec2(13, 7)},
      {true, Vec2(13, 7), Vec2(2600, 1400), 2.f, 200.f, Vec2(13, 7), Vec2(13, 7)},
      {true, Vec2(13, 7), Vec2(1040, 560), 1.f, 80.f, Vec2(13, 7), Vec2(13, 7)},
      {true, Vec2(13, 7), Vec2(2000, 560), 1.f, 80.f, Vec2(25, 7), Vec2(13, 7)},
      {false, Vec2(0, 0), Vec2(1200, 600), 2.f, 120.f, Vec2(10, 5), Vec2(10, 5)},
      {false, Vec2(3, 3), Vec2(1200, 600), 1.f, 60.f, Vec2(20, 10), Vec2(20, 10)},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(testing::Message() << c.size.x << "x" << c.size.y << " fixed " << c.fixedRatio);
    app_.setFixedRatio(c.fixedRatio);
    app_.setGridUnits(c.units);
    // Every resize lays out exactly once and marks the root dirty; dirty is cleared first so that
    // check means something.
    const int layoutsBefore = app_.layouts;
    app_.rootView().dirty = false;
    app_.viewResized(nullptr, c.size, c.scale);
    EXPECT_FLOAT_EQ(app_.coords().gridSizeInPixels, c.grid);
    EXPECT_EQ(app_.coords().viewSizeInPixels, c.size);
    EXPECT_FLOAT_EQ(app_.coords().displayScale, c.scale);
    EXPECT_EQ(app_.rootView().getRectPropertyWithDefault("bounds", Rect()),
              Rect(0, 0, c.rootSize.x, c.rootSize.y));
    EXPECT_EQ(app_.gridUnits(), c.unitsAfter);
    EXPECT_EQ(app_.layouts, layoutsBefore + 1);
    EXPECT_FLOAT_EQ(app_.lastLayout.gridSizeInPixels, c.grid);
    EXPECT_TRUE(app_.rootView().dirty);
  }
}

// Each axis is clamped on its own, with no ratio kept: width between 13 x 40 = 520 and 13 x 240 =
// 3120, height from 7 x 40 = 280 up, so 5000 x 100 becomes 3120 x 280. NaN takes the minimum, and
// each infinity takes the matching limit.
TEST_F(AppViewFixture, ConstrainSize)
{
  app_.setGridUnits(Vec2(13, 7));
  app_.setGridSizeLimits(40, 240);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case
  {
    Vec2 in;
    Vec2 out;
  };
  const Case cases[] = {{Vec2(300, 200), Vec2(520, 280)},
                        {Vec2(5000, 100), Vec2(3120, 280)},
                        {Vec2(1040, 560), Vec2(1040, 560)},
                        {Vec2(nan, 600), Vec2(520, 600)},
                        {Vec2(inf, -inf), Vec2(3120, 280)}};
  for (const Case& c : cases)
    EXPECT_EQ(app_.constrainSize(c.in), c.out) << c.in.x << "," << c.in.y;
}

// At scale 2 the 200-pixel grid is 100 points, and fixed_bounds are points placed from the anchor,
// a fraction of the root's size. Anchor (1, 0) is the top right (13, 0), and (-30, 20, 30, 40)
// points add (-0.3, 0.2, 0.3, 0.4) units, giving x 12.7. "bare" has no fixed_bounds and sits at
// its anchor (6.5, 7) with no size; "free" has no fixed_size and keeps its bounds.
TEST_F(AppViewFixture, FixedSizeWidgetsKeepTheirSizeInPoints)
{
  RecordingWidget* anchored = add("anchored", {{"fixed_size", Value(0.f)},
                                               {"anchor", Value(Matrix{1.f, 0.f})},
                                               {"fixed_bounds", rect(-30, 20, 30, 40)}});
  RecordingWidget* bare =
      add("bare", {{"fixed_size", Value(1.f)}, {"anchor", Value(Matrix{0.5f, 1.f})}});
  RecordingWidget* free =
      add("free", {{"bounds", rect(1, 2, 3, 4)}, {"fixed_bounds", rect(0, 0, 10, 10)}});
  editorLayout(2600.f, 1400.f, 2.f);  // grid 200
  EXPECT_EQ(anchored->getRectPropertyWithDefault("bounds", Rect()), Rect(12.7f, 0.2f, 0.3f, 0.4f));
  EXPECT_EQ(bare->getRectPropertyWithDefault("bounds", Rect()), Rect(6.5f, 7.f, 0.f, 0.f));
  EXPECT_EQ(free->getRectPropertyWithDefault("bounds", Rect()), Rect(1, 2, 3, 4));
}

TEST_F(AppViewFixture, ParameterEditsAreStoredForwardedAndDelivered)
{
  editorLayout();
  RecordingWidget* a = add("a", {{"param", Value("env/attack")}});
  RecordingWidget* b = add("b", {{"param", Value("env/attack")}});
  RecordingWidget* other = add("other", {{"param", Value("osc/ratio")}});
  ko::ParameterDescriptionList descriptions;
  descriptions.push_back(std::make_unique<ko::ParameterDescription>(
      std::initializer_list<ko::NamedValue>{{"name", Value("env/attack")}}));
  descriptions.push_back(std::make_unique<ko::ParameterDescription>(
      std::initializer_list<ko::NamedValue>{{"name", Value("osc/ratio")}}));
  app_.setupWidgetBindings(descriptions);
  // Drops what binding sent the controller; b is engaged from here on.
  controller_.take();
  b->engaged = true;

  struct Case
  {
    const char* address;
    Value value;
    uint32_t flags;
    bool stored;
    const char* forwardedAs;  // null: nothing reaches the controller
    uint32_t forwardedFlags;
    int deliveredToA;
  };
  // Rows: "editor/" edits are stored, sent to the controller without the prefix and with their
  // flags, and delivered. A "set_param" with flag 4 is stored and delivered but not sent back, and
  // one without a value is only forwarded. "editor/" and "controller/" prefixes are stripped when
  // forwarding; "do/save_as" with flag 4, and "editor" or "ack" alone, go nowhere.
  const Case cases[] = {
      {"editor/set_param/env/attack", Value(0.25f), 1, true, "set_param/env/attack", 1, 1},
      {"set_param/env/attack", Value(0.5f), 4 | 1, true, nullptr, 0, 1},
      {"set_param/env/attack", Value(), 0, false, "set_param/env/attack", 0, 0},
      {"do/save_as", Value(), 4, false, nullptr, 0, 0},
      {"editor/do/save_as", Value(1.f), 2, false, "do/save_as", 2, 0},
      {"controller/do/save_as", Value(), 4, false, "do/save_as", 4, 0},
      {"editor/controller/set_prop/x", Value(2.f), 0, false, "set_prop/x", 0, 0},
      {"editor", Value(), 0, false, nullptr, 0, 0},
      {"ack", Value(), 0, false, nullptr, 0, 0},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.address);
    // Values are cleared each row, so a stored value can only come from that row.
    app_.params().clearValues();
    a->messages.clear();
    b->messages.clear();
    app_.enqueueMessage(Message(c.address, c.value, c.flags));
    app_.dispatchQueuedMessages();
    if (c.stored)
    {
      EXPECT_FLOAT_EQ(app_.params().getNormalizedFloatValue("env/attack"), c.value.getFloatValue());
    }
    const std::vector<Message> got = controller_.take();
    if (c.forwardedAs)
    {
      ASSERT_EQ(got.size(), 1u);
      EXPECT_EQ(got[0].address, Path(c.forwardedAs));
      EXPECT_EQ(got[0].flags, c.forwardedFlags);
    }
    else
    {
      EXPECT_TRUE(got.empty());
    }
    EXPECT_EQ(static_cast<int>(a->messages.size()), c.deliveredToA);
    if (c.deliveredToA)
    {
      EXPECT_EQ(a->messages[0].flags, c.flags);
      EXPECT_FLOAT_EQ(a->params.getNormalizedFloatValue("env/attack"), c.value.getFloatValue());
    }
    EXPECT_TRUE(b->messages.empty());  // engaged: not overwritten under the user's hand
    EXPECT_TRUE(other->messages.empty());
  }
}

// A size request resizes the window to the size clamped by constrainSize, while the parameter
// keeps the size as asked, NaN included. It goes on to the controller with the clamped size and
// flags 0 unless it came with flag 4; a value that is not a two-float matrix is ignored whole.
TEST_F(AppViewFixture, WindowSizeRequests)
{
  editorLayout();
  struct Case
  {
    const char* what;
    Value value;
    uint32_t flags;
    bool resized;
    Vec2 window;
    bool forwarded;
  };
  const Case cases[] = {
      {"clamped", Value(Matrix{5000.f, 100.f}), 0, true, Vec2(3120, 280), true},
      {"from the controller", Value(Matrix{1000.f, 600.f}), 4, true, Vec2(1000, 600), false},
      {"not a matrix", Value(1000.f), 0, false, Vec2(), false},
      {"three floats", Value(Matrix{1000.f, 600.f, 1.f}), 0, false, Vec2(), false},
      {"NaN", Value(Matrix{std::numeric_limits<float>::quiet_NaN(), 600.f}), 0, true,
       Vec2(520, 600), true},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    app_.windowRequests.clear();
    app_.params().clearValues();
    app_.handleMessage(Message("editor/set_param/view_size", c.value, c.flags));
    const std::vector<Message> got = controller_.take();
    if (!c.resized)
    {
      EXPECT_TRUE(app_.windowRequests.empty());
      EXPECT_FALSE(app_.params().hasValue("view_size"));
      EXPECT_TRUE(got.empty());
      continue;
    }
    ASSERT_EQ(app_.windowRequests.size(), 1u);
    EXPECT_EQ(app_.windowRequests[0], c.window);
    // The requested size is kept as asked.
    const Value storedValue = app_.params().getRealValue("view_size");
    const Matrix& stored = storedValue.getMatrixValue();
    ASSERT_EQ(stored.getWidth(), 2);
    EXPECT_EQ(std::isnan(stored(0)), std::isnan(c.value.getMatrixValue()(0)));
    ASSERT_EQ(got.size(), c.forwarded ? 1u : 0u);
    if (c.forwarded)
    {
      EXPECT_EQ(got[0].address, Path("set_param/view_size"));
      EXPECT_EQ(got[0].flags, 0u);
      EXPECT_EQ(got[0].value.getMatrixValue()(0), c.window.x);
      EXPECT_EQ(got[0].value.getMatrixValue()(1), c.window.y);
    }
  }
}

// Binding indexes widgets by signal name, collection and parameter, nested paths such as
// "popup/picker" included. It gives bound widgets the parameter description and asks the
// controller once per signal entry, so "scope/meter" is subscribed twice.
TEST_F(AppViewFixture, BindingsIndexesAndSubscriptions)
{
  RecordingWidget* scope =
      add("scope", {{"signal_name", Value("scope/meter")}, {"signal_name_3", Value("env/meter")}});
  RecordingWidget* meter = add("meter", {{"signal_name", Value("scope/meter")}});
  app_.widgets().addWidget<ko::View>("popup", {});
  RecordingWidget* picker =
      add("popup/picker", {{"collection", Value("patches")}, {"param", Value("gui/numbers")}});
  ko::ParameterDescription numbers(
      {{"name", Value("gui/numbers")}, {"range", Value(Matrix{0.f, 10.f})}});
  app_.setupWidgetBindings(std::vector<const ko::ParameterDescription*>{&numbers});

  ASSERT_NE(app_.widgetsBySignal().getValuePtr("scope/meter"), nullptr);
  // The widget list for a signal is expected in this order, meter before scope.
  EXPECT_EQ(*app_.widgetsBySignal().getValuePtr("scope/meter"),
            (std::vector<ko::Widget*>{meter, scope}));
  EXPECT_EQ(*app_.widgetsBySignal().getValuePtr("env/meter"), (std::vector<ko::Widget*>{scope}));
  EXPECT_EQ(*app_.widgetsByCollection().getValuePtr("patches"), (std::vector<ko::Widget*>{picker}));
  EXPECT_EQ(*app_.widgetsByParam().getValuePtr("gui/numbers"), (std::vector<ko::Widget*>{picker}));
  ASSERT_NE(picker->params.getDescription("gui/numbers"), nullptr);
  EXPECT_TRUE(picker->params.getDescription("gui/numbers")->hasProperty("range"));

  std::vector<std::string> subscriptions;
  for (const Message& m : controller_.take())
  {
    EXPECT_EQ(m.address, Path("do/subscribe_to_signal"));
    EXPECT_EQ(m.flags, 0u);
    subscriptions.push_back(m.value.getTextValue().getText());
  }
  EXPECT_EQ(subscriptions, (std::vector<std::string>{"scope/meter", "scope/meter", "env/meter"}));

  // Binding again starts from empty indexes.
  app_.setupWidgetBindings(std::vector<const ko::ParameterDescription*>{});
  // The parameter index is rebuilt from no descriptions, so it is empty, while the signal index is
  // rebuilt from the widgets and again holds two.
  EXPECT_EQ(app_.widgetsByParam().getValuePtr("gui/numbers"), nullptr);
  EXPECT_EQ(app_.widgetsBySignal().getValuePtr("scope/meter")->size(), 2u);
}

// Widgets indexed by popup parameter get an edit only while a popup target is set; the target's
// part of the address becomes "*", and the flags are reset to 0.
TEST_F(AppViewFixture, PopupTargetRelativeValues)
{
  RecordingWidget* lfo = add("lfo", {});
  app_.widgetsByPopupParam()["env/attack"].push_back(lfo);
  app_.sendParamToWidgets(Message("set_param/env/attack", Value(0.5f), 3));
  EXPECT_TRUE(lfo->messages.empty());  // no popup target
  app_.setPopupTarget(Path("env"));
  app_.sendParamToWidgets(Message("set_param/env/attack", Value(0.5f), 3));
  ASSERT_EQ(lfo->messages.size(), 1u);
  EXPECT_EQ(lfo->messages[0].address, Path("set_param/*/attack"));
  EXPECT_EQ(lfo->messages[0].flags, 0u);
}

// clearWidgets must drop every pointer the view holds to a widget, the mouse capture and the
// indexes alike, while the root view stays.
TEST_F(AppViewFixture, ClearingWidgetsForgetsEveryPointer)
{
  editorLayout();
  RecordingWidget* dial =
      add("dial", {{"bounds", rect(0, 0, 2, 2)}, {"param", Value("env/attack")}});
  dial->settings.dialLike = true;
  ko::ParameterDescription d({{"name", Value("env/attack")}});
  app_.setupWidgetBindings(std::vector<const ko::ParameterDescription*>{&d});
  app_.widgetsByPopupParam()["env/attack"].push_back(dial);
  // A dial-like widget takes the mouse capture on a down at (0.5, 0.5) units.
  app_.pushEvent(event("down", 50, 50));
  app_.handleGUIEvents();
  ASSERT_EQ(app_.rootView().mouseCaptureWidget, dial);

  app_.clearWidgets();
  EXPECT_EQ(app_.rootView().mouseCaptureWidget, nullptr);
  EXPECT_EQ(app_.widgetsByParam().getValuePtr("env/attack"), nullptr);
  // Nothing reaches the destroyed widget (the sanitizer build checks this).
  app_.setPopupTarget(Path("env"));
  app_.handleMessage(Message("set_param/env/attack", Value(0.5f), 4));
  // The up that would have gone to the captured widget now finds no capture.
  app_.pushEvent(event("up", 50, 50));
  app_.handleGUIEvents();

  // The root view stays and takes new widgets.
  RecordingWidget* fresh = add("fresh", {{"bounds", rect(0, 0, 2, 2)}});
  app_.pushEvent(event("down", 50, 50));
  app_.handleGUIEvents();
  EXPECT_EQ(fresh->events.size(), 1u);
}

// Once started, the timers handle queued events every 16 ms, deliver queued actor messages on
// their tick, and call onSecondTimer once a second.
TEST_F(AppViewFixture, TimersDriveEventsMessagesAndSeconds)
{
  editorLayout();
  RecordingWidget* dial =
      add("dial", {{"bounds", rect(0, 0, 2, 2)}, {"param", Value("env/attack")}});
  RecordingWidget* twin = add("twin", {{"param", Value("env/attack")}});
  dial->settings.dialLike = true;
  ko::ParameterDescription d({{"name", Value("env/attack")}});
  app_.setupWidgetBindings(std::vector<const ko::ParameterDescription*>{&d});
  controller_.take();

  const double t0 = static_cast<double>(nowUs_) / 1000.0;
  app_.startTimersAndActor();
  // The drag moves 10 pixels, 0.1 units, across the dial.
  app_.pushEvent(event("down", 50, 50));
  app_.pushEvent(event("drag", 60, 50));
  setTimeMs(t0 + 10);
  EXPECT_TRUE(dial->events.empty());  // not yet 16 ms
  setTimeMs(t0 + 16);
  ASSERT_EQ(dial->events.size(), 2u);
  // The replies of each event were handled at once: stored, forwarded, and
  // shown by the other widget bound to the same parameter.
  EXPECT_FLOAT_EQ(app_.params().getNormalizedFloatValue("env/attack"), 0.5f);
  const std::vector<Message> got = controller_.take();
  ASSERT_EQ(got.size(), 2u);
  // The two replies reach the controller in event order, with flags 1 then 0.
  EXPECT_EQ(got[0].flags, 1u);
  EXPECT_EQ(got[1].flags, 0u);
  ASSERT_EQ(twin->messages.size(), 2u);
  EXPECT_TRUE(dial->messages.empty());  // engaged

  // A value from the controller, queued from outside, arrives with the actor's tick.
  sendMessageToActor(Path(Symbol(("Ziruview" + std::to_string(instance_)).c_str())),
                     Message("set_param/env/attack", Value(0.9f), 4));
  // The message queued from outside with flag 4 arrives at this tick: it is stored and shown by
  // twin, but not sent back.
  setTimeMs(t0 + 32);
  EXPECT_FLOAT_EQ(app_.params().getNormalizedFloatValue("env/attack"), 0.9f);
  EXPECT_TRUE(controller_.take().empty());
  EXPECT_EQ(twin->messages.size(), 3u);

  // Steps of 16 ms up to 1010 ms past t0 pass one second exactly once.
  for (double t = 48; t <= 1010; t += 16)
    setTimeMs(t0 + t);
  EXPECT_EQ(app_.seconds, 1);

  // Stopped: events stay queued.
  app_.stopTimersAndActor();
  // After stopping, the up stays in the queue through a later tick.
  app_.pushEvent(event("up", 50, 50));
  setTimeMs(t0 + 1100);
  EXPECT_EQ(app_.queuedEventCount(), 1u);
}

TEST_F(AppViewFixture, AnimateInWholeMillisecondsAndRender)
{
  RecordingNanoVG nvg;
  RecordingWidget* w = add("w", {{"bounds", rect(1, 1, 2, 2)}, {"visible", Value(1.f)}});
  w->animateReply = {Message("controller/do/tick")};
  nowUs_ = 5000000;
  app_.startTimersAndActor();
  // Steps are whole milliseconds: 33.9 ms gives 33.
  nowUs_ += 33900;
  app_.animate(nvg.vg());
  nowUs_ += 500;
  app_.animate(nvg.vg());
  // The 0.9 ms left over was not carried, so the next 0.5 ms step gave 0.
  EXPECT_EQ(w->animateSteps, (std::vector<int>{33, 0}));
  // Replies were handled at once.
  EXPECT_EQ(controller_.take().size(), 2u);

  // Nothing is drawn before the first resize.
  nvg.beginFrame(1300, 700);
  // Before a resize the grid is 0, so render draws nothing.
  app_.render(nvg.vg());
  nvg.endFrame();
  EXPECT_EQ(w->drawCalls, 0);

  editorLayout();
  nvg.beginFrame(1300, 700);
  app_.render(nvg.vg());
  nvg.endFrame();
  EXPECT_EQ(w->drawCalls, 1);
  // The widget at x 1 unit draws at 100 pixels on the 100-pixel grid, and rendering clears the
  // root's dirty flag.
  EXPECT_FLOAT_EQ(w->drawX, 100.f);
  EXPECT_FALSE(app_.rootView().dirty);
  nvg.beginFrame(1300, 700);
  app_.render(nvg.vg());
  nvg.endFrame();
  EXPECT_EQ(w->drawCalls, 1);  // clean: nothing drawn again
}
