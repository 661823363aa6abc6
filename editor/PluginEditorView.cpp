#include "editor/PluginEditorView.h"

#include <cmath>
#include <cstring>

#include "vst3/RunLoopTicks.h"
#include "core/ActorRegistry.h"
#include "editor/WidgetLookup.h"
#include "params/ParameterList.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

namespace Steinberg
{
namespace Vst
{
namespace ziru
{
namespace
{
const char* const kPlatformType = "X11EmbedWindowID";

// The view's own size limits: the grid units times the grid size bounds.
constexpr float kMinWidth = PluginEditorView::kGridUnitsX * PluginEditorView::kMinGridSize;
constexpr float kMaxWidth = PluginEditorView::kGridUnitsX * PluginEditorView::kMaxGridSize;
constexpr float kMinHeight = PluginEditorView::kGridUnitsY * PluginEditorView::kMinGridSize;
constexpr float kMaxHeight = PluginEditorView::kGridUnitsY * PluginEditorView::kMaxGridSize;

float clampTo(float v, float lo, float hi)
{
  return v < lo ? lo : (v > hi ? hi : v);
}
}  // namespace

PluginEditorView::PluginEditorView(ko::EditorLink* controller, const ViewRect* rect,
                                   const ko::TextFragment& name, int instanceNumber)
    : ko::AppView(name, instanceNumber), controller_(controller),
      popups_(*this, ko::Vec2(static_cast<float>(kGridUnitsX), static_cast<float>(kGridUnitsY)))
{
  ko::buildParameterDescriptions(descriptions_);
  ko::addParametersToTree(descriptions_, params());
  rootView().setProperty("grid_units_x", Value(static_cast<float>(kGridUnitsX)));
  rootView().setProperty("grid_units_y", Value(static_cast<float>(kGridUnitsY)));
  if (rect != nullptr)
    viewRect_ = ViewRect(0, 0, rect->right - rect->left, rect->bottom - rect->top);
  rootView().setProperty("view_size", Value({static_cast<float>(viewRect_.getWidth()),
                                             static_cast<float>(viewRect_.getHeight())}));
}

PluginEditorView::~PluginEditorView()
{
  // A host that destroys an attached view without removing it first.
  if (platformView_ != nullptr)
    removed();
  else
    _runRemoved();
  _freeRamps();
}

ViewRect PluginEditorView::viewRectFromViewSize(const Value& viewSize)
{
  float w = kDefaultWidth, h = kDefaultHeight;
  if (viewSize.getType() == Value::kMatrix)
  {
    const Matrix& m = viewSize.getMatrixValue();
    if (m.getWidth() == 2 && m.getHeight() <= 1 && std::isfinite(m(0)) && std::isfinite(m(1)))
    {
      w = m(0);
      h = m(1);
    }
  }
  // Clamped before the conversion, so every value converts in range.
  return ViewRect(0, 0, static_cast<int32>(clampTo(w, kMinWidth, kMaxWidth)),
                  static_cast<int32>(clampTo(h, kMinHeight, kMaxHeight)));
}

IPlugView* PluginEditorView::create(ko::EditorLink* controller, FIDString name,
                                    const Value& viewSize, int instanceNumber)
{
  if (name == nullptr || std::strcmp(name, ViewType::kEditor) != 0)
    return nullptr;
  const ViewRect rect = viewRectFromViewSize(viewSize);
  auto* view = new PluginEditorView(controller, &rect, "Ziru", instanceNumber);
  view->resizeQueue(kQueueSize);
  view->setGridUnits(ko::Vec2(static_cast<float>(kGridUnitsX), static_cast<float>(kGridUnitsY)));
  view->setFixedRatio(true);
  view->setGridSizeLimits(kMinGridSize, kMaxGridSize);
  return static_cast<IPlugView*>(view);
}

// ---- FUnknown ----

tresult PLUGIN_API PluginEditorView::queryInterface(const TUID iid, void** obj)
{
  if (obj == nullptr)
    return kInvalidArgument;
  if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) ||
      FUnknownPrivate::iidEqual(iid, IPlugView::iid))
  {
    addRef();
    *obj = static_cast<IPlugView*>(this);
    return kResultOk;
  }
  // The content-scale interface is not handed out: the platform view takes
  // the scale from the display.
  *obj = nullptr;
  return kNoInterface;
}

uint32 PLUGIN_API PluginEditorView::addRef()
{
  return ++refCount_;
}

uint32 PLUGIN_API PluginEditorView::release()
{
  const uint32 n = --refCount_;
  if (n == 0)
    delete this;
  return n;
}

// ---- IPlugView ----

tresult PLUGIN_API PluginEditorView::isPlatformTypeSupported(FIDString type)
{
  return ko::PlatformView::isParentTypeSupported(type) ? kResultTrue : kInvalidArgument;
}

tresult PLUGIN_API PluginEditorView::attached(void* parent, FIDString type)
{
  if (isPlatformTypeSupported(type) != kResultTrue || parent == nullptr)
    return kResultFalse;
  // Attached while attached: take the old panel down with its own context
  // before a new one replaces it; the controller counts the new one.
  _leaveController();
  _runRemoved();

  Linux::IRunLoop* runLoop = nullptr;
  if (plugFrame_ != nullptr)
  {
    void* found = nullptr;
    if (plugFrame_->queryInterface(Linux::IRunLoop_iid, &found) == kResultOk && found)
      runLoop = static_cast<Linux::IRunLoop*>(found);
  }
  if (runLoop == nullptr && controller_ != nullptr && controller_->getHostContext() != nullptr)
  {
    void* found = nullptr;
    if (controller_->getHostContext()->queryInterface(Linux::IRunLoop_iid, &found) == kResultOk &&
        found)
      runLoop = static_cast<Linux::IRunLoop*>(found);
  }
  if (runLoop == nullptr)
    return kResultFalse;

  platformView_ = std::make_unique<ko::PlatformView>(
      "Ziru", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(parent)), this, runLoop,
      kFramesPerSecond);
  if (!platformView_->isValid())
  {
    platformView_.reset();
    runLoop->release();
    return kResultFalse;
  }
  // Whatever size the host forces, no more than the largest panel is drawn.
  platformView_->setMaximumSize(static_cast<int>(kMaxWidth), static_cast<int>(kMaxHeight));
  {
    ko::PlatformView::ContextScope scope(*platformView_);
    initializeResources(platformView_->getNativeContext());
  }
  makeWidgets();
  connectWidgets(descriptions_);
  if (!platformView_->attachViewToParent())
  {
    _runRemoved();
    runLoop->release();
    return kResultFalse;
  }
  // The timers follow the run loop the view was given.
  timerRunLoop_ = runLoop;
  attachRunLoop(*timers_, timerRunLoop_);
  runLoop->release();  // the query's reference; the timer service holds its own
  startTimersAndActor();
  sendMessageToActor(controllerName(), Message("do/attach_view", Value(), 0));
  announced_ = true;
  shownToController_ = true;
  // A host may attach to a window it has not shown yet.
  viewShown(platformView_->isShown());
  return kResultOk;
}

void PluginEditorView::viewShown(bool shown)
{
  AppView::viewShown(shown);
  if (!announced_ || shown == shownToController_)
    return;
  shownToController_ = shown;
  sendMessageToActor(controllerName(),
                     Message(shown ? "do/show_view" : "do/hide_view", Value(), 0));
}

void PluginEditorView::_leaveController()
{
  if (!announced_)
    return;
  if (shownToController_)
    sendMessageToActor(controllerName(), Message("do/hide_view", Value(), 0));
  sendMessageToActor(controllerName(), Message("do/detach_view", Value(), 0));
  announced_ = false;
  shownToController_ = false;
}

void PluginEditorView::_runRemoved()
{
  stopTimersAndActor();
  if (timerRunLoop_ != nullptr)
  {
    detachRunLoop(*timers_, timerRunLoop_);
    timerRunLoop_ = nullptr;
  }
  if (platformView_ != nullptr)
  {
    ko::PlatformView::ContextScope scope(*platformView_);
    clearWidgets();
    clearResources();
  }
  else
  {
    clearWidgets();
    clearResources();
  }
  platformView_.reset();
  // The popups went with the widgets: nothing may still name or point to them.
  popups_.clear();
}

tresult PLUGIN_API PluginEditorView::removed()
{
  // Told after the panel is gone: the controller stops the processor's
  // signals once no editor shows them, and drops the subscriptions once none
  // is attached.
  _runRemoved();
  _leaveController();
  return kResultOk;
}

tresult PLUGIN_API PluginEditorView::onWheel(float)
{
  return kResultFalse;
}
tresult PLUGIN_API PluginEditorView::onKeyUp(char16, int16, int16)
{
  return kResultFalse;
}

tresult PLUGIN_API PluginEditorView::getSize(ViewRect* size)
{
  if (size == nullptr)
    return kResultFalse;
  *size = viewRect_;
  return kResultOk;
}

tresult PLUGIN_API PluginEditorView::onSize(ViewRect* newSize)
{
  if (newSize == nullptr)
    return kResultFalse;
  viewRect_ = *newSize;
  if (platformView_ != nullptr)
    platformView_->resize(newSize->getWidth(), newSize->getHeight());
  return kResultOk;
}

tresult PLUGIN_API PluginEditorView::onFocus(TBool)
{
  return kResultOk;
}

tresult PLUGIN_API PluginEditorView::setFrame(IPlugFrame* frame)
{
  plugFrame_ = frame;
  return kResultOk;
}

tresult PLUGIN_API PluginEditorView::canResize()
{
  return kResultFalse;
}
tresult PLUGIN_API PluginEditorView::checkSizeConstraint(ViewRect*)
{
  return kResultFalse;
}

tresult PLUGIN_API PluginEditorView::setContentScaleFactor(ScaleFactor factor)
{
  contentScale_ = factor;
  if (platformView_ != nullptr)
    platformView_->setContentScale(factor);
  return kResultOk;
}

// ---- layout and input ----

void PluginEditorView::connectWidgets(const ko::ParameterDescriptionList& descriptions)
{
  widgets().forEachWidget([](ko::Widget& w, const ko::Path&, int)
                          { w.setProperty("visible", Value(1.f)); });
  setupWidgetBindings(descriptions);
}

ko::Widget* PluginEditorView::findWidget(ko::Path key) const
{
  return ziru::findWidget(widgets(), key);
}
}  // namespace ziru
}  // namespace Vst
}  // namespace Steinberg
