// The editor's window on Linux: a pugl child window of the host's X11 window
// with an OpenGL 3.3 core context and NanoVG. Frames come from the host's run
// loop timer (30 per second by default), X events from its file-descriptor
// handlers; each frame resizes when needed and lets the client animate; when
// the client has something to draw, it renders into an offscreen layer and
// that layer goes to the window with one quad. A clean frame draws nothing.
//
// The frame timer runs only while the view can be seen: a second X
// connection watches the view's window and its ancestors (map, unmap,
// reparent, full obscuring, a window manager's iconic state). A frame that
// took longer than half its period makes the view skip ticks until as long
// again has passed, so the host's thread keeps at least half of its time;
// all but the first frame that renders once the frames start (attached or
// shown again), which draws the whole panel once.
//
// Sizes are pixels (VST 3 on Linux); the display scale (the host's content
// scale, else the X server's Xft.dpi / 96, else 1) tells the client how many
// pixels make a point. Everything runs on the host's main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "core/Geometry.h"
#include "gui/platform/PlatformViewClient.h"

struct NVGcontext;

namespace Steinberg
{
namespace Linux
{
class IRunLoop;
}
}  // namespace Steinberg

namespace ko
{
class PlatformView
{
 public:
  // parent: the host's X11 window id ("X11EmbedWindowID"); client: receives
  // events and draws the frames (not owned); runLoop: the host's run loop (not
  // owned, kept until destruction; may be null, then drawFrame and
  // processEvents must be called by the owner). A failure (no parent, no
  // display, no GL 3.3 context, no NanoVG) writes one line to stderr and
  // leaves the view invalid: attachViewToParent then answers false.
  PlatformView(const char* appName, unsigned long parent, PlatformViewClient* client,
               Steinberg::Linux::IRunLoop* runLoop, int framesPerSecond = 30);
  ~PlatformView();
  PlatformView(const PlatformView&) = delete;
  PlatformView& operator=(const PlatformView&) = delete;

  bool isValid() const { return impl_ != nullptr; }

  // The only parent type this view embeds into is "X11EmbedWindowID"; a null
  // or any other type answers false.
  static bool isParentTypeSupported(const char* type);

  // Shows the window at the parent's size and starts the frame timer and the
  // event handler. False when the view is invalid or the parent is gone.
  bool attachViewToParent();
  // New size in pixels; the next frame makes a new layer and calls viewResized
  // (once for any number of sizes asked for before it, for the last one).
  // What is drawn never exceeds the maximum size (times the display scale),
  // whatever the host asks for.
  void resize(int width, int height);
  // The largest size drawn, in pixels at a display scale of 1; positive
  // sizes only. Applies from the next resize on.
  void setMaximumSize(int width, int height);
  // The host's content scale; values that are not positive are ignored.
  void setContentScale(float scale);
  float getDisplayScale() const;
  Vec2 getSizeInPixels() const;

  // The NanoVG context, null when invalid.
  NVGcontext* getNativeContext() const;
  // The X11 window id of the view (0 when invalid).
  unsigned long getNativeWindow() const;

  // Makes the GL context current for work outside a frame (loading fonts and
  // images, freeing them); the previous context comes back on leave.
  class ContextScope
  {
   public:
    explicit ContextScope(PlatformView& view);
    ~ContextScope();
    ContextScope(const ContextScope&) = delete;
    ContextScope& operator=(const ContextScope&) = delete;
    bool isActive() const { return active_; }

   private:
    PlatformView& view_;
    bool active_{false};
    void* saved_[4]{};
  };

  // One frame, as the timer does it; and pending X events, as the
  // file-descriptor handlers do it.
  void drawFrame();
  void processEvents();

  // True while attached, mapped (with every ancestor), not fully covered and
  // not iconified by a window manager.
  bool isShown() const;
  // Frames that rendered into the layer, and ticks skipped because the last
  // frame overran (counted since construction).
  uint64_t renderedFrameCount() const;
  uint64_t skippedTickCount() const;
  // Resizes done by frames (each makes the layer anew when the size changed
  // and lets the client lay out once), counted since construction.
  uint64_t resizeCount() const;
  // Microseconds of a monotonic clock for frame pacing (steady_clock when
  // not set; tests inject their own).
  void setClock(std::function<int64_t()> clock);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};
}  // namespace ko
