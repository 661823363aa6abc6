// The partials display on the recording NanoVG context: voice states,
// signal blocks, the layer's life, the layer's frame thinning, the loop
// markers and the guards against sets and states that would read past the
// voice tables.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "core/PropertyTree.h"
#include "gui/DrawContext.h"
#include "gui/DrawingResources.h"
#include "support/RecordingNanoVG.h"
#include "tests/editor/displays/PartialsDisplayTestSupport.h"

namespace partials_display_test
{
namespace
{
using ko::test::RecordedStroke;
using ko::test::RecordingNanoVG;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

class PartialsDisplayHeadless : public ::testing::Test
{
 protected:
  void SetUp() override
  {
    bindParameters(display_);
    display_.setColorProperty("indicator_color", nvgRGBAf(1.f, 0.f, 0.f, 1.f));
    place(96.f, 300.f, 90.f);
  }

  // The widget at the origin, W x H pixels at g pixels per grid unit.
  void place(float g, float W, float H)
  {
    g_ = g;
    w_ = W;
    h_ = H;
    display_.setBounds(ko::Rect(0.f, 0.f, W / g, H / g));
  }

  DrawContext context()
  {
    DrawContext dc;
    dc.vg = nvg_.vg();
    dc.resources = &resources_;
    dc.style = &style_;
    dc.coords.gridSizeInPixels = g_;
    return dc;
  }

  void clearRecords()
  {
    nvg_.fills.clear();
    nvg_.strokes.clear();
    nvg_.texts.clear();
  }

  // One animate step, as the platform view runs it before its own frame;
  // the records then hold what the layer's rendering pass drew.
  void animate()
  {
    clearRecords();
    display_.animate(16, context());
  }

  void resizeAndAnimate()
  {
    display_.resize(context());
    animate();
  }

  // One draw of the widget in a frame of its own.
  void draw()
  {
    nvg_.beginFrame(w_, h_);
    display_.draw(context());
    nvg_.endFrame();
  }

  void give(const ZiruPartials& set) { display_.receiveNamedPointer((void*)&set, "partials"); }

  void found(bool f)
  {
    display_.handleMessage(Message("set_prop/found", Value(f ? 1.f : 0.f)), nullptr);
  }

  // Rendering passes in the records: each begins by clearing the layer with
  // a transparent fill.
  int renderPasses() const
  {
    int n = 0;
    for (const auto& f : nvg_.fills)
      if (f.color.a == 0.f && f.color.r == 0.f)
        ++n;
    return n;
  }

  // The strokes of the layer's partials (black, alpha 0.25 + g/2048).
  const RecordedStroke* partialStrokes() const
  {
    for (const auto& s : nvg_.strokes)
      if (s.color.r == 0.f && std::fabs(s.color.a - (0.25f + g_ / 2048.f)) < 1e-4f)
        return &s;
    return nullptr;
  }

  // The voice ticks (in "indicator_color", red).
  const RecordedStroke* tickStrokes() const
  {
    for (const auto& s : nvg_.strokes)
      if (s.color.r == 1.f && s.width < g_ / 24.f)
        return &s;
    return nullptr;
  }

  RecordingNanoVG nvg_;
  DrawingResources resources_;
  ko::PropertyTree style_;
  ZiruPartialsDisplay display_;
  float g_{96.f}, w_{300.f}, h_{90.f};
};

// ---- voice states ----

TEST_F(PartialsDisplayHeadless, VoiceStatesInterpolateInsideTheFramesAndAreZeroOutside)
{
  // Partial 0 rises in time (the bisected search), partial 1 does not (the
  // search from the start), partial 2 has one frame, partial 3 none.
  const ZiruPartials set =
      makeSet({{{1.f, 2.f, 3.f}, {0.2f, 0.4f, 0.6f}, {10.f, 20.f, 30.f}},
               {{1.f, 3.f, 2.f, 4.f}, {0.2f, 0.6f, 0.4f, 0.8f}, {10.f, 30.f, 20.f, 40.f}},
               {{1.5f}, {0.5f}, {15.f}},
               {{}, {}, {}}});
  give(set);
  resizeAndAnimate();
  display_.handleMessage(Message("do/set_partials_duration", Value(2.f)), nullptr);

  struct Case
  {
    float signal;  // times the duration 2 gives the voice's time
    int partial;
    float amp, freq;
  };
  const Case cases[] = {
      {0.25f, 0, 0.f, 10.f},                         // before the first frame
      {0.5f, 0, 0.f, 10.f},                          // at the first frame: not above it
      {0.75f, 0, 0.3f, 15.f},                        // halfway along the first segment
      {1.f, 0, 0.4f, 20.f},                          // on a frame: the segment that starts there
      {1.25f, 0, 0.5f, 25.f}, {1.5f, 0, 0.f, 30.f},  // at the last frame
      {2.5f, 0, 0.f, 30.f},                          // after it
      {kNaN, 0, 0.f, 10.f},                          // no time at all: as before the first frame
      {1.25f, 1, 0.5f, 25.f},                        // 2.5 lies first below time[1] = 3: segment 0
      {1.75f, 1, 0.7f, 35.f},                        // 3.5: beyond 3 and 2, below 4: segment 2
      {0.75f, 2, 0.f, 0.f},                          // one frame: everything 0
      {0.75f, 3, 0.f, 0.f},                          // no frames
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(testing::Message() << "signal " << c.signal << " partial " << c.partial);
    display_.receiveSignal(signalBlob(1, [&](int, int) { return c.signal; }), "partials_time");
    display_.updateVoiceStates(1);
    const auto s = display_.getVoiceState(0, c.partial);
    EXPECT_NEAR(s.amp, c.amp, 1e-5f);
    EXPECT_NEAR(s.freq, c.freq, 1e-4f);
    if (c.partial < 2 && !std::isnan(c.signal))
    {
      EXPECT_FLOAT_EQ(s.time, 2.f * c.signal);
    }
  }
}

TEST_F(PartialsDisplayHeadless, BisectedAndLinearSearchesAgreeOnRisingTracks)
{
  // Equal times (a step) are where a careless bisection would differ.
  const Track rising{{0.f, 0.1f, 0.1f, 0.2f, 0.35f, 0.35f, 0.5f, 0.9f},
                     {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f},
                     {1.f, 2.f, 3.f, 4.f, 5.f, 6.f, 7.f, 8.f}};
  Track bumped = rising;
  bumped.time.push_back(0.8f);  // falls at the end: searched from the start
  bumped.amp.push_back(0.f);
  bumped.freq.push_back(0.f);
  const ZiruPartials set = makeSet({rising, bumped});
  give(set);
  resizeAndAnimate();
  for (int k = 0; k < 80; ++k)  // below the bumped track's last time
  {
    const float t = 0.01f * static_cast<float>(k);
    display_.receiveSignal(signalBlob(1, [&](int, int) { return t; }), "partials_time");
    display_.updateVoiceStates(1);
    const auto a = display_.getVoiceState(0, 0);
    const auto b = display_.getVoiceState(0, 1);
    EXPECT_EQ(a.amp, b.amp) << t;
    EXPECT_EQ(a.freq, b.freq) << t;
  }
}

// ---- signal blocks ----

TEST_F(PartialsDisplayHeadless, SignalBlocksFillTheVoiceColumnsTheyReach)
{
  display_.receiveSignal(signalBlob(20, [](int v, int p) { return v * 100.f + p; }),
                         "partials_time");
  for (int v = 0; v < 16; ++v)
    for (int p : {0, 17, 63})
      EXPECT_EQ(display_.getVoiceSignal(p, v), v * 100.f + p) << v << " " << p;

  display_.receiveSignal(signalBlob(3, [](int v, int p) { return -1.f - v - p; }), "partials_time");
  for (int v = 0; v < 16; ++v)
    EXPECT_EQ(display_.getVoiceSignal(5, v), v < 3 ? -6.f - v : v * 100.f + 5.f) << v;

  // Shorter than one block, or not a blob: nothing changes, the widget is
  // still marked dirty.
  const float few[63] = {};
  for (const Value& v : {Value(few, sizeof few), Value(0.5f), Value("x"), Value()})
  {
    display_.dirty = false;
    display_.receiveSignal(v, "partials_time");
    EXPECT_TRUE(display_.dirty);
    EXPECT_EQ(display_.getVoiceSignal(5, 0), -6.f);
  }
}

// ---- the layer ----

TEST_F(PartialsDisplayHeadless, TheLayerIsRemadeOnlyWhenTheWholePixelSizeChanges)
{
  const ZiruPartials set = makeRegularSet(4, 10);
  give(set);
  found(true);
  resizeAndAnimate();
  const auto* first = display_.getLayer();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(first->framebuffer, nullptr);
  EXPECT_EQ(first->width, 300);
  EXPECT_EQ(first->height, 90);
  EXPECT_EQ(renderPasses(), 1);  // new layer and new set in one frame: one pass
  const auto* framebuffer = first->framebuffer.get();

  // Sizes that truncate to the same pixels: no new layer, no pass.
  display_.setBounds(ko::Rect(0.f, 0.f, 300.5f / g_, 90.9f / g_));
  for (int i = 0; i < 2; ++i)
  {
    resizeAndAnimate();
    EXPECT_EQ(display_.getLayer(), first);
    EXPECT_EQ(display_.getLayer()->framebuffer.get(), framebuffer);
    EXPECT_EQ(renderPasses(), 0);
  }
  // Frames without a change render nothing and leave the widget clean.
  display_.dirty = false;
  animate();
  EXPECT_EQ(renderPasses(), 0);
  EXPECT_FALSE(display_.dirty);

  // A new size: one new layer, one pass; a new set alone: one pass.
  place(g_, 200.f, 60.f);
  resizeAndAnimate();
  EXPECT_EQ(display_.getLayer()->width, 200);
  EXPECT_EQ(renderPasses(), 1);
  give(set);
  animate();
  EXPECT_EQ(renderPasses(), 1);
}

TEST_F(PartialsDisplayHeadless, ATinyWidgetGetsOneFramebufferOfAtLeastSixteenPixels)
{
  const ZiruPartials set = makeRegularSet(2, 5);
  give(set);
  place(96.f, 300.f, 10.f);
  resizeAndAnimate();
  const auto* layer = display_.getLayer();
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->height, 10);
  EXPECT_EQ(layer->framebuffer->framebufferHeight(), 16);
  EXPECT_EQ(layer->framebuffer->framebufferWidth(), 300);
  for (int i = 0; i < 3; ++i)
  {
    resizeAndAnimate();
    EXPECT_EQ(display_.getLayer(), layer);
    EXPECT_EQ(renderPasses(), 0);
  }
}

TEST_F(PartialsDisplayHeadless, ASetAdoptedBeforeTheFirstResizeIsRenderedByTheFirstLayer)
{
  const ZiruPartials set = makeRegularSet(3, 8);
  give(set);
  found(true);
  // Inside a frame of someone else's: the pass must not draw into it.
  nvg_.beginFrame(w_, h_);
  display_.animate(16, context());
  EXPECT_TRUE(nvg_.empty());
  nvg_.endFrame();
  EXPECT_NE(display_.getPartials(), nullptr);
  EXPECT_EQ(display_.getPendingPartials(), nullptr);
  EXPECT_EQ(display_.getLayer(), nullptr);
  EXPECT_TRUE(display_.getNeedsRender());
  draw();
  EXPECT_TRUE(nvg_.empty());  // no layer: neither picture nor ticks

  resizeAndAnimate();
  EXPECT_EQ(renderPasses(), 1);
  ASSERT_NE(partialStrokes(), nullptr);
  EXPECT_FALSE(display_.getNeedsRender());
}

TEST_F(PartialsDisplayHeadless, FramesCloserThanDtToTheLastDrawnOneAreSkipped)
{
  // g = 128: dt is the time of one pixel; the time axis spans 100 pixels
  // (W = 101) over 100 s, so dt = 1 s and time t lies at x = t.
  place(128.f, 101.f, 64.f);
  ZiruPartials set = makeSet(
      {{{0.f, 0.1f, 0.5f, 1.2f, 2.0f}, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f}, {1.f, 1.f, 1.f, 1.f, 1.f}},
       {{100.f}, {0.5f}, {2.f}}});
  give(set);
  resizeAndAnimate();
  const RecordedStroke* s = partialStrokes();
  ASSERT_NE(s, nullptr);
  std::vector<float> xs;
  for (const auto& box : s->paths)
    xs.push_back((box.minX + box.maxX) / 2.f);
  ASSERT_EQ(xs.size(), 3u);
  EXPECT_NEAR(xs[0], 0.f, 1e-4f);
  EXPECT_NEAR(xs[1], 1.2f, 1e-4f);
  EXPECT_NEAR(xs[2], 100.f, 1e-3f);  // the other partial's single frame
}

TEST_F(PartialsDisplayHeadless, ASetStartingBeforeTimeZeroIsNotDrawn)
{
  const ZiruPartials set = makeSet({{{-1.f, 0.f, 1.f}, {0.5f, 0.5f, 0.5f}, {1.f, 2.f, 3.f}}});
  give(set);
  testing::internal::CaptureStdout();
  resizeAndAnimate();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "invalid range!\n");
  EXPECT_EQ(renderPasses(), 1);  // cleared
  EXPECT_EQ(partialStrokes(), nullptr);
}

// ---- drawing ----

TEST_F(PartialsDisplayHeadless, DrawShowsNothingUntilFoundWithASetOfPartials)
{
  // No font resource: no not-found text, no fallback.
  draw();
  EXPECT_TRUE(nvg_.empty());
  found(true);
  resizeAndAnimate();
  draw();
  EXPECT_TRUE(nvg_.empty());  // found, no set

  const ZiruPartials empty;
  give(empty);
  animate();
  draw();
  EXPECT_TRUE(nvg_.empty());  // a set without partials

  const ZiruPartials set = makeRegularSet(2, 4);
  give(set);
  animate();
  draw();
  ASSERT_EQ(nvg_.fills.size(), 1u);  // the layer's picture over the widget
  EXPECT_EQ(nvg_.fills[0].bounds.maxX, w_);
  EXPECT_EQ(nvg_.fills[0].bounds.maxY, h_);

  found(false);
  draw();
  EXPECT_TRUE(nvg_.empty());
}

TEST_F(PartialsDisplayHeadless, TicksAreDrawnForTheVoicesInUseAndOnlyTheFirst64Partials)
{
  // 100 partials: the voice tables hold 64. Every voice sits halfway.
  const ZiruPartials set = makeRegularSet(100, 3, 2.f);
  give(set);
  found(true);
  resizeAndAnimate();
  ASSERT_NE(partialStrokes(), nullptr);
  EXPECT_EQ(partialStrokes()->paths.size(), 300u);  // the layer draws every partial

  display_.handleMessage(Message("do/set_partials_duration", Value(2.f)), nullptr);
  display_.receiveSignal(signalBlob(16, [](int, int) { return 0.25f; }), "partials_time");
  struct Case
  {
    float voices;  // real value of "input/voices"
    size_t ticks;
  };
  for (const Case& c : {Case{1.f, 64u}, Case{8.f, 512u}})
  {
    setReal(display_, "input/voices", c.voices);
    draw();
    const RecordedStroke* t = tickStrokes();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->paths.size(), c.ticks) << c.voices;
    // Time 0.5 of 2 s: a quarter of the way along the W - 1 pixels.
    EXPECT_NEAR((t->paths[0].minX + t->paths[0].maxX) / 2.f, 0.25f * (w_ - 1.f), 1e-3f);
  }
}

TEST_F(PartialsDisplayHeadless, AVoiceCountFromACorruptStateStaysWithinTheVoiceRows)
{
  // A real value that no projection of the list would give, as a corrupt
  // state or a damaged message could leave it.
  ZiruPartialsDisplay bare;
  bare.setBounds(ko::Rect(0.f, 0.f, w_ / g_, h_ / g_));
  const ZiruPartials set = makeRegularSet(2, 3);
  bare.receiveNamedPointer((void*)&set, "partials");
  bare.handleMessage(Message("set_prop/found", Value(1.f)), nullptr);
  bare.resize(context());
  bare.animate(16, context());
  struct Case
  {
    float voices;
    int drawn;
  };
  for (const Case& c :
       {Case{40.f, 16}, Case{1e30f, 16}, Case{-3.f, 0}, Case{kNaN, 0}, Case{2.9f, 2}})
  {
    bare.params.setRealValue("input/voices", Value(c.voices));
    EXPECT_EQ(bare.getVoiceCount(), c.drawn) << c.voices;
    nvg_.beginFrame(w_, h_);
    bare.draw(context());  // reads no voice row past the tables (ASan)
    nvg_.endFrame();
  }
}

TEST_F(PartialsDisplayHeadless, LoopBracketsFollowTheLoopSwitchAndTheLoopEnds)
{
  const ZiruPartials set = makeRegularSet(2, 3);
  give(set);
  found(true);
  resizeAndAnimate();
  setReal(display_, "partials/loop_start", 0.25f);
  setReal(display_, "partials/loop_end", 0.75f);
  auto brackets = [&]() -> const RecordedStroke*
  {
    for (const auto& s : nvg_.strokes)
      if (s.color.r == 1.f && s.width == 2.f && s.paths.size() == 2)  // g/48 truncated
        return &s;
    return nullptr;
  };
  setReal(display_, "partials/loop", 0.f);
  draw();
  EXPECT_EQ(brackets(), nullptr);
  setReal(display_, "partials/loop", 1.f);
  draw();
  const RecordedStroke* b = brackets();
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(b->paths.size(), 2u);
  // "[" from x = 0.25 (W - 1) + 1 to two grid sixteenths right of it.
  const float L = 0.25f * (w_ - 1.f) + 1.f;
  const float R = 0.75f * (w_ - 1.f) - 1.f;
  EXPECT_NEAR(b->paths[0].minX, L - 1.f, 0.01f);
  EXPECT_NEAR(b->paths[0].maxX, L + 6.f, 0.01f);
  EXPECT_NEAR(b->paths[1].maxX, R + 1.f, 0.01f);
  EXPECT_NEAR(b->paths[1].minX, R - 6.f, 0.01f);
}

// ---- loop markers ----

class PartialsLoopMarkers : public PartialsDisplayHeadless
{
 protected:
  void SetUp() override
  {
    PartialsDisplayHeadless::SetUp();
    display_.setBounds(ko::Rect(kLeft, 0.5f, 4.f, 1.f));
    setLoop(0.25f, 0.75f);
  }
  void setLoop(float s, float e)
  {
    setReal(display_, "partials/loop_start", s);
    setReal(display_, "partials/loop_end", e);
  }
  // An event at x grid units from the widget's left edge.
  MessageList event(const char* type, float x, uint32_t modifiers = 0)
  {
    GUIEvent e;
    e.type = Symbol(type);
    e.position = ko::Vec2(kLeft + x, 1.f);
    e.modifiers = modifiers;
    return display_.processGUIEvent(ko::GUICoordinates{}, e);
  }
  float start() { return display_.params.getNormalizedFloatValue("partials/loop_start"); }
  float end() { return display_.params.getNormalizedFloatValue("partials/loop_end"); }

  static constexpr float kLeft = 2.125f;
};

struct Reply
{
  const char* param;
  float value;
  uint32_t flags;
};

void expectReplies(const MessageList& got, const std::vector<Reply>& want)
{
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i)
  {
    SCOPED_TRACE(i);
    EXPECT_EQ(got[i].address, ko::Path(ko::Path("set_param"), ko::Path(want[i].param)));
    EXPECT_NEAR(got[i].value.getFloatValue(), want[i].value, 1e-5f);
    EXPECT_EQ(got[i].flags, want[i].flags);
  }
}

TEST_F(PartialsLoopMarkers, APressPicksTheNearerMarkerWithinHalfAGridUnit)
{
  struct Case
  {
    float s, e, x;
    int marker;  // 2: none
  };
  const Case cases[] = {
      {0.25f, 0.75f, 1.03125f, 0},                          // the start marker's centre
      {0.25f, 0.75f, 2.96875f, 1},                          // the end marker's centre
      {0.25f, 0.75f, 1.4f, 0},     {0.25f, 0.75f, 2.f, 2},  // 0.96875 from both
      {0.375f, 0.625f, 2.f, 1},  // centres 1.53125 and 2.46875: a tie goes to the end
      {0.5f, 0.5f, 2.f, 1},      // equal values: equal distances
      {0.5f, 0.5f, 2.05f, 0},    // just right of the middle: the start lies right
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(testing::Message() << c.s << " " << c.e << " at " << c.x);
    setLoop(c.s, c.e);
    const MessageList r = event("down", c.x);
    EXPECT_EQ(display_.getDragMarker(), c.marker);
    EXPECT_EQ(display_.engaged, c.marker != 2);
    if (c.marker == 2)
      EXPECT_TRUE(r.empty());
    else
      expectReplies(r, {{c.marker == 0 ? "partials/loop_start" : "partials/loop_end",
                         c.marker == 0 ? c.s : c.e, 1}});
    event("up", c.x);
    EXPECT_EQ(display_.getDragMarker(), 2);
  }
}

TEST_F(PartialsLoopMarkers, DragsMoveTheHeldEndAndPushTheOtherAlong)
{
  event("down", 1.03125f);
  // 0.4 grid units of 4: a tenth of the axis; with shift a hundredth.
  expectReplies(event("drag", 1.43125f), {{"partials/loop_start", 0.35f, 0}});
  expectReplies(event("drag", 1.83125f, ko::guiModifiers::kShift),
                {{"partials/loop_start", 0.36f, 0}});
  EXPECT_TRUE(event("drag", 1.83125f).empty());  // no movement: nothing, still held
  EXPECT_TRUE(display_.engaged);
  // Past the end: the end follows, after the start.
  expectReplies(event("drag", 3.63125f),
                {{"partials/loop_start", 0.81f, 0}, {"partials/loop_end", 0.81f, 0}});
  // Far past the right edge: clamped to 1.
  expectReplies(event("drag", 40.f),
                {{"partials/loop_start", 1.f, 0}, {"partials/loop_end", 1.f, 0}});
  expectReplies(event("up", 40.f), {{"partials/loop_start", 1.f, 2}});
  EXPECT_FALSE(display_.engaged);

  // The end dragged below the start pushes the start, end first.
  setLoop(0.25f, 0.3f);
  event("down", 1.2f - 1.f / 32.f);
  EXPECT_EQ(display_.getDragMarker(), 1);
  expectReplies(event("drag", 0.8f - 1.f / 32.f),
                {{"partials/loop_end", 0.2f, 0}, {"partials/loop_start", 0.2f, 0}});
  expectReplies(event("drag", -10.f),
                {{"partials/loop_end", 0.f, 0}, {"partials/loop_start", 0.f, 0}});
  expectReplies(event("up", -10.f), {{"partials/loop_end", 0.f, 2}});
  EXPECT_EQ(start(), 0.f);
  EXPECT_EQ(end(), 0.f);
}

TEST_F(PartialsLoopMarkers, AReleaseWhileDisabledStillEndsTheGesture)
{
  event("down", 1.03125f);
  event("drag", 1.43125f);
  display_.setProperty("enabled", Value(0.f));
  EXPECT_TRUE(event("drag", 2.f).empty());  // no edits while disabled
  expectReplies(event("up", 2.f), {{"partials/loop_start", 0.35f, 2}});
  EXPECT_FALSE(display_.engaged);
  EXPECT_EQ(display_.getDragMarker(), 2);
  // No new gesture while disabled.
  EXPECT_TRUE(event("down", 1.43125f).empty());
  EXPECT_FALSE(display_.engaged);
  display_.setProperty("enabled", Value(1.f));
  expectReplies(event("down", 1.43125f), {{"partials/loop_start", 0.35f, 1}});
}

TEST_F(PartialsLoopMarkers, OtherEventsAndAnUpWithoutAGestureReplyNothing)
{
  EXPECT_TRUE(event("up", 1.03125f).empty());
  EXPECT_TRUE(event("drag", 1.5f).empty());
  EXPECT_TRUE(event("scroll", 1.03125f).empty());
  EXPECT_EQ(start(), 0.25f);
}

// ---- messages and the set ----

TEST_F(PartialsDisplayHeadless, MessagesAndTheNamedPointerChangeOnlyWhatTheyName)
{
  const ZiruPartials set = makeRegularSet(2, 3);
  display_.receiveNamedPointer((void*)&set, "file_tree");
  display_.receiveNamedPointer(nullptr, "partials");
  EXPECT_EQ(display_.getPendingPartials(), nullptr);

  auto owned = std::make_unique<ZiruPartials>(makeRegularSet(3, 4));
  display_.receiveNamedPointer(owned.get(), "partials");
  owned.reset();  // the display keeps a copy of its own
  ASSERT_NE(display_.getPendingPartials(), nullptr);
  EXPECT_EQ(display_.getPendingPartials()->partials.size(), 3u);

  display_.handleMessage(Message("set_prop/found", Value("yes")), nullptr);  // not a float
  display_.handleMessage(Message("set_prop/color", Value(1.f)), nullptr);
  EXPECT_FALSE(display_.hasProperty("color"));
  EXPECT_FALSE(display_.isBoundToParam("partials/slew"));
  EXPECT_TRUE(display_.isBoundToParam("partials/loop"));
}
}  // namespace
}  // namespace partials_display_test
