/*
 * Provides X11 and GLX helpers for the GUI tests: a one-time probe of whether the display gives an
 * OpenGL 3.3 core context, a fake run loop, a mapped host window, pixel readback from windows, and
 * offscreen NanoVG rendering. The fake run loop keeps registered handlers in parallel vectors and
 * calls them only when a test calls tick or fireEvents. OffscreenNanoVGTest::SetUp creates a host
 * window, embeds a PlatformView in it and keeps its GL context current through a ContextScope.
 * renderLayer draws into that context and returns top-first pixels. TearDown releases the three in
 * reverse order of creation.
 */
#include "GuiTestSupport.h"

#include "gui/DrawingResources.h"
#include "gui/NanoVGGL.h"
#include "support/WaitUntil.h"

#include <GL/glx.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xcomposite.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <cstdlib>
#include <sstream>

namespace guitest
{
namespace
{
// Xvfb resets itself when its last client leaves and refuses connections for
// a moment while it does (longer on a loaded machine); so connections are
// retried until the tests' deadline (WaitUntil.h).
Display* openDisplay()
{
  // The assignment inside the predicate keeps the last attempt, so d stays null if every try until
  // the deadline fails.
  Display* d = nullptr;
  ko::test::waitUntil([&] { return (d = XOpenDisplay(nullptr)) != nullptr; },
                      [] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); });
  return d;
}

// Whether the server gives a GL 3.3 core context at all; decided once.
std::string probeDisplay()
{
  const char* name = std::getenv("DISPLAY");
  // An empty DISPLAY is treated like an unset one.
  if (!name || !*name)
    return "no X display (DISPLAY is not set)";
  Display* d = openDisplay();
  if (!d)
    return "cannot open the X display";
  // Stays empty when a core context can be made, and the empty string is the "usable" answer.
  std::string why;
  int glxError = 0, glxEvent = 0;
  if (!glXQueryExtension(d, &glxError, &glxEvent))
  {
    why = "the X server has no GLX";
  }
  else
  {
    // Asks for renderable, window-capable, double-buffered RGBA configurations; None ends the
    // list.
    const int attrs[] = {GLX_X_RENDERABLE,
                         True,
                         GLX_DRAWABLE_TYPE,
                         GLX_WINDOW_BIT,
                         GLX_RENDER_TYPE,
                         GLX_RGBA_BIT,
                         GLX_DOUBLEBUFFER,
                         True,
                         None};
    int count = 0;
    GLXFBConfig* configs = glXChooseFBConfig(d, DefaultScreen(d), attrs, &count);
    using CreateContext = GLXContext (*)(Display*, GLXFBConfig, GLXContext, Bool, const int*);
    // The attribute-based creator is an extension entry point, looked up at run time and null when
    // absent.
    auto create = reinterpret_cast<CreateContext>(
        glXGetProcAddress(reinterpret_cast<const GLubyte*>("glXCreateContextAttribsARB")));
    if (!configs || count == 0 || !create)
    {
      why = "no GLX frame-buffer configuration";
    }
    else
    {
      const int ctxAttrs[] = {GLX_CONTEXT_MAJOR_VERSION_ARB,
                              3,
                              GLX_CONTEXT_MINOR_VERSION_ARB,
                              3,
                              GLX_CONTEXT_PROFILE_MASK_ARB,
                              GLX_CONTEXT_CORE_PROFILE_BIT_ARB,
                              None};
      // A failed context creation arrives as an X error, whose default Xlib handler ends the
      // process. The no-op handler swallows it, and XSync makes pending errors arrive before the
      // old handler is restored.
      int (*old)(Display*, XErrorEvent*) =
          XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
      GLXContext ctx = create(d, configs[0], nullptr, True, ctxAttrs);
      XSync(d, False);
      XSetErrorHandler(old);
      if (!ctx)
        why = "no OpenGL 3.3 core context on this display";
      else
        glXDestroyContext(d, ctx);
    }
    if (configs)
      XFree(configs);
  }
  // This connection stays open for the whole test run so that the server does
  // not reset between tests.
  if (!why.empty())
    XCloseDisplay(d);
  return why;
}
}  // namespace

std::string whyNoDisplay()
{
  // A function-local static, so the probe runs on the first call only and later calls return the
  // cached reason.
  static const std::string why = probeDisplay();
  return why;
}

Steinberg::tresult FakeRunLoop::registerEventHandler(Steinberg::Linux::IEventHandler* handler,
                                                     Steinberg::Linux::FileDescriptor fd)
{
  if (!handler)
    return Steinberg::kInvalidArgument;
  // Each registration holds a reference until it is unregistered; registering a handler twice adds
  // a second entry with its own reference.
  handler->addRef();
  handlers.push_back(handler);
  fds.push_back(fd);
  return Steinberg::kResultOk;
}

Steinberg::tresult FakeRunLoop::unregisterEventHandler(Steinberg::Linux::IEventHandler* handler)
{
  for (size_t i = 0; i < handlers.size(); ++i)
  {
    if (handlers[i] == handler)
    {
      // Only the first matching entry is removed; its fd goes with it so the two vectors stay
      // index-aligned.
      handlers.erase(handlers.begin() + static_cast<long>(i));
      fds.erase(fds.begin() + static_cast<long>(i));
      handler->release();
      return Steinberg::kResultOk;
    }
  }
  return Steinberg::kInvalidArgument;
}

Steinberg::tresult FakeRunLoop::registerTimer(Steinberg::Linux::ITimerHandler* handler,
                                              Steinberg::Linux::TimerInterval ms)
{
  if (!handler)
    return Steinberg::kInvalidArgument;
  // Lets a test act as a host that declines timers; no reference is taken in that case.
  if (refuseTimers)
    return Steinberg::kResultFalse;
  handler->addRef();
  timers.push_back(handler);
  intervals.push_back(ms);
  return Steinberg::kResultOk;
}

Steinberg::tresult FakeRunLoop::unregisterTimer(Steinberg::Linux::ITimerHandler* handler)
{
  for (size_t i = 0; i < timers.size(); ++i)
  {
    if (timers[i] == handler)
    {
      timers.erase(timers.begin() + static_cast<long>(i));
      intervals.erase(intervals.begin() + static_cast<long>(i));
      handler->release();
      return Steinberg::kResultOk;
    }
  }
  return Steinberg::kInvalidArgument;
}

void FakeRunLoop::tick()
{
  // Iterates over a copy so a handler that registers or unregisters during its callback does not
  // disturb the loop; timers fire before fd handlers.
  std::vector<Steinberg::Linux::ITimerHandler*> now = timers;
  for (auto* t : now)
    t->onTimer();
  fireEvents();
}

void FakeRunLoop::fireEvents()
{
  std::vector<Steinberg::Linux::IEventHandler*> now = handlers;
  // The descriptors are copied too, keeping each one paired with its handler.
  std::vector<int> nowFds = fds;
  for (size_t i = 0; i < now.size(); ++i)
    now[i]->onFDIsSet(nowFds[i]);
}

HostWindow::HostWindow(int width, int height, int x, int y)
{
  display_ = openDisplay();
  if (!display_)
  {
    // A non-fatal failure; the destructor then skips the X cleanup because display_ is null.
    ADD_FAILURE() << "cannot open the X display";
    return;
  }
  const int screen = DefaultScreen(display_);
  window_ = XCreateSimpleWindow(display_, RootWindow(display_, screen), x, y,
                                static_cast<unsigned>(width), static_cast<unsigned>(height), 0,
                                BlackPixel(display_, screen), BlackPixel(display_, screen));
  // StructureNotifyMask is what delivers the MapNotify waited for below.
  XSelectInput(display_, window_, StructureNotifyMask | KeyPressMask | KeyReleaseMask);
  int compositeEvent = 0, compositeError = 0;
  if (XCompositeQueryExtension(display_, &compositeEvent, &compositeError))
    XCompositeRedirectWindow(display_, window_, CompositeRedirectAutomatic);
  XMapWindow(display_, window_);
  // Blocks until this window is mapped, discarding other events, so the window is on screen before
  // a test uses it.
  for (;;)
  {
    XEvent e;
    XNextEvent(display_, &e);
    if (e.type == MapNotify && e.xmap.window == window_)
      break;
  }
  XSync(display_, False);
}

HostWindow::~HostWindow()
{
  if (!display_)
    return;
  destroyWindow();
  XCloseDisplay(display_);
}

// Zeroing window_ makes a second call, such as from the destructor, do nothing.
void HostWindow::destroyWindow()
{
  if (window_)
  {
    XDestroyWindow(display_, window_);
    XSync(display_, False);
    window_ = 0;
  }
}

int HostWindow::childCount() const
{
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  XSync(display_, False);
  // Returns -1 when the tree cannot be queried; XSync first makes requests already sent on this
  // connection take effect.
  if (!XQueryTree(display_, window_, &root, &parent, &children, &count))
    return -1;
  if (children)
    XFree(children);
  return static_cast<int>(count);
}

Snapshot readWindow(Display* display, Window window)
{
  Snapshot s;
  XSync(display, False);
  XWindowAttributes attrs{};
  // On failure the snapshot comes back with no pixels.
  if (!XGetWindowAttributes(display, window, &attrs))
    return s;
  XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attrs.width),
                            static_cast<unsigned>(attrs.height), AllPlanes, ZPixmap);
  if (!image)
    return s;
  s.width = attrs.width;
  s.height = attrs.height;
  s.pixels.resize(static_cast<size_t>(s.width) * s.height);
  // Shifts the channel down to its lowest mask bit and scales it to 0–255. For example, mask
  // 0xF800 gives shift 11 and max 31, so 31 maps to 255 and 16 to 131. A zero mask gives 0.
  auto channel = [](unsigned long pixel, unsigned long mask)
  {
    if (!mask)
      return 0;
    int shift = 0;
    while (!((mask >> shift) & 1))
      ++shift;
    const unsigned long max = mask >> shift;
    return static_cast<int>(((pixel & mask) >> shift) * 255 / max);
  };
  for (int y = 0; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x)
    {
      const unsigned long p = XGetPixel(image, x, y);
      s.pixels[static_cast<size_t>(y) * s.width + x] = {
          channel(p, image->red_mask), channel(p, image->green_mask), channel(p, image->blue_mask)};
    }
  XDestroyImage(image);
  return s;
}

bool near(Rgb a, Rgb b, int tolerance)
{
  // Every channel must be within the tolerance, inclusive.
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
         std::abs(a.b - b.b) <= tolerance;
}

std::string toString(Rgb c)
{
  std::ostringstream out;
  out << "(" << c.r << ", " << c.g << ", " << c.b << ")";
  return out.str();
}
void OffscreenNanoVGTest::SetUp()
{
  SKIP_WITHOUT_GL();
  host_ = std::make_unique<HostWindow>(64, 64);
  view_ = std::make_unique<ko::PlatformView>("Ziru", host_->window(), &client_, nullptr);
  // The view is embedded in the host window. The ContextScope makes its GL context current for the
  // whole test, and vg_ draws into it.
  ASSERT_TRUE(view_->isValid());
  scope_ = std::make_unique<ko::PlatformView::ContextScope>(*view_);
  ASSERT_TRUE(scope_->isActive());
  vg_ = view_->getNativeContext();
}

void OffscreenNanoVGTest::TearDown()
{
  // The context scope ends before the view is destroyed, and the view before its parent window.
  scope_.reset();
  view_.reset();
  host_.reset();
}

std::vector<Rgba> OffscreenNanoVGTest::renderLayer(int w, int h, const std::function<void()>& draw)
{
  // The layer lives only for this call, so its pixels are read before it is destroyed.
  ko::DrawableImage layer(vg_, w, h);
  EXPECT_TRUE(layer.isValid());
  layer.bind();
  nvgBeginFrame(vg_, static_cast<float>(w), static_cast<float>(h), 1.f);
  draw();
  nvgEndFrame(vg_);
  const int fw = layer.framebufferWidth(), fh = layer.framebufferHeight();
  // The whole framebuffer is read, since it can be larger than w x h.
  std::vector<unsigned char> raw(static_cast<size_t>(fw) * fh * 4);
  glReadPixels(0, 0, fw, fh, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
  // Drawing returns to the window's framebuffer before the layer is destroyed.
  ko::DrawableImage::bindScreen();
  std::vector<Rgba> out(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
    {
      // GL rows run bottom-up, so out row y comes from raw row fh - 1 - y; for a 5x5 layer with a
      // 16-row framebuffer, row 0 comes from raw row 15.
      const unsigned char* p = &raw[(static_cast<size_t>(fh - 1 - y) * fw + x) * 4];
      out[static_cast<size_t>(y) * w + x] = {p[0], p[1], p[2], p[3]};
    }
  return out;
}
}  // namespace guitest
