// The instrument's editor: the view the edit controller hands the host for
// "editor", and at the same time the GUI application view that owns the
// panel. On every attach to a host window it makes its platform view, loads
// the style, fonts, background and icons, builds the panel, binds it to the
// parameters and signals and starts its timers and actor; on removal it undoes
// all of that. Everything runs on the host's main thread; only the reference
// count is atomic.
//
// Sizes handed to and from the host (ViewRect, getSize, onSize) and the
// "view_size" parameter are pixels.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "controller/EditorLink.h"
#include "core/Matrix.h"
#include "core/PropertyTree.h"
#include "core/TextUtils.h"
#include "core/Timers.h"
#include "editor/PopupController.h"
#include "gui/AppView.h"
#include "gui/platform/PlatformView.h"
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

// One decoded colour ramp: 8-bit RGBA rows from the top; only the first row is read.
struct ColorRamp
{
  uint8_t* pixels{nullptr};  // owned, freed with the image decoder's free
  int width{0};
};

// The fixed boxes, sizes and rows of the panel, in grid units.
struct EditorLayout
{
  float lineInset{0.0625f};
  float upperJackLabelRow{2.5625f};
  float jackLabelRow{2.825f};
  float leaderGap{0.1f};
  float longLeader{0.3375f};
  float shortLeader{0.07499995f};
  float leaderHalfWidth{0.02f};
  ko::Rect dialBox{0.f, 0.f, 0.5f, 0.4f};
  ko::Rect dialBox2{0.f, 0.f, 0.5f, 0.4f};
  ko::Rect envelopeDialBox{0.f, 0.f, 0.45f, 0.4f};
  float dialRadius{0.16f};
  float dialNumberSize{0.75f};
  ko::Rect toggleBox{0.f, 0.f, 0.25f, 0.25f};
  float buttonSize{0.125f};
  ko::Rect largeDialBox{0.f, 0.f, 0.625f, 0.625f};
  ko::Rect wideDialBox{0.f, 0.f, 0.75f, 0.625f};
  float largeDialRadius{0.29f};
  ko::Rect smallDialBox{0.f, 0.f, 0.27f, 0.27f};
  float smallDialSize{0.12f};
  ko::Rect jackBox{0.f, 0.f, 0.16f, 0.16f};
  ko::Rect smallButtonBox{0.f, 0.f, 0.375f, 0.375f};
  ko::Rect trigInputBox{0.f, 0.f, 0.15f, 0.15f};
  float trigInputLift{0.05f};
  float filePickerTextSize{0.2f};
  float smallPickerTextSize{0.15f};
  float lineWidth{0.015625f};
};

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
  // While the only editor is hidden the controller stops the processor's
  // signals; they come back when it is shown.
  void viewShown(bool shown) override;

  // ---- style ----
  // Ramp 0 ("spectrum3") or any other ("spectrum4"), x from the right end
  // (0) to the left end (1). Without decoded pixels: the colour of the key
  // column the position falls on, from the ramps' table.
  NVGcolor getRampColor(int ramp, float x) const;
  // Fills the style tree; no drawing context needed.
  void setStyle();

  // ---- panel ----
  void makeWidgets();
  void connectWidgets(const ko::ParameterDescriptionList& descriptions);
  void cacheSectionColors();
  void makeSeparator(const ko::Rect& bounds);
  void makeLine(const ko::Rect& bounds);
  void makeSectionTitle(const ko::TextFragment& text, const ko::Vec2& position, float width);
  ko::TextFragment makeSmallLabel(const ko::TextFragment& text, const ko::Vec2& center,
                                  bool enabled, float width);
  ko::TextFragment makeGroupLabel(const ko::TextFragment& text, const ko::Vec2& center,
                                  bool enabled, float width);
  // Section builders (editor/sections/).
  void makeHeaderAndFrame();
  void makeInputSection();
  void makePartialsSection();
  void makeEnvelopesSection();
  void makePulsesSection();
  void makePatcherScopeAndOscillators();
  void makeGatesSection();
  void makeSpaceSection();
  void makeResAndOutputSections();
  // The popups the buttons, pickers and dials open (editor/sections/Popups.cpp).
  void makePopups();
  // A dial of 0.27 x 0.27 centred there, keyed by the path with "-" for "/";
  // a depth dial is also a patcher output.
  void makeSmallDial(const ko::TextFragment& paramPath, const ko::Vec2& center, Matrix fill,
                     Matrix line);
  void makeDepthDial(const ko::TextFragment& paramPath, const ko::Vec2& center, Matrix fill,
                     Matrix line);
  // Hands the panel's jacks to "patcher" in their fixed order, which numbers
  // the rows and bits of "patcher_matrix".
  void registerPatcherJacks();

  // ---- messages ----
  void setParam(const Message& m);
  // A widget of the widget collection by key, or null (creates no slot).
  ko::Widget* findWidget(ko::Path key) const;

  // ---- popups ----
  PopupController& popups() { return popups_; }
  const PopupController& popups() const { return popups_; }
  // The pulses' rate dial and "bpm" label, or their ratio picker and label
  // when synced to the host.
  void setPulseSyncWidgets(bool sync);

  // Read by tests and by the popup and resize operations.
  ko::EditorLink* getController() const { return controller_; }
  bool isAttached() const { return platformView_ != nullptr; }
  ko::PlatformView* getPlatformView() const { return platformView_.get(); }
  float getContentScaleFactor() const { return contentScale_; }
  const ko::ParameterDescriptionList& getDescriptions() const { return descriptions_; }
  const ColorRamp& getRamp(int ramp) const { return ramps_[ramp == 0 ? 0 : 1]; }
  // Number of times the full queue was reported.
  uint64_t fullQueueCount() const { return fullQueueCount_; }

  EditorLayout layout;
  // The section colours of the current build.
  Matrix bgLine, sectionLabel, inputFill, inputLine, envFill, envLine, pulsesFill, pulsesLine,
      partialsFill, partialsLine, lowerFill, lowerLine;

 private:
  void _runRemoved();
  // Parts of makePatcherScopeAndOscillators (editor/sections).
  void _makeScope();
  void _makeOscillators();
  void _decodeRamps();
  void _freeRamps();
  void _loadFontsImagesAndIcons(NVGcontext* vg);
  void _changeViewSize(const Message& m);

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
  // The controller counts this view as open (after "do/attach_view") and
  // as shown (until "do/hide_view").
  bool announced_{false};
  bool shownToController_{false};
  // A "set_param" without a parameter name is logged once.
  bool reportedNullParam_{false};
};
}  // namespace ziru
}  // namespace Vst
}  // namespace Steinberg
