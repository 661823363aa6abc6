// A plain top-level X window for the frame benchmarks to embed a view into.
#pragma once

#include <X11/Xlib.h>

namespace benchsupport
{
// Creates a w x h window on the display's default screen, maps it and waits
// until the server reports it mapped, so the first frame has somewhere to go.
inline Window makeMappedWindow(Display* display, int w, int h)
{
  const int screen = DefaultScreen(display);
  Window win = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0,
                                   static_cast<unsigned>(w), static_cast<unsigned>(h), 0, 0, 0);
  XSelectInput(display, win, StructureNotifyMask);
  XMapWindow(display, win);
  for (;;)
  {
    XEvent e;
    XNextEvent(display, &e);
    if (e.type == MapNotify && e.xmap.window == win)
      break;
  }
  return win;
}
}  // namespace benchsupport
