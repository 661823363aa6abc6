/*
 * Embeds a plug-in view into a top-level X11 window owned by this object and acts as the view's
 * frame. open makes the display connection and the window, hands the view this frame and attaches
 * it. The destructor undoes this in reverse, detaching the view before the window is destroyed.
 * Resizes come from the view through resizeView or from the host through resizeByHost; both resize
 * the X window before calling onSize. writePng reads the window's pixels back from the server and
 * converts them to RGB through the image's channel masks.
 */
#include "EditorWindow.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <vector>

// Third-party header, compiled here without our warnings.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb_image_write.h>
#pragma GCC diagnostic pop

namespace ziruhost
{
namespace
{
Display* asDisplay(void* d)
{
  return static_cast<Display*>(d);
}

// One colour channel of a pixel, scaled to 0..255 from its mask.
unsigned char channel(unsigned long pixel, unsigned long mask)
{
  // A zero mask would make the shift loop run without end, so it returns 0 first.
  if (mask == 0)
    return 0;
  // Example: a mask of 0xF800 gives shift 11 and max 31, so red bits of 31 scale to 31 · 255 / 31
  // = 255.
  int shift = 0;
  while (!((mask >> shift) & 1))
    ++shift;
  const unsigned long max = mask >> shift;
  return static_cast<unsigned char>(((pixel & mask) >> shift) * 255 / max);
}
}  // namespace

void EditorWindow::DisplayCloser::operator()(void* display) const
{
  if (display)
    XCloseDisplay(asDisplay(display));
}

std::unique_ptr<EditorWindow> EditorWindow::open(IPlugView* view, HostRunLoop& runLoop,
                                                 std::string& error, MapOrder order)
{
  std::unique_ptr<EditorWindow> w(new EditorWindow());
  w->view_ = view;
  w->runLoop_ = &runLoop;
  w->display_.reset(XOpenDisplay(nullptr));
  if (!w->display_)
  {
    error = "cannot open the X display (is DISPLAY set?)";
    // Returning null destroys w, whose destructor closes the display.
    return nullptr;
  }
  if (view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID) != kResultTrue)
  {
    error = "the editor does not embed into X11 windows";
    return nullptr;
  }
  ViewRect size;
  if (view->getSize(&size) != kResultOk || size.getWidth() <= 0 || size.getHeight() <= 0)
  {
    error = "the editor reports no size";
    return nullptr;
  }
  Display* d = asDisplay(w->display_.get());
  const int screen = DefaultScreen(d);
  w->window_ = XCreateSimpleWindow(
      d, RootWindow(d, screen), 0, 0, static_cast<unsigned>(size.getWidth()),
      static_cast<unsigned>(size.getHeight()), 0, BlackPixel(d, screen), BlackPixel(d, screen));
  XStoreName(d, w->window_, "Ziru");
  // Only structure events are requested; serveEvents drains them without acting.
  XSelectInput(d, w->window_, StructureNotifyMask);
  if (order == MapOrder::kMapThenAttach)
    XMapWindow(d, w->window_);
  // The sync makes the window exist on the server before its id is given to the view, which embeds
  // into it by that id.
  XSync(d, False);
  view->setFrame(w.get());
  if (view->attached(reinterpret_cast<void*>(w->window_), kPlatformTypeX11EmbedWindowID) !=
      kResultOk)
  {
    // The frame is cleared so the view keeps no pointer to a window that is about to be destroyed.
    view->setFrame(nullptr);
    error = "the editor refused to attach to the window";
    return nullptr;
  }
  w->attached_ = true;
  return w;
}

EditorWindow::~EditorWindow()
{
  if (view_)
  {
    // removed is called only after a successful attach, pairing with the attached call in open.
    if (attached_)
      view_->removed();
    view_->setFrame(nullptr);
  }
  if (display_ && window_)
  {
    XDestroyWindow(asDisplay(display_.get()), window_);
    XSync(asDisplay(display_.get()), False);
  }
}

tresult PLUGIN_API EditorWindow::resizeView(IPlugView* view, ViewRect* newSize)
{
  if (!view || !newSize || newSize->getWidth() <= 0 || newSize->getHeight() <= 0)
    return kInvalidArgument;
  Display* d = asDisplay(display_.get());
  XResizeWindow(d, window_, static_cast<unsigned>(newSize->getWidth()),
                static_cast<unsigned>(newSize->getHeight()));
  XSync(d, False);
  // Only resizes asked for by the view are counted; resizeByHost leaves resizeCount unchanged.
  ++resizes_;
  // The view receives a copy, so onSize cannot alter the caller's rectangle.
  ViewRect accepted = *newSize;
  return view->onSize(&accepted);
}

void EditorWindow::resizeByHost(int width, int height)
{
  Display* d = asDisplay(display_.get());
  XResizeWindow(d, window_, static_cast<unsigned>(width), static_cast<unsigned>(height));
  XSync(d, False);
  ViewRect size(0, 0, width, height);
  view_->onSize(&size);
}

tresult PLUGIN_API EditorWindow::queryInterface(const TUID iid, void** obj)
{
  if (!obj)
    return kInvalidArgument;
  if (FUnknownPrivate::iidEqual(iid, Linux::IRunLoop_iid) && runLoop_)
  {
    *obj = static_cast<Linux::IRunLoop*>(runLoop_);
    return kResultOk;
  }
  // The frame's own identifier is only declared by the interface header; the
  // view has the frame already and never asks for it.
  if (FUnknownPrivate::iidEqual(iid, FUnknown::iid))
  {
    *obj = static_cast<IPlugFrame*>(this);
    return kResultOk;
  }
  *obj = nullptr;
  return kNoInterface;
}

void EditorWindow::serveEvents()
{
  Display* d = asDisplay(display_.get());
  while (XPending(d) > 0)
  {
    XEvent e;
    XNextEvent(d, &e);
  }
}

void EditorWindow::setShown(bool shown)
{
  Display* d = asDisplay(display_.get());
  if (shown)
    XMapWindow(d, window_);
  else
    XUnmapWindow(d, window_);
  XSync(d, False);
}

int EditorWindow::width() const
{
  XWindowAttributes a{};
  // A failed attribute query reports 0.
  return XGetWindowAttributes(asDisplay(display_.get()), window_, &a) ? a.width : 0;
}

int EditorWindow::height() const
{
  XWindowAttributes a{};
  return XGetWindowAttributes(asDisplay(display_.get()), window_, &a) ? a.height : 0;
}

bool EditorWindow::writePng(const std::string& path, std::string& error) const
{
  Display* d = asDisplay(display_.get());
  // Flushes pending requests first so the image reflects drawing already sent.
  XSync(d, False);
  XWindowAttributes a{};
  if (!XGetWindowAttributes(d, window_, &a) || a.width <= 0 || a.height <= 0)
  {
    error = "the window has no size";
    return false;
  }
  XImage* image = XGetImage(d, window_, 0, 0, static_cast<unsigned>(a.width),
                            static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
  if (!image)
  {
    error = "cannot read the window's pixels";
    return false;
  }
  // Three bytes per pixel with rows packed and no padding, matching the stride of width · 3 given
  // to the writer.
  std::vector<unsigned char> rgb(static_cast<size_t>(a.width) * a.height * 3);
  size_t i = 0;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x)
    {
      const unsigned long p = XGetPixel(image, x, y);
      rgb[i++] = channel(p, image->red_mask);
      rgb[i++] = channel(p, image->green_mask);
      rgb[i++] = channel(p, image->blue_mask);
    }
  XDestroyImage(image);
  // Written beside the target and renamed over it only when complete.
  const std::string temporary = path + ".part";
  if (!stbi_write_png(temporary.c_str(), a.width, a.height, 3, rgb.data(), a.width * 3))
  {
    // On either failure the part file is removed, and the file at path is not replaced.
    std::remove(temporary.c_str());
    error = "cannot write " + path;
    return false;
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0)
  {
    std::remove(temporary.c_str());
    error = "cannot write " + path;
    return false;
  }
  return true;
}

}  // namespace ziruhost
