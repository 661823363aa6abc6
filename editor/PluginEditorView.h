// The instrument's editor: the view the edit controller hands the host for
// "editor", and at the same time the GUI application view that owns the
// panel. On every attach to a host window it makes its platform view, loads
// the style, fonts, background and icons, builds the panel, binds it to the
// parameters and signals and starts its timers and actor; on removal it undoes
// all of that. Everything runs on the host's main thread; only the reference
// count is atomic.
//
// The view keeps the host's face (IPlugView) and the table that routes its
// messages (EditorMessages.cpp); the popups are its PopupController's, the
// panel is built by the section builders over a PanelBuilder
// (editor/sections/Sections.h), and the layout and section colours are
// values (EditorStyle.h).
//
// Sizes handed to and from the host (ViewRect, getSize, onSize) and the
// "view_size" parameter are pixels.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "core/Matrix.h"
#include "core/PropertyTree.h"
#include "core/TextUtils.h"
#include "core/Timers.h"
#include "editor/EditorStyle.h"
#include "editor/PanelBuilder.h"
#include "editor/PopupController.h"
#include "gui/AppView.h"
#include "gui/platform/PlatformView.h"
#include "link/EditorLink.h"
#include "nanovg.h"
#include "params/ParameterDescription.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"

namespace Steinberg
{
namespace Vst
{
namespace ziru
{
class PluginEditorView : public ko::AppView, public IPlugView, public IPlugViewContentScaleSupport
{
 public:
  static constexpr int kFramesPerSecond = 30;
  static constexpr size_t kQueueSize = 2048;
  static constexpr int kGridUnitsX = 13;
  static constexpr int kGridUnitsY = 7;
  static constexpr size_t kMinGridSize = 40;
  static constexpr size_t kMaxGridSize = 240;
  static constexpr float kDefaultWidth = 1040.f;
  static constexpr float kDefaultHeight = 560.f;

  // controller may be null (then collections, partials and the host
  // context's run loop are not available). The view starts with one reference.
  PluginEditorView(ko::EditorLink* controller, const ViewRect* rect,
                   const ko::TextFragment& appName, int instanceNumber);
  ~PluginEditorView() override;

  // The controller's view factory (ko::ViewFactory): a view for "editor"
  // only, sized from "view_size" clamped to the panel's limits (the default
  // size unless it holds two finite numbers), with the editor's queue, grid
  // and bounds.
  static IPlugView* create(ko::EditorLink* controller, FIDString name, const Value& viewSize,
                           int instanceNumber);
  // The size a "view_size" value asks for, clamped to 520 x 280 ... 3120 x 1680.
  static ViewRect viewRectFromViewSize(const Value& viewSize);

  // ---- FUnknown, IPlugView, IPlugViewContentScaleSupport ----
  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
  uint32 PLUGIN_API addRef() override;
  uint32 PLUGIN_API release() override;
  tresult PLUGIN_API isPlatformTypeSupported(FIDString type) override;
  tresult PLUGIN_API attached(void* parent, FIDString type) override;
  tresult PLUGIN_API removed() override;
  tresult PLUGIN_API onWheel(float distance) override;
  tresult PLUGIN_API onKeyDown(char16 key, int16 keyCode, int16 modifiers) override;
  tresult PLUGIN_API onKeyUp(char16 key, int16 keyCode, int16 modifiers) override;
  tresult PLUGIN_API getSize(ViewRect* size) override;
  tresult PLUGIN_API onSize(ViewRect* newSize) override;
  tresult PLUGIN_API onFocus(TBool state) override;
  tresult PLUGIN_API setFrame(IPlugFrame* frame) override;
  tresult PLUGIN_API canResize() override;
  tresult PLUGIN_API checkSizeConstraint(ViewRect* rect) override;
  tresult PLUGIN_API setContentScaleFactor(ScaleFactor factor) override;

  // ---- the application view's hooks ----
  void onFullQueue() override;
  void handleMessage(Message m) override;
  void initializeResources(NVGcontext* vg) override;
  void clearResources() override;
  void layoutView(DrawContext dc) override;
  void onGUIEvent(GUIEvent e) override;
  void resizeWindow(ko::Vec2 size) override;
  // While no editor is shown the controller stops the processor's signals;
  // they come back when one is shown again, to the subscriptions made at
  // attaching.
  void viewShown(bool shown) override;

  // ---- style ----
  // Ramp 0 ("spectrum3") or any other ("spectrum4"), x from the right end
  // (0) to the left end (1). Without decoded pixels: the colour of the key
  // column the position falls on, from the ramps' table.
  NVGcolor getRampColor(int ramp, float x) const;
  // Fills the style tree; no drawing context needed.
  void setStyle();

  // ---- panel ----
  // Builds the panel (editor/sections); connectWidgets binds it.
  void makeWidgets();
  void connectWidgets(const ko::ParameterDescriptionList& descriptions);
  // A builder over this view's widgets and background with the style's
  // section colours; the decoration keys go on from build to build.
  PanelBuilder panelBuilder();

  // ---- widgets ----
  // A widget of the widget collection by key, or null (creates no slot).
  ko::Widget* findWidget(ko::Path key) const;

  // ---- popups ----
  PopupController& popups() { return popups_; }
  const PopupController& popups() const { return popups_; }

  // Read by tests and by the popup and resize operations.
  ko::EditorLink* getController() const { return controller_; }
  bool isAttached() const { return platformView_ != nullptr; }
  ko::PlatformView* getPlatformView() const { return platformView_.get(); }
  float getContentScaleFactor() const { return contentScale_; }
  const ko::ParameterDescriptionList& getDescriptions() const { return descriptions_; }
  const ColorRamp& getRamp(int ramp) const { return ramps_[ramp == 0 ? 0 : 1]; }
  // Number of times the full queue was reported.
  uint64_t fullQueueCount() const { return fullQueueCount_; }

 private:
  void _runRemoved();
  // Tells the controller this view leaves: "do/hide_view" when it counted
  // it as shown, then "do/detach_view"; once per "do/attach_view".
  void _leaveController();
  void _decodeRamps();
  void _freeRamps();
  void _loadFontsImagesAndIcons(NVGcontext* vg);

  // ---- message handlers (kMessageRoutes) ----
  // Each gets the message and its address without the first symbol.
  using MessageHandler = void (PluginEditorView::*)(const Message& m, const ko::Path& rest);
  struct MessageRoute
  {
    const char* address;
    MessageHandler handle;
  };
  static const MessageRoute kMessageRoutes[];
  void _deliverSignal(const Message& m, const ko::Path& rest);
  void _forwardToPatcher(const Message& m, const ko::Path& rest);
  void _forwardToPartials(const Message& m, const ko::Path& rest);
  void _forwardToPopup(const Message& m, const ko::Path& rest);
  void _forwardToController(const Message& m, const ko::Path& rest);
  void _setPopupProperty(const Message& m, const ko::Path& rest);
  void _changeViewSize(const Message& m, const ko::Path& rest);
  void _setGuiParam(const Message& m, const ko::Path& rest);
  void _setPulseSync(const Message& m, const ko::Path& rest);
  void _setParam(const Message& m, const ko::Path& rest);
  void _displayVersion(const Message& m, const ko::Path& rest);
  void _updateCollection(const Message& m, const ko::Path& rest);
  void _updatePartials(const Message& m, const ko::Path& rest);
  void _setPopupWidget(const Message& m, const ko::Path& rest);
  void _requestPopup(const Message& m, const ko::Path& rest);
  void _popupClosed(const Message& m, const ko::Path& rest);
  void _cancelPopup(const Message& m, const ko::Path& rest);
  // A text for the message box alone (PopupController::showMessage):
  // "do/show_message" opens it, "do/update_message" does not.
  void _showMessage(const Message& m, const ko::Path& rest);
  void _updateMessage(const Message& m, const ko::Path& rest);
  // Shows the pulses' rate dial and "bpm" label, or their ratio picker and
  // label when synced to the host.
  void _setPulseSyncWidgets(bool sync);

  std::atomic<uint32> refCount_{1};
  ko::EditorLink* controller_{nullptr};
  PopupController popups_;
  IPlugFrame* plugFrame_{nullptr};
  ViewRect viewRect_{};
  std::unique_ptr<ko::PlatformView> platformView_;
  Linux::IRunLoop* timerRunLoop_{nullptr};  // attached to the timer service while attached
  SharedInstanceRef<Timers> timers_;
  ko::ParameterDescriptionList descriptions_;
  float contentScale_{1.f};
  ColorRamp ramps_[2];
  ko::textUtils::LetterNameSequence names_;
  uint64_t fullQueueCount_{0};
  // The controller counts this view as attached (from "do/attach_view" to
  // "do/detach_view") and as shown (from "do/attach_view" or
  // "do/show_view" to "do/hide_view").
  bool announced_{false};
  bool shownToController_{false};
  // A "set_param" without a parameter name is logged once.
  bool reportedNullParam_{false};
};
}  // namespace ziru
}  // namespace Vst
}  // namespace Steinberg
