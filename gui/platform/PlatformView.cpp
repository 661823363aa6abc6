#include "gui/platform/PlatformView.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

#include <GL/glx.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <pugl/gl.h>
#include <pugl/pugl.h>

#include "core/Log.h"
#include "gui/DrawingResources.h"
#include "gui/NanoVGGL.h"
#include "gui/platform/PuglEvents.h"
#include "pluginterfaces/gui/iplugview.h"

namespace ko
{
namespace
{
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
    previous_ = XSetErrorHandler(&X11ErrorTrap::_handler);
    if (previous_ != &X11ErrorTrap::_handler)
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
  static int _handler(Display* d, XErrorEvent* e)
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

int64_t steadyMicroseconds()
{
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Tells whether a window can be seen, on an X connection of its own: pugl
// reads only the events of its own windows, and hosts hide their plug-in
// windows by unmapping a top-level window or a frame around it, or a window
// manager iconifies it (possibly keeping it mapped). It selects structure
// and property changes on every ancestor and visibility changes on the
// window, and after any of them asks the server again. Every call traps the
// connection's X errors: the host may destroy its windows at any time.
class VisibilityWatch
{
 public:
  VisibilityWatch(const char* displayName, Window window)
      : display_(XOpenDisplay(displayName)), window_(window)
  {
    if (!display_)
      return;
    wmState_ = XInternAtom(display_, "WM_STATE", False);
    X11ErrorTrap trap(display_);
    XSelectInput(display_, window_, VisibilityChangeMask | StructureNotifyMask);
    _watchAncestors();
    shown_ = _askServer();
  }
  ~VisibilityWatch()
  {
    if (display_)
      XCloseDisplay(display_);
  }
  VisibilityWatch(const VisibilityWatch&) = delete;
  VisibilityWatch& operator=(const VisibilityWatch&) = delete;

  // -1 without a connection (the view then counts as shown).
  int fd() const { return display_ ? ConnectionNumber(display_) : -1; }
  bool shown() const { return shown_; }

  // Reads what came; true when the answer changed.
  bool update()
  {
    if (!display_ || XPending(display_) == 0)
      return false;
    bool changed = false;
    X11ErrorTrap trap(display_);
    while (XPending(display_) > 0)
    {
      XEvent e;
      XNextEvent(display_, &e);
      switch (e.type)
      {
        case VisibilityNotify:
          obscured_ = e.xvisibility.state == VisibilityFullyObscured;
          changed = true;
          break;
        case ReparentNotify:
          _watchAncestors();
          changed = true;
          break;
        case MapNotify:
        case UnmapNotify:
        case DestroyNotify:
          changed = true;
          break;
        case PropertyNotify:
          if (e.xproperty.atom == wmState_)
            changed = true;
          break;
        default:
          break;
      }
    }
    if (!changed)
      return false;
    const bool before = shown_;
    shown_ = _askServer();
    return shown_ != before;
  }

 private:
  // The chain from the window's parent up to (not including) the root.
  void _watchAncestors()
  {
    for (Window w : ancestors_)
      XSelectInput(display_, w, NoEventMask);
    ancestors_.clear();
    Window w = window_;
    for (int depth = 0; depth < 64; ++depth)
    {
      Window root = 0, parent = 0;
      Window* children = nullptr;
      unsigned count = 0;
      if (!XQueryTree(display_, w, &root, &parent, &children, &count))
        break;
      if (children)
        XFree(children);
      if (parent == 0 || parent == root)
        break;
      ancestors_.push_back(parent);
      XSelectInput(display_, parent, StructureNotifyMask | PropertyChangeMask);
      w = parent;
    }
  }

  // Viewable means the window and every ancestor are mapped.
  bool _askServer()
  {
    XWindowAttributes attrs{};
    if (!XGetWindowAttributes(display_, window_, &attrs) || attrs.map_state != IsViewable)
      return false;
    if (obscured_)
      return false;
    for (Window w : ancestors_)
      if (_isIconic(w))
        return false;
    return true;
  }

  // A window manager's WM_STATE of IconicState (3) on a client window.
  bool _isIconic(Window w)
  {
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(display_, w, wmState_, 0, 2, False, wmState_, &type,
                                          &format, &items, &after, &data);
    bool iconic = false;
    if (status == Success && data && format == 32 && items >= 1)
      iconic = reinterpret_cast<long*>(data)[0] == IconicState;
    if (data)
      XFree(data);
    return iconic;
  }

  Display* display_;
  Window window_;
  Atom wmState_{None};
  std::vector<Window> ancestors_;
  bool obscured_{false};
  bool shown_{true};
};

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
  RunLoopHandler* watchHandler{nullptr};  // the visibility watch's connection
  bool timerRegistered{false};
  bool eventsRegistered{false};
  bool watchRegistered{false};
  int framesPerSecond{30};
  std::unique_ptr<VisibilityWatch> watch;
  bool shown{false};
  std::function<int64_t()> clock{&steadyMicroseconds};
  int64_t nextFrameAt{0};  // microseconds of clock; ticks before it are skipped
  // No frame has rendered since the frames started (attached or shown
  // again): the next one that renders draws the whole panel.
  bool firstRenderPending{true};
  uint64_t renderedFrames{0};
  uint64_t skippedTicks{0};
  uint64_t resizes{0};
  bool renderWanted{false};

  NVGcontext* vg{nullptr};
  std::unique_ptr<DrawableImage> layer;
  int width{1};
  int height{1};
  int maxLayerSize{32767};  // X11 window limit, lowered to the GL texture limit
  int maxWidth{32767};      // the client's largest size at display scale 1
  int maxHeight{32767};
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
      logErrorLine("PlatformView: the window was destroyed before the view; drawing stops.");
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
    if (watchHandler)
    {
      if (runLoop && watchRegistered)
        runLoop->unregisterEventHandler(watchHandler);
      watchHandler->detach();
      watchHandler->release();
      watchHandler = nullptr;
    }
    watch.reset();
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
        if (framePending && renderWanted)
          puglPostRedisplay(view);
        break;
      case PUGL_EXPOSE:
        // A frame's own expose renders; one from the server (the window was
        // uncovered) only shows the layer again.
        frame(framePending && renderWanted);
        framePending = false;
        renderWanted = false;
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

  // Builds the layer for the current size and lets the client lay out once.
  // Only a frame does this: sizes asked for between two frames (a host
  // dragging the window's edge, a burst of X configure and expose events)
  // are settled together by the next frame, for the last size.
  void doResize()
  {
    needsResize = false;
    if (!vg)
      return;
    ++resizes;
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

  // With the context current: the resize a frame starts with, the client's
  // animation, and whether anything is to be drawn.
  void prepareFrame()
  {
    if (needsResize)
      doResize();
    if (!client || !vg || !layer || !layer->isValid())
      return;
    client->animate(vg);
    renderWanted = client->needsRender();
  }

  // A full frame renders into the layer; any frame then shows the layer on
  // the window. An expose from the server while a resize waits shows the
  // kept layer at its own size: the next frame makes the new one.
  void frame(bool full)
  {
    if (!client || !vg || !layer || !layer->isValid())
      return;
    const float w = static_cast<float>(layer->width);
    const float h = static_cast<float>(layer->height);
    if (full)
    {
      // The layer keeps its pixels, and NanoVG leaves its stencil at zero
      // after every fill and stroke: nothing is cleared.
      ++renderedFrames;
      layer->bind();
      nvgBeginFrame(vg, w, h, 1.f);
      client->render(vg);
      nvgEndFrame(vg);
    }
    DrawableImage::bindScreen();
    glViewport(0, 0, width, height);
    // One convex rectangle, which needs no stencil.
    glClearColor(0.f, 0.f, 0.f, 1.f);
    glClear(GL_COLOR_BUFFER_BIT);
    nvgBeginFrame(vg, static_cast<float>(width), static_cast<float>(height), 1.f);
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

  // Starts or stops the frames as the view is shown or hidden. Frames come
  // back with one full redraw.
  void setShown(bool nowShown)
  {
    if (nowShown == shown)
      return;
    shown = nowShown;
    if (runLoop && handler && attached)
    {
      if (shown && !timerRegistered)
        timerRegistered = runLoop->registerTimer(handler, framePeriodMs()) == Steinberg::kResultOk;
      else if (!shown && timerRegistered)
      {
        runLoop->unregisterTimer(handler);
        timerRegistered = false;
      }
    }
    nextFrameAt = 0;
    firstRenderPending = shown;
    if (client)
      client->viewShown(shown);
  }

  Steinberg::Linux::TimerInterval framePeriodMs() const
  {
    return static_cast<Steinberg::Linux::TimerInterval>(1000 / framesPerSecond);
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
    logErrorLine("PlatformView: no parent window.");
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
    logErrorLine("PlatformView: could not open the X display.");
    return;
  }
  puglSetClassName(impl->world, appName && *appName ? appName : "Ziru");
  impl->display = static_cast<Display*>(puglGetNativeWorld(impl->world));

  int w = 1, h = 1;
  if (!impl->parentSize(w, h))
  {
    logErrorLine("PlatformView: the parent window does not exist.");
    return;
  }
  impl->width = w;
  impl->height = h;

  GlxCurrentSaver saver;
  impl->view = puglNewView(impl->world);
  if (!impl->view)
  {
    logErrorLine("PlatformView: could not create the view.");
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
      logErrorLine(impl->startError);
    else if (st == PUGL_CREATE_CONTEXT_FAILED || st == PUGL_BACKEND_FAILED || st == PUGL_SUCCESS)
      logErrorLine("OpenGL 3.3 is not supported on this display.");
    else
      logErrorLine("PlatformView: could not create the window (error ", static_cast<int>(st), ").");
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
    logErrorLine("PlatformView: the parent window does not exist.");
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
    impl.timerRegistered =
        impl.runLoop->registerTimer(impl.handler, impl.framePeriodMs()) == Steinberg::kResultOk;
    if (!impl.timerRegistered)
    {
      logErrorLine("PlatformView: the host's run loop refused the frame timer.");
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
      logErrorLine("PlatformView: could not show the window.");
      return false;
    }
  }
  impl.attached = true;
  impl.shown = true;
  impl.watch = std::make_unique<VisibilityWatch>(DisplayString(impl.display),
                                                 static_cast<Window>(puglGetNativeView(impl.view)));
  if (impl.runLoop && impl.watch->fd() >= 0)
  {
    if (!impl.watchHandler)
      impl.watchHandler = new RunLoopHandler(this);
    impl.watchRegistered = impl.runLoop->registerEventHandler(
                               impl.watchHandler, impl.watch->fd()) == Steinberg::kResultOk;
  }
  // A host may attach before it shows its window: frames wait for the map.
  impl.setShown(impl.watch->shown());
  return true;
}

void PlatformView::resize(int width, int height)
{
  if (!impl_)
    return;
  // A host may ask for any size: what is drawn stays within the client's
  // largest size at the display scale and within what GL can hold.
  const auto limit = [this](int maxAtScale1)
  {
    const double scaled = std::floor(static_cast<double>(maxAtScale1) * impl_->displayScale);
    return static_cast<int>(std::clamp(scaled, 1.0, static_cast<double>(impl_->maxLayerSize)));
  };
  width = std::clamp(width, 1, limit(impl_->maxWidth));
  height = std::clamp(height, 1, limit(impl_->maxHeight));
  impl_->width = width;
  impl_->height = height;
  impl_->needsResize = true;
  X11ErrorTrap trap(impl_->display);
  puglSetSize(impl_->view, static_cast<unsigned>(width), static_cast<unsigned>(height));
  if (trap.failed())
    impl_->checkWindow();
}

void PlatformView::setMaximumSize(int width, int height)
{
  if (!impl_ || width <= 0 || height <= 0)
    return;
  impl_->maxWidth = width;
  impl_->maxHeight = height;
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
  if (!impl_ || !impl_->attached || impl_->windowLost || !impl_->shown)
    return;
  Impl& impl = *impl_;
  // After a frame that overran half its period, ticks are skipped until as
  // long again has passed: frames never queue up behind a slow one.
  const int64_t start = impl.clock();
  if (start < impl.nextFrameAt)
  {
    ++impl.skippedTicks;
    return;
  }
  const uint64_t renderedBefore = impl.renderedFrames;
  {
    GlxCurrentSaver saver;
    X11ErrorTrap trap(impl.display);
    if (puglEnterContext(impl.view) == PUGL_SUCCESS)
    {
      impl.prepareFrame();
      (void)puglLeaveContext(impl.view);
    }
    impl.framePending = true;
    puglUpdate(impl.world, 0.0);
    impl.framePending = false;
    impl.renderWanted = false;
    if (trap.failed())
      impl.checkWindow();
  }
  const int64_t end = impl.clock();
  const int64_t cost = end - start;
  const int64_t halfPeriod = 500000 / impl.framesPerSecond;
  // The first frame that renders after the frames start draws the whole
  // panel and pays once for what GL sets up on first use; skipping as long
  // again after it would only keep the live displays still for that long.
  const bool firstRender = impl.firstRenderPending && impl.renderedFrames != renderedBefore;
  if (firstRender)
    impl.firstRenderPending = false;
  impl.nextFrameAt = cost > halfPeriod && !firstRender ? end + cost : 0;
}

void PlatformView::processEvents()
{
  if (!impl_)
    return;
  {
    GlxCurrentSaver saver;
    X11ErrorTrap trap(impl_->display);
    puglUpdate(impl_->world, 0.0);
    if (trap.failed())
      impl_->checkWindow();
  }
  if (impl_->watch && impl_->watch->update())
    impl_->setShown(impl_->watch->shown());
}

bool PlatformView::isShown() const
{
  return impl_ && impl_->shown;
}

uint64_t PlatformView::renderedFrameCount() const
{
  return impl_ ? impl_->renderedFrames : 0;
}

uint64_t PlatformView::skippedTickCount() const
{
  return impl_ ? impl_->skippedTicks : 0;
}

uint64_t PlatformView::resizeCount() const
{
  return impl_ ? impl_->resizes : 0;
}

void PlatformView::setClock(std::function<int64_t()> clock)
{
  if (impl_)
    impl_->clock = clock ? std::move(clock) : std::function<int64_t()>(&steadyMicroseconds);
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
