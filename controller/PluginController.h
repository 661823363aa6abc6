#pragma once
// The instrument's VST 3 edit controller: its own copy of every parameter,
// the host parameters and MIDI-controller parameters, the controller and
// component state, the link with the processor and the message hub between
// processor and editor. It is also an actor ("Ziru" "controller" n) that the
// editor and the controller itself address by name.
//
// The patch verbs ("do/save_over" ...) and the partials import and transfer
// run in the controller's own ko::Patches and ko::PartialsImport
// (controller/Patches.h, controller/PartialsImport.h), built once with it.
//
// Threads: the host's main thread makes every call, except that some hosts
// call setParamNormalized, getState and setState from other threads. Those
// calls change the parameter tree under its lock and leave everything that
// talks to the editor, the host or the processor to the main thread (see
// runDeferredWork), so the actor queues keep one writer.

#include "controller/ControllerLink.h"
#include "controller/PartialsImport.h"
#include "controller/Patches.h"
#include "core/Actor.h"
#include "core/ActorRegistry.h"
#include "core/FileTree.h"
#include "core/Message.h"
#include "core/Path.h"
#include "core/SharedInstance.h"
#include "core/TextFragment.h"
#include "core/Timers.h"
#include "core/Tree.h"
#include "core/Value.h"
#include "link/EditorLink.h"
#include "params/MidiSizes.h"
#include "params/ParameterLayout.h"
#include "params/ParameterTree.h"
#include "partials/ZiruPartials.h"

#include "public.sdk/source/vst/vsteditcontroller.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace Steinberg
{
namespace Linux
{
class IRunLoop;
}
namespace Vst
{
namespace ziru
{

// The process-wide count that numbers the controllers; shared by every
// controller and deleted with the last one, so numbering starts again at 1.
struct ControllerCounter
{
  uint64_t count{0};
};

class PluginController : public EditController,
                         public IMidiMapping,
                         public ko::Actor,
                         public ko::EditorLink,
                         private ko::ControllerLink
{
 public:
  static constexpr std::size_t kQueueSize = 256;
  using ko::Actor::kMaxQueueSize;
  static constexpr int64_t kDispatchIntervalMs = 16;
  // Controller states of this length or more are refused.
  static constexpr uint32 kMaxControllerStateLength = 10000000;
  // Message flags.
  static constexpr uint32 kFlagBeginEdit = 1;
  static constexpr uint32 kFlagEndEdit = 2;
  static constexpr uint32 kFlagFromController = 4;
  static constexpr uint32 kFlagForceApply = 16;

  // createView makes views through viewFactory; without one it makes none.
  explicit PluginController(ko::ViewFactory viewFactory = nullptr);
  ~PluginController() override;

  // A controller that makes no view (the bundle's entry gives the editor's
  // factory).
  static FUnknown* createInstance(void* context);

  // IPluginBase
  tresult PLUGIN_API initialize(FUnknown* context) SMTG_OVERRIDE;
  tresult PLUGIN_API terminate() SMTG_OVERRIDE;
  // IConnectionPoint
  tresult PLUGIN_API connect(IConnectionPoint* other) SMTG_OVERRIDE;
  tresult PLUGIN_API notify(IMessage* message) SMTG_OVERRIDE;
  // IEditController
  tresult PLUGIN_API setComponentState(IBStream* state) SMTG_OVERRIDE;
  tresult PLUGIN_API setState(IBStream* state) SMTG_OVERRIDE;
  tresult PLUGIN_API getState(IBStream* state) SMTG_OVERRIDE;
  tresult PLUGIN_API getParamStringByValue(ParamID id, ParamValue valueNormalized,
                                           String128 string) SMTG_OVERRIDE;
  tresult PLUGIN_API getParamValueByString(ParamID id, TChar* string,
                                           ParamValue& valueNormalized) SMTG_OVERRIDE;
  ParamValue PLUGIN_API normalizedParamToPlain(ParamID id,
                                               ParamValue valueNormalized) SMTG_OVERRIDE;
  ParamValue PLUGIN_API plainParamToNormalized(ParamID id, ParamValue plainValue) SMTG_OVERRIDE;
  ParamValue PLUGIN_API getParamNormalized(ParamID id) SMTG_OVERRIDE;
  tresult PLUGIN_API setParamNormalized(ParamID id, ParamValue value) SMTG_OVERRIDE;
  // Between initialize and terminate: the automatable parameters, then the
  // MIDI controller slots. Their infos and parameter objects are made once
  // per process and shared read-only: the values are the parameter tree's
  // (getParamNormalized), the slots hold none.
  int32 PLUGIN_API getParameterCount() SMTG_OVERRIDE;
  tresult PLUGIN_API getParameterInfo(int32 paramIndex, ParameterInfo& info) SMTG_OVERRIDE;
  Parameter* getParameterObject(ParamID tag) SMTG_OVERRIDE;
  // The view factory's view for the name, sized from "view_size"; null
  // without a factory.
  IPlugView* PLUGIN_API createView(FIDString name) SMTG_OVERRIDE;
  // IMidiMapping
  tresult PLUGIN_API getMidiControllerAssignment(int32 busIndex, int16 channel,
                                                 CtrlNumber midiControllerNumber,
                                                 ParamID& id) SMTG_OVERRIDE;
  // ko::Actor
  void handleMessage(Message message) override;
  // Doubles the queue, keeping its messages, up to kMaxQueueSize (main
  // thread); beyond that, or off the main thread, the message is lost and
  // logged.
  void onFullQueue() override;

  // Runs the editor, host and processor work that calls from other threads
  // left behind. The dispatch timer runs it before each pass.
  void runDeferredWork();

  uint32 automatableCount() const { return static_cast<uint32>(automatableParamNames_.size()); }
  // The position of an automatable parameter in the host's list; false for
  // any other name.
  bool findAutomatableIndex(ko::Path name, std::size_t& index) const;

  // The name the editor registers its actor under. Main thread.
  ko::Path getViewName() const { return viewName_; }
  // ko::EditorLink: what the editor reads of its controller.
  FUnknown* getHostContext() const override { return EditController::getHostContext(); }
  const ZiruPartials* getPartials() const override { return partials_.get(); }
  FileTree* updateCollection(ko::Path kind) override;

  OBJ_METHODS(PluginController, EditController)
  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) SMTG_OVERRIDE;
  REFCOUNT_METHODS(EditController)

 private:
  // Tests look inside through it (tests/controller/ControllerProbe.h).
  friend class PluginControllerProbe;

  // ko::ControllerLink: the ways out for the patches and the partials import.
  void pauseAndClearProcessor() override;
  void sendParamToView(ko::Path name) override;
  void sendAllParamsToView(const std::vector<ko::Path>& names) override;
  void sendMessageToView(const Message& message) override;
  bool sendMessageToProcessor(const Message& message) override;
  // paramTree_'s lock; taken around every use of paramTree_ that may meet a
  // host call from another thread.
  std::unique_lock<std::recursive_mutex> lockParams() const override;

  void _sendParamsToProcessor();
  // The editors' life as the controller counts it. An editor is attached
  // from "do/attach_view" to "do/detach_view" and starts out shown; while
  // attached it may be hidden ("do/hide_view") and shown again
  // ("do/show_view"). A shown editor says "do/hide_view" before it
  // detaches. The processor publishes while one is shown; the signals the
  // editors subscribed to are kept while one is attached, hidden or not.
  void _attachView();
  void _detachView();
  void _hideView();
  void _showView();
  // Publishing on or off, as the processor is told.
  void _publishSignals(bool on);
  // Publishes the current normalized value of one parameter: host edits for
  // an automatable parameter, a "set_param" message to the processor for
  // any other described one.
  void _applyParamChange(uint32 flags, ko::Path name);
  bool _onMainThread() const { return std::this_thread::get_id() == mainThread_; }
  // The position of a described parameter in paramNames_; false for any
  // other name.
  bool _findParamIndex(ko::Path name, std::size_t& index) const;

  void _handleSetParam(const Message& message);
  void _handleSetProp(const Message& message);
  void _handleDo(const Message& message);
  void _notifyData(ko::Path address, IAttributeList* attributes);
  void _notifySignal(ko::Path address, IAttributeList* attributes);
  void _deferParamChange(uint32 flags, ko::Path name);
  void _deferParamToView(ko::Path name);

  const ko::ViewFactory viewFactory_;
  // Whether the host sees the parameters (initialize to terminate).
  std::atomic<bool> parametersOffered_{false};
  // The instrument's parameters, shared by every instance; the names and
  // indexes below are the layout's.
  std::shared_ptr<const ko::ParameterLayout> layout_ = ko::instrumentParameterLayout();
  ko::ParameterTree paramTree_;
  // The normalized values of the last saved or loaded patch.
  ko::ParameterTree savedPatch_;
  const std::vector<ko::Path>& paramNames_ = layout_->names;
  const Tree<std::size_t>& paramIndexByName_ = layout_->positions;
  const std::vector<ko::Path>& automatableParamNames_ = layout_->automatableNames;
  const Tree<std::size_t>& automatableIndexByName_ = layout_->automatableIndex;
  const std::vector<ko::Path>& processorStateParamNames_ = layout_->processorStateNames;
  const std::vector<ko::Path>& controllerStateParamNames_ = layout_->controllerStateNames;
  // Signals the attached editors subscribed to; cleared when the last one
  // detaches, not when it is hidden.
  Tree<std::size_t> signalSubscriptions_;
  // Editors attached and not detached, hidden or not.
  int32 attachedViews_{0};
  // Of those, the editors shown (never more than attached); the processor
  // publishes its signals while there is one.
  int32 shownViews_{0};
  SharedInstanceRef<Timers> timers_;
  SharedInstanceRef<ActorRegistry> registry_;
  SharedInstanceRef<ControllerCounter> controllerCounter_;
  int32 instanceNumber_{0};
  ko::Path actorName_;
  ko::Path viewName_;
  ko::Path learnParamPath_;
  int32 partialsFound_{0};
  ko::FileCollections fileCollections_;
  std::shared_ptr<ZiruPartials> partials_;
  // The patch verbs and the partials import, on the members above.
  ko::Patches patches_;
  ko::PartialsImport partialsImport_;

  mutable std::recursive_mutex paramMutex_;
  std::thread::id mainThread_;
  Linux::IRunLoop* attachedRunLoop_{nullptr};

  std::mutex deferredMutex_;
  std::atomic<bool> hasDeferredWork_{false};
  std::vector<std::pair<uint32, ko::Path>> deferredChanges_;
  std::vector<ko::Path> deferredViewParams_;
};

}  // namespace ziru
}  // namespace Vst
}  // namespace Steinberg
