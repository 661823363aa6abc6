// What the platform view drives: the application view implements this.
// Main thread: the platform view calls it from its frame and event handling.
#pragma once

#include "core/Geometry.h"
#include "gui/GUIEvent.h"

struct NVGcontext;

namespace ko
{
class PlatformViewClient
{
 public:
  virtual ~PlatformViewClient() = default;

  // Every input event, position in pixels. The result tells whether it was taken.
  virtual bool pushEvent(GUIEvent e) = 0;
  // Asked before a key event is passed on: false hands the key to the host.
  virtual bool willHandleEvent(GUIEvent e) = 0;
  // Before the first frame and whenever the pixel size or the display scale changed.
  virtual void viewResized(NVGcontext* vg, Vec2 sizeInPixels, float displayScale) = 0;
  // Once per frame, before render.
  virtual void animate(NVGcontext* vg) = 0;
  // Once per frame into the offscreen layer; the NanoVG frame is already begun.
  // Only called when needsRender, asked after animate, answered true.
  virtual void render(NVGcontext* vg) = 0;
  // Whether the next render would change the layer. A client that answers
  // false leaves the frame without any drawing.
  virtual bool needsRender() { return true; }
  // The view was hidden (false) or can be seen again (true). While hidden no
  // frame runs; after it shows again the layer is drawn in full once.
  virtual void viewShown(bool /*shown*/) {}
};
}  // namespace ko
