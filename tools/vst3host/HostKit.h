#pragma once
// A small VST 3 host built on the SDK's hosting classes: it loads a bundle
// with dlopen and GetPluginFactory as a DAW does, creates the processor and
// its controller, connects them through recording proxies, feeds the
// processor notes and parameter changes block by block and records what the
// controller tells the host.

#include "HostEvents.h"

#include "public.sdk/source/vst/hosting/hostclasses.h"

#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ziruhost
{

using namespace Steinberg;
using namespace Steinberg::Vst;

// The host's main loop as far as plug-ins see it: timers registered through
// IRunLoop, fired by pump() with the milliseconds that passed, and the file
// descriptors of event handlers (a plug-in window's X connection), served by
// pump() whenever they have input.
class HostRunLoop : public Linux::IRunLoop
{
 public:
  tresult PLUGIN_API registerEventHandler(Linux::IEventHandler* handler,
                                          Linux::FileDescriptor fd) override;
  tresult PLUGIN_API unregisterEventHandler(Linux::IEventHandler* handler) override;
  tresult PLUGIN_API registerTimer(Linux::ITimerHandler* handler,
                                   Linux::TimerInterval milliseconds) override;
  tresult PLUGIN_API unregisterTimer(Linux::ITimerHandler* handler) override;
  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
  ZIRUHOST_NO_REFCOUNT

  void pump(uint64_t elapsedMs);
  std::size_t timerCount() const { return timers_.size(); }

 private:
  struct TimerSlot
  {
    Linux::ITimerHandler* handler;
    uint64_t interval;
    uint64_t due;
  };
  struct HandlerSlot
  {
    Linux::IEventHandler* handler;
    Linux::FileDescriptor fd;
  };
  void _serveEventHandlers();
  std::vector<TimerSlot> timers_;
  std::vector<HandlerSlot> handlers_;
  uint64_t now_ = 0;
};

// The host context handed to initialize: the SDK's host application that
// also offers the run loop.
class HostContext : public HostApplication
{
 public:
  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
  HostRunLoop runLoop;
};

struct TraceEntry
{
  enum Kind
  {
    kBeginEdit,
    kPerformEdit,
    kEndEdit,
    kRestart,
    kToProcessor,
    kToController
  };
  Kind kind;
  ParamID id = 0;
  double value = 0.0;
  std::string message;           // message identifier
  int64 flags = 0;               // attribute "f" when present
  std::vector<uint8_t> payload;  // attribute "b" when present
};

// What passed between the host and the two sides, within bounds however
// long the instance runs: every entry is counted, by kind and by kind and
// message identifier, with the bytes of its payload, and the latest entries
// are kept whole, at most
// kKeptEntries of them holding at most kKeptPayloadBytes of payloads (the
// newest entry is always kept). Entries are numbered in the order they
// came, from 0. Main thread, as the host's calls that add them.
class Trace
{
 public:
  static constexpr std::size_t kKeptEntries = 8192;
  static constexpr std::size_t kKeptPayloadBytes = std::size_t(4) << 20;
  // Distinct message identifiers counted one by one; further identifiers
  // are counted with their kind only.
  static constexpr std::size_t kCountedMessages = 4096;

  void add(TraceEntry entry);
  // Forgets every entry and every count.
  void clear();

  // The number of entries ever added: the number the next one gets.
  uint64_t total() const { return total_; }
  // The payload bytes of every entry ever added.
  uint64_t passedPayloadBytes() const { return passedPayloadBytes_; }
  // The kept entries, oldest first; the first is number firstKept().
  const std::deque<TraceEntry>& kept() const { return kept_; }
  uint64_t firstKept() const { return total_ - kept_.size(); }
  std::size_t keptPayloadBytes() const { return keptPayloadBytes_; }
  // The kept entries from number `from` on (valid until the next add);
  // false when some of those are no longer kept.
  bool since(uint64_t from, std::vector<const TraceEntry*>& entries) const;

  // Entries ever added of a kind, and of a kind with that message identifier.
  uint64_t count(TraceEntry::Kind kind) const;
  uint64_t count(TraceEntry::Kind kind, const std::string& message) const;

 private:
  std::deque<TraceEntry> kept_;
  std::size_t keptPayloadBytes_ = 0;
  uint64_t total_ = 0;
  uint64_t passedPayloadBytes_ = 0;
  std::map<TraceEntry::Kind, uint64_t> kindCounts_;
  std::map<std::pair<TraceEntry::Kind, std::string>, uint64_t> messageCounts_;
};

class PluginInstance;

class ComponentHandler : public IComponentHandler
{
 public:
  explicit ComponentHandler(PluginInstance& owner) : instance_(owner) {}
  tresult PLUGIN_API beginEdit(ParamID id) override;
  tresult PLUGIN_API performEdit(ParamID id, ParamValue valueNormalized) override;
  tresult PLUGIN_API endEdit(ParamID id) override;
  tresult PLUGIN_API restartComponent(int32 flags) override;
  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
  ZIRUHOST_NO_REFCOUNT

 private:
  PluginInstance& instance_;
};

// Stands between the two sides as DAWs do, and records what passes.
class ConnectionProxy : public IConnectionPoint
{
 public:
  ConnectionProxy(PluginInstance& owner, TraceEntry::Kind direction)
      : instance_(owner), kind_(direction)
  {
  }
  void setDestination(IConnectionPoint* point) { destination_ = point; }
  tresult PLUGIN_API connect(IConnectionPoint* other) override;
  tresult PLUGIN_API disconnect(IConnectionPoint* other) override;
  tresult PLUGIN_API notify(IMessage* message) override;
  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
  ZIRUHOST_NO_REFCOUNT

 private:
  PluginInstance& instance_;
  TraceEntry::Kind kind_;
  IConnectionPoint* destination_ = nullptr;
};

// A loaded bundle: dlopen, ModuleEntry, GetPluginFactory; unloaded in the
// reverse order.
class PluginModule
{
 public:
  // path: a ".vst3" bundle folder or the shared object itself.
  static std::unique_ptr<PluginModule> load(const std::string& path, std::string& error);
  ~PluginModule();
  PluginModule(const PluginModule&) = delete;
  PluginModule& operator=(const PluginModule&) = delete;

  IPluginFactory* factory() const { return pluginFactory_; }
  // An exported symbol of the module, or null.
  void* symbol(const char* name) const;
  // The first class of the category, or false.
  bool findClass(const char* category, PClassInfo& info) const;

 private:
  PluginModule() = default;
  void* handle_ = nullptr;
  IPluginFactory* pluginFactory_ = nullptr;
  bool entered_ = false;
};

// One instance of the instrument: processor and controller.
class PluginInstance
{
 public:
  // Creates, initializes and (when connectSides) connects both sides, then
  // hands the processor's state to the controller.
  static std::unique_ptr<PluginInstance> create(PluginModule& module, HostContext& host,
                                                std::string& error, bool connectSides = true);
  ~PluginInstance();
  PluginInstance(const PluginInstance&) = delete;
  PluginInstance& operator=(const PluginInstance&) = delete;

  bool connect();
  // Setup, bus activation, activation and processing start.
  bool start(double sampleRate, int32 maxBlock);
  void stop();

  void noteOn(int32 offset, int16 pitch, float velocity, int16 channel = 0);
  void noteOff(int32 offset, int16 pitch, int16 channel = 0);
  // Host automation: tells the controller, and the processor in the next block.
  void automate(ParamID id, ParamValue normalized, int32 offset);
  // The parameter whose title is the text, or false.
  bool findParameter(const std::string& title, ParamID& id) const;

  // One block into left and right (frames at most the started maximum).
  tresult process(int32 frames);

  IComponent* component = nullptr;
  IAudioProcessor* processor = nullptr;
  IEditController* controller = nullptr;
  Trace trace;
  std::vector<float> left;
  std::vector<float> right;
  ProcessContext context{};

 private:
  friend class ComponentHandler;
  explicit PluginInstance(HostContext& hostContext);

  HostContext& host_;
  ComponentHandler handler_{*this};
  ConnectionProxy toProcessor_{*this, TraceEntry::kToProcessor};
  ConnectionProxy toController_{*this, TraceEntry::kToController};
  HostEventList events_;
  HostParameterChanges changes_;
  bool connected_ = false;
  bool componentInitialized_ = false;
  bool controllerInitialized_ = false;
  bool active_ = false;
  bool processing_ = false;
  int32 maxFrames_ = 0;
  double rate_ = 48000.0;
};

// Host-side text helpers.
std::string toUtf8(const TChar* text);

}  // namespace ziruhost
