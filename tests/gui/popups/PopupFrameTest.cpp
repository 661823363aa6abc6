// The popup frame without a display: item layout, states and their timing,
// event replies, pages, flashing and the drawing calls, through the file menu
// (the frame with a closest-edge pointer line) and the message box.
#include <cmath>
#include <limits>

#include "PopupTestSupport.h"
#include "gui/popups/PopupFiles.h"
#include "gui/popups/PopupItemLayout.h"
#include "gui/popups/PopupMessage.h"

using ko::Path;
using ko::PopupFiles;
using ko::Rect;
using ko::Vec2;
using popuptest::countAddress;
using popuptest::openPopup;
using popuptest::rect;

namespace
{
void expectRect(const Rect& actual, const Rect& expected, const char* what, float tol = 1e-5f)
{
  EXPECT_NEAR(actual.x, expected.x, tol) << what;
  EXPECT_NEAR(actual.y, expected.y, tol) << what;
  EXPECT_NEAR(actual.width, expected.width, tol) << what;
  EXPECT_NEAR(actual.height, expected.height, tol) << what;
}

GUIEvent event(const char* type, float x, float y)
{
  GUIEvent e;
  e.type = Symbol(type);
  e.position = Vec2(x, y);
  return e;
}
}  // namespace

TEST(PopupItemLayout, ItemRectTables)
{
  struct Case
  {
    int index, count;
    Rect bounds;
    const char* orientation;
    Rect expected;
  };
  const Case cases[] = {
      {0, 1, Rect(2, 3, 4, 5), "horiz", Rect(2, 3, 4, 5)},
      {0, 1, Rect(2, 3, 4, 5), "vert", Rect(2, 3, 4, 5)},
      {1, 2, Rect(0, 0, 4, 4), "horiz", Rect(2, 0, 2, 4)},
      {1, 2, Rect(0, 0, 4, 4), "vert", Rect(0, 2, 4, 2)},
      {1, 3, Rect(0, 0, 6, 6), "horiz", Rect(2, 0, 2, 6)},
      {1, 3, Rect(0, 0, 6, 6), "vert", Rect(0, 2, 6, 2)},
      {3, 4, Rect(0, 0, 2, 2), "horiz", Rect(1, 1, 1, 1)},
      {3, 4, Rect(0, 0, 2, 2), "vert", Rect(1, 1, 1, 1)},
      {1, 5, Rect(0, 0, 3, 2), "horiz", Rect(1, 0, 1, 2)},
      {3, 5, Rect(0, 0, 3, 2), "horiz", Rect(0, 1, 1, 1)},
      {2, 5, Rect(0, 0, 2, 3), "vert", Rect(0, 1, 2, 1)},
      {4, 5, Rect(0, 0, 2, 3), "vert", Rect(1, 2, 1, 1)},
      {4, 6, Rect(0, 0, 3, 2), "horiz", Rect(1, 1, 1, 1)},
      {4, 6, Rect(0, 0, 2, 3), "vert", Rect(0, 2, 1, 1)},
      // The file menu's home page: 1.25 x 0.75 items from (0.125, 0.125).
      {5, 6, Rect(0.125f, 0.125f, 3.75f, 1.5f), "horiz", Rect(2.625f, 0.875f, 1.25f, 0.75f)},
      // The orientation is an exact symbol: other spellings stack.
      {1, 2, Rect(0, 0, 4, 4), "Horiz", Rect(0, 2, 4, 2)},
      {1, 2, Rect(0, 0, 4, 4), "horizontal", Rect(0, 2, 4, 2)},
      // Counts outside 1 to 6: an empty rect at the corner.
      {0, 0, Rect(2, 3, 4, 5), "horiz", Rect(2, 3, 0, 0)},
      {0, 0, Rect(2, 3, 4, 5), "vert", Rect(2, 3, 0, 0)},
      {3, 7, Rect(2, 3, 4, 5), "horiz", Rect(2, 3, 0, 0)},
      {3, 7, Rect(2, 3, 4, 5), "vert", Rect(2, 3, 0, 0)},
      {0, -1, Rect(2, 3, 4, 5), "vert", Rect(2, 3, 0, 0)},
      // An index outside the row reads nothing beyond the tables.
      {6, 6, Rect(2, 3, 4, 5), "vert", Rect(2, 3, 0, 0)},
  };
  for (const Case& c : cases)
  {
    const std::string what =
        std::to_string(c.index) + " of " + std::to_string(c.count) + " " + c.orientation;
    expectRect(ko::getItemRect(c.index, c.count, c.bounds, Symbol(c.orientation)), c.expected,
               what.c_str());
  }
  // Thirds are the single-precision values.
  EXPECT_EQ(ko::getItemRect(2, 3, Rect(0, 0, 1, 1), "vert").y, 0.6666667f);
  EXPECT_EQ(ko::getItemRect(1, 3, Rect(0, 0, 1, 1), "horiz").width, 0.33333334f);
}

TEST(PopupItemLayout, ClosestPointOnRectEdge)
{
  const Rect r(0, 0, 10, 10);
  const struct
  {
    Vec2 p, expected;
  } cases[] = {
      {Vec2(3, 2), Vec2(3, 0)},    // inside: straight up, though the side is nearer
      {Vec2(3, 5), Vec2(3, 10)},   // the midline counts as the lower half
      {Vec2(12, 4), Vec2(10, 4)},  // beside
      {Vec2(-1, 4), Vec2(0, 4)},
      {Vec2(10, 4), Vec2(10, 4)},  // the right edge is outside the horizontal range
      {Vec2(0, 4), Vec2(0, 0)},    // the left edge is inside it
      {Vec2(-2, -3), Vec2(0, 0)},  // corners
      {Vec2(12, 11), Vec2(10, 10)},
      {Vec2(-2, 11), Vec2(0, 10)},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ko::closestPointOnRectEdge(c.p, r), c.expected) << c.p.x << ", " << c.p.y;
}

class PopupFrameTest : public popuptest::PopupFixture
{
};

TEST_F(PopupFrameTest, OpeningFadesInAndOpensAfter250ms)
{
  PopupFiles& menu = add<PopupFiles>("files_popup");
  openPopup(menu, Rect(0.5f, 0.5f, 1, 1), Rect(3, 1, 4, 2));
  EXPECT_EQ(menu.getState(), Symbol("opening"));
  expectRect(menu.getRectPropertyWithDefault("bounds", Rect()), Rect(0.25f, 0.25f, 7, 3),
             "opening bounds");
  const float expectedFade[] = {0.16f, 0.32f, 0.48f, 0.64f, 0.8f, 0.96f, 1.f};
  for (int i = 0; i < 7; ++i)
  {
    menu.animate(40, context());
    EXPECT_NEAR(menu.fade(), expectedFade[i], 1e-5f) << "frame " << i;
    if (i < 6)
    {
      EXPECT_EQ(menu.getState(), Symbol("opening")) << i;
    }
  }
  // The seventh frame (280 ms) ends "opening" with its clamped values.
  EXPECT_EQ(menu.getState(), Symbol("open"));
  EXPECT_EQ(menu.stateTime(), 250);
  EXPECT_FLOAT_EQ(menu.zoom(), 1.f);
  expectRect(menu.menuRect(), Rect(3, 1, 4, 2), "open menuRect");

  // The pulse runs on without a jump and wraps by 4 s.
  const float before = menu.dotScale();
  menu.animate(40, context());
  EXPECT_NEAR(menu.dotScale(), before, 0.01f);
  frames(menu, 100, 40);  // 250 + 40 + 4000 -> wrapped
  EXPECT_LE(menu.stateTime(), 4000);
  EXPECT_GE(menu.dotScale(), 0.875f);
  EXPECT_LE(menu.dotScale(), 1.f);
}

TEST_F(PopupFrameTest, OpeningMovesTheContentFromTheTargetCentre)
{
  PopupFiles& menu = add<PopupFiles>("files_popup");
  openPopup(menu, Rect(0.5f, 0.5f, 1, 1), Rect(3, 1, 4, 2));
  // A first frame with no time elapsed: zoom 0, centred on the target.
  menu.animate(0, context());
  EXPECT_FLOAT_EQ(menu.zoom(), 0.f);
  expectRect(menu.menuRect(), Rect(-1, 0, 4, 2), "menuRect at e = 0");
  // Nothing that is not a number reaches NanoVG at zoom 0.
  draw(menu, 60.f);
  for (const auto& s : nvg_.strokes)
    for (const auto& b : s.paths)
      EXPECT_TRUE(std::isfinite(b.minX) && std::isfinite(b.maxY)) << "stroke";
  for (const auto& f : nvg_.fills)
    EXPECT_TRUE(std::isfinite(f.bounds.minX) && std::isfinite(f.bounds.maxY)) << "fill";
}

TEST_F(PopupFrameTest, ClosingDriftsGrowsAndPostsOneNotice)
{
  PopupFiles& menu = add<PopupFiles>("files_popup");
  openPopup(menu, Rect(0.5f, 0.5f, 1, 1), Rect(4, 2, 2, 2));
  frames(menu, 7, 40);
  ASSERT_EQ(menu.getState(), Symbol("open"));
  menu.handleMessage(Message("set_prop/state", Value("closing")), nullptr);
  EXPECT_EQ(menu.closingDrift(), Vec2(1, 0.5f));
  // The bounds already cover the start square and the furthest, largest rect.
  expectRect(menu.getRectPropertyWithDefault("bounds", Rect()),
             ko::unionRects(Rect(0, 0, 2, 2), Rect(4.75f, 2.25f, 2.5f, 2.5f)), "closing bounds");
  MessageList replies = frames(menu, 3, 40);
  EXPECT_EQ(menu.getState(), Symbol("closing"));
  replies = menu.animate(40, context());  // 160 ms: the last frame
  expectRect(menu.menuRect(), Rect(5, 2.5f, 2, 2), "last closing frame");
  EXPECT_FLOAT_EQ(menu.zoom(), 1.25f);
  EXPECT_EQ(menu.getState(), Symbol("closed"));
  EXPECT_EQ(countAddress(replies, "editor/do/popup_closed"), 0);
  expectRect(menu.getRectPropertyWithDefault("bounds", Rect()), Rect(), "closed bounds");

  replies = menu.animate(40, context());
  ASSERT_FALSE(replies.empty());
  EXPECT_EQ(replies.front().address, Path("editor/do/popup_closed"));
  EXPECT_EQ(countAddress(replies, "editor/do/popup_closed"), 1);
  EXPECT_EQ(countAddress(frames(menu, 5, 40), "editor/do/popup_closed"), 0);
  EXPECT_EQ(menu.stateTime(), -1);
}

TEST_F(PopupFrameTest, CancelFadesTheDotAndPostsNothing)
{
  PopupFiles& menu = add<PopupFiles>("files_popup");
  menu.setProperty("click_and_hold_time", Value(500.f));
  openPopup(menu, Rect(0.5f, 0.5f, 1, 1), Rect(3, 1, 4, 2), false);
  expectRect(menu.getRectPropertyWithDefault("bounds", Rect()), Rect(0, 0, 2, 2), "pre_open");
  frames(menu, 12, 40);  // 480 ms: still holding
  EXPECT_EQ(menu.getState(), Symbol("pre_open"));
  menu.handleMessage(Message("set_prop/state", Value("cancel")), nullptr);
  MessageList replies = frames(menu, 6, 40);
  EXPECT_EQ(menu.getState(), Symbol("cancel"));
  // Late in "cancel" the fade is below 0 and draws as nothing, never as NaN.
  replies = frames(menu, 1, 9);  // 249 ms
  menu.animate(0, context());
  EXPECT_EQ(menu.getState(), Symbol("cancel"));
  frames(menu, 1, 2);  // 251 ms
  EXPECT_EQ(menu.getState(), Symbol("closed"));
  EXPECT_EQ(countAddress(frames(menu, 5, 40), "editor/do/popup_closed"), 0);

  // A cancel close that has dropped below zero fade: the dot's alpha is 0.
  PopupFiles& other = add<PopupFiles>("other_popup");
  openPopup(other, Rect(0.5f, 0.5f, 1, 1), Rect(3, 1, 4, 2), false);
  other.setProperty("click_and_hold_time", Value(1000.f));
  other.handleMessage(Message("set_prop/state", Value("cancel")), nullptr);
  other.animate(250, context());
  other.animate(0, context());
  ASSERT_EQ(other.getState(), Symbol("cancel"));
  draw(other, 60.f);
  for (const auto& f : nvg_.fills)
    EXPECT_GE(f.color.a, 0.f);
  for (const auto& s : nvg_.strokes)
    EXPECT_GE(s.color.a, 0.f);
}

TEST_F(PopupFrameTest, HoldTimeZeroOpensOnTheFirstTimedFrame)
{
  PopupFiles& menu = add<PopupFiles>("files_popup");
  menu.setProperty("click_and_hold_time", Value(0.f));
  openPopup(menu, Rect(0.5f, 0.5f, 1, 1), Rect(3, 1, 4, 2), false);
  menu.animate(0, context());
  EXPECT_EQ(menu.getState(), Symbol("pre_open"));
  EXPECT_FALSE(std::isnan(menu.indicatorPhase()));
  menu.animate(1, context());
  EXPECT_EQ(menu.getState(), Symbol("opening"));
  // The same state again changes nothing: the time runs on.
  menu.animate(30, context());
  menu.setPopupState("opening");
  EXPECT_EQ(menu.stateTime(), 30);
}

TEST_F(PopupFrameTest, EventRepliesPerState)
{
  PopupFiles& menu = add<PopupFiles>("files_popup");
  // Inside the popup's bounds: content at (3, 1, 4, 2), a click at the
  // content's empty title middle, and one beside the content.
  const Vec2 inside(5.f, 1.2f), beside(1.f, 2.f), closePos(6.8f, 1.1f);
  struct Case
  {
    const char* state;
    const char* type;
    Vec2 at;
    const char* replies;
    const char* stateAfter;
  };
  const Case cases[] = {
      {"pre_open", "down", inside, "", "pre_open"},
      {"opening", "down", inside, "ack;", "opening"},
      {"opening", "scroll", beside, "ack;", "opening"},
      {"open", "down", inside, "ack;", "open"},
      {"open", "drag", beside, "ack;", "open"},
      {"open", "up", beside, "ack;", "open"},
      {"open", "scroll", beside, "", "open"},
      {"open", "down", beside, "", "closing"},
      {"closing", "down", inside, "ack;", "closing"},
  };
  for (const Case& c : cases)
  {
    PopupFiles& m = add<PopupFiles>("files_popup");
    openPopup(m, Rect(0.5f, 0.5f, 1, 1), Rect(3, 1, 4, 2), std::string(c.state) != "pre_open");
    if (std::string(c.state) == "open" || std::string(c.state) == "closing")
      frames(m, 7, 40);
    if (std::string(c.state) == "closing")
      m.setPopupState("closing");
    const MessageList r = m.processGUIEvent(context().coords, event(c.type, c.at.x, c.at.y));
    EXPECT_EQ(popuptest::addresses(r), c.replies) << c.state << " " << c.type;
    EXPECT_EQ(m.getState(), Symbol(c.stateAfter)) << c.state << " " << c.type;
  }
  (void)menu;

  // The close icon: "ack" on the press, "ack" from "do/close" on the release.
  PopupFiles& m = add<PopupFiles>("files_popup");
  openPopup(m, Rect(0.5f, 0.5f, 1, 1), Rect(3, 1, 4, 2));
  frames(m, 7, 40);
  EXPECT_EQ(popuptest::addresses(
                m.processGUIEvent(context().coords, event("down", closePos.x, closePos.y))),
            "ack;");
  EXPECT_EQ(popuptest::addresses(
                m.processGUIEvent(context().coords, event("up", closePos.x, closePos.y))),
            "ack;");
  EXPECT_EQ(m.getState(), Symbol("closing"));
}

TEST_F(PopupFrameTest, PagesChangeWithTwoStagesAndGoBack)
{
  PopupFiles& menu = add<PopupFiles>("files_popup");
  openPopup(menu, Rect(0.5f, 0.5f, 1, 1), Rect(0, 0, 4, 1.75f));
  frames(menu, 7, 40);
  ko::Widget* back = menu.findChild("title/back");
  ASSERT_NE(back, nullptr);
  EXPECT_FALSE(back->getBoolProperty("enabled"));

  // "out" on the home page changes nothing and starts nothing.
  menu.handleMessage(Message("do/back"), nullptr);
  EXPECT_EQ(menu.pageStack().size(), 1u);
  EXPECT_EQ(menu.animations().getValuePtr(Path("menu_page")), nullptr);

  MessageList replies;
  menu.handleMessage(Message("do/save"), &replies);
  EXPECT_EQ(popuptest::addresses(replies), "controller/do/send_current_file_path;");
  ASSERT_EQ(menu.pageStack().size(), 2u);
  EXPECT_EQ(menu.pageStack()[1], Path("menu/save"));
  EXPECT_TRUE(menu.pageChangeForward());
  // Forward: the origin is the item that leads to the page entered.
  EXPECT_NEAR(menu.pageOrigin().x, -1.25f, 1e-5f);
  EXPECT_NEAR(menu.pageOrigin().y, -0.375f, 1e-5f);
  menu.animate(83, context());
  EXPECT_FLOAT_EQ(menu.findChild("menu/home")->getFloatProperty("scale"), 4.f);
  EXPECT_TRUE(menu.findChild("menu/save")->getBoolProperty("visible"));
  EXPECT_FALSE(menu.findChild("menu/home")->getBoolProperty("visible"));
  EXPECT_TRUE(back->getBoolProperty("enabled"));
  menu.animate(0, context());
  EXPECT_NEAR(menu.findChild("menu/save")->getFloatProperty("scale"), 1.f / 1.75f, 1e-5f);
  menu.animate(250, context());
  EXPECT_FLOAT_EQ(menu.findChild("menu/save")->getFloatProperty("scale"), 1.f);
  EXPECT_EQ(menu.previousPage(), Path("menu/save"));

  // Back: the page shrinks into the item that opened it.
  menu.handleMessage(Message("do/back"), nullptr);
  EXPECT_FALSE(menu.pageChangeForward());
  EXPECT_NEAR(menu.pageOrigin().x, -1.25f, 1e-5f);
  EXPECT_NEAR(menu.pageOrigin().y, -0.375f, 1e-5f);
  menu.animate(83, context());
  EXPECT_NEAR(menu.findChild("menu/save")->getFloatProperty("scale"), 1.f / 1.75f, 1e-5f);
  EXPECT_TRUE(menu.findChild("menu/home")->getBoolProperty("visible"));
  EXPECT_FALSE(back->getBoolProperty("enabled"));
  menu.animate(0, context());
  EXPECT_NEAR(menu.findChild("menu/home")->getFloatProperty("scale"), 4.f, 1e-4f);
  menu.animate(250, context());
  EXPECT_FLOAT_EQ(menu.findChild("menu/home")->getFloatProperty("scale"), 1.f);
  EXPECT_EQ(menu.pageStack().size(), 1u);
}

TEST_F(PopupFrameTest, FlashGrowsFadesAndCloses)
{
  PopupFiles& menu = add<PopupFiles>("files_popup");
  openPopup(menu, Rect(0.5f, 0.5f, 1, 1), Rect(3, 1, 4, 1.75f));
  frames(menu, 7, 40);
  menu.findChild("menu/home/copy_button")->setBounds(Rect(1, 1, 2, 0.8f));
  MessageList replies;
  menu.handleMessage(Message("do/copy"), &replies);
  EXPECT_EQ(popuptest::addresses(replies), "controller/do/copy_to_clipboard;");
  ko::Widget* panel = menu.findChild("flash_panel");
  expectRect(panel->getRectPropertyWithDefault("bounds", Rect()), Rect(1, 1, 2, 0.8f), "start");
  EXPECT_TRUE(panel->getBoolProperty("enabled"));
  menu.animate(125, context());
  float c[4];
  ASSERT_TRUE(ko::readMatrixFloats(panel->getPropertyRef("color"), c, 4));
  EXPECT_FLOAT_EQ(c[3], 0.125f);
  EXPECT_EQ(menu.getState(), Symbol("open"));
  menu.animate(125, context());
  expectRect(panel->getRectPropertyWithDefault("bounds", Rect()), Rect(0.8f, 0.8f, 2.4f, 1.2f),
             "end");
  ASSERT_TRUE(ko::readMatrixFloats(panel->getPropertyRef("color"), c, 4));
  EXPECT_FLOAT_EQ(c[0], 0.88f);
  EXPECT_FLOAT_EQ(c[1], 0.94f);
  EXPECT_FLOAT_EQ(c[3], 0.f);
  EXPECT_FALSE(panel->getBoolProperty("enabled"));
  EXPECT_EQ(menu.getState(), Symbol("closing"));
}

// The drawing calls and their sizes, at two grid sizes: target dot, pointer
// line, paper, frame.
TEST_F(PopupFrameTest, DrawOrderAndSizes)
{
  for (float grid : {60.f, 120.f})
  {
    PopupFiles& menu = add<PopupFiles>("files_popup");
    openPopup(menu, Rect(0.5f, 0.5f, 1, 1), Rect(3, 1, 4, 2));
    frames(menu, 7, 40);
    ASSERT_EQ(menu.getState(), Symbol("open"));
    // Pulse at its largest: state time 1250 is mid-cycle.
    menu.animate(1000, context());
    draw(menu, grid);
    const int G = int(grid);
    const float r = float(G / 24);  // 2 or 5 pixels
    // The fixture draws at the popup's bounds: positions are the view's.
    const Vec2 T(1.f * grid, 1.f * grid);
    const Rect M(3.f * grid, 1.f * grid, 4.f * grid, 2.f * grid);

    // Fills: the dot first, then the paper covering M, then the children.
    ASSERT_GE(nvg_.fills.size(), 2u);
    const auto& dot = nvg_.fills[0].bounds;
    EXPECT_NEAR(dot.maxX - dot.minX, 2.f * r, 0.6f) << grid;
    EXPECT_NEAR((dot.minX + dot.maxX) / 2.f, T.x, 0.3f) << grid;
    const auto& paper = nvg_.fills[1].bounds;
    EXPECT_NEAR(paper.minX, M.x, 0.5f) << grid;
    EXPECT_NEAR(paper.maxX, M.x + M.width, 0.5f) << grid;
    EXPECT_NEAR(nvg_.fills[1].color.b, 0.4f, 1e-4f);

    // Strokes: shadow rings of width 1 first; the line (width G/32) from the
    // dot to the panel's left edge at the target's height is drawn before the
    // outline, which comes last.
    ASSERT_GE(nvg_.strokes.size(), 3u);
    EXPECT_FLOAT_EQ(nvg_.strokes.front().width, 1.f);
    const auto& outline = nvg_.strokes.back();
    EXPECT_FLOAT_EQ(outline.width, float(G) * 0.03125f) << grid;
    ASSERT_EQ(outline.paths.size(), 1u);
    EXPECT_NEAR(outline.paths[0].minX, M.x, outline.width) << grid;
    EXPECT_NEAR(outline.paths[0].maxY, M.y + M.height, outline.width) << grid;
    int lineIndex = -1;
    for (size_t i = 0; i + 1 < nvg_.strokes.size(); ++i)
      if (nvg_.strokes[i].width == outline.width)
        lineIndex = int(i);
    ASSERT_GE(lineIndex, 0) << grid;
    const auto& line = nvg_.strokes[size_t(lineIndex)].paths[0];
    EXPECT_NEAR(line.minX, T.x, outline.width) << grid;
    EXPECT_NEAR(line.maxX, M.x, outline.width) << grid;
    // Fewer than G/8 shadow rings around the panel, none wider than 1.
    int rings = 0;
    for (const auto& s : nvg_.strokes)
      rings += s.width == 1.f ? 1 : 0;
    EXPECT_GT(rings, 0);
    EXPECT_LE(rings, G / 8 + 2 * G / 24 + 2) << grid;
  }
}

TEST_F(PopupFrameTest, MessageBoxKeepsItsFrameSmall)
{
  PopupMessage& box = add<PopupMessage>("message_popup");
  EXPECT_EQ(box.findChild("title/back"), nullptr);
  EXPECT_EQ(box.findChild("flash_panel"), nullptr);
  openPopup(box, Rect(0.5f, 0.5f, 1, 1), Rect(3, 1, 5.5f, 1.75f), false);
  expectRect(box.getRectPropertyWithDefault("bounds", Rect()), Rect(0.75f, 0.75f, 0.5f, 0.5f),
             "pre_open");
  expectRect(box.findChild("menu/home/message")->getRectPropertyWithDefault("bounds", Rect()),
             Rect(0.375f, 0, 4.75f, 1.75f), "label");
  expectRect(box.findChild("title/close")->getRectPropertyWithDefault("bounds", Rect()),
             Rect(5.125f, 0, 0.375f, 0.375f), "close");
  EXPECT_EQ(box.findChild("menu/home/message")->getTextProperty("text"),
            ko::TextFragment("This label is blank."));

  // Opening shows the page without hiding any: a hidden page stays hidden.
  box.findChild("menu/home")->setProperty("visible", Value(false));
  box.findChild("menu")->setProperty("visible", Value(true));
  box.handleMessage(Message("set_prop/message", Value("Ziru 1.1.0 (x86_64)")), nullptr);
  box.handleMessage(Message("set_prop/state", Value("opening")), nullptr);
  EXPECT_TRUE(box.findChild("menu/home")->getBoolProperty("visible"));
  EXPECT_EQ(box.findChild("menu/home/message")->getTextProperty("text"),
            ko::TextFragment("Ziru 1.1.0 (x86_64)"));
  box.handleMessage(Message("set_prop/message", Value(3.f)), nullptr);
  EXPECT_EQ(box.findChild("menu/home/message")->getTextProperty("text"), ko::TextFragment());

  // "do/back" starts nothing; "*" stays in the children's replies.
  box.handleMessage(Message("do/back"), nullptr);
  EXPECT_EQ(box.animations().getValuePtr(Path("menu_page")), nullptr);
  box.handleMessage(Message("set_prop/target", Value("osc/ratio")), nullptr);
  frames(box, 7, 40);
  ASSERT_EQ(box.getState(), Symbol("open"));
  EXPECT_EQ(box.stateTime(), 250);
  frames(box, 200, 40);  // no wrap and no pulse in "open"
  EXPECT_EQ(box.stateTime(), 250 + 8000);

  // setDirty(true) leaves a hidden child's flag.
  ko::Widget* label = box.findChild("menu/home/message");
  label->setProperty("visible", Value(false));
  label->dirty = false;
  box.setDirty(true);
  EXPECT_FALSE(label->dirty);
  label->setProperty("visible", Value(true));

  // The dot keeps its base radius: 2 pixels at 60, its ring reaching 4.
  draw(box, 60.f);
  ASSERT_FALSE(nvg_.fills.empty());
  EXPECT_NEAR(nvg_.fills[0].bounds.maxX - nvg_.fills[0].bounds.minX, 4.f, 0.6f);

  // The close button closes it with "ack".
  MessageList replies;
  box.handleMessage(Message("do/close"), &replies);
  EXPECT_EQ(popuptest::addresses(replies), "ack;");
  EXPECT_EQ(box.getState(), Symbol("closing"));
}

TEST_F(PopupFrameTest, FileMenuHandlerCases)
{
  PopupFiles& menu = add<PopupFiles>("files_popup");
  openPopup(menu, Rect(0.5f, 0.5f, 1, 1), Rect(5, 2, 4, 1.75f));
  frames(menu, 7, 40);
  ko::Widget* saveText = menu.findChild("menu/save/message");
  EXPECT_EQ(saveText->getTextProperty("text"), ko::TextFragment("<save message goes here>"));
  menu.handleMessage(Message("set_param/current_patch", Value("bass/deep.kopreset")), nullptr);
  EXPECT_EQ(saveText->getTextProperty("text"), ko::TextFragment("Save over \xE2\x80\x9C"
                                                                "bass/deep.kopreset\xE2\x80\x9D?"));
  menu.handleMessage(Message("set_param/current_patch", Value(2.f)), nullptr);
  EXPECT_EQ(saveText->getTextProperty("text"),
            ko::TextFragment("Save over \xE2\x80\x9C\xE2\x80\x9D?"));

  // The layout uses only the content's size.
  expectRect(menu.findChild("menu/save/ok")->getRectPropertyWithDefault("bounds", Rect()),
             Rect(2.f, 1.125f, 1.875f, 0.5f), "ok");
  expectRect(
      menu.findChild("menu/home/save_as_button")->getRectPropertyWithDefault("bounds", Rect()),
      Rect(1.375f, 0.125f, 1.25f, 0.75f), "save as");

  struct Case
  {
    const char* address;
    const char* replies;
  };
  const Case cases[] = {
      {"do/paste", ""},
      {"do/revert", ""},
      {"do/cancel_save", ""},
      {"do/cancel_paste", ""},
      {"do/frobnicate", ""},
      {"do/update_paths", ""},
      {"editor/set_param/x", "editor/set_param/x;"},
      {"do/close", "ack;"},
  };
  for (const Case& c : cases)
  {
    MessageList replies;
    menu.handleMessage(Message(c.address), &replies);
    EXPECT_EQ(popuptest::addresses(replies), c.replies) << c.address;
  }
  // Without a reply list the page change still happens.
  PopupFiles& quiet = add<PopupFiles>("quiet_popup");
  openPopup(quiet, Rect(0.5f, 0.5f, 1, 1), Rect(5, 2, 4, 1.75f));
  frames(quiet, 7, 40);
  quiet.handleMessage(Message("do/save"), nullptr);
  EXPECT_EQ(quiet.pageStack().back(), Path("menu/save"));
}

TEST_F(PopupFrameTest, StarBecomesTheTargetInChildReplies)
{
  PopupFiles& menu = add<PopupFiles>("files_popup");
  openPopup(menu, Rect(0.5f, 0.5f, 1, 1), Rect(3, 1, 4, 1.75f), true, "osc/ratio");
  frames(menu, 7, 40);
  // A child whose reply is meant for the editor, addressed with "*".
  menu.findChild("menu/home/save_button")->setProperty("action", Value("x"));
  class Replier : public ko::Widget
  {
   public:
    using Widget::Widget;
    MessageList processGUIEvent(const ko::GUICoordinates&, GUIEvent) override
    {
      return {Message("editor/set_param/*/lfo/rate", Value(0.5f), 0)};
    }
  };
  menu.children.addWidget<Replier>(
      "menu/home/replier",
      {{"bounds", rect(0, 0, 4, 1.75f)}, {"visible", Value(true)}, {"z", Value(-5.f)}});
  const MessageList r = menu.processGUIEvent(context().coords, event("down", 4.f, 1.5f));
  EXPECT_EQ(popuptest::addresses(r), "editor/set_param/osc/ratio/lfo/rate;");
}
