// The panel's fill and the resizer's drags and corner mark.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "WidgetsTestSupport.h"
#include "gui/View.h"
#include "gui/WidgetCollection.h"
#include "gui/widgets/PanelAndResizer.h"

using namespace widgets_test;
using ko::Vec2;

namespace
{
// Only the type and the screen position change between calls, and the tests measure their offsets
// against the screen position of the down.
GUIEvent mouse(const char* type, float sx, float sy)
{
  GUIEvent e;
  e.type = Symbol(type);
  e.position = Vec2(25.8f, 13.8f);  // grid units; the resizer ignores them
  e.screenPosition = Vec2(sx, sy);
  return e;
}

// A view of 650 x 350 points on a display of scale 2.
ko::GUICoordinates view(float w, float h)
{
  ko::GUICoordinates c;
  c.gridSizeInPixels = 50;
  c.displayScale = 2;
  // The pixel size is the point size times the display scale of 2, so view(650, 350) starts a
  // gesture at 1300 x 700 and view(700, 380) at 1400 x 760.
  c.viewSizeInPixels = Vec2(w * 2, h * 2);
  return c;
}

// The resizer is a 0.32-unit square; fix_ratio is set only for a defined value, so Value()
// exercises the unconstrained path.
std::unique_ptr<ko::Resizer> makeResizer(const Value& ratio)
{
  auto r = std::make_unique<ko::Resizer>(
      std::initializer_list<ko::NamedValue>{{"bounds", rect(25.6f, 13.6f, 0.32f, 0.32f)}});
  if (ratio.getType() != Value::kUndefined)
    r->setProperty("fix_ratio", ratio);
  return r;
}
}  // namespace

TEST(Resizer, DragRequestsTheStartSizePlusTheWholePixelsMoved)
{
  struct Case
  {
    const char* what;
    Value ratio;
    Vec2 move;
    bool sends;
    Vec2 size;
  };
  // 13/7 is the ratio of the 1300 x 700 start size, so the fixed-ratio cases begin exactly on it.
  const float r = 13.f / 7.f;
  // Moves are doubled to pixels and truncated toward zero. Free: 21.4 and 6.4 give 1321 x 706.
  // Shrinking: -200.4 and -101.8 give 1100 x 599. Too wide: 1321/706 exceeds 13/7, so the height
  // becomes 1321/r, about 711.3. Too tall: 1300/800 is below 13/7, so the width becomes 800r,
  // about 1485.7. Less than a pixel: -0.8 and 0.8 truncate to 0.
  const Case cases[] = {
      // The view is 1300 x 700 pixels; a move of one point is two pixels.
      {"free", Value(), {10.7f, 3.2f}, true, {1321, 706}},
      {"fixed ratio, too wide: the height grows", Value(r), {10.7f, 3.2f}, true, {1321, 1321 / r}},
      {"fixed ratio, too tall: the width grows", Value(r), {0, 50}, true, {800 * r, 800}},
      {"less than a pixel", Value(), {-0.4f, 0.4f}, false, {}},
      {"shrinking", Value(), {-100.2f, -50.9f}, true, {1100, 599}},
  };
  for (const Case& c : cases)
  {
    // Each case gets a fresh resizer, so no case inherits another's gesture or start size.
    auto w = makeResizer(c.ratio);
    // The down's screen point (900, 500) is the origin that the drag offset is measured from.
    MessageList down = w->processGUIEvent(view(650, 350), mouse("down", 900, 500));
    ASSERT_EQ(down.size(), 1u);
    EXPECT_EQ(down[0].address, ko::Path("ack"));
    EXPECT_TRUE(w->engaged);
    MessageList drag =
        w->processGUIEvent(view(650, 350), mouse("drag", 900 + c.move.x, 500 + c.move.y));
    // Only the sub-pixel case lands here; a zero whole-pixel offset must send nothing.
    if (!c.sends)
    {
      EXPECT_TRUE(drag.empty()) << c.what;
      continue;
    }
    ASSERT_EQ(drag.size(), 1u) << c.what;
    EXPECT_EQ(drag[0].address, ko::Path("set_param/view_size")) << c.what;
    EXPECT_EQ(drag[0].flags, 0u);
    const Matrix& m = drag[0].value.getMatrixValue();
    ASSERT_EQ(m.getWidth(), 2) << c.what;
    EXPECT_NEAR(m(0), c.size.x, 1e-3f) << c.what;
    EXPECT_NEAR(m(1), c.size.y, 1e-3f) << c.what;
    // The ratio check applies only to a numeric fix_ratio; a free resize keeps no ratio.
    if (c.ratio.getType() == Value::kFloat)
    {
      EXPECT_NEAR(m(0) / m(1), r, 1e-5f) << c.what;
    }
  }
}

TEST(Resizer, GestureFromDownToUp)
{
  // The first drag has no down before it, so the resizer has no start point and must stay silent.
  auto w = makeResizer(Value());
  // A drag without a preceding down is ignored.
  EXPECT_TRUE(w->processGUIEvent(view(650, 350), mouse("drag", 950, 550)).empty());

  // Clearing dirty first proves that the down itself asks for a redraw.
  w->dirty = false;
  w->processGUIEvent(view(650, 350), mouse("down", 900, 500));
  EXPECT_TRUE(w->dirty) << "the mark changes colour while dragged";
  // Two moves that truncate to the same offset send one request.
  EXPECT_EQ(w->processGUIEvent(view(650, 350), mouse("drag", 910.2f, 500)).size(), 1u);
  // 910.4 and 500.4 double to 20.8 and 0.8, which truncate to the same (20, 0) offset the previous
  // move sent, so nothing new goes out. The next move gives 22.2 and 1.0, or (22, 1), which does
  // send.
  EXPECT_TRUE(w->processGUIEvent(view(650, 350), mouse("drag", 910.4f, 500.4f)).empty());
  EXPECT_EQ(w->processGUIEvent(view(650, 350), mouse("drag", 911.1f, 500.5f)).size(), 1u);

  w->dirty = false;
  // The up answers with an ack, like the down, and ends the gesture.
  MessageList up = w->processGUIEvent(view(650, 350), mouse("up", 911, 500));
  ASSERT_EQ(up.size(), 1u);
  EXPECT_EQ(up[0].address, ko::Path("ack"));
  EXPECT_FALSE(w->engaged);
  EXPECT_TRUE(w->dirty);
  EXPECT_TRUE(w->processGUIEvent(view(650, 350), mouse("drag", 990, 500)).empty())
      << "no drag after the up";

  // The next gesture starts from the view's size at its own down.
  w->processGUIEvent(view(700, 380), mouse("down", 300, 300));
  // The new start is 1400 x 760; moves of 5 and 2 points are 10 and 4 pixels, giving 1410 x 764.
  MessageList drag = w->processGUIEvent(view(700, 380), mouse("drag", 305, 302));
  ASSERT_EQ(drag.size(), 1u);
  EXPECT_NEAR(drag[0].value.getMatrixValue()(0), 1410.f, 1e-3f);
  EXPECT_NEAR(drag[0].value.getMatrixValue()(1), 764.f, 1e-3f);

  // Other events are not taken.
  EXPECT_TRUE(w->processGUIEvent(view(700, 380), mouse("scroll", 305, 302)).empty());
}

TEST(Resizer, ARatioThatIsNotANumberAsksForAnInfiniteHeight)
{
  auto w = makeResizer(Value("wide"));
  w->processGUIEvent(view(650, 350), mouse("down", 900, 500));
  // Ten points are 20 pixels, so the width is 1320; a non-numeric ratio turns the height into
  // infinity instead of a number.
  MessageList drag = w->processGUIEvent(view(650, 350), mouse("drag", 910, 500));
  ASSERT_EQ(drag.size(), 1u);
  EXPECT_NEAR(drag[0].value.getMatrixValue()(0), 1320.f, 1e-3f);
  EXPECT_TRUE(std::isinf(drag[0].value.getMatrixValue()(1)));
}

TEST(Resizer, DrawsTheTriangleBelowTheDiagonal)
{
  Canvas canvas;
  auto w = makeResizer(Value());
  canvas.draw(*w, 50.f);  // 0.32 x 50 = 16 pixels
  ASSERT_EQ(canvas.nvg.fills.size(), 1u);
  const std::vector<Vec2>& p = canvas.nvg.fills[0].paths.at(0);
  ASSERT_EQ(p.size(), 3u);
  const Box b = canvas.nvg.fills[0].bounds;
  // The fill's bounds cover the whole 16 x 16 box, yet the loop below finds no vertex near the
  // origin, so the triangle takes the half away from the upper left.
  EXPECT_TRUE(nearBox(b, Box{0, 0, 16, 16})) << toString(b);
  bool hasTopLeft = false;
  for (const Vec2& v : p)
    hasTopLeft = hasTopLeft || (v.x < 1 && v.y < 1);
  EXPECT_FALSE(hasTopLeft) << "the upper left corner stays empty";
  EXPECT_TRUE(sameColor(canvas.nvg.fills[0].color, markColor()));

  // After a down the resizer is engaged and the next draw uses the bright mark colour.
  w->processGUIEvent(view(650, 350), mouse("down", 900, 500));
  canvas.draw(*w, 50.f);
  EXPECT_TRUE(sameColor(canvas.nvg.fills.at(0).color, markBrightColor()));
}

TEST(Panel, FillsItsBoundsWithItsColourOrTheStyles)
{
  struct Case
  {
    const char* what;
    Value enabled;
    Value color;
    bool drawn;
    NVGcolor expected;
  };
  // Without a colour the style's panel colour applies. An enabled value of 1 with a colour fills
  // in that colour. A three-float colour is drawn fully transparent. Enabled 0 draws nothing.
  const Case cases[] = {
      {"style colour", Value(), Value(), true, panelColor()},
      {"own colour", Value(1.f), color(1, 0, 0, 0.5f), true, nvgRGBAf(1, 0, 0, 0.5f)},
      {"three floats: transparent", Value(), Value(Matrix{1, 0, 0}), true, nvgRGBAf(0, 0, 0, 0)},
      {"disabled", Value(0.f), color(1, 0, 0, 1), false, {}},
  };
  Canvas canvas;
  for (const Case& c : cases)
  {
    // Each case builds a new panel, so a colour or enabled flag set earlier never carries over.
    ko::Panel p({{"bounds", rect(1, 1, 2, 0.5f)}});
    if (c.enabled.getType() != Value::kUndefined)
      p.setProperty("enabled", c.enabled);
    if (c.color.getType() != Value::kUndefined)
      p.setProperty("color", c.color);
    canvas.draw(p, 20.f);
    if (!c.drawn)
    {
      EXPECT_TRUE(canvas.nvg.empty()) << c.what;
      continue;
    }
    ASSERT_EQ(canvas.nvg.fills.size(), 1u) << c.what;
    EXPECT_TRUE(sameColor(canvas.nvg.fills[0].color, c.expected)) << c.what;
    // Bounds of 2 x 0.5 units at 20 pixels per unit are 40 x 10 pixels, drawn from the panel's own
    // origin.
    EXPECT_TRUE(nearBox(canvas.nvg.fills[0].bounds, Box{0, 0, 40, 10})) << c.what;
  }
}

TEST(Resizer, KeepsTheDragWhileThePointerLeavesItsCornerInAView)
{
  // A view of 13 x 7 grid units at 50 pixels (650 x 350 points on a display
  // of scale 1), a panel over all of it and the resizer in its corner.
  ko::WidgetTree tree;
  WidgetCollection root(&tree);
  // The view spans the whole 13 x 7 grid; the panel and the resizer below are its children.
  ko::View view(root, {{"bounds", rect(0, 0, 13, 7)}});
  root.addWidget<ko::Panel>("flash_panel",
                            {{"bounds", rect(0, 0, 13, 7)}, {"visible", Value(1.f)}});
  // The resizer spans 12.68 to 13 by 6.68 to 7 units, which at 50 pixels is the box from (634,
  // 334) to (650, 350).
  root.addWidget<ko::Resizer>("resizer", {{"bounds", rect(12.68f, 6.68f, 0.32f, 0.32f)},
                                          {"visible", Value(1.f)},
                                          {"fix_ratio", Value(13.f / 7.f)}});
  ko::GUICoordinates coords;
  coords.gridSizeInPixels = 50;
  coords.displayScale = 1;
  coords.viewSizeInPixels = Vec2(650, 350);
  auto at = [](const char* type, Vec2 grid, Vec2 screen)
  {
    GUIEvent e;
    e.type = Symbol(type);
    e.position = grid;
    e.screenPosition = screen;
    return e;
  };
  // The panel lets a click through: nothing takes it.
  EXPECT_TRUE(view.processGUIEvent(coords, at("down", Vec2(5, 5), Vec2(300, 300))).empty());
  EXPECT_TRUE(view.processGUIEvent(coords, at("up", Vec2(5, 5), Vec2(300, 300))).empty());

  // (12.9, 6.9) lies inside the resizer, so the view routes the down there and gets its ack.
  ASSERT_EQ(view.processGUIEvent(coords, at("down", Vec2(12.9f, 6.9f), Vec2(1000, 600))).size(),
            1u);
  // The pointer is now far outside the resizer: the drag still reaches it.
  MessageList drag = view.processGUIEvent(coords, at("drag", Vec2(15, 8), Vec2(1104, 650)));
  // The offsets are 104 and 50 pixels at scale 1, giving 754 x 400. That is wider than 13/7, so
  // the height is cut to 754 x 7/13, about 406.
  ASSERT_EQ(drag.size(), 1u);
  EXPECT_EQ(drag[0].address, ko::Path("set_param/view_size"));
  const Matrix& m = drag[0].value.getMatrixValue();
  EXPECT_NEAR(m(0), 754.f, 1e-3f);
  EXPECT_NEAR(m(1), 754.f * 7.f / 13.f, 1e-3f);
  EXPECT_EQ(view.processGUIEvent(coords, at("up", Vec2(15, 8), Vec2(1104, 650))).size(), 1u);
  // After the up the resizer is disengaged, and the view must have routed the up to it as well.
  EXPECT_FALSE(root["resizer"]->engaged);

  // Drawn by the view, the mark fills the corner's 16 x 16 pixels.
  Canvas canvas;
  DrawContext dc = canvas.context(50);
  dc.coords = coords;
  canvas.nvg.beginFrame(650, 350);
  view.draw(dc);
  canvas.nvg.endFrame();
  // Any recorded fill counts, as long as one matches the corner box in the mark colour.
  bool cornerSeen = false;
  for (const RecordedFill& f : canvas.nvg.fills)
    cornerSeen = cornerSeen ||
                 (nearBox(f.bounds, Box{634, 334, 650, 350}) && sameColor(f.color, markColor()));
  EXPECT_TRUE(cornerSeen);
}
