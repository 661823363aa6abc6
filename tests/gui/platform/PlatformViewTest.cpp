// The platform view embedded in a plain X11 parent window the way a host
// embeds it, with frames and events driven by a fake host run loop.
#include "gui/GuiTestSupport.h"  // gtest before the X11 headers and their macros

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <GL/glx.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <cstdlib>
#include <string>
#include <cstring>
#include <iterator>

#include "gui/DrawingUtils.h"
#include "gui/NanoVGGL.h"
#include "gui/platform/PlatformView.h"
#include "support/WaitUntil.h"

using guitest::FakeRunLoop;
using guitest::HostWindow;
using guitest::RecordingClient;
using guitest::Rgb;
using ko::PlatformView;

namespace
{
const Rgb kRed{255, 0, 0};
const Rgb kGreen{0, 255, 0};
const Rgb kBlue{0, 0, 255};

// Ticks the run loop until `done` holds (the X server and GL have done
// their part) or the tests' deadline has passed (WaitUntil.h).
template <typename F>
bool tickUntil(FakeRunLoop& loop, F done)
{
  return ko::test::waitUntil(done, [&] { loop.tick(); });
}

// Ticks frames until the pixel at (x, y) of the view shows `color`.
guitest::Snapshot frameUntil(FakeRunLoop& loop, Display* d, Window w, int x, int y, Rgb color)
{
  guitest::Snapshot snap;
  tickUntil(loop,
            [&]
            {
              snap = guitest::readWindow(d, w);
              return snap.width > x && snap.height > y && guitest::near(snap.at(x, y), color);
            });
  return snap;
}

// Fills the layer green with a red block in its top-left corner.
void drawCornerBlock(NVGcontext* vg, float w, float h)
{
  nvgBeginPath(vg);
  nvgRect(vg, 0, 0, w, h);
  nvgFillColor(vg, nvgRGB(0, 255, 0));
  nvgFill(vg);
  nvgBeginPath(vg);
  nvgRect(vg, 0, 0, 40, 30);
  nvgFillColor(vg, nvgRGB(255, 0, 0));
  nvgFill(vg);
}

class PlatformViewTest : public ::testing::Test
{
 protected:
  void SetUp() override { SKIP_WITHOUT_GL(); }
};
}  // namespace

TEST_F(PlatformViewTest, AttachesDrawsRemovesAndAttachesAgain)
{
  HostWindow host(320, 200);
  for (int round = 0; round < 2; ++round)
  {
    FakeRunLoop loop;
    RecordingClient client;
    client.draw = drawCornerBlock;
    {
      PlatformView view("Ziru", host.window(), &client, &loop, 30);
      ASSERT_TRUE(view.isValid());
      ASSERT_NE(view.getNativeContext(), nullptr);
      EXPECT_TRUE(loop.timers.empty());  // nothing runs before attaching
      ASSERT_TRUE(view.attachViewToParent());
      EXPECT_TRUE(view.attachViewToParent());  // a second attach changes nothing
      ASSERT_EQ(loop.timers.size(), 1u);
      EXPECT_EQ(loop.intervals[0], 33u);
      // The view's X events, and those of the connection that watches
      // whether it can be seen.
      ASSERT_EQ(loop.handlers.size(), 2u);
      EXPECT_GE(loop.fds[0], 0);
      EXPECT_GE(loop.fds[1], 0);
      EXPECT_EQ(host.childCount(), 1);

      ASSERT_TRUE(tickUntil(loop, [&] { return client.renders >= 3; })) << "no frames were drawn";
      EXPECT_EQ(client.resizes, 1);
      EXPECT_EQ(client.lastSize, ko::Vec2(320, 200));
      EXPECT_GT(client.lastScale, 0.f);
      EXPECT_EQ(client.animations, client.renders);  // animate comes before every render

      auto snap = frameUntil(loop, host.display(), view.getNativeWindow(), 5, 5, kRed);
      ASSERT_EQ(snap.width, 320);
      EXPECT_TRUE(guitest::near(snap.at(5, 5), kRed)) << guitest::toString(snap.at(5, 5));
    }
    // Removed: the timer and the handler are gone and released, and so is the child window.
    EXPECT_TRUE(loop.timers.empty());
    EXPECT_TRUE(loop.handlers.empty());
    EXPECT_EQ(host.childCount(), 0);
  }
}

TEST_F(PlatformViewTest, LayerIsShownUprightAndFollowsResizes)
{
  HostWindow host(300, 180);
  FakeRunLoop loop;
  RecordingClient client;
  client.draw = drawCornerBlock;
  PlatformView view("Ziru", host.window(), &client, &loop);
  ASSERT_TRUE(view.attachViewToParent());
  auto snap = frameUntil(loop, host.display(), view.getNativeWindow(), 5, 5, kRed);
  ASSERT_EQ(snap.width, 300);
  ASSERT_EQ(snap.height, 180);
  struct Probe
  {
    int x, y;
    Rgb color;
  };
  for (const Probe& p :
       {Probe{5, 5, kRed}, Probe{35, 25, kRed}, Probe{45, 5, kGreen}, Probe{5, 35, kGreen},
        Probe{5, 175, kGreen}, Probe{295, 5, kGreen}, Probe{295, 175, kGreen}})
    EXPECT_TRUE(guitest::near(snap.at(p.x, p.y), p.color))
        << p.x << ", " << p.y << ": " << guitest::toString(snap.at(p.x, p.y));

  // A new size and content scale reach the client at the next frame, with a new layer.
  XResizeWindow(host.display(), host.window(), 400, 240);  // the host grows its window first
  XSync(host.display(), False);
  view.setContentScale(2.f);
  view.resize(400, 240);
  ASSERT_TRUE(tickUntil(loop, [&] { return client.resizes >= 2; }));
  EXPECT_EQ(client.lastSize, ko::Vec2(400, 240));
  EXPECT_FLOAT_EQ(client.lastScale, 2.f);
  EXPECT_FLOAT_EQ(view.getDisplayScale(), 2.f);
  snap = frameUntil(loop, host.display(), view.getNativeWindow(), 395, 235, kGreen);
  ASSERT_EQ(snap.width, 400);
  EXPECT_TRUE(guitest::near(snap.at(5, 5), kRed));
  EXPECT_TRUE(guitest::near(snap.at(395, 235), kGreen));

  // Scale values that make no sense are ignored.
  view.setContentScale(0.f);
  view.setContentScale(-1.f);
  EXPECT_FLOAT_EQ(view.getDisplayScale(), 2.f);

  // Sizes a window or a GL texture cannot have are brought into range.
  view.resize(-5, 0);
  EXPECT_EQ(view.getSizeInPixels(), ko::Vec2(1, 1));
  view.resize(1 << 20, 30);
  GLint maxTexture = 0;
  {
    PlatformView::ContextScope scope(view);
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
  }
  EXPECT_EQ(view.getSizeInPixels(),
            ko::Vec2(static_cast<float>(std::min(32767, static_cast<int>(maxTexture))), 30));
}

TEST_F(PlatformViewTest, CleanFramesKeepTheLayer)
{
  HostWindow host(200, 120);
  FakeRunLoop loop;
  RecordingClient client;
  int frames = 0;
  // Draws only in its first frame; later frames leave the layer as it was.
  client.draw = [&](NVGcontext* vg, float w, float h)
  {
    if (frames++ == 0)
      drawCornerBlock(vg, w, h);
  };
  PlatformView view("Ziru", host.window(), &client, &loop);
  ASSERT_TRUE(view.attachViewToParent());
  ASSERT_TRUE(tickUntil(loop, [&] { return client.renders >= 5; }));
  auto snap = guitest::readWindow(host.display(), view.getNativeWindow());
  ASSERT_EQ(snap.width, 200);
  EXPECT_TRUE(guitest::near(snap.at(5, 5), kRed)) << guitest::toString(snap.at(5, 5));
  EXPECT_TRUE(guitest::near(snap.at(150, 100), kGreen)) << guitest::toString(snap.at(150, 100));
}

TEST_F(PlatformViewTest, CleanFramesDrawNothing)
{
  HostWindow host(200, 120);
  FakeRunLoop loop;
  RecordingClient client;
  client.draw = drawCornerBlock;
  PlatformView view("Ziru", host.window(), &client, &loop);
  // Frames cost nothing on this clock, so no tick is skipped.
  int64_t now = 0;
  view.setClock([&] { return now; });
  ASSERT_TRUE(view.attachViewToParent());
  frameUntil(loop, host.display(), view.getNativeWindow(), 5, 5, kRed);
  client.wantsRender = false;
  const int renders = client.renders;
  const int animations = client.animations;
  const uint64_t rendered = view.renderedFrameCount();
  for (int i = 0; i < 10; ++i)
    loop.tick();
  EXPECT_EQ(client.animations, animations + 10);  // animation goes on
  EXPECT_EQ(client.renders, renders);
  EXPECT_EQ(view.renderedFrameCount(), rendered);
  auto snap = guitest::readWindow(host.display(), view.getNativeWindow());
  EXPECT_TRUE(guitest::near(snap.at(5, 5), kRed)) << guitest::toString(snap.at(5, 5));
  client.wantsRender = true;
  loop.tick();
  EXPECT_EQ(client.renders, renders + 1);
}

TEST_F(PlatformViewTest, FramesRunOnlyWhileTheWindowCanBeSeen)
{
  HostWindow host(200, 120);
  FakeRunLoop loop;
  RecordingClient client;
  client.draw = drawCornerBlock;
  PlatformView view("Ziru", host.window(), &client, &loop);
  ASSERT_TRUE(view.attachViewToParent());
  EXPECT_TRUE(view.isShown());
  EXPECT_TRUE(client.shownChanges.empty());
  ASSERT_TRUE(tickUntil(loop, [&] { return client.renders >= 2; }));
  Display* d = host.display();
  const Atom wmState = XInternAtom(d, "WM_STATE", False);
  auto setState = [&](long state)
  {
    const long data[2] = {state, None};
    XChangeProperty(d, host.window(), wmState, wmState, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(data), 2);
  };
  struct Case
  {
    const char* what;
    std::function<void(bool hidden)> hide;
  };
  const Case cases[] = {
      {"the host unmaps its window", [&](bool hidden)
       { hidden ? XUnmapWindow(d, host.window()) : XMapWindow(d, host.window()); }},
      // A window manager that keeps iconified windows mapped.
      {"the window manager iconifies it",
       [&](bool hidden) { setState(hidden ? IconicState : NormalState); }},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    c.hide(true);
    XSync(d, False);
    ASSERT_TRUE(tickUntil(loop, [&] { return !view.isShown(); }));
    EXPECT_TRUE(loop.timers.empty()) << "the frame timer still runs";
    ASSERT_FALSE(client.shownChanges.empty());
    EXPECT_FALSE(client.shownChanges.back());
    const int renders = client.renders;
    const int animations = client.animations;
    for (int i = 0; i < 5; ++i)
    {
      loop.tick();
      view.drawFrame();  // even when asked directly
    }
    EXPECT_EQ(client.renders, renders);
    EXPECT_EQ(client.animations, animations);

    c.hide(false);
    XSync(d, False);
    ASSERT_TRUE(tickUntil(loop, [&] { return view.isShown(); }));
    EXPECT_EQ(loop.timers.size(), 1u);
    EXPECT_TRUE(client.shownChanges.back());
    ASSERT_TRUE(tickUntil(loop, [&] { return client.renders > renders; }));
  }
}

TEST_F(PlatformViewTest, ASlowFrameSkipsTicksAndLeavesHalfOfTheTimeToTheHost)
{
  struct Case
  {
    int frameMs;
    bool skips;
  };
  HostWindow host(120, 80);
  for (const Case c : {Case{10, false}, Case{80, true}, Case{250, true}})
  {
    SCOPED_TRACE(c.frameMs);
    FakeRunLoop loop;
    RecordingClient client;
    int64_t now = 1000000;  // microseconds of the view's clock
    client.draw = [&](NVGcontext*, float, float) { now += c.frameMs * 1000; };
    PlatformView view("Ziru", host.window(), &client, &loop);
    view.setClock([&] { return now; });
    ASSERT_TRUE(view.attachViewToParent());
    // The first frame that renders draws the whole panel once, however long
    // it takes: the next tick draws again.
    ASSERT_TRUE(tickUntil(loop, [&] { return client.renders >= 1; }));
    now += 33000;
    loop.tick();
    EXPECT_EQ(client.renders, 2);
    EXPECT_EQ(view.skippedTickCount(), 0u);
    const int renders = client.renders;
    const int64_t start = now;
    int64_t busy = 0;
    const int ticks = 60;
    for (int i = 0; i < ticks; ++i)
    {
      now += 33000;  // the host's timer period
      const int64_t before = now;
      loop.tick();
      busy += now - before;
    }
    EXPECT_LE(2 * busy, now - start) << "the host's share of its thread";
    if (c.skips)
    {
      EXPECT_GT(view.skippedTickCount(), 0u);
      EXPECT_GT(client.renders, renders);
    }
    else
    {
      EXPECT_EQ(view.skippedTickCount(), 0u);
      EXPECT_EQ(client.renders, renders + ticks);
    }
  }
}

TEST_F(PlatformViewTest, WhatIsDrawnStaysWithinTheMaximumSize)
{
  HostWindow host(300, 180);
  FakeRunLoop loop;
  RecordingClient client;
  PlatformView view("Ziru", host.window(), &client, &loop);
  view.setMaximumSize(200, 100);
  ASSERT_TRUE(view.attachViewToParent());
  ASSERT_TRUE(tickUntil(loop, [&] { return client.renders >= 1; }));
  EXPECT_EQ(client.lastSize, ko::Vec2(200, 100));
  struct Case
  {
    int w, h;
    float scale;
    ko::Vec2 drawn;
  };
  for (const Case& c :
       {Case{100000, 100000, 1.f, {200, 100}}, Case{100000, 100000, 2.f, {400, 200}},
        Case{150, 60, 1.f, {150, 60}}, Case{0, 0, 1.f, {1, 1}}, Case{1, 1, 1.f, {1, 1}}})
  {
    SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
    view.setContentScale(c.scale);
    view.resize(c.w, c.h);
    EXPECT_EQ(view.getSizeInPixels(), c.drawn);
    ASSERT_TRUE(tickUntil(loop, [&] { return client.lastSize == c.drawn; }));
    XWindowAttributes a{};
    XSync(host.display(), False);
    ASSERT_TRUE(XGetWindowAttributes(host.display(), view.getNativeWindow(), &a));
    EXPECT_EQ(a.width, static_cast<int>(c.drawn.x));
    EXPECT_EQ(a.height, static_cast<int>(c.drawn.y));
  }
}

TEST_F(PlatformViewTest, FailedStartsAnswerFalseWithoutAView)
{
  RecordingClient client;
  FakeRunLoop loop;
  {
    PlatformView view("Ziru", 0, &client, &loop);  // no parent
    EXPECT_FALSE(view.isValid());
    EXPECT_FALSE(view.attachViewToParent());
    EXPECT_EQ(view.getNativeContext(), nullptr);
    EXPECT_EQ(view.getNativeWindow(), 0u);
    view.drawFrame();
    view.processEvents();
    view.resize(10, 10);
  }
  {
    PlatformView view("Ziru", 0x7ffffff0ul, &client, &loop);  // no such window
    EXPECT_FALSE(view.isValid());
    EXPECT_FALSE(view.attachViewToParent());
  }
  {
    // A run loop that refuses the frame timer: no view that never draws.
    HostWindow host(100, 100);
    FakeRunLoop broken;
    broken.refuseTimers = true;
    PlatformView view("Ziru", host.window(), &client, &broken);
    ASSERT_TRUE(view.isValid());
    EXPECT_FALSE(view.attachViewToParent());
    EXPECT_TRUE(broken.handlers.empty());
  }
  {
    // The host's window goes away before the view is attached.
    HostWindow host(100, 100);
    PlatformView view("Ziru", host.window(), &client, &loop);
    ASSERT_TRUE(view.isValid());
    host.destroyWindow();
    EXPECT_FALSE(view.attachViewToParent());
  }
  EXPECT_TRUE(loop.timers.empty());
  EXPECT_EQ(client.renders, 0);
}

TEST_F(PlatformViewTest, TheHostClosingItsWindowFirstIsSurvived)
{
  // Some hosts destroy their window before removing the view: the frames
  // that still come and the removal must not end the process or leak.
  auto host = std::make_unique<HostWindow>(160, 100);
  FakeRunLoop loop;
  RecordingClient client;
  client.draw = drawCornerBlock;
  {
    PlatformView view("Ziru", host->window(), &client, &loop);
    ASSERT_TRUE(view.attachViewToParent());
    ASSERT_TRUE(tickUntil(loop, [&] { return client.renders >= 2; }));
    host->destroyWindow();
    for (int i = 0; i < 5; ++i)
      loop.tick();
    view.resize(200, 120);
    PlatformView::ContextScope scope(view);
    EXPECT_FALSE(scope.isActive());
    EXPECT_FALSE(view.attachViewToParent());
    const int rendersBefore = client.renders;
    loop.tick();
    EXPECT_EQ(client.renders, rendersBefore);
  }
  EXPECT_TRUE(loop.timers.empty());
  EXPECT_TRUE(loop.handlers.empty());
}

TEST_F(PlatformViewTest, SvgIconFillsStrokesAndLeavesHoles)
{
  // A blue square with a square hole, and a thick red line below it.
  const char* svg =
      "<svg width=\"100\" height=\"100\" viewBox=\"0 0 50 50\">"
      "<path fill=\"#0000ff\" d=\"M5 5 H35 V35 H5 Z M15 15 H25 V25 H15 Z\"/>"
      "<line x1=\"5\" y1=\"42\" x2=\"45\" y2=\"42\" stroke=\"#ff0000\" stroke-width=\"4\"/>"
      "</svg>";
  auto icon = ko::parseSvgImage(svg, std::strlen(svg));
  ASSERT_TRUE(icon);
  HostWindow host(120, 120);
  FakeRunLoop loop;
  RecordingClient client;
  client.draw = [&](NVGcontext* vg, float w, float h)
  {
    nvgBeginPath(vg);
    nvgRect(vg, 0, 0, w, h);
    nvgFillColor(vg, nvgRGB(0, 255, 0));
    nvgFill(vg);
    drawSVGImage(vg, icon.get());
  };
  PlatformView view("Ziru", host.window(), &client, &loop);
  ASSERT_TRUE(view.attachViewToParent());
  auto snap = frameUntil(loop, host.display(), view.getNativeWindow(), 20, 20, kBlue);
  ASSERT_EQ(snap.width, 120);
  struct Probe
  {
    int x, y;
    Rgb color;
    const char* what;
  };
  for (const Probe& p :
       {Probe{20, 20, kBlue, "filled"}, Probe{60, 60, kBlue, "filled"},
        Probe{45, 45, kGreen, "hole"}, Probe{40, 40, kGreen, "hole"}, Probe{50, 84, kRed, "stroke"},
        Probe{85, 83, kRed, "stroke"}, Probe{50, 95, kGreen, "below the stroke"},
        Probe{100, 20, kGreen, "outside"}})
    EXPECT_TRUE(guitest::near(snap.at(p.x, p.y), p.color))
        << p.what << " at " << p.x << ", " << p.y << ": " << guitest::toString(snap.at(p.x, p.y));
}

TEST(PlatformViewParent, OnlyX11WindowIdsAreEmbedded)
{
  EXPECT_TRUE(PlatformView::isParentTypeSupported("X11EmbedWindowID"));
  for (const char* type :
       {static_cast<const char*>(nullptr), "", "NSView", "HWND", "x11embedwindowid"})
    EXPECT_FALSE(PlatformView::isParentTypeSupported(type)) << (type ? type : "null");
}

TEST(PlatformViewStart, WithoutGl33TheViewFailsCleanly)
{
  // Mesa is told to offer GL 3.0 only; the view must then refuse to start
  // (whatever context pugl falls back to) instead of drawing with it. Mesa
  // reads the setting once per process, so this runs in a fresh process.
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display)
    GTEST_SKIP() << "no X display";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        setenv("MESA_GL_VERSION_OVERRIDE", "3.0", 1);
        HostWindow host(100, 100);
        RecordingClient client;
        FakeRunLoop loop;
        bool clean = true;
        {
          PlatformView view("Ziru", host.window(), &client, &loop);
          clean =
              !view.isValid() && !view.attachViewToParent() && view.getNativeContext() == nullptr;
        }
        clean =
            clean && host.childCount() == 0 && loop.timers.empty();  // the half-made window is gone
        std::exit(clean ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "OpenGL 3.3 is not supported on this display.");
}

TEST_F(PlatformViewTest, TheHostsGlContextStaysCurrent)
{
  // A host drawing with GL keeps its context current on the main thread; the
  // view's frames, events and resource scopes must give it back.
  HostWindow host(120, 80);
  Display* d = host.display();
  const int attrs[] = {
      GLX_X_RENDERABLE, True, GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT, GLX_DOUBLEBUFFER, True, None};
  int count = 0;
  GLXFBConfig* configs = glXChooseFBConfig(d, DefaultScreen(d), attrs, &count);
  ASSERT_TRUE(configs && count > 0);
  GLXContext hostContext = glXCreateNewContext(d, configs[0], GLX_RGBA_TYPE, nullptr, True);
  XFree(configs);
  ASSERT_TRUE(hostContext);
  FakeRunLoop loop;
  RecordingClient client;
  {
    PlatformView view("Ziru", host.window(), &client, &loop);
    ASSERT_TRUE(view.attachViewToParent());
    ASSERT_TRUE(glXMakeCurrent(d, host.window(), hostContext));
    ASSERT_TRUE(tickUntil(loop, [&] { return client.renders >= 2; }));
    EXPECT_EQ(glXGetCurrentContext(), hostContext);
    {
      PlatformView::ContextScope scope(view);
      EXPECT_TRUE(scope.isActive());
      EXPECT_NE(glXGetCurrentContext(), hostContext);
    }
    EXPECT_EQ(glXGetCurrentContext(), hostContext);
  }
  EXPECT_EQ(glXGetCurrentContext(), hostContext);  // also after the view is gone
  glXMakeCurrent(d, None, nullptr);
  glXDestroyContext(d, hostContext);
}

namespace
{
// Synthetic input through the XTest extension, as a user's mouse and keys.
class XInput
{
 public:
  explicit XInput(Display* d) : d_(d) {}
  void moveTo(int x, int y)
  {
    XTestFakeMotionEvent(d_, DefaultScreen(d_), x, y, CurrentTime);
    XSync(d_, False);
  }
  void button(unsigned b, bool press)
  {
    XTestFakeButtonEvent(d_, b, press ? True : False, CurrentTime);
    XSync(d_, False);
  }
  void key(KeySym sym, bool press)
  {
    XTestFakeKeyEvent(d_, XKeysymToKeycode(d_, sym), press ? True : False, CurrentTime);
    XSync(d_, False);
  }

 private:
  Display* d_;
};

bool hasXTest(Display* d)
{
  int a, b, c, e;
  return XTestQueryExtension(d, &a, &b, &c, &e);
}
}  // namespace

TEST_F(PlatformViewTest, SyntheticInputArrivesAsGuiEvents)
{
  // Away from the corner where the other tests put their windows, so that the
  // pointer is over this one even when tests run side by side.
  HostWindow host(320, 200, 1200, 700);
  if (!hasXTest(host.display()))
    GTEST_SKIP() << "no XTest extension";
  FakeRunLoop loop;
  RecordingClient client;
  PlatformView view("Ziru", host.window(), &client, &loop);
  ASSERT_TRUE(view.attachViewToParent());
  ASSERT_TRUE(tickUntil(loop, [&] { return client.renders >= 1; }));
  view.setContentScale(2.f);  // screen positions are points: root pixels / 2

  int rootX = 0, rootY = 0;
  Window child;
  XTranslateCoordinates(host.display(), host.window(), DefaultRootWindow(host.display()), 0, 0,
                        &rootX, &rootY, &child);
  XInput in(host.display());
  auto waitFor = [&](size_t count)
  { return tickUntil(loop, [&] { return client.events.size() >= count; }); };

  // Left drag with Shift held.
  in.moveTo(rootX + 100, rootY + 50);
  in.key(XK_Shift_L, true);
  in.button(1, true);
  in.moveTo(rootX + 110, rootY + 60);
  in.button(1, false);
  in.key(XK_Shift_L, false);
  ASSERT_TRUE(waitFor(3)) << client.events.size();
  // Motion without a button makes no event.
  in.moveTo(rootX + 120, rootY + 70);
  // Right click with Control, wheel up, wheel down with Super.
  in.key(XK_Control_L, true);
  in.button(3, true);
  in.button(3, false);
  in.key(XK_Control_L, false);
  in.button(4, true);
  in.button(4, false);
  const KeyCode super = XKeysymToKeycode(host.display(), XK_Super_L);
  if (super)
    in.key(XK_Super_L, true);
  in.button(5, true);
  in.button(5, false);
  if (super)
    in.key(XK_Super_L, false);
  // Delete and BackSpace are offered to the client; 'a' goes to the host.
  in.key(XK_Delete, true);
  in.key(XK_Delete, false);
  in.key(XK_BackSpace, true);
  in.key(XK_BackSpace, false);
  in.key(XK_a, true);
  in.key(XK_a, false);
  ASSERT_TRUE(waitFor(9)) << client.events.size();

  struct Expected
  {
    const char* type;
    float x, y;
    uint32_t modifiers;
    float dy;
    uint32_t key;
  };
  const uint32_t superMod = super ? 8u : 0u;
  const Expected expected[] = {
      {"down", 100, 50, 1, 0, 0},
      {"drag", 110, 60, 1, 0, 0},
      {"up", 110, 60, 1, 0, 0},
      {"down", 120, 70, 2, 0, 0},
      {"up", 120, 70, 2, 0, 0},
      {"scroll", 120, 70, 0, -1, 0},
      {"scroll", 120, 70, superMod, 1, 0},
      {"keydown", 120, 70, 0, 0, 127},
      {"keydown", 120, 70, 0, 0, 127},
  };
  ASSERT_EQ(client.events.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i)
  {
    const GUIEvent& e = client.events[i];
    const Expected& x = expected[i];
    EXPECT_EQ(e.type, Symbol(x.type)) << i;
    EXPECT_EQ(e.position, ko::Vec2(x.x, x.y)) << i;
    EXPECT_EQ(e.modifiers, x.modifiers) << i << " " << x.type;
    EXPECT_EQ(e.delta, ko::Vec2(0, x.dy)) << i;
    EXPECT_EQ(e.keyCode, x.key) << i;
    if (e.type == Symbol("keydown"))
      EXPECT_EQ(e.screenPosition, ko::Vec2(0, 0)) << i;
    else
      EXPECT_EQ(e.screenPosition, ko::Vec2((rootX + x.x) / 2.f, (rootY + x.y) / 2.f)) << i;
  }

  // The refused key reached the host's window, marked as sent.
  bool hostGotKey = false;
  ko::test::waitUntil([&] { return hostGotKey; },
                      [&]
                      {
                        while (XPending(host.display()))
                        {
                          XEvent ev;
                          XNextEvent(host.display(), &ev);
                          if (ev.type == KeyPress && ev.xkey.send_event &&
                              XLookupKeysym(&ev.xkey, 0) == XK_a)
                            hostGotKey = true;
                        }
                      });
  EXPECT_TRUE(hostGotKey);
}
