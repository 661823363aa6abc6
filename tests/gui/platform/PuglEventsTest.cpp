/*
 * Checks how ko::puglEventToGUIEvent turns raw Pugl button, motion, scroll and key events into
 * GUIEvents. It keeps a PuglInputState across calls and takes a content scale. The first test
 * feeds one ordered sequence through a single state object and compares every field of each event
 * made. The second test checks that a release ends the drag and that a scale of zero counts as
 * one. Helpers build each event with root coordinates offset from the window coordinates, so the
 * expected screen position can be computed.
 */
#include "gui/platform/PuglEvents.h"

#include <gtest/gtest.h>

using ko::PuglInputState;

namespace
{
// Root coordinates are the window position plus (100, 40), so the expected screen position is
// (position + (100, 40)) / scale.
PuglEvent button(bool press, uint32_t b, double x, double y, uint32_t mods = 0)
{
  PuglEvent e{};
  e.button.type = press ? PUGL_BUTTON_PRESS : PUGL_BUTTON_RELEASE;
  e.button.button = b;
  e.button.x = x;
  e.button.y = y;
  e.button.xRoot = x + 100;
  e.button.yRoot = y + 40;
  e.button.state = mods;
  return e;
}

PuglEvent motion(double x, double y, uint32_t mods = 0)
{
  PuglEvent e{};
  e.motion.type = PUGL_MOTION;
  e.motion.x = x;
  e.motion.y = y;
  e.motion.xRoot = x + 100;
  e.motion.yRoot = y + 40;
  e.motion.state = mods;
  return e;
}

// Scroll and key events use fixed window positions (7, 9) and (3, 4), with root coordinates offset
// by the same (100, 40).
PuglEvent scroll(double dx, double dy, uint32_t mods = 0)
{
  PuglEvent e{};
  e.scroll.type = PUGL_SCROLL;
  e.scroll.x = 7;
  e.scroll.y = 9;
  e.scroll.xRoot = 107;
  e.scroll.yRoot = 49;
  e.scroll.dx = dx;
  e.scroll.dy = dy;
  e.scroll.state = mods;
  return e;
}

PuglEvent key(uint32_t k, uint32_t mods = 0)
{
  PuglEvent e{};
  e.key.type = PUGL_KEY_PRESS;
  e.key.key = k;
  e.key.x = 3;
  e.key.y = 4;
  e.key.xRoot = 103;
  e.key.yRoot = 44;
  e.key.state = mods;
  return e;
}
}  // namespace

TEST(PuglEvents, SequencesBecomeTheRightGuiEvents)
{
  struct Step
  {
    PuglEvent in;
    const char* type;  // nullptr: no event
    ko::Vec2 position;
    uint32_t modifiers;
    ko::Vec2 delta;
    uint32_t keyCode;
  };
  const uint32_t shift = PUGL_MOD_SHIFT, ctrl = PUGL_MOD_CTRL, alt = PUGL_MOD_ALT,
                 super = PUGL_MOD_SUPER;
  // The steps share one state, so a motion is a "drag" only between a left press and its release.
  // The expected modifiers give shift 1, ctrl 2 and super 8, while Alt maps to nothing: ctrl|super
  // gives 2 + 8 = 10. Scroll deltas come out negated.
  const Step steps[] = {
      {motion(5, 5), nullptr, {}, 0, {}, 0},                         // hovering
      {button(true, 0, 10, 20, shift), "down", {10, 20}, 1, {}, 0},  // left press
      {motion(12, 22, shift | alt), "drag", {12, 22}, 1, {}, 0},     // Alt is dropped
      {button(false, 0, 12, 22, super), "up", {12, 22}, 8, {}, 0},
      {motion(14, 24), nullptr, {}, 0, {}, 0},                // no button: nothing
      {button(true, 1, 30, 40), "down", {30, 40}, 2, {}, 0},  // right button adds 2
      {motion(31, 41), nullptr, {}, 0, {}, 0},                // right drag: nothing
      {button(false, 1, 31, 41, ctrl), "up", {31, 41}, 2, {}, 0},
      {button(true, 2, 1, 1), nullptr, {}, 0, {}, 0},                  // middle button: nothing
      {scroll(0, 1), "scroll", {7, 9}, 0, {0, -1}, 0},                 // wheel up
      {scroll(0, -1, ctrl | super), "scroll", {7, 9}, 10, {0, 1}, 0},  // wheel down
      {scroll(1, 0), "scroll", {7, 9}, 0, {-1, 0}, 0},
      {scroll(0, 0), nullptr, {}, 0, {}, 0},
      {key(PUGL_KEY_DELETE), "keydown", {3, 4}, 0, {}, 127},
      {key(PUGL_KEY_BACKSPACE, shift), "keydown", {3, 4}, 1, {}, 127},
      {key('a'), "keydown", {3, 4}, 0, {}, 'a'},
  };
  PuglInputState state;
  int i = 0;
  for (const Step& s : steps)
  {
    GUIEvent e;
    // At scale 2, a press at (10, 20) has root (110, 60) and screen position (55, 30) in points.
    const bool made = ko::puglEventToGUIEvent(s.in, 2.f, state, e);
    // ASSERT rather than EXPECT, because once one step makes or drops an event wrongly, the state
    // that later steps depend on is off.
    ASSERT_EQ(made, s.type != nullptr) << "step " << i;
    if (made)
    {
      EXPECT_EQ(e.type, Symbol(s.type)) << "step " << i;
      EXPECT_EQ(e.position, s.position) << "step " << i;
      EXPECT_EQ(e.modifiers, s.modifiers) << "step " << i;
      EXPECT_EQ(e.delta, s.delta) << "step " << i;
      EXPECT_EQ(e.keyCode, s.keyCode) << "step " << i;
      // Key events carry no screen position, so it stays at (0, 0).
      if (e.type == Symbol("keydown"))
        EXPECT_EQ(e.screenPosition, ko::Vec2(0, 0)) << "step " << i;
      else
        EXPECT_EQ(e.screenPosition, (s.position + ko::Vec2(100, 40)) / 2.f)
            << "step " << i;  // points
    }
    ++i;
  }
}

TEST(PuglEvents, ReleaseEndsTheDragAndBadScalesCountAsOne)
{
  PuglInputState state;
  GUIEvent e;
  // The root is (101, 41), and it is unchanged only because a scale of 0 is treated as 1.
  ASSERT_TRUE(ko::puglEventToGUIEvent(button(true, 0, 1, 1), 0.f, state, e));
  EXPECT_EQ(e.screenPosition, ko::Vec2(101, 41));  // scale 0 is taken as 1
  EXPECT_TRUE(ko::puglEventToGUIEvent(motion(2, 2), 1.f, state, e));
  ASSERT_TRUE(ko::puglEventToGUIEvent(button(false, 0, 2, 2), 1.f, state, e));
  // The left release cleared the drag, so plain motion now makes no event.
  EXPECT_FALSE(ko::puglEventToGUIEvent(motion(3, 3), 1.f, state, e));
}
