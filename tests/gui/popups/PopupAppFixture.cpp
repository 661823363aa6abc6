/*
 * Builds a full GUI fixture: a private X server, a temporary home, a real edit controller, and a
 * test editor view shown through a PlatformView in a host window. SetUp creates these in
 * dependency order (server before window, controller before the view that takes its instance
 * number, GL view before fonts), and TearDown destroys them roughly in reverse. Tests drive input
 * with XTest in grid units of kGrid pixels and advance time only through pump, which moves a
 * shared manual microsecond clock read by both the timers and the frame pacing. Pixels are read
 * back with Xlib for checks and PNG pictures.
 */
#include "PopupAppFixture.h"
#include "controller/ControllerProbe.h"

#include <dlfcn.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "PopupTestSupport.h"
#include "gui/DrawingResources.h"
#include "gui/NanoVGGL.h"
#include "params/ParameterList.h"
#include "support/TestPictures.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace popuptest
{
namespace
{
// One font file is registered under three font names. SetUp asserts on each handle, so a missing
// file fails setup.
const char* const kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
}

TestEditorView::TestEditorView(int instanceNumber) : AppView("Ziru", instanceNumber) {}

void TestEditorView::handleMessage(Message m)
{
  static const Symbol editor("editor");
  // The "editor" prefix is stripped before recording, so tests compare addresses such as
  // "do/beneath" without it.
  if (firstSymbol(m.address) == editor)
    m.address = withoutFirst(m.address);
  received.push_back(m);
  // Popup closes are counted and kept from AppView, so popupClosedCount tells how many times a
  // popup finished.
  if (m.address == ko::Path("do/popup_closed"))
  {
    ++popupClosedCount;
    return;
  }
  // The controller's notices for the editor are not commands for it.
  if (symbolHash(firstSymbol(m.address)) == symbolHash("do") && (m.flags & 4) != 0)
    return;
  AppView::handleMessage(m);
}

void PopupAppTest::SetUp()
{
  // Mesa's GLX and its driver are unloaded when the display they serve
  // closes; what they keep for the process would then lie in unmapped
  // globals and look leaked at exit. Kept loaded, it stays reachable.
  for (const char* lib :
       {"libGLX_mesa.so.0", "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", "libglapi.so.0"})
    ::dlopen(lib, RTLD_NOW | RTLD_NODELETE | RTLD_GLOBAL);
  // The server must run before the host window opens its display.
  server_ = std::make_unique<ko::test::PrivateXServer>();
  ASSERT_TRUE(server_->start("1024x768x24")) << "no private X server (Xvfb)";
  home_ = std::make_unique<patchtest::PrivateHome>();
  std::filesystem::create_directories(home_->patches());

  // The controller is created with new and ended in TearDown with terminate() and release().
  controller_ = new Steinberg::Vst::ziru::PluginController();
  controller_->setComponentHandler(&handler_);
  ASSERT_EQ(controller_->initialize(&host_), Steinberg::kResultOk);
  ASSERT_EQ(controller_->connect(&peer_), Steinberg::kResultOk);

  // Each lambda captures the shared pointer by value, so every clock reader keeps the atomic
  // alive.
  std::shared_ptr<std::atomic<int64_t>> clock = nowUs_;
  probe(controller_).timers().setClock([clock] { return clock->load(); });
  view_ = std::make_unique<TestEditorView>(probe(controller_).instanceNumber());
  ko::buildParameterDescriptions(descriptions_);
  ko::addParametersToTree(descriptions_, view_->params());
  // The test's expected paper pixel follows from these colours: 0.6 * 255 = 153 and 0.55 * 255 ≈
  // 140, giving {153, 153, 140}.
  view_->style().setProperty("background", color(0.5f, 0.5f, 0.5f, 1.f));
  view_->style().setProperty("mark", color(0.1f, 0.1f, 0.12f, 1.f));
  view_->style().setProperty("paper", color(0.6f, 0.6f, 0.55f, 1.f));
  view_->style().setProperty("track", color(0.7f, 0.7f, 0.7f, 1.f));

  window_ = std::make_unique<guitest::HostWindow>(kWidth, kHeight, 20, 20);
  platform_ = std::make_unique<ko::PlatformView>("Ziru", window_->window(), view_.get(), &loop_);
  ASSERT_TRUE(platform_->isValid()) << "no GL 3.3 view on the private X server";
  // Frames are paced on the timers' manual clock too, so that a slow
  // software-GL frame does not make the view skip the ticks a test runs.
  platform_->setClock([clock] { return clock->load(); });
  // Scale 1 makes one point one pixel, so a grid unit is kGrid = 60 pixels in both the view and X.
  platform_->setContentScale(1.f);
  ASSERT_TRUE(platform_->attachViewToParent());
  {
    // nvgCreateFont needs the view's GL context current, which the scope provides until its block
    // ends.
    ko::PlatformView::ContextScope scope(*platform_);
    NVGcontext* vg = platform_->getNativeContext();
    for (const char* name : {"orvanesans", "d_din", "orvanesansoblique"})
    {
      auto font = std::make_unique<FontResource>();
      font->handle = nvgCreateFont(vg, name, kFontFile);
      ASSERT_GE(font->handle, 0) << kFontFile;
      view_->resources().fonts.add(ko::Path(name), std::move(font));
    }
  }
  // This gives the window's origin on the root window. moveTo adds it because XTestFakeMotionEvent
  // takes screen coordinates.
  Window child;
  XTranslateCoordinates(window_->display(), window_->window(),
                        DefaultRootWindow(window_->display()), 0, 0, &rootX_, &rootY_, &child);
  int a, b, c, e;
  ASSERT_TRUE(XTestQueryExtension(window_->display(), &a, &b, &c, &e)) << "no XTest";
  // Setup is complete only after the view has laid out at 60 pixels per grid unit, which the pixel
  // maths relies on.
  ASSERT_TRUE(pumpUntil([&] { return view_->coords().gridSizeInPixels == kGrid; }));
}

void PopupAppTest::TearDown()
{
  // The platform view goes before the window it is attached to.
  platform_.reset();
  window_.reset();
  view_.reset();
  // This is null when SetUp failed before the controller was made. The timer clock is cleared
  // before the controller shuts down.
  if (controller_)
  {
    probe(controller_).timers().setClock({});
    controller_->terminate();
    controller_->release();
    controller_ = nullptr;
  }
  home_.reset();
  server_.reset();
}

// Order matters here: widgets are shown and then bound to the saved descriptions, and the root is
// marked dirty so the next frame draws them.
void PopupAppTest::finishWidgets()
{
  showAllWidgets(view_->widgets());
  view_->setupWidgetBindings(descriptions_);
  view_->rootView().setDirty(true);
}

void PopupAppTest::sleepMs(int ms)
{
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void PopupAppTest::pump()
{
  // One frame moves the clock by 20 * 1000 = 20000 microseconds, whatever the real drawing time.
  nowUs_->fetch_add(int64_t(kFrameMs) * 1000);
  loop_.tick();
  view_->handleGUIEvents();
  // Three rounds let a message posted while the other side dispatches be handled within the same
  // pump.
  for (int i = 0; i < 3; ++i)
  {
    view_->dispatchQueuedMessages();
    controller_->dispatchQueuedMessages();
  }
}

void PopupAppTest::pumpFor(int ms)
{
  // This rounds up to whole frames: pumpFor(100) gives 5 pumps, and pumpFor(30) gives 2 with 40 ms
  // of clock. The 1 ms real sleep gives the server time between frames.
  for (int t = 0; t < ms; t += kFrameMs)
  {
    pump();
    sleepMs(1);
  }
}

void PopupAppTest::openPopup(ko::PopupMenu& popup, ko::Rect t, ko::Rect content,
                             const std::vector<std::pair<const char*, Value>>& properties)
{
  // Each property arrives as a "set_prop/<name>" message before the popup opens.
  for (const auto& p : properties)
    popup.handleMessage(Message(ko::Path(ko::Path("set_prop"), ko::Path(p.first)), p.second),
                        nullptr);
  popuptest::openPopup(popup, t, content);
}

bool PopupAppTest::waitForState(ko::PopupMenu& popup, const char* state)
{
  return pumpUntil([&] { return popup.getState() == Symbol(state); });
}

void PopupAppTest::deliverInput()
{
  // Success means the queue grew past the count taken before the input was synced. Firing events
  // does not advance the clock.
  const size_t before = view_->queuedEventCount();
  XSync(window_->display(), False);
  EXPECT_TRUE(ko::test::waitUntil([&] { return view_->queuedEventCount() > before; },
                                  [&] { loop_.fireEvents(); }))
      << "the input did not reach the view";
}

void PopupAppTest::moveTo(float gx, float gy)
{
  Display* d = window_->display();
  // Grid units become root pixels, for example gx = 1.25 gives rootX_ + 75.
  const int x = rootX_ + int(gx * kGrid), y = rootY_ + int(gy * kGrid);
  // The server makes no motion event for a pointer already there.
  Window root = 0, child = 0;
  int pointerX = 0, pointerY = 0, windowX = 0, windowY = 0;
  unsigned buttons = 0;
  XQueryPointer(d, DefaultRootWindow(d), &root, &child, &pointerX, &pointerY, &windowX, &windowY,
                &buttons);
  // Only a move with the left button held to a new place yields a view event. Waiting in any other
  // case would run out the deadline.
  const bool drags = (buttons & Button1Mask) != 0 && (pointerX != x || pointerY != y);
  XTestFakeMotionEvent(d, DefaultScreen(d), x, y, CurrentTime);
  if (drags)
    deliverInput();
  else
    XSync(d, False);
  pump();
}

void PopupAppTest::press(float gx, float gy)
{
  // The pointer moves first so that the press lands on the point.
  moveTo(gx, gy);
  XTestFakeButtonEvent(window_->display(), 1, True, CurrentTime);
  deliverInput();
  pump();
  // Two pumps follow so the press has a frame to be handled and drawn.
  pump();
}

void PopupAppTest::release()
{
  XTestFakeButtonEvent(window_->display(), 1, False, CurrentTime);
  deliverInput();
  pump();
  pump();
}

void PopupAppTest::click(float gx, float gy)
{
  press(gx, gy);
  release();
}

guitest::Snapshot PopupAppTest::snapshot()
{
  return guitest::readWindow(window_->display(), window_->window());
}

guitest::Rgb PopupAppTest::readPixel(float gx, float gy)
{
  Display* d = window_->display();
  XSync(d, False);
  // A 1×1 read avoids grabbing the whole window, which keeps it fast between pumps.
  XImage* image =
      XGetImage(d, window_->window(), int(gx * kGrid), int(gy * kGrid), 1, 1, AllPlanes, ZPixmap);
  if (image == nullptr)
    return guitest::Rgb{-1, -1, -1};
  const unsigned long p = XGetPixel(image, 0, 0);
  XDestroyImage(image);
  // A 24-bit TrueColor visual, as the private server makes.
  return guitest::Rgb{int((p >> 16) & 0xff), int((p >> 8) & 0xff), int(p & 0xff)};
}

void PopupAppTest::savePng(const guitest::Snapshot& s, const std::string& name)
{
  std::vector<unsigned char> rgb;
  // This packs each pixel's int channels into three bytes, giving a row stride of width * 3.
  rgb.reserve(s.pixels.size() * 3);
  for (const guitest::Rgb& p : s.pixels)
  {
    rgb.push_back(static_cast<unsigned char>(p.r));
    rgb.push_back(static_cast<unsigned char>(p.g));
    rgb.push_back(static_cast<unsigned char>(p.b));
  }
  stbi_write_png(ko::test::testPicturePath(name + ".png").c_str(), s.width, s.height, 3, rgb.data(),
                 s.width * 3);
}

guitest::Rgb PopupAppTest::pixelAt(const guitest::Snapshot& s, float gx, float gy)
{
  // Truncating grid-to-pixel conversion: (0.7, 2.6) reads pixel (42, 156).
  return s.at(int(gx * kGrid), int(gy * kGrid));
}
}  // namespace popuptest
