#pragma once
// The instrument's VST 3 edit controller: its own copy of every parameter,
// the host parameters and MIDI-controller parameters, the controller and
// component state, the link with the processor and the message hub between
// processor and editor. It is also an actor ("Ziru" "controller" n) that the
// editor and the controller itself address by name.
//
// Threads: the host's main thread makes every call, except that some hosts
// call setParamNormalized, getState and setState from other threads. Those
// calls change paramTree under paramMutex and leave everything that talks to
// the editor, the host or the processor to the main thread (see
// runDeferredWork), so the actor queues keep one writer.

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

class PluginController : public EditController, public IMidiMapping, public ko::Actor
{
 public:
  static constexpr int32 kMidiChannels = 16;
  static constexpr int32 kMidiControllerSlots = 130;  // CC 0-127, aftertouch, pitch bend
  static constexpr uint32 kMidiControllerParameters = kMidiChannels * kMidiControllerSlots;
  static constexpr std::size_t kQueueSize = 256;
  static constexpr int64_t kDispatchIntervalMs = 16;
  // Controller states of this length or more are refused.
  static constexpr uint32 kMaxControllerStateLength = 10000000;
  // Message flags.
  static constexpr uint32 kFlagBeginEdit = 1;
  static constexpr uint32 kFlagEndEdit = 2;
  static constexpr uint32 kFlagFromController = 4;
  static constexpr uint32 kFlagForceApply = 16;

  PluginController();
  ~PluginController() override;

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
  // The editor for "editor", sized from "view_size"; null for any other name.
  IPlugView* PLUGIN_API createView(FIDString name) SMTG_OVERRIDE;
  // IMidiMapping
  tresult PLUGIN_API getMidiControllerAssignment(int32 busIndex, int16 channel,
                                                 CtrlNumber midiControllerNumber,
                                                 ParamID& id) SMTG_OVERRIDE;
  // ko::Actor
  void handleMessage(Message message) override;
  void onFullQueue() override;

  // The processor link and the editor side.
  bool sendMessageToProcessor(const Message& message);
  void sendParamToView(ko::Path name);
  void sendAllParamsToView(const std::vector<ko::Path>& names);
  void sendParamsToProcessor();
  void attachView();
  // Publishes the current normalized value of one parameter: host edits for
  // an automatable parameter, a "set_param" message to the processor for
  // any other described one.
  void applyParamChange(uint32 flags, ko::Path name);
  void pauseAndClearProcessor();

  // Patches (defined in controller/Patches.cpp).
  std::vector<uint8_t> getPatchAsBinary();
  ko::TextFragment getPatchHeaderText(uint32_t byteCount);
  bool setPatchFromBinary(const std::vector<uint8_t>& bytes);
  // True when the named patch was read and applied; "current_patch" is set
  // by the caller only then.
  bool loadPatchFromFile(const ko::TextFragment& name);
  void updateUnsavedChanges();
  static ko::Path incrementPathVersion(ko::Path name);
  FileTree* updateCollection(ko::Path kind);
  // "save_over", "save_as", "save_version", "revert_to_saved",
  // "copy_to_clipboard", "paste_from_clipboard".
  void handlePatchVerb(Symbol verb);

  // Partials (defined in controller/PartialsImport.cpp).
  void importPartials();
  // "clear_partials", "resize_partials" (value: the count), "end_partials".
  void handlePartialsTransfer(Symbol verb, const Value& value);

  // paramTree's lock; take it around every use of paramTree that may meet a
  // host call from another thread.
  std::unique_lock<std::recursive_mutex> lockParams() const
  {
    return std::unique_lock<std::recursive_mutex>(paramMutex);
  }
  bool onMainThread() const { return std::this_thread::get_id() == mainThread; }
  // Runs the editor, host and processor work that calls from other threads
  // left behind. The dispatch timer runs it before each pass.
  void runDeferredWork();

  uint32 automatableCount() const { return static_cast<uint32>(automatableParamNames.size()); }
  // The position of a described parameter in paramNames / of an automatable
  // one in automatableParamNames; false for any other name.
  bool findParamIndex(ko::Path name, std::size_t& index) const;
  bool findAutomatableIndex(ko::Path name, std::size_t& index) const;

  OBJ_METHODS(PluginController, EditController)
  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) SMTG_OVERRIDE;
  REFCOUNT_METHODS(EditController)

  // Members.
  ko::ParameterTree paramTree;
  Tree<Value> savedPatch;
  std::vector<ko::Path> paramNames;
  Tree<std::size_t> paramIndexByName;
  std::vector<ko::Path> automatableParamNames;
  Tree<std::size_t> automatableIndexByName;
  std::vector<ko::Path> processorStateParamNames;
  std::vector<ko::Path> controllerStateParamNames;
  Tree<std::size_t> signalSubscriptions;
  SharedInstanceRef<Timers> timers;
  SharedInstanceRef<ActorRegistry> registry;
  SharedInstanceRef<ControllerCounter> controllerCounter;
  int32 instanceNumber{0};
  ko::Path actorName;
  ko::Path viewName;
  ko::Path learnParamPath;
  int32 partialsFound{0};
  Tree<std::unique_ptr<FileTree>> fileCollections;
  std::unique_ptr<ZiruPartials> partials;

 private:
  void _handleSetParam(const Message& message);
  void _handleSetProp(const Message& message);
  void _handleDo(const Message& message);
  void _notifyData(ko::Path address, IAttributeList* attributes);
  void _notifySignal(ko::Path address, IAttributeList* attributes);
  void _deferParamChange(uint32 flags, ko::Path name);
  void _deferParamToView(ko::Path name);

  mutable std::recursive_mutex paramMutex;
  std::thread::id mainThread;
  Linux::IRunLoop* attachedRunLoop{nullptr};

  std::mutex deferredMutex;
  std::atomic<bool> hasDeferredWork{false};
  std::vector<std::pair<uint32, ko::Path>> deferredChanges;
  std::vector<ko::Path> deferredViewParams;
};

}  // namespace ziru
}  // namespace Vst
}  // namespace Steinberg
