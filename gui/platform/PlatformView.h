// The editor's window on Linux: a pugl child window of the host's X11 window
// with an OpenGL 3.3 core context and NanoVG. Frames come from the host's run
// loop timer (30 per second by default), X events from its file-descriptor
// handler; each frame resizes when needed, lets the client animate and render
// into an offscreen layer and draws that layer to the window with one quad.
//
// Sizes are pixels (VST 3 on Linux); the display scale (the host's content
// scale, else the X server's Xft.dpi / 96, else 1) tells the client how many
// pixels make a point. Everything runs on the host's main thread.
#pragma once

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
  // New size in pixels; the next frame makes a new layer and calls viewResized.
  void resize(int width, int height);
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
  // file-descriptor handler does it.
  void drawFrame();
  void processEvents();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};
}  // namespace ko
