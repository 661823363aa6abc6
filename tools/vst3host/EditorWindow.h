#pragma once
// The host's side of a plug-in editor on X11: a top-level window of its own
// on DISPLAY into which the view is embedded, the frame through which the
// view asks for a new size (the window follows, then the view is told with
// onSize), and the window's pixels as a PNG file. Main thread only.

#include "HostKit.h"

#include <memory>
#include <string>

namespace ziruhost
{

class EditorWindow : public IPlugFrame
{
 public:
  // When the window is mapped: before the view is attached to it, or only
  // afterwards (setShown(true)), as hosts do that attach the view from
  // their own window's visibility change, before it is on screen.
  enum class MapOrder
  {
    kMapThenAttach,
    kAttachThenMap
  };

  // Opens DISPLAY, makes a window of the view's size, hands the view this
  // frame and attaches it, mapping the window first or leaving it unmapped
  // as `order` says. Null with an error when any step fails; the view is
  // then left detached and without a frame.
  static std::unique_ptr<EditorWindow> open(IPlugView* view, HostRunLoop& runLoop,
                                            std::string& error,
                                            MapOrder order = MapOrder::kMapThenAttach);
  ~EditorWindow();
  EditorWindow(const EditorWindow&) = delete;
  EditorWindow& operator=(const EditorWindow&) = delete;

  // IPlugFrame: the window takes the size, then the view is told.
  tresult PLUGIN_API resizeView(IPlugView* view, ViewRect* newSize) override;
  // Offers the host's run loop, as hosts on Linux do.
  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
  ZIRUHOST_NO_REFCOUNT

  // The host gives the window a size of its own and tells the view (onSize).
  void resizeByHost(int width, int height);
  // Handles the window's own X events (nothing to do but keep the queue short).
  void serveEvents();
  // Hides (unmaps) or shows (maps) the window, as hosts do when the user
  // closes or opens a plug-in's window without removing its view.
  void setShown(bool shown);
  // The window's pixels as an 8-bit RGB PNG; false with an error.
  bool writePng(const std::string& path, std::string& error) const;
  int width() const;
  int height() const;
  unsigned long window() const { return window_; }
  int resizeCount() const { return resizes_; }

 private:
  EditorWindow() = default;

  struct DisplayCloser
  {
    void operator()(void* display) const;
  };
  std::unique_ptr<void, DisplayCloser> display_;
  unsigned long window_ = 0;
  IPlugView* view_ = nullptr;
  HostRunLoop* runLoop_ = nullptr;
  bool attached_ = false;
  int resizes_ = 0;
};

}  // namespace ziruhost
