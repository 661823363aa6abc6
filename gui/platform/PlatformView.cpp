#include "gui/platform/PlatformView.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <pugl/gl.h>
#include <pugl/pugl.h>

#include "gui/DrawingResources.h"
#include "gui/NanoVGGL.h"
#include "gui/platform/PuglEvents.h"
#include "pluginterfaces/gui/iplugview.h"

namespace ko
{
namespace
{
void logLine(const char* text)
{
  std::fprintf(stderr, "%s\n", text);
}

// Catches the X errors of one display while alive, so that a bad or vanished
// window id fails a call instead of ending the host through Xlib's default
// handler. Errors of other displays go to the handler that was installed.
// Errors of this display are only read while this display is used, so every
// entry point of the view works inside one of these.
class X11ErrorTrap
{
 public:
  explicit X11ErrorTrap(Display* display) : display_(display)
  {
    previousDisplay_ = sDisplay;
    previousError_ = sError;
    sDisplay = display_;
    sError = 0;
    previous_ = XSetErrorHandler(&X11ErrorTrap::handler);
    if (previous_ != &X11ErrorTrap::handler)
      sPrevious = previous_;
  }
  ~X11ErrorTrap()
  {
    if (!synced_)
      XSync(display_, False);
    XSetErrorHandler(previous_);
    sDisplay = previousDisplay_;
    sError = previousError_;
  }
  // True when an error came since the trap was set (waits for the server).
  // Nothing may be sent on the display between this and the end of the trap.
  bool failed()
  {
    XSync(display_, False);
    synced_ = true;
    return sError != 0;
  }

 private:
  static int handler(Display* d, XErrorEvent* e)
  {
    if (d == sDisplay)
    {
      sError = e->error_code;
      return 0;
    }
    return sPrevious ? sPrevious(d, e) : 0;
  }

  Display* display_;
  bool synced_{false};
  Display* previousDisplay_{nullptr};
  int previousError_{0};
  int (*previous_)(Display*, XErrorEvent*){nullptr};
  static inline Display* sDisplay{nullptr};
  static inline int sError{0};
  static inline int (*sPrevious)(Display*, XErrorEvent*){nullptr};
};

// Keeps the GL context that was current on this thread (the host may draw
// with GL itself) and makes it current again when done.
class GlxCurrentSaver
{
 public:
  GlxCurrentSaver()
      : display_(glXGetCurrentDisplay()), draw_(glXGetCurrentDrawable()),
        read_(glXGetCurrentReadDrawable()), context_(glXGetCurrentContext())
  {
  }
  ~GlxCurrentSaver()
  {
    if (context_ && display_)
      glXMakeContextCurrent(display_, draw_, read_, context_);
  }

 private:
  Display* display_;
  GLXDrawable draw_;
  GLXDrawable read_;
  GLXContext context_;
};

unsigned xModifierMask(uint32_t puglMods)
{
  unsigned m = 0;
  if (puglMods & PUGL_MOD_SHIFT)
    m |= ShiftMask;
  if (puglMods & PUGL_MOD_CTRL)
    m |= ControlMask;
  if (puglMods & PUGL_MOD_ALT)
    m |= Mod1Mask;
  if (puglMods & PUGL_MOD_SUPER)
    m |= Mod4Mask;
  return m;
}

constexpr int kNanoVGFlags = NVG_ANTIALIAS | NVG_STENCIL_STROKES;

}  // namespace

// The object registered with the host's run loop. The host may hold it a
// little longer than the view; it then does nothing.
class RunLoopHandler : public Steinberg::Linux::ITimerHandler,
                       public Steinberg::Linux::IEventHandler
{
 public:
  explicit RunLoopHandler(PlatformView* owner) : owner_(owner) {}

  void detach() { owner_ = nullptr; }

  void PLUGIN_API onTimer() override
  {
    if (owner_)
      owner_->drawFrame();
  }
  void PLUGIN_API onFDIsSet(Steinberg::Linux::FileDescriptor) override
  {
    if (owner_)
      owner_->processEvents();
  }

  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override
  {
    using Steinberg::FUnknownPrivate::iidEqual;
    if (!obj)
      return Steinberg::kInvalidArgument;
    if (iidEqual(iid, Steinberg::Linux::ITimerHandler_iid) ||
        iidEqual(iid, Steinberg::FUnknown_iid))
    {
      addRef();
      *obj = static_cast<Steinberg::Linux::ITimerHandler*>(this);
      return Steinberg::kResultOk;
    }
    if (iidEqual(iid, Steinberg::Linux::IEventHandler_iid))
    {
      addRef();
      *obj = static_cast<Steinberg::Linux::IEventHandler*>(this);
      return Steinberg::kResultOk;
    }
    *obj = nullptr;
    return Steinberg::kNoInterface;
  }
  Steinberg::uint32 PLUGIN_API addRef() override { return ++refs_; }
  Steinberg::uint32 PLUGIN_API release() override
  {
    const Steinberg::uint32 r = --refs_;
    if (r == 0)
      delete this;
    return r;
  }

 private:
  virtual ~RunLoopHandler() = default;
  std::atomic<Steinberg::uint32> refs_{1};
  PlatformView* owner_;
};

struct PlatformView::Impl
{
  PuglWorld* world{nullptr};
  PuglView* view{nullptr};
  Display* display{nullptr};
  Window parent{0};
  PlatformViewClient* client{nullptr};
  Steinberg::Linux::IRunLoop* runLoop{nullptr};
  RunLoopHandler* handler{nullptr};
  bool timerRegistered{false};
  bool eventsRegistered{false};
  int framesPerSecond{30};

  NVGcontext* vg{nullptr};
  std::unique_ptr<DrawableImage> layer;
  int width{1};
  int height{1};
  int maxLayerSize{32767};  // X11 window limit, lowered to the GL texture limit
  float displayScale{1.f};
  bool needsResize{true};
  bool framePending{false};
  bool attached{false};
  const char* startError{nullptr};
  PuglInputState input;
  bool deleteKeyTaken{false};
  bool windowLost{false};

  // After an X error: when the view's window no longer exists (the host
  // destroyed its window first), drawing stops for good.
  void checkWindow()
  {
    X11ErrorTrap trap(display);
    XWindowAttributes attrs{};
    const Status ok =
        XGetWindowAttributes(display, static_cast<Window>(puglGetNativeView(view)), &attrs);
    if ((trap.failed() || !ok) && !windowLost)
    {
      windowLost = true;
      logLine("PlatformView: the window was destroyed before the view; drawing stops.");
    }
  }

  ~Impl()
  {
    if (handler)
    {
      if (runLoop && timerRegistered)
        runLoop->unregisterTimer(handler);
      if (runLoop && eventsRegistered)
        runLoop->unregisterEventHandler(handler);
      handler->detach();
      handler->release();
      handler = nullptr;
    }
    GlxCurrentSaver saver;
    if (view)
    {
      X11ErrorTrap trap(display);
      puglFreeView(view);  // the destroy event frees the GL objects with the context current
      view = nullptr;
      if (vg)
      {
        // The window went first, so the context could not be made current:
        // with no context current the GL calls go nowhere and the memory is
        // still freed (the context itself is gone with the view).
        glXMakeCurrent(display, None, nullptr);
        destroyGraphics();
      }
    }
    if (world)
      puglFreeWorld(world);
  }

  static PuglStatus onEvent(PuglView* v, const PuglEvent* event)
  {
    Impl* impl = static_cast<Impl*>(puglGetHandle(v));
    return impl ? impl->handle(*event) : PUGL_SUCCESS;
  }

  PuglStatus handle(const PuglEvent& event)
  {
    switch (event.type)
    {
      case PUGL_CREATE:
        createGraphics();
        break;
      case PUGL_DESTROY:
        destroyGraphics();
        break;
      case PUGL_UPDATE:
        if (framePending)
          puglPostRedisplay(view);
        break;
      case PUGL_EXPOSE:
        frame(framePending);
        framePending = false;
        break;
      case PUGL_KEY_PRESS:
      case PUGL_KEY_RELEASE:
        key(event.key, event.type == PUGL_KEY_PRESS);
        break;
      default:
      {
        GUIEvent e;
        if (puglEventToGUIEvent(event, displayScale, input, e) && client)
          client->pushEvent(e);
        break;
      }
    }
    return PUGL_SUCCESS;
  }

  // With the new context current: check its version, then make NanoVG.
  void createGraphics()
  {
    GLint major = 0, minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    while (glGetError() != GL_NO_ERROR)
    {
    }
    if (major < 3 || (major == 3 && minor < 3))
    {
      startError = "OpenGL 3.3 is not supported on this display.";
      return;
    }
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    if (maxSize > 0)
      maxLayerSize = std::min(maxLayerSize, static_cast<int>(maxSize));
    // pugl sets the swap interval only through the EXT extension; Mesa may
    // offer just its own. Swaps must never wait for the display.
    const char* extensions = glXQueryExtensionsString(display, DefaultScreen(display));
    if (extensions && std::strstr(extensions, "GLX_MESA_swap_control"))
    {
      using SwapIntervalMESA = int (*)(unsigned int);
      auto setInterval = reinterpret_cast<SwapIntervalMESA>(
          glXGetProcAddress(reinterpret_cast<const GLubyte*>("glXSwapIntervalMESA")));
      if (setInterval)
        setInterval(0);
    }
    vg = nvgCreateGL3(kNanoVGFlags);
    if (!vg)
      startError = "Could not create nanovg.";
  }

  void destroyGraphics()
  {
    layer.reset();
    if (vg)
      nvgDeleteGL3(vg);
    vg = nullptr;
  }

  void doResize()
  {
    needsResize = false;
    if (!vg)
      return;
    if (!layer || layer->width != static_cast<size_t>(width) ||
        layer->height != static_cast<size_t>(height))
    {
      auto next = std::make_unique<DrawableImage>(vg, width, height);
      layer = std::move(next);
    }
    if (client)
      client->viewResized(vg, Vec2(static_cast<float>(width), static_cast<float>(height)),
                          displayScale);
  }

  // A full frame animates and renders into the layer; any frame then shows
  // the layer on the window.
  void frame(bool full)
  {
    if (needsResize)
      doResize();
    if (!client || !vg || !layer || !layer->isValid())
      return;
    const float w = static_cast<float>(layer->width);
    const float h = static_cast<float>(layer->height);
    if (full)
    {
      client->animate(vg);
      layer->bind();
      glClear(GL_STENCIL_BUFFER_BIT);
      nvgBeginFrame(vg, w, h, 1.f);
      client->render(vg);
      nvgEndFrame(vg);
    }
    DrawableImage::bindScreen();
    glViewport(0, 0, width, height);
    glClearColor(0.f, 0.f, 0.f, 1.f);
    glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    nvgBeginFrame(vg, w, h, 1.f);
    const NVGpaint paint = nvgImagePattern(vg, 0.f, 0.f, w, h, 0.f, layer->getImage(), 1.f);
    nvgSave(vg);
    nvgResetTransform(vg);
    nvgBeginPath(vg);
    nvgRect(vg, 0.f, 0.f, w, h);
    nvgFillPaint(vg, paint);
    nvgFill(vg);
    nvgRestore(vg);
    nvgEndFrame(vg);
  }

  // Only BackSpace and Delete (127) are offered to the client; every other key,
  // and a refused one, goes on to the host's window.
  void key(const PuglKeyEvent& k, bool press)
  {
    const uint32_t code = guiKeyCode(k);
    if (press)
    {
      GUIEvent e;
      PuglEvent event;
      event.key = k;
      puglEventToGUIEvent(event, displayScale, input, e);
      const bool taken = code == 127 && client && client->willHandleEvent(e);
      if (code == 127)
        deleteKeyTaken = taken;
      if (taken)
        client->pushEvent(e);
      else
        forwardKey(k, true);
    }
    else if (!(code == 127 && deleteKeyTaken))
    {
      forwardKey(k, false);
    }
  }

  void forwardKey(const PuglKeyEvent& k, bool press)
  {
    XKeyEvent xe{};
    xe.type = press ? KeyPress : KeyRelease;
    xe.display = display;
    xe.window = parent;
    xe.root = DefaultRootWindow(display);
    xe.subwindow = None;
    xe.time = static_cast<Time>(k.time * 1000.0);
    xe.x = static_cast<int>(k.x);
    xe.y = static_cast<int>(k.y);
    xe.x_root = static_cast<int>(k.xRoot);
    xe.y_root = static_cast<int>(k.yRoot);
    xe.state = xModifierMask(k.state);
    xe.keycode = k.keycode;
    xe.same_screen = True;
    XEvent ev;
    ev.xkey = xe;
    XSendEvent(display, parent, True, press ? KeyPressMask : KeyReleaseMask, &ev);
    XFlush(display);
  }

  bool parentSize(int& w, int& h)
  {
    X11ErrorTrap trap(display);
    XWindowAttributes attrs{};
    const Status ok = XGetWindowAttributes(display, parent, &attrs);
    if (trap.failed() || !ok)
      return false;
    w = std::max(1, attrs.width);
    h = std::max(1, attrs.height);
    return true;
  }
};

PlatformView::PlatformView(const char* appName, unsigned long parent, PlatformViewClient* client,
                           Steinberg::Linux::IRunLoop* runLoop, int framesPerSecond)
{
  if (parent == 0)
  {
    logLine("PlatformView: no parent window.");
    return;
  }
  auto impl = std::make_unique<Impl>();
  impl->parent = static_cast<Window>(parent);
  impl->client = client;
  impl->runLoop = runLoop;
  impl->framesPerSecond = std::clamp(framesPerSecond, 1, 240);
  impl->world = puglNewWorld(PUGL_MODULE, static_cast<PuglWorldFlags>(0));
  if (!impl->world)
  {
    logLine("PlatformView: could not open the X display.");
    return;
  }
  puglSetClassName(impl->world, appName && *appName ? appName : "Ziru");
  impl->display = static_cast<Display*>(puglGetNativeWorld(impl->world));

  int w = 1, h = 1;
  if (!impl->parentSize(w, h))
  {
    logLine("PlatformView: the parent window does not exist.");
    return;
  }
  impl->width = w;
  impl->height = h;

  GlxCurrentSaver saver;
  impl->view = puglNewView(impl->world);
  if (!impl->view)
  {
    logLine("PlatformView: could not create the view.");
    return;
  }
  PuglView* v = impl->view;
  puglSetHandle(v, impl.get());
  puglSetEventFunc(v, &Impl::onEvent);
  puglSetBackend(v, puglGlBackend());
  puglSetViewHint(v, PUGL_USE_COMPAT_PROFILE, PUGL_FALSE);
  puglSetViewHint(v, PUGL_CONTEXT_VERSION_MAJOR, 3);
  puglSetViewHint(v, PUGL_CONTEXT_VERSION_MINOR, 3);
  puglSetViewHint(v, PUGL_DOUBLE_BUFFER, PUGL_TRUE);
  puglSetViewHint(v, PUGL_SWAP_INTERVAL, 0);
  puglSetViewHint(v, PUGL_STENCIL_BITS, 8);
  puglSetViewHint(v, PUGL_RESIZABLE, PUGL_TRUE);
  puglSetSizeHint(v, PUGL_DEFAULT_SIZE, static_cast<PuglSpan>(w), static_cast<PuglSpan>(h));
  puglSetFrame(v, PuglRect{0, 0, static_cast<PuglSpan>(w), static_cast<PuglSpan>(h)});
  puglSetParentWindow(v, static_cast<PuglNativeView>(parent));

  PuglStatus st = PUGL_SUCCESS;
  bool xFailed = false;
  {
    X11ErrorTrap trap(impl->display);
    st = puglRealize(v);
    xFailed = trap.failed();
  }
  if (st != PUGL_SUCCESS || xFailed || impl->startError || !impl->vg)
  {
    if (impl->startError)
      logLine(impl->startError);
    else if (st == PUGL_CREATE_CONTEXT_FAILED || st == PUGL_BACKEND_FAILED || st == PUGL_SUCCESS)
      logLine("OpenGL 3.3 is not supported on this display.");
    else
      std::fprintf(stderr, "PlatformView: could not create the window (error %d).\n",
                   static_cast<int>(st));
    return;  // impl's destructor frees what was made
  }
  const double scale = puglGetScaleFactor(v);
  impl->displayScale = (scale > 0.0 && std::isfinite(scale)) ? static_cast<float>(scale) : 1.f;
  impl_ = std::move(impl);
}

PlatformView::~PlatformView() = default;

bool PlatformView::isParentTypeSupported(const char* type)
{
  return type && std::strcmp(type, Steinberg::kPlatformTypeX11EmbedWindowID) == 0;
}

bool PlatformView::attachViewToParent()
{
  if (!impl_)
    return false;
  Impl& impl = *impl_;
  int w = impl.width, h = impl.height;
  if (!impl.parentSize(w, h))
  {
    logLine("PlatformView: the parent window does not exist.");
    return false;
  }
  if (impl.attached)
    return true;
  if (impl.windowLost)
    return false;
  // Frames come from the host's run loop: a loop that refuses the timer
  // would leave a window that never draws, so attaching fails instead.
  if (impl.runLoop)
  {
    if (!impl.handler)
      impl.handler = new RunLoopHandler(this);
    const auto period = static_cast<Steinberg::Linux::TimerInterval>(1000 / impl.framesPerSecond);
    impl.timerRegistered =
        impl.runLoop->registerTimer(impl.handler, period) == Steinberg::kResultOk;
    if (!impl.timerRegistered)
    {
      logLine("PlatformView: the host's run loop refused the frame timer.");
      return false;
    }
    impl.eventsRegistered =
        impl.runLoop->registerEventHandler(impl.handler, ConnectionNumber(impl.display)) ==
        Steinberg::kResultOk;
  }
  resize(w, h);
  {
    GlxCurrentSaver saver;
    X11ErrorTrap trap(impl.display);
    puglShow(impl.view);
    if (trap.failed())
    {
      logLine("PlatformView: could not show the window.");
      return false;
    }
  }
  impl.attached = true;
  return true;
}

void PlatformView::resize(int width, int height)
{
  if (!impl_)
    return;
  width = std::clamp(width, 1, impl_->maxLayerSize);
  height = std::clamp(height, 1, impl_->maxLayerSize);
  impl_->width = width;
  impl_->height = height;
  impl_->needsResize = true;
  X11ErrorTrap trap(impl_->display);
  puglSetSize(impl_->view, static_cast<unsigned>(width), static_cast<unsigned>(height));
  if (trap.failed())
    impl_->checkWindow();
}

void PlatformView::setContentScale(float scale)
{
  if (!impl_ || !(scale > 0.f) || !std::isfinite(scale))
    return;
  impl_->displayScale = scale;
  impl_->needsResize = true;
}

float PlatformView::getDisplayScale() const
{
  return impl_ ? impl_->displayScale : 1.f;
}

Vec2 PlatformView::getSizeInPixels() const
{
  return impl_ ? Vec2(static_cast<float>(impl_->width), static_cast<float>(impl_->height)) : Vec2();
}

NVGcontext* PlatformView::getNativeContext() const
{
  return impl_ ? impl_->vg : nullptr;
}

unsigned long PlatformView::getNativeWindow() const
{
  return impl_ ? static_cast<unsigned long>(puglGetNativeView(impl_->view)) : 0;
}

void PlatformView::drawFrame()
{
  if (!impl_ || !impl_->attached || impl_->windowLost)
    return;
  GlxCurrentSaver saver;
  X11ErrorTrap trap(impl_->display);
  impl_->framePending = true;
  puglUpdate(impl_->world, 0.0);
  impl_->framePending = false;
  if (trap.failed())
    impl_->checkWindow();
}

void PlatformView::processEvents()
{
  if (!impl_)
    return;
  GlxCurrentSaver saver;
  X11ErrorTrap trap(impl_->display);
  puglUpdate(impl_->world, 0.0);
  if (trap.failed())
    impl_->checkWindow();
}

PlatformView::ContextScope::ContextScope(PlatformView& view) : view_(view)
{
  if (!view_.impl_ || view_.impl_->windowLost)
    return;
  saved_[0] = glXGetCurrentDisplay();
  saved_[1] = reinterpret_cast<void*>(glXGetCurrentDrawable());
  saved_[2] = reinterpret_cast<void*>(glXGetCurrentReadDrawable());
  saved_[3] = glXGetCurrentContext();
  X11ErrorTrap trap(view_.impl_->display);
  active_ = puglEnterContext(view_.impl_->view) == PUGL_SUCCESS;
  if (trap.failed())
  {
    active_ = false;
    view_.impl_->checkWindow();
  }
}

PlatformView::ContextScope::~ContextScope()
{
  if (!active_)
    return;
  X11ErrorTrap trap(view_.impl_->display);
  (void)puglLeaveContext(view_.impl_->view);
  if (saved_[3] && saved_[0])
    glXMakeContextCurrent(
        static_cast<Display*>(saved_[0]), reinterpret_cast<GLXDrawable>(saved_[1]),
        reinterpret_cast<GLXDrawable>(saved_[2]), static_cast<GLXContext>(saved_[3]));
}
}  // namespace ko
