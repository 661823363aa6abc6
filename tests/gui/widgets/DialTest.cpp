// The dial's arithmetic and gestures, with its own parameter copy and a
// manual clock for the scroll gesture's timer.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/SharedInstance.h"
#include "core/Timers.h"
#include "WidgetsTestSupport.h"
#include "gui/widgets/Dial.h"

using ko::Dial;
using ko::Path;
using ko::Vec2;

namespace
{
// At 100 pixels per unit, the 0.1-unit drag steps below are 10 pixels each, and 0.05 units is 5
// pixels.
constexpr float kG = 100.f;  // pixels per grid unit

Value rect(float x, float y, float w, float h)
{
  return Value(Matrix{x, y, w, h});
}

std::string addressOf(const Message& m)
{
  const ko::TextFragment t = ko::pathToText(m.address, '/');
  return std::string(t.getText(), t.byteLength());
}

// Each test runs on a manual clock. The shared Timers read nowUs_, so scroll-gesture timeouts fire
// only when advanceMs moves time forward.
class DialTest : public ::testing::Test
{
 protected:
  DialTest()
  {
    // The clock lambda captures this. The destructor sets an empty clock, so the shared Timers do
    // not keep calling into a fixture that no longer exists.
    timers_->setClock([this] { return nowUs_; });
    timers_->start();
    // Events are read at 100 pixels per grid unit with no display scaling, and the pixel
    // thresholds in the tests below rely on this.
    coords_.gridSizeInPixels = kG;
    coords_.displayScale = 1.f;
  }
  ~DialTest() override { timers_->setClock({}); }

  // A dial at (0, 0, 2, 2) (centre (1, 1)) on "p", 0 to 10, default 5.
  std::unique_ptr<Dial> makeDial(std::initializer_list<ko::NamedValue> extra = {})
  {
    // Extra properties go in through setProperty before the parameter is described and before
    // setupParams runs.
    auto d = std::make_unique<Dial>(
        std::initializer_list<ko::NamedValue>{{"param", Value("p")}, {"bounds", rect(0, 0, 2, 2)}});
    for (const auto& nv : extra)
      d->setProperty(nv.name, nv.value);
    ko::ParameterDescription desc;
    desc.setProperty("name", Value("p"));
    // A range of 0 to 10 with default 5 makes the normalized default 0.5, the value a Command
    // release resets to.
    desc.setProperty("range", Value(Matrix{0.f, 10.f}));
    desc.setProperty("plaindefault", Value(5.f));
    d->params.addParameter(desc, "p");
    // Every dial starts at 0.3, so a scroll step of 0.04 reads as 0.34 going up or 0.26 going
    // down.
    d->params.setNormalizedValue("p", Value(0.3f));
    d->setupParams();
    return d;
  }

  GUIEvent event(const char* type, float x, float y, uint32_t modifiers = 0, float dy = 0.f)
  {
    GUIEvent e;
    e.type = Symbol(type);
    e.position = Vec2(x, y);
    e.modifiers = modifiers;
    e.delta = Vec2(0.f, dy);
    return e;
  }

  // Time moves in 16 ms frames with a tick after each one, so a request is rounded up to whole
  // frames. For example, 100 gives 7 frames (112 ms), 208 gives 13 frames and 64 gives 4.
  void advanceMs(int ms)
  {
    for (int t = 0; t < ms; t += 16)
    {
      nowUs_ += 16000;
      timers_->tick();
    }
  }

  SharedInstanceRef<Timers> timers_;
  int64_t nowUs_{1000000};
  ko::GUICoordinates coords_;
};
}  // namespace

// The fraction runs along the arc from a0 to a1, and -1 marks a point off the arc. That covers
// points too near the centre, points at or past the outer radius, and points in the gap from a1
// round to a0. Left (0.2) and top (0.6) are a quarter turn apart, so the arc spans 225 degrees and
// reaches a1 at the right.
TEST_F(DialTest, PointsOnTheArc)
{
  auto d = makeDial();
  struct Case
  {
    Vec2 p;
    float t;
    const char* what;
  };
  for (const Case& c :
       {Case{{-0.5f, 0.f}, 0.2f, "left of the centre"}, Case{{0.f, -0.5f}, 0.6f, "above"},
        Case{{0.5f, 0.f}, -1.f, "right: at a1"}, Case{{0.f, 0.5f}, -1.f, "below: past a1"},
        Case{{-0.04f, 0.f}, -1.f, "at the centre"}, Case{{-1.f, 0.f}, -1.f, "at the outer radius"},
        Case{{-0.99f, 0.f}, 0.2f, "just inside it, beyond r0"}})
    EXPECT_NEAR(d->pointToArcFraction(c.p), c.t, 1e-5f) << c.what;
}

TEST_F(DialTest, SnapsToTheNearestDetent)
{
  struct Case
  {
    std::vector<float> detents;  // normalized
    float v;
    float snapped;
  };
  auto d = makeDial();
  // Snapping picks the nearest detent, and an empty list leaves the value alone. On a tie (0.5,
  // between 0.25 and 0.75) the earlier detent wins. 0.7 goes to 0.9, which is 0.2 away, rather
  // than to 0.4, which is 0.3 away.
  for (const Case& c : {Case{{}, 0.37f, 0.37f}, Case{{0.5f}, 0.1f, 0.5f},
                        Case{{0.25f, 0.75f}, 0.5f, 0.25f}, Case{{0.2f, 0.4f, 0.9f}, 0.7f, 0.9f}})
  {
    // Snapping is on only while the "detents" property exists. The normalized list is then set
    // directly, so the property's content does not matter here.
    d->properties.add("detents", Value(Matrix{0.f}));
    d->detents = c.detents;
    EXPECT_FLOAT_EQ(d->snapToDetents(c.v), c.snapped);
  }
  d->properties.findOrAddNode("detents").value = Value();
  auto plain = makeDial();
  plain->detents = {0.5f};
  EXPECT_FLOAT_EQ(plain->snapToDetents(0.1f), 0.1f) << "no \"detents\" property: no snapping";
}

TEST_F(DialTest, DetentsAreConvertedFromRealUnits)
{
  // On the 0 to 10 range, the real detents 0, 5 and 10 become 0, 0.5 and 1.
  auto d = makeDial({{"detents", Value(Matrix{0.f, 5.f, 10.f})}});
  ASSERT_EQ(d->detents.size(), 3u);
  EXPECT_FLOAT_EQ(d->detents[1], 0.5f);
}

TEST_F(DialTest, PressDragAndRelease)
{
  struct Case
  {
    uint32_t modifiers;
    bool detents;
    float end;
  };
  // Press left of the centre (0.2), drag 100 pixels up.
  for (const Case& c :
       {Case{0, false, 0.7f}, Case{1, false, 0.25f}, Case{0, true, 0.5f}, Case{1, true, 0.225f}})
  {
    // Ten drags of 0.1 units make 100 pixels up. Without detents this adds 0.5 (0.2 to 0.7), or a
    // tenth of it with modifier 1 (0.25). With detents, the press value 0.2 is sent snapped to 0,
    // and the release sends 0.45 snapped to 0.5. With the modifier as well, the release sends
    // 0.225 unsnapped.
    auto d = c.detents ? makeDial({{"detents", Value(Matrix{0.f, 5.f, 10.f})}}) : makeDial();
    auto down = d->processGUIEvent(coords_, event("down", 0.5f, 1.f, c.modifiers));
    ASSERT_EQ(down.size(), 1u);
    // The press opens the host gesture with flag 1 and the release closes it with flag 2, whereas
    // the toggle's single edit carries both as 3.
    EXPECT_EQ(down[0].flags, 1u);
    EXPECT_FLOAT_EQ(down[0].value.getFloatValue(), c.detents ? 0.f : 0.2f);
    EXPECT_TRUE(d->engaged);
    for (int i = 1; i <= 10; ++i)
      d->processGUIEvent(coords_, event("drag", 0.5f, 1.f - 0.1f * float(i), c.modifiers));
    EXPECT_NEAR(d->dragValue, c.detents ? (c.modifiers ? 0.225f : 0.45f) : c.end, 1e-5f);
    auto up = d->processGUIEvent(coords_, event("up", 0.5f, 0.f, c.modifiers));
    ASSERT_EQ(up.size(), 1u);
    EXPECT_EQ(up[0].flags, 2u);
    EXPECT_NEAR(up[0].value.getFloatValue(), c.end, 1e-5f);
    EXPECT_FALSE(d->engaged);
  }
  // The drag value stays inside [0, 1].
  auto d = makeDial();
  // From the press point, six units up clamps the drag value at 1 and fourteen units down clamps
  // it at 0.
  d->processGUIEvent(coords_, event("down", 0.5f, 1.f));
  d->processGUIEvent(coords_, event("drag", 0.5f, -5.f));
  EXPECT_FLOAT_EQ(d->dragValue, 1.f);
  d->processGUIEvent(coords_, event("drag", 0.5f, 15.f));
  EXPECT_FLOAT_EQ(d->dragValue, 0.f);
}

TEST_F(DialTest, ACommandReleaseResetsToTheDefault)
{
  auto d = makeDial();
  d->processGUIEvent(coords_, event("down", 0.5f, 1.f));
  // With Command held, the release ends the gesture at the default 0.5 (5 on 0 to 10) whatever the
  // drag did, and dragValue follows it.
  auto up = d->processGUIEvent(coords_, event("up", 0.5f, 1.f, ko::guiModifiers::kCommand));
  ASSERT_EQ(up.size(), 1u);
  EXPECT_EQ(up[0].flags, 2u);
  EXPECT_FLOAT_EQ(up[0].value.getFloatValue(), 0.5f);
  EXPECT_FLOAT_EQ(d->dragValue, 0.5f);
}

TEST_F(DialTest, TwoScrollStepsMakeOneGesture)
{
  // A wheel delta of -1 raises the value by 0.04 (0.3 to 0.34) and opens the gesture. A later step
  // inside the same gesture carries flag 0, and a timer after the last step brings the end.
  auto d = makeDial();
  DrawContext dc;
  auto first = d->processGUIEvent(coords_, event("scroll", 1.f, 1.f, 0, -1.f));
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].flags, 1u);
  EXPECT_NEAR(first[0].value.getFloatValue(), 0.34f, 1e-5f);
  advanceMs(100);
  auto second = d->processGUIEvent(coords_, event("scroll", 1.f, 1.f, 0, -1.f));
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(second[0].flags, 0u);
  // Measured from the second step, the gesture is still open 208 ms later and has ended 272 ms
  // later, with flag 2 at 0.38. The timeout therefore lies between the two.
  advanceMs(208);
  EXPECT_TRUE(d->animate(16, dc).empty()) << "ended too early";
  advanceMs(64);
  auto end = d->animate(16, dc);
  ASSERT_EQ(end.size(), 1u);
  EXPECT_EQ(end[0].flags, 2u);
  EXPECT_NEAR(end[0].value.getFloatValue(), 0.38f, 1e-5f);
  EXPECT_FALSE(d->engaged);

  // A press during a scroll gesture ends it first.
  d->processGUIEvent(coords_, event("scroll", 1.f, 1.f, 0, 1.f));
  // The pending scroll gesture is closed (flag 2) before the press opens its own gesture (flag 1),
  // both in one reply.
  auto down = d->processGUIEvent(coords_, event("down", 1.f, 1.f));
  ASSERT_EQ(down.size(), 2u);
  EXPECT_EQ(down[0].flags, 2u);
  EXPECT_EQ(down[1].flags, 1u);
  // Shift scrolls a tenth as far; reverse scrolling turns it round.
  auto fine = makeDial();
  // Modifier 1 scales the step down to 0.004, so 0.3 becomes 0.304.
  auto s = fine->processGUIEvent(coords_, event("scroll", 1.f, 1.f, 1, -1.f));
  EXPECT_NEAR(s[0].value.getFloatValue(), 0.304f, 1e-5f);
  DrawContext reversed;
  ko::PropertyTree style;
  style.setProperty("reverse_scroll", Value(1.f));
  reversed.style = &style;
  auto rev = makeDial();
  // animate reads reverse_scroll from the style, so it has to run before the event. The same -1
  // step then lowers the value to 0.26.
  rev->animate(0, reversed);
  s = rev->processGUIEvent(coords_, event("scroll", 1.f, 1.f, 0, -1.f));
  EXPECT_NEAR(s[0].value.getFloatValue(), 0.26f, 1e-5f);
}

TEST_F(DialTest, PopupRequests)
{
  // A left press asks for the popup after click-and-hold, before the begin.
  auto d = makeDial({{"trigger_popup", Value(1.f)}});
  // With no bounds property, the popup's target_bounds come out as all zeros.
  d->properties.findOrAddNode("bounds").value = Value();
  // A left press sends the learn request and the popup set-up before the parameter's begin edit.
  // Here request_popup carries 0, the click-and-hold form.
  auto down = d->processGUIEvent(coords_, event("down", 0.5f, 1.f));
  std::vector<std::string> run;
  for (const Message& m : down)
    run.push_back(addressOf(m));
  const std::vector<std::string> expected = {"controller/set_prop/learn_param",
                                             "editor/do/set_popup_widget",
                                             "editor/set_popup_prop/modal_param",
                                             "editor/set_popup_prop/target_bounds",
                                             "editor/set_popup_prop/target_click_position",
                                             "editor/set_popup_prop/float_side",
                                             "editor/set_popup_prop/indicator_color",
                                             "editor/set_popup_prop/click_and_hold_time",
                                             "editor/do/request_popup",
                                             "editor/set_param/p"};
  EXPECT_EQ(run, expected);
  EXPECT_EQ(down[1].value.getTextValue(), ko::TextFragment("param_popup"));
  EXPECT_EQ(down[3].value, Value(Matrix{0.f, 0.f, 0.f, 0.f})) << "no bounds";
  EXPECT_EQ(down[5].value.getTextValue(), ko::TextFragment("bottom"));
  EXPECT_EQ(down[6].value, Value(Matrix{0.8f, 0.8f, 0.8f, 1.f}));
  EXPECT_EQ(down[8].value.getFloatValue(), 0.f);

  // A drag of exactly 5 pixels keeps the request; more cancels, every time.
  auto count = [](const MessageList& l)
  {
    int n = 0;
    for (const Message& m : l)
      n += addressOf(m) == "editor/do/cancel_popup" ? 1 : 0;
    return n;
  };
  // The drag is measured from the press point. 0.05 units (5 pixels) keeps the request, and 6
  // pixels cancels it. Every later move, and the release too, sends the cancel again.
  EXPECT_EQ(count(d->processGUIEvent(coords_, event("drag", 0.5f, 1.05f))), 0);
  EXPECT_EQ(count(d->processGUIEvent(coords_, event("drag", 0.5f, 1.06f))), 1);
  EXPECT_EQ(count(d->processGUIEvent(coords_, event("drag", 0.5f, 1.07f))), 1);
  auto up = d->processGUIEvent(coords_, event("up", 0.5f, 1.07f));
  EXPECT_EQ(count(up), 1);

  // A right press asks nothing on "down" and opens at once on "up".
  auto right = makeDial({{"trigger_popup", Value(1.f)}});
  // Modifier 2 marks a right press, whose press gives one message and whose release gives ten. The
  // ten start with the end edit and finish with request_popup carrying 1, so the popup opens at
  // once.
  EXPECT_EQ(right->processGUIEvent(coords_, event("down", 0.5f, 1.f, 2)).size(), 1u);
  up = right->processGUIEvent(coords_, event("up", 0.5f, 1.f, 2));
  ASSERT_EQ(up.size(), 10u);
  EXPECT_EQ(up[0].flags, 2u);
  EXPECT_EQ(addressOf(up.back()), "editor/do/request_popup");
  EXPECT_EQ(up.back().value.getFloatValue(), 1.f);

  // Without "trigger_popup" nothing of the protocol is sent.
  auto none = makeDial();
  // Without trigger_popup, a press, drag and release with modifier 2 produce nothing but edits of
  // the parameter.
  for (const char* type : {"down", "drag", "up"})
    for (const Message& m : none->processGUIEvent(coords_, event(type, 0.5f, 1.5f, 2)))
      EXPECT_EQ(addressOf(m), "editor/set_param/p");
}

TEST_F(DialTest, DisabledOrUnboundInput)
{
  // A disabled dial returns no messages for any event, not even an acknowledgement.
  auto d = makeDial({{"enabled", Value(0.f)}});
  for (const char* type : {"down", "drag", "up", "scroll"})
    EXPECT_TRUE(d->processGUIEvent(coords_, event(type, 0.5f, 1.f, 0, 1.f)).empty()) << type;
  // Signals: the first float in real units; a short or foreign value is ignored.
  auto s = makeDial({{"signal_name", Value("sig")}});
  const float real = 2.5f;
  s->dirty = false;
  // The blob's first float is a real value: 2.5 on 0 to 10 is 0.25 normalized, and the dial marks
  // itself dirty.
  s->receiveSignal(Value(&real, sizeof real), Symbol("sig"));
  EXPECT_FLOAT_EQ(s->signalValue, 0.25f);
  EXPECT_TRUE(s->dirty);
  const uint8_t shortBlob[2] = {1, 2};
  // A blob shorter than a float, and a plain float value, both leave signalValue unchanged.
  s->receiveSignal(Value(shortBlob, 2), Symbol("sig"));
  s->receiveSignal(Value(7.f), Symbol("sig"));
  EXPECT_FLOAT_EQ(s->signalValue, 0.25f);
}

namespace
{
// Counts the fills of one exact colour, which tells the value sector (blue) apart from the
// indicator (red).
int fillsOf(const widgets_test::Canvas& canvas, NVGcolor c)
{
  int n = 0;
  for (const auto& f : canvas.nvg.fills)
    n += widgets_test::sameColor(f.color, c) ? 1 : 0;
  return n;
}
}  // namespace

TEST_F(DialTest, DrawingEdgeCases)
{
  const NVGcolor blue = nvgRGBAf(0.f, 0.f, 1.f, 1.f), red = nvgRGBAf(1.f, 0.f, 0.f, 1.f);
  widgets_test::Canvas canvas;
  canvas.style.setProperty("dial_fill_opacity", widgets_test::color(1, 1, 1, 1));
  auto dial = [&](std::initializer_list<ko::NamedValue> extra, float v)
  {
    auto d = makeDial(extra);
    d->setProperty("color", widgets_test::color(0, 0, 1, 1));
    d->setProperty("indicator", widgets_test::color(1, 0, 0, 1));
    d->params.setNormalizedValue("p", Value(v));
    canvas.draw(*d, 50.f);
  };
  // A full circle: the background is a disc of radius r0 = 37.5 round (50, 50).
  dial({{"a0", Value(1.5707964f)}, {"a1", Value(7.853982f)}, {"hilight", Value(1.f)}}, 0.3f);
  ASSERT_FALSE(canvas.nvg.fills.empty());
  // Drawn at 50 pixels per unit, the 2 x 2 dial is 100 pixels square around (50, 50), so the disc
  // spans 12.5 to 87.5 on both axes.
  EXPECT_TRUE(widgets_test::nearBox(canvas.nvg.fills[0].bounds, {12.5f, 12.5f, 87.5f, 87.5f}, 1.f))
      << widgets_test::toString(canvas.nvg.fills[0].bounds);
  // The hilight ring is found among all the strokes by its grey colour.
  bool ring = false;
  for (const auto& s : canvas.nvg.strokes)
    ring = ring || widgets_test::sameColor(s.color, nvgRGBAf(0.5f, 0.5f, 0.5f, 1.f));
  EXPECT_TRUE(ring) << "the hilight ring";

  struct Case
  {
    const char* what;
    bool bipolar;
    float v;
    bool enabled;
    int sectors;
    int indicators;
  };
  for (const Case& c :
       {Case{"plain", false, 0.3f, true, 1, 1},
        Case{"bipolar at the middle", true, 0.5f, true, 0, 1},
        Case{"bipolar above", true, 0.8f, true, 1, 1}, Case{"disabled", false, 0.3f, false, 0, 0}})
  {
    // A bipolar dial draws no sector at the middle but does draw one above it. A disabled dial
    // draws neither a sector nor an indicator.
    dial({{"bipolar", Value(c.bipolar)}, {"enabled", Value(c.enabled)}}, c.v);
    EXPECT_EQ(fillsOf(canvas, blue), c.sectors) << c.what;
    EXPECT_EQ(fillsOf(canvas, red), c.indicators) << c.what;
    EXPECT_TRUE(canvas.nvg.texts.empty()) << "no font, no text";
  }

  struct Ticks
  {
    float ticks;
    size_t marks;
  };
  for (const Ticks& t : {Ticks{1, 1}, Ticks{5, 5}, Ticks{0, 0}, Ticks{-2, 0}})
  {
    // At feature scale 4 the marks are 200 / 128 pixels wide.
    dial({{"ticks", Value(t.ticks)}, {"feature_scale", Value(4.f)}}, 0.3f);
    // Tick marks are told from other strokes by their width, 4 x 50 / 128 pixels. One or five
    // ticks draw that many marks, and zero or a negative count draws none.
    size_t marks = 0;
    for (const auto& s : canvas.nvg.strokes)
      if (std::fabs(s.width - 200.f / 128.f) < 1e-4f)
        marks += s.paths.size();
    EXPECT_EQ(marks, t.marks) << t.ticks;
  }
}

// A dial whose parameter has no description (a popup's dial for a setting
// its target lacks) draws nothing, and says so once, not on every frame.
TEST_F(DialTest, AMissingParameterIsReportedOnce)
{
  // The dial's params have no description for this name, so draw has nothing to show.
  Dial d({{"param", Value("no/such")}, {"bounds", rect(0, 0, 2, 2)}});
  d.setupParams();
  DrawContext dc;
  dc.coords = coords_;
  // Standard output is captured over 30 frames, and a single line proves the report is not
  // repeated on every frame.
  testing::internal::CaptureStdout();
  for (int frame = 0; frame < 30; ++frame)
    d.draw(dc);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "no param no/such\n");
}
