// Arrows, binary indicators, menu separators and separators, drawn into a
// recording NanoVG context.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "WidgetsTestSupport.h"
#include "gui/widgets/LinesAndIndicators.h"

using namespace widgets_test;
using ko::Vec2;

namespace
{
// Grid size in pixels for the menu separator tests, so bounds of 3 x 1.5 grid units become 192 x
// 96 pixels and the stroke comes out exactly 1 pixel wide.
constexpr float kGrid = 64.f;  // gi / 64 = one pixel: separators are not faded

// Wraps a coordinate pair in a two-element Matrix value, the form these tests use for the arrow's
// p0 to p16 properties.
Value point(float x, float y)
{
  return Value(Matrix{x, y});
}

// Whether the fill's first path has exactly these corners, in any order
// (NanoVG may reverse a path to give it its winding).
::testing::AssertionResult hasCorners(const RecordedFill& f, std::vector<Vec2> want)
{
  const std::vector<Vec2>& got = f.paths.at(0);
  std::string text;
  for (const Vec2& p : got)
    text += "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ") ";
  // A size mismatch fails before any matching, so an extra or missing corner is reported with the
  // full list of recorded points.
  if (got.size() != want.size())
    return ::testing::AssertionFailure() << "corners " << text;
  for (const Vec2& w : want)
  {
    bool found = false;
    for (const Vec2& p : got)
      found = found || (std::fabs(p.x - w.x) < 0.01f && std::fabs(p.y - w.y) < 0.01f);
    if (!found)
      return ::testing::AssertionFailure()
             << "no corner (" << w.x << ", " << w.y << ") among " << text;
  }
  return ::testing::AssertionSuccess();
}
}  // namespace

TEST(Arrow, PathEndsAtTheFirstMissingPointAndTheHeadFollowsTheLastSegment)
{
  Canvas canvas;
  const float g = kGrid, gi = kGrid;
  {
    // p2 is missing: the line ends at p1, the head points along p0-p1 (down).
    ko::Arrow a({{"bounds", rect(0, 0, 6, 6)},
                 {"p0", point(1, 1)},
                 {"p1", point(1, 3)},
                 {"p3", point(5, 5)}});
    canvas.draw(a, g);
    ASSERT_EQ(canvas.nvg.strokes.size(), 1u);
    const Box line = canvas.nvg.strokes[0].paths.at(0);
    // The line ends exactly at p1, 3 x 64 = 192 pixels down; p3 is never reached because the
    // missing p2 ends the chain.
    EXPECT_NEAR(line.maxY, 3 * g, 0.01f);
    // The segment is vertical at x = 64, so its right edge stays within the 2-pixel stroke width
    // (0.03125 x 64).
    EXPECT_LT(line.maxX, 1 * g + 2.f);
    ASSERT_EQ(canvas.nvg.fills.size(), 1u);
    // The tip lies gi / 12 beyond p1.
    EXPECT_TRUE(hasCorners(canvas.nvg.fills[0],
                           {{g, 3 * g + gi / 12}, {g + gi / 36, 3 * g}, {g - gi / 36, 3 * g}}));
    EXPECT_TRUE(sameColor(canvas.nvg.fills[0].color, nvgRGBAf(0, 0, 0, 1)))
        << "default colour: opaque black";
    EXPECT_TRUE(sameColor(canvas.nvg.strokes[0].color, nvgRGBAf(0, 0, 0, 1)));
    EXPECT_NEAR(canvas.nvg.strokes[0].width, 0.03125f * gi, 1e-4f);
  }
  {
    // A single point: a head pointing right, in the arrow's colour, shifted by the origin.
    ko::Arrow a(
        {{"bounds", rect(0, 0, 6, 6)}, {"p0", point(2, 1)}, {"color", color(0.5f, 0.25f, 1, 1)}});
    // The arrow is drawn by hand here instead of through canvas.draw, so the context's pixel
    // origin can be moved to (10, 20) before drawing.
    DrawContext dc = canvas.context(g);
    dc.coords.originInPixels = Vec2(10, 20);
    canvas.nvg.beginFrame();
    a.draw(dc);
    canvas.nvg.endFrame();
    ASSERT_EQ(canvas.nvg.fills.size(), 1u);
    // p0 = (2, 1) becomes (138, 84): 2 x 64 and 1 x 64, plus the origin.
    const float x = 10 + 2 * g, y = 20 + g;
    EXPECT_TRUE(
        hasCorners(canvas.nvg.fills[0], {{x + gi / 12, y}, {x, y - gi / 36}, {x, y + gi / 36}}));
    EXPECT_TRUE(sameColor(canvas.nvg.fills[0].color, nvgRGBAf(0.5f, 0.25f, 1, 1)));
  }
  {
    ko::Arrow a({{"bounds", rect(0, 0, 6, 6)},
                 {"p0", point(1, 1)},
                 {"p1", point(3, 1)},
                 {"head", Value(0.f)}});
    canvas.draw(a, g);
    EXPECT_EQ(canvas.nvg.strokes.size(), 1u);
    EXPECT_TRUE(canvas.nvg.fills.empty()) << "head 0 draws no head";
  }
  {
    // p1 and p2 alone draw nothing, because a path can only start at p0.
    ko::Arrow a({{"bounds", rect(0, 0, 6, 6)}, {"p1", point(1, 1)}, {"p2", point(3, 1)}});
    canvas.draw(a, g);
    EXPECT_TRUE(canvas.nvg.empty()) << "without p0 nothing is drawn";
  }
}

TEST(Arrow, StopsAtTheSixteenthPoint)
{
  Canvas canvas;
  ko::Arrow a({{"bounds", rect(0, 0, 20, 2)}});
  // Sets p0 to p16 along y = 1, one grid unit apart, so the end of the line shows which point was
  // read last.
  for (int i = 0; i <= 16; ++i)
    a.setProperty(ko::Path(("p" + std::to_string(i)).c_str()), point(float(i), 1));
  canvas.draw(a, 10.f);
  ASSERT_EQ(canvas.nvg.strokes.size(), 1u);
  // At 10 pixels per unit, p15 sits at x = 150; if p16 were read, the line would reach 160.
  EXPECT_NEAR(canvas.nvg.strokes[0].paths.at(0).maxX, 150.f, 0.01f)
      << "p15 ends the line, p16 is never read";
  ASSERT_EQ(canvas.nvg.fills.size(), 1u);
  // The head still points right from p15: the tip is 10 / 12 ≈ 0.83 pixels past it, and the base
  // spreads 10 / 36 ≈ 0.28 pixels above and below.
  EXPECT_TRUE(hasCorners(canvas.nvg.fills[0],
                         {{150.f + 10.f / 12, 10}, {150, 10 - 10.f / 36}, {150, 10 + 10.f / 36}}));
}

TEST(BinaryIndicator, ShowsATriangleOnlyAboveHalf)
{
  struct Case
  {
    float value;
    bool enabled;
    float opacity;
    bool drawn;
    float alpha;
  };
  // The cases cover the threshold (0.5 stays hidden, 0.51 shows), opacity scaling, and a disabled
  // indicator with opacity 0.8, which is expected at 0.2 of the mark's alpha.
  const Case cases[] = {
      {0.5f, true, 1.f, false, 0.f},  {0.51f, true, 1.f, true, 1.f}, {1.f, true, 0.5f, true, 0.5f},
      {1.f, false, 0.8f, true, 0.2f}, {0.f, true, 1.f, false, 0.f},
  };
  Canvas canvas;
  const float gi = 50.f;
  for (const Case& c : cases)
  {
    ko::BinaryIndicator w({{"bounds", rect(0, 0, 0.4f, 0.3f)},
                           {"param", Value("unsaved_changes")},
                           {"enabled", Value(c.enabled)},
                           {"opacity", Value(c.opacity)}});
    // The value reaches the widget only through a set_param message addressed by the name given in
    // param, sent after setupParams.
    w.setupParams();
    w.handleMessage(Message("set_param/unsaved_changes", Value(c.value)), nullptr);
    canvas.draw(w, 50.7f);
    if (!c.drawn)
    {
      EXPECT_TRUE(canvas.nvg.empty()) << c.value;
      continue;
    }
    ASSERT_EQ(canvas.nvg.fills.size(), 1u) << c.value;
    const RecordedFill& f = canvas.nvg.fills[0];
    // The expected colour is the style's mark colour with its alpha scaled by the case's factor.
    NVGcolor expected = markColor();
    expected.a *= c.alpha;
    EXPECT_TRUE(sameColor(f.color, expected)) << toString(f.color);
    // Width of the bounds 0.4 x 50.7 truncated to 20 pixels; size 0.1 x 50.
    const float s = 0.1f * gi, top = gi / 64;
    EXPECT_TRUE(
        hasCorners(f, {{10, top}, {10 + 0.5775f * s, top + s}, {10 - 0.5775f * s, top + s}}));
  }
}

namespace
{
// Segment end points in pixels, measured from the centre of the separator's bounds.
struct Segment
{
  float x0, y0, x1, y1;
};

// The outline box of a one-pixel stroke along the segment, given in the
// separator's centred frame (turned by 90 degrees with horiz).
Box strokeBox(Segment s, bool horiz, Vec2 centre)
{
  // Turning by 90 degrees maps (x, y) to (-y, x), so the horizontal pattern is the vertical one
  // rotated.
  if (horiz)
    s = Segment{-s.y0, s.x0, -s.y1, s.x1};
  Box b{std::min(s.x0, s.x1), std::min(s.y0, s.y1), std::max(s.x0, s.x1), std::max(s.y0, s.y1)};
  // A vertical segment is widened by half a pixel on both sides in x; any other segment is widened
  // in y, which fits only the axis-aligned segments used here.
  if (b.minX == b.maxX)
  {
    b.minX -= 0.5f;
    b.maxX += 0.5f;
  }
  else
  {
    b.minY -= 0.5f;
    b.maxY += 0.5f;
  }
  // Shifts the box from the centred frame into the widget's frame, whose origin is the top-left
  // corner of the bounds.
  return Box{b.minX + centre.x, b.minY + centre.y, b.maxX + centre.x, b.maxY + centre.y};
}
}  // namespace

TEST(MenuSeparator, DividerPatternsForTwoToSixItems)
{
  struct Case
  {
    int items;
    bool horiz;
    bool bottomThird;
    std::vector<Segment> lines;  // in the centred, unturned frame with a = 96, b = 48, d = 16
  };
  // Bounds 3 x 1.5 grid units at 64 pixels: W = 192, H = 96.
  const float a = 96, b = 48, d = 16;
  // 1 and 7 items produce no lines. With the bottom third set and 3 items, the two verticals sit
  // at -96 + 64 = -32 and +32, which is x = 64 and x = 128 in the widget frame.
  const Case cases[] = {
      {1, false, false, {}},
      {7, false, false, {}},
      {2, false, false, {{-a, 0, a, 0}}},
      {3, false, false, {{-a, -d, a, -d}, {-a, d, a, d}}},
      {4, false, false, {{-a, 0, a, 0}, {0, -b, 0, b}}},
      {5, false, false, {{0, -b, 0, -d}, {-a, -d, a, -d}, {-a, d, a, d}, {0, d, 0, b}}},
      {6, false, false, {{-a, -d, a, -d}, {-a, d, a, d}, {0, -b, 0, b}}},
      {2, false, true, {{-a, d, a, d}, {0, d, 0, b}}},
      {3,
       false,
       true,
       {{-a, d, a, d},
        {-a + 2 * a / 3, d, -a + 2 * a / 3, b},
        {-a + 4 * a / 3, d, -a + 4 * a / 3, b}}},
  };
  Canvas canvas;
  const Vec2 centre(96, 48);
  for (const Case& c : cases)
  {
    ko::MenuSeparator w({{"bounds", rect(0, 0, 3, 1.5f)},
                         {"items", Value(float(c.items))},
                         {"bottomthird", Value(c.bottomThird)},
                         {"opacity", Value(0.5f)}});
    canvas.draw(w, kGrid);
    const std::string what = std::to_string(c.items) + (c.bottomThird ? " bottom third" : "");
    if (c.lines.empty())
    {
      EXPECT_TRUE(canvas.nvg.empty()) << what;
      continue;
    }
    ASSERT_EQ(canvas.nvg.strokes.size(), 1u) << what;
    const RecordedStroke& s = canvas.nvg.strokes[0];
    NVGcolor expected = markColor();
    expected.a *= 0.5f;
    EXPECT_TRUE(sameColor(s.color, expected)) << what;
    EXPECT_NEAR(s.width, 1.f, 1e-4f) << what;
    // Paths are compared one by one in drawing order, so the widget must emit the segments in the
    // order the case lists them.
    ASSERT_EQ(s.paths.size(), c.lines.size()) << what;
    for (size_t i = 0; i < c.lines.size(); ++i)
    {
      const Box want = strokeBox(c.lines[i], false, centre);
      EXPECT_TRUE(nearBox(s.paths[i], want))
          << what << " line " << i << ": " << toString(s.paths[i]) << " want " << toString(want);
    }
  }
}

TEST(MenuSeparator, HorizontalItemsTurnThePatternAndEventsPassThrough)
{
  // A 1.5 x 3 bounds laid out across: the pattern of 3 items turned by 90 degrees.
  Canvas canvas;
  ko::MenuSeparator w(
      {{"bounds", rect(0, 0, 1.5f, 3)}, {"items", Value(3.f)}, {"horiz", Value(true)}});
  canvas.draw(w, kGrid);
  ASSERT_EQ(canvas.nvg.strokes.size(), 1u);
  const std::vector<Box>& paths = canvas.nvg.strokes[0].paths;
  ASSERT_EQ(paths.size(), 2u);
  // a = H / 2 = 96, b = W / 2 = 48, d = 16: two vertical lines at x = 48 -/+ 16.
  const Vec2 centre(48, 96);
  // Turned, the first segment becomes the vertical line x = 16 from the centre, so it lands at x =
  // 64; the second lands at x = 32.
  EXPECT_TRUE(nearBox(paths[0], strokeBox({-96, -16, 96, -16}, true, centre)))
      << toString(paths[0]);
  EXPECT_TRUE(nearBox(paths[1], strokeBox({-96, 16, 96, 16}, true, centre))) << toString(paths[1]);

  GUIEvent down;
  down.type = Symbol("down");
  down.position = Vec2(0.5f, 0.5f);
  // The test takes an empty result for a down event inside the bounds as the event passing
  // through.
  EXPECT_TRUE(w.processGUIEvent(ko::GUICoordinates{}, down).empty());
}

TEST(Separator, RunsAlongTheLongerSide)
{
  struct Case
  {
    float w, h;
    bool horizontal;
  };
  // A square bound (1 x 1) is expected to get a vertical line, so a horizontal line needs the
  // width to be strictly greater than the height.
  const Case cases[] = {{4, 0.5f, true}, {1, 1, false}, {0.5f, 3, false}};
  Canvas canvas;
  const float g = 32.f;
  for (const Case& c : cases)
  {
    ko::Separator s({{"bounds", rect(1, 1, c.w, c.h)}, {"stroke_width", Value(0.0625f)}});
    canvas.draw(s, g);
    ASSERT_EQ(canvas.nvg.strokes.size(), 1u);
    const RecordedStroke& st = canvas.nvg.strokes[0];
    EXPECT_TRUE(sameColor(st.color, markColor())) << "default colour is the style's mark";
    // stroke_width 0.0625 x 32 grid pixels gives 2 pixels, so the expected box extends 1 pixel on
    // each side of the centre line.
    EXPECT_NEAR(st.width, 2.f, 1e-4f);
    const float W = c.w * g, H = c.h * g;
    const Box want =
        c.horizontal ? Box{0, H / 2 - 1, W, H / 2 + 1} : Box{W / 2 - 1, 0, W / 2 + 1, H};
    EXPECT_TRUE(nearBox(st.paths.at(0), want))
        << c.w << " x " << c.h << ": " << toString(st.paths.at(0));
  }
  // An explicit colour replaces the style's mark colour and keeps its 0.5 alpha unchanged.
  ko::Separator coloured({{"bounds", rect(0, 0, 2, 1)}, {"color", color(0, 1, 0, 0.5f)}});
  canvas.draw(coloured, g);
  ASSERT_EQ(canvas.nvg.strokes.size(), 1u);
  EXPECT_TRUE(sameColor(canvas.nvg.strokes[0].color, nvgRGBAf(0, 1, 0, 0.5f)));
}
