// The buttons' press model and replies, and the sizes they draw at.
#include <gtest/gtest.h>

#include <string>

#include "WidgetsTestSupport.h"
#include "gui/widgets/Buttons.h"
#include "params/ParameterDescription.h"

using ko::Path;
using ko::Vec2;
using widgets_test::Canvas;
using widgets_test::color;
using widgets_test::rect;

namespace
{
// Builds an event with only its type and position set; every other field keeps the GUIEvent
// default.
GUIEvent event(const char* type, float x, float y)
{
  GUIEvent e;
  e.type = Symbol(type);
  e.position = Vec2(x, y);
  return e;
}

// Joins each reply's address as slash-separated text followed by a semicolon, so no replies give
// "" and a lone acknowledgement gives "ack;". Comparing one string shows the whole reply list when
// a check fails.
std::string addresses(const MessageList& list)
{
  std::string out;
  for (const Message& m : list)
  {
    const ko::TextFragment t = ko::pathToText(m.address, '/');
    out += std::string(t.getText(), t.byteLength()) + ";";
  }
  return out;
}

// Each event goes in with default-constructed GUICoordinates, and the widget answers with the
// messages it produces.
MessageList send(ko::Widget& w, const char* type, float x, float y)
{
  return w.processGUIEvent(ko::GUICoordinates{}, event(type, x, y));
}
}  // namespace

// Each row sends one event and then checks both the reply text and the pressed flag. The action is
// sent only on an "up" over the button that follows a press. The rows also probe the edges: x = 1
// and x = 2.99 count as over the button, and x = 3 does not.
TEST(Buttons, TextButtonActsOnlyWhenReleasedOverIt)
{
  ko::TextButton b({{"bounds", rect(1, 1, 2, 1)}, {"action", Value("save_as")}});
  struct Step
  {
    const char* type;
    float x, y;
    const char* replies;
    bool pressed;
  };
  // Pressed, dragged off (looks released), back on, off again, released off.
  const Step gesture[] = {
      {"down", 1.5f, 1.5f, "ack;", true},
      {"drag", 4.f, 1.5f, "", false},
      {"drag", 2.9f, 1.9f, "", true},
      {"drag", 3.f, 1.5f, "", false},
      {"up", 3.f, 1.5f, "", false},
      {"down", 1.f, 1.f, "ack;", true},
      {"up", 2.99f, 1.99f, "do/save_as;", false},
  };
  for (const Step& s : gesture)
  {
    // The event type and x are printed on a failure to tell which row broke.
    EXPECT_EQ(addresses(send(b, s.type, s.x, s.y)), s.replies) << s.type << " " << s.x;
    EXPECT_EQ(b.pressed, s.pressed) << s.type << " " << s.x;
  }
  // Once disabled, every event type is answered with a bare "ack" and nothing more, even at (9,
  // 9), far outside the bounds.
  b.setProperty("enabled", Value(false));
  for (const char* type : {"down", "up", "drag", "scroll"})
    EXPECT_EQ(addresses(send(b, type, 9.f, 9.f)), "ack;") << type;
}

// Unlike the text button, the push button sends its action on the press, under "controller/do/".
// It keeps its pressed colour for a fixed time rather than for as long as it is held.
TEST(Buttons, PushButtonSendsAtThePressAndShowsItsColourFor250ms)
{
  ko::PushButton b({{"bounds", rect(0, 0, 1, 1)},
                    {"action", Value("reset_space_partials")},
                    {"size", Value(0.5f)},
                    {"color", color(1, 0, 0, 1)},
                    {"track", color(0, 0, 1, 1)}});
  EXPECT_EQ(addresses(send(b, "down", 0.5f, 0.5f)), "controller/do/reset_space_partials;");
  EXPECT_EQ(addresses(send(b, "drag", 5.f, 5.f)), "");
  EXPECT_TRUE(b.pressed);  // drags are ignored
  Canvas canvas;
  canvas.draw(b, 60.f);
  ASSERT_FALSE(canvas.nvg.fills.empty());
  EXPECT_FLOAT_EQ(canvas.nvg.fills[0].color.r, 1.f);
  const auto& box = canvas.nvg.fills[0].bounds;
  EXPECT_NEAR(box.maxX - box.minX, 30.f, 0.6f);  // 0.5 x 60
  // Clearing dirty first lets the two animate calls show exactly when the button asks to be
  // redrawn. After 249 ms it is still clean, and one more millisecond (250 in all) marks it dirty.
  b.dirty = false;
  b.animate(249, canvas.context(60.f));
  EXPECT_FALSE(b.dirty);
  b.animate(1, canvas.context(60.f));
  EXPECT_TRUE(b.dirty);
  canvas.draw(b, 60.f);
  EXPECT_FLOAT_EQ(canvas.nvg.fills[0].color.b, 1.f);  // idle colour while still held
  // The release sends nothing because the action already went out on the press, and pressTime goes
  // back to -1.
  EXPECT_EQ(addresses(send(b, "up", 0.5f, 0.5f)), "");
  EXPECT_EQ(b.pressTime, -1);
}

TEST(Buttons, ToggleFlipsItsParameterAsOneCompleteEdit)
{
  struct Case
  {
    float before, after;
  };
  // Normalized values up to 0.5 flip to 1 and values above 0.5 flip to 0, so 0.5 becomes 1 while
  // 0.51 becomes 0.
  const Case cases[] = {{0.f, 1.f}, {0.5f, 1.f}, {0.51f, 0.f}, {1.f, 0.f}};
  for (const Case& c : cases)
  {
    // A fresh toggle for each case keeps one case's pressed state and value from reaching the
    // next.
    ko::ToggleButton t({{"bounds", rect(0, 0, 1, 1)}, {"param", Value("input/unison")}});
    t.setupParams();
    t.params.setNormalizedValue("input/unison", Value(c.before));
    // The press only acknowledges; the flip and its single message come on the release.
    EXPECT_EQ(addresses(send(t, "down", 0.5f, 0.5f)), "ack;");
    const MessageList r = send(t, "up", 0.5f, 0.5f);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].address, Path("editor/set_param/input/unison"));
    EXPECT_EQ(r[0].value, Value(c.after)) << c.before;
    // Begin and end of a gesture: the host records the flip for automation.
    EXPECT_EQ(r[0].flags, 3u);
    // The toggle's own parameter copy takes the new value, as well as the message carrying it.
    EXPECT_FLOAT_EQ(t.params.getNormalizedFloatValue("input/unison"), c.after);
  }
  // A disabled toggle acknowledges the release but sends no edit, and its value stays at 0 after
  // setupParams.
  ko::ToggleButton off(
      {{"bounds", rect(0, 0, 1, 1)}, {"param", Value("input/unison")}, {"enabled", Value(false)}});
  off.setupParams();
  EXPECT_EQ(addresses(send(off, "up", 0.5f, 0.5f)), "ack;");
  EXPECT_FLOAT_EQ(off.params.getNormalizedFloatValue("input/unison"), 0.f);
}

TEST(Buttons, ToggleDrawsItsSquareAndGlowRings)
{
  ko::ToggleButton t({{"bounds", rect(0, 0, 1, 1)},
                      {"param", Value("gates/lopass")},
                      {"size", Value(0.3f)},
                      {"color", color(0, 1, 0, 1)},
                      {"indicator", color(1, 1, 1, 1)}});
  t.setupParams();
  Canvas canvas;
  canvas.draw(t, 60.f);
  ASSERT_FALSE(canvas.nvg.fills.empty());
  const auto& square = canvas.nvg.fills[0].bounds;
  // At 60 pixels per unit the 1 x 1 bounds are 60 pixels wide. Size 0.3 gives an 18-pixel square,
  // centred at (60 - 18) / 2 = 21.
  EXPECT_NEAR(square.maxX - square.minX, 18.f, 0.01f);
  EXPECT_NEAR(square.minX, 21.f, 0.01f);
  // The outline, then two glow rings (n = -2).
  EXPECT_EQ(canvas.nvg.strokes.size(), 3u);
}

// Without a popup, the button sends its action on release as the text button does. With "popup",
// the release sends eight popup messages instead, and editor_message comes just before
// request_popup.
TEST(Buttons, SVGButtonSendsItsCommandOrThePopupRequest)
{
  ko::SVGButton plain({{"bounds", rect(0, 0, 1, 1)}, {"action", Value("close")}});
  EXPECT_EQ(addresses(send(plain, "down", 0.5f, 0.5f)), "ack;");
  EXPECT_EQ(addresses(send(plain, "up", 0.5f, 0.5f)), "do/close;");

  ko::SVGButton masthead({{"bounds", rect(0, 0, 2.25f, 0.5f)},
                          {"image", Value("masthead")},
                          {"popup", Value("message_popup")},
                          {"editor_message", Value("do/display_version")},
                          {"target_offset", Value(Matrix{0.5f, -0.25f})}});
  // The press's reply is not checked here, because the whole popup sequence comes on the release.
  send(masthead, "down", 1.f, 0.25f);
  const MessageList r = send(masthead, "up", 1.f, 0.25f);
  EXPECT_EQ(addresses(r),
            "editor/do/set_popup_widget;editor/set_popup_prop/modal_param;"
            "editor/set_popup_prop/target_click_position;editor/set_popup_prop/target_bounds;"
            "editor/set_popup_prop/float_side;editor/set_popup_prop/text_color;"
            "editor/do/display_version;editor/do/request_popup;");
  ASSERT_EQ(r.size(), 8u);
  EXPECT_EQ(r[0].value, Value("message_popup"));
  // target_bounds is the target_offset followed by the width and height of the bounds, 2.25 and
  // 0.5.
  EXPECT_EQ(r[3].value, Value(Matrix{0.5f, -0.25f, 2.25f, 0.5f}));
  EXPECT_EQ(r[4].value, Value("bottom"));
  EXPECT_EQ(r[7].value, Value(1.f));
}
