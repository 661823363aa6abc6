/*
 * Supplies what a small command-line host needs to load and drive a plug-in: a UTF-16 to UTF-8
 * converter, a run loop with simulated time, a bounded trace, and a component handler and
 * connection proxies that record what the plug-in sends. It also holds the loaded module and an
 * instance with both processor and controller. PluginModule::load opens the shared library and its
 * factory, PluginInstance::create builds both sides from it, start prepares processing, and each
 * process call hands over the events and parameter changes queued since the last block, then
 * clears them. The handler, the proxies and automate all feed the instance's trace or change list.
 */
#include "HostKit.h"

#include <poll.h>

#include "public.sdk/source/common/memorystream.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>

namespace ziruhost
{

namespace
{

bool sameIid(const TUID a, const TUID b)
{
  return FUnknownPrivate::iidEqual(a, b);
}

template <typename Interface>
tresult answer(Interface* self, const TUID iid, const TUID wanted, void** obj)
{
  if (!obj)
    return kInvalidArgument;
  if (sameIid(iid, wanted) || sameIid(iid, FUnknown::iid))
  {
    *obj = self;
    return kResultOk;
  }
  *obj = nullptr;
  return kNoInterface;
}

// Standard UTF-8 encoding in one to four bytes chosen by code point range; for example 0xE9
// becomes 0xC3 0xA9.
void appendUtf8(uint32_t c, std::string& out)
{
  if (c < 0x80)
    out += static_cast<char>(c);
  else if (c < 0x800)
  {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  else if (c < 0x10000)
  {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  else
  {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

std::string toUtf8(const TChar* text)
{
  std::string out;
  if (!text)
    return out;
  // Reads at most 128 code units, the size of the fixed strings this converts; a surrogate pair is
  // combined only when both halves lie within that limit.
  for (int i = 0; i < 128 && text[i] != 0; ++i)
  {
    uint32_t c = static_cast<char16_t>(text[i]);
    // A high surrogate followed by a low one is combined: 0xD83D then 0xDE00 gives 0x10000 + (0x3D
    // << 10) + 0x200 = 0x1F600. An unpaired surrogate is encoded on its own as three bytes.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < 128)
    {
      const uint32_t low = static_cast<char16_t>(text[i + 1]);
      if (low >= 0xDC00 && low < 0xE000)
      {
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      }
    }
    appendUtf8(c, out);
  }
  return out;
}

// ----------------------------------------------------------------------------
// Run loop and host context

tresult PLUGIN_API HostRunLoop::registerEventHandler(Linux::IEventHandler* handler,
                                                     Linux::FileDescriptor fd)
{
  if (!handler || fd < 0)
    return kInvalidArgument;
  // A handler may be registered several times, for one descriptor or more; unregisterEventHandler
  // removes every slot it holds.
  handlers_.push_back({handler, fd});
  return kResultOk;
}

tresult PLUGIN_API HostRunLoop::unregisterEventHandler(Linux::IEventHandler* handler)
{
  const auto before = handlers_.size();
  handlers_.erase(std::remove_if(handlers_.begin(), handlers_.end(),
                                 [&](const HandlerSlot& h) { return h.handler == handler; }),
                  handlers_.end());
  // Returns kResultFalse when the handler held no slot.
  return handlers_.size() != before ? kResultOk : kResultFalse;
}

void HostRunLoop::_serveEventHandlers()
{
  // Copied: a handler may unregister itself or others while it runs.
  const std::vector<HandlerSlot> slots = handlers_;
  for (const HandlerSlot& slot : slots)
  {
    pollfd p{slot.fd, POLLIN, 0};
    // A zero timeout makes poll a check for readable input that never blocks.
    if (poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN))
      continue;
    // Checked against the live list, so a handler removed by an earlier callback in this pass is
    // not called.
    const bool stillRegistered =
        std::any_of(handlers_.begin(), handlers_.end(),
                    [&](const HandlerSlot& h) { return h.handler == slot.handler; });
    if (stillRegistered)
      slot.handler->onFDIsSet(slot.fd);
  }
}

tresult PLUGIN_API HostRunLoop::registerTimer(Linux::ITimerHandler* handler,
                                              Linux::TimerInterval milliseconds)
{
  // A zero interval is rejected because in pump its due time would never advance and the loop
  // would not end.
  if (!handler || milliseconds == 0)
    return kInvalidArgument;
  // The first call falls due one interval after the current simulated time.
  timers_.push_back({handler, milliseconds, now_ + milliseconds});
  return kResultOk;
}

tresult PLUGIN_API HostRunLoop::unregisterTimer(Linux::ITimerHandler* handler)
{
  const auto before = timers_.size();
  timers_.erase(std::remove_if(timers_.begin(), timers_.end(),
                               [&](const TimerSlot& t) { return t.handler == handler; }),
                timers_.end());
  return timers_.size() != before ? kResultOk : kResultFalse;
}

tresult PLUGIN_API HostRunLoop::queryInterface(const TUID iid, void** obj)
{
  return answer(this, iid, Linux::IRunLoop_iid, obj);
}

// Time is simulated: pump advances now_ by elapsedMs and fires timers whose due times fall inside
// that span, in due order, catching up on missed periods. Example: a 10 ms timer registered at 0,
// then pump(35), fires at 10, 20 and 30, leaving it due at 40 and now_ at 35.
void HostRunLoop::pump(uint64_t elapsedMs)
{
  _serveEventHandlers();
  const uint64_t end = now_ + elapsedMs;
  while (true)
  {
    // The earliest due timer within the elapsed time; handlers may
    // (un)register timers, so the list is searched afresh each time.
    TimerSlot* next = nullptr;
    for (auto& t : timers_)
      if (t.due <= end && (!next || t.due < next->due))
        next = &t;
    if (!next)
      break;
    // max keeps now_ from moving back for a timer that fell due before this pump.
    now_ = std::max(now_, next->due);
    // Advancing before the call keeps the timer from being due again at the same time; next is not
    // used after onTimer because the handler may change timers_ and invalidate it.
    next->due += next->interval;
    Linux::ITimerHandler* handler = next->handler;
    handler->onTimer();
  }
  now_ = end;
}

tresult PLUGIN_API HostContext::queryInterface(const TUID iid, void** obj)
{
  // Answers the run loop itself and leaves every other interface to HostApplication.
  if (obj && sameIid(iid, Linux::IRunLoop_iid))
  {
    *obj = static_cast<Linux::IRunLoop*>(&runLoop);
    return kResultOk;
  }
  return HostApplication::queryInterface(iid, obj);
}

// ----------------------------------------------------------------------------
// Trace

void Trace::add(TraceEntry entry)
{
  // total_ and the per-kind and per-message counts cover every entry ever added, while kept_ holds
  // only the most recent ones.
  ++total_;
  passedPayloadBytes_ += entry.payload.size();
  ++kindCounts_[entry.kind];
  if (!entry.message.empty())
  {
    auto key = std::make_pair(entry.kind, entry.message);
    // Once kCountedMessages distinct kind and message pairs are held, new pairs go uncounted, but
    // pairs already held keep counting.
    auto counted = messageCounts_.find(key);
    if (counted != messageCounts_.end())
      ++counted->second;
    else if (messageCounts_.size() < kCountedMessages)
      messageCounts_.emplace(std::move(key), 1);
  }
  keptPayloadBytes_ += entry.payload.size();
  kept_.push_back(std::move(entry));
  // Oldest entries are dropped until both the entry limit and the payload limit hold, but the
  // newest entry always stays, even when its payload alone exceeds the limit.
  while (kept_.size() > 1 && (kept_.size() > kKeptEntries || keptPayloadBytes_ > kKeptPayloadBytes))
  {
    keptPayloadBytes_ -= kept_.front().payload.size();
    kept_.pop_front();
  }
}

void Trace::clear()
{
  // Swapping with an empty deque releases its memory, not just its elements.
  std::deque<TraceEntry>().swap(kept_);
  keptPayloadBytes_ = 0;
  total_ = 0;
  passedPayloadBytes_ = 0;
  kindCounts_.clear();
  messageCounts_.clear();
}

// Fills entries with pointers to kept entries numbered from from onwards. It returns false when
// some of those were already dropped; the list then starts at the oldest kept entry.
bool Trace::since(uint64_t from, std::vector<const TraceEntry*>& entries) const
{
  entries.clear();
  const uint64_t first = firstKept();
  for (uint64_t n = std::max(from, first); n < total_; ++n)
    entries.push_back(&kept_[static_cast<std::size_t>(n - first)]);
  return from >= first;
}

uint64_t Trace::count(TraceEntry::Kind kind) const
{
  const auto found = kindCounts_.find(kind);
  // Kinds never seen count 0.
  return found != kindCounts_.end() ? found->second : 0;
}

uint64_t Trace::count(TraceEntry::Kind kind, const std::string& message) const
{
  // Pairs never seen, or left out by the counting cap, report 0.
  const auto found = messageCounts_.find(std::make_pair(kind, message));
  return found != messageCounts_.end() ? found->second : 0;
}

// ----------------------------------------------------------------------------
// Component handler and connection proxies

tresult PLUGIN_API ComponentHandler::beginEdit(ParamID id)
{
  // Begin and end edits are only traced; performEdit alone also queues a change.
  instance_.trace.add({TraceEntry::kBeginEdit, id, 0.0, {}, 0, {}});
  return kResultOk;
}

tresult PLUGIN_API ComponentHandler::performEdit(ParamID id, ParamValue valueNormalized)
{
  instance_.trace.add({TraceEntry::kPerformEdit, id, valueNormalized, {}, 0, {}});
  // Reaches the processor at the start of the next block; automation the
  // host adds later for the same block replaces it.
  instance_.changes_.add(id, 0, valueNormalized);
  return kResultOk;
}

tresult PLUGIN_API ComponentHandler::endEdit(ParamID id)
{
  instance_.trace.add({TraceEntry::kEndEdit, id, 0.0, {}, 0, {}});
  return kResultOk;
}

tresult PLUGIN_API ComponentHandler::restartComponent(int32 flags)
{
  // The restart flags are stored in the value field as a double.
  instance_.trace.add({TraceEntry::kRestart, 0, static_cast<double>(flags), {}, 0, {}});
  return kResultOk;
}

tresult PLUGIN_API ComponentHandler::queryInterface(const TUID iid, void** obj)
{
  return answer(this, iid, IComponentHandler::iid, obj);
}

tresult PLUGIN_API ConnectionProxy::connect(IConnectionPoint* other)
{
  // Any non-null peer is accepted; messages go to the destination set by PluginInstance::connect,
  // not to this peer.
  return other ? kResultOk : kInvalidArgument;
}

tresult PLUGIN_API ConnectionProxy::disconnect(IConnectionPoint*)
{
  return kResultOk;
}

tresult PLUGIN_API ConnectionProxy::notify(IMessage* message)
{
  if (!message)
    return kInvalidArgument;
  // Every message is traced with its id, the integer under "f" and a copy of the binary under "b"
  // when these are present.
  TraceEntry entry{kind_, 0, 0.0, {}, 0, {}};
  if (const char* id = message->getMessageID())
    entry.message = id;
  if (IAttributeList* attributes = message->getAttributes())
  {
    attributes->getInt("f", entry.flags);
    const void* data = nullptr;
    uint32 size = 0;
    if (attributes->getBinary("b", data, size) == kResultOk && data)
      entry.payload.assign(static_cast<const uint8_t*>(data),
                           static_cast<const uint8_t*>(data) + size);
  }
  instance_.trace.add(std::move(entry));
  // Forwarding happens after tracing; without a destination the message is still traced but
  // reported as not delivered.
  return destination_ ? destination_->notify(message) : kResultFalse;
}

tresult PLUGIN_API ConnectionProxy::queryInterface(const TUID iid, void** obj)
{
  return answer(this, iid, IConnectionPoint::iid, obj);
}

// ----------------------------------------------------------------------------
// Module

std::unique_ptr<PluginModule> PluginModule::load(const std::string& path, std::string& error)
{
  std::string binary = path;
  // Example: "/p/Synth.vst3/" becomes "/p/Synth.vst3/Contents/x86_64-linux/Synth.so"; a path not
  // ending in ".vst3" is opened as the library itself.
  while (binary.size() > 1 && binary.back() == '/')
    binary.pop_back();
  const std::string suffix = ".vst3";
  if (binary.size() > suffix.size() &&
      binary.compare(binary.size() - suffix.size(), suffix.size(), suffix) == 0)
  {
    const std::size_t slash = binary.find_last_of('/');
    const std::string folderName = binary.substr(slash == std::string::npos ? 0 : slash + 1);
    const std::string stem = folderName.substr(0, folderName.size() - suffix.size());
    binary += "/Contents/x86_64-linux/" + stem + ".so";
  }

  std::unique_ptr<PluginModule> module(new PluginModule());
  // RTLD_LOCAL keeps the plug-in's symbols out of the global namespace seen by later loads.
  module->handle_ = dlopen(binary.c_str(), RTLD_LAZY | RTLD_LOCAL);
  if (!module->handle_)
  {
    const char* message = dlerror();
    error = "cannot open " + binary + ": " + (message ? message : "unknown error");
    return nullptr;
  }
  using EntryFunction = bool (*)(void*);
  using FactoryFunction = IPluginFactory* (*)();
  auto entry = reinterpret_cast<EntryFunction>(dlsym(module->handle_, "ModuleEntry"));
  auto getFactory = reinterpret_cast<FactoryFunction>(dlsym(module->handle_, "GetPluginFactory"));
  // ModuleExit must exist here even though only the destructor calls it.
  if (!entry || !getFactory || !dlsym(module->handle_, "ModuleExit"))
  {
    error = binary + " lacks ModuleEntry, ModuleExit or GetPluginFactory";
    return nullptr;
  }
  if (!entry(module->handle_))
  {
    error = "ModuleEntry failed";
    return nullptr;
  }
  // Set before the factory is fetched, so a null factory still makes the destructor call
  // ModuleExit.
  module->entered_ = true;
  module->pluginFactory_ = getFactory();
  if (!module->pluginFactory_)
  {
    error = "GetPluginFactory returned no factory";
    return nullptr;
  }
  return module;
}

PluginModule::~PluginModule()
{
  // Teardown reverses load: release the factory, call ModuleExit only if ModuleEntry succeeded,
  // then unload the library.
  if (pluginFactory_)
    pluginFactory_->release();
  if (entered_ && handle_)
  {
    using ExitFunction = bool (*)();
    if (auto exitFunction = reinterpret_cast<ExitFunction>(dlsym(handle_, "ModuleExit")))
      exitFunction();
  }
  if (handle_)
    dlclose(handle_);
}

void* PluginModule::symbol(const char* name) const
{
  return handle_ ? dlsym(handle_, name) : nullptr;
}

bool PluginModule::findClass(const char* category, PClassInfo& info) const
{
  if (!pluginFactory_)
    return false;
  const int32 count = pluginFactory_->countClasses();
  for (int32 i = 0; i < count; ++i)
  {
    PClassInfo candidate;
    // Categories are compared over at most kCategorySize bytes, and the first matching class wins.
    if (pluginFactory_->getClassInfo(i, &candidate) == kResultOk &&
        std::strncmp(candidate.category, category, PClassInfo::kCategorySize) == 0)
    {
      info = candidate;
      return true;
    }
  }
  return false;
}

// ----------------------------------------------------------------------------
// Instance

PluginInstance::PluginInstance(HostContext& hostContext) : host_(hostContext) {}

std::unique_ptr<PluginInstance> PluginInstance::create(PluginModule& module, HostContext& host,
                                                       std::string& error, bool connectSides)
{
  // On each failure below, returning null destroys the partial instance, whose destructor
  // terminates and releases whatever was already made.
  std::unique_ptr<PluginInstance> instance(new PluginInstance(host));
  PClassInfo processorClass;
  if (!module.findClass(kVstAudioEffectClass, processorClass))
  {
    error = "no audio module class";
    return nullptr;
  }
  IPluginFactory* factory = module.factory();
  void* object = nullptr;
  if (factory->createInstance(processorClass.cid, IComponent::iid, &object) != kResultOk || !object)
  {
    error = "cannot create the processor";
    return nullptr;
  }
  instance->component = static_cast<IComponent*>(object);
  if (instance->component->initialize(&host) != kResultOk)
  {
    error = "the processor did not initialize";
    return nullptr;
  }
  instance->componentInitialized_ = true;
  object = nullptr;
  // The processor interface is queried from the component and held as a separate reference,
  // released on its own in the destructor.
  if (instance->component->queryInterface(IAudioProcessor::iid, &object) != kResultOk || !object)
  {
    error = "the component is no audio processor";
    return nullptr;
  }
  instance->processor = static_cast<IAudioProcessor*>(object);

  TUID controllerCid;
  if (instance->component->getControllerClassId(controllerCid) != kResultOk)
  {
    error = "the processor names no controller class";
    return nullptr;
  }
  object = nullptr;
  if (factory->createInstance(controllerCid, IEditController::iid, &object) != kResultOk || !object)
  {
    error = "cannot create the controller";
    return nullptr;
  }
  instance->controller = static_cast<IEditController*>(object);
  if (instance->controller->initialize(&host) != kResultOk)
  {
    error = "the controller did not initialize";
    return nullptr;
  }
  instance->controllerInitialized_ = true;
  // From here the controller's edits reach handler_, which traces them and, for performEdit,
  // queues them for the next block.
  instance->controller->setComponentHandler(&instance->handler_);

  if (connectSides && !instance->connect())
  {
    error = "cannot connect processor and controller";
    return nullptr;
  }

  // As a DAW does after creating both: the controller learns the processor's state.
  MemoryStream state;
  if (instance->component->getState(&state) == kResultOk)
  {
    // getState leaves the stream at its end, so it is rewound before the controller reads it; if
    // getState fails, the controller is not given the state.
    state.seek(0, IBStream::kIBSeekSet, nullptr);
    instance->controller->setComponentState(&state);
  }
  return instance;
}

bool PluginInstance::connect()
{
  // Repeated calls return at once. The destinations are set before either side connects, so a
  // message sent during connect already has somewhere to go.
  if (connected_)
    return true;
  FUnknownPtr<IConnectionPoint> componentPoint(component);
  FUnknownPtr<IConnectionPoint> controllerPoint(controller);
  if (!componentPoint || !controllerPoint)
    return false;
  toProcessor_.setDestination(componentPoint);
  toController_.setDestination(controllerPoint);
  connected_ = true;
  // Each side connects to a proxy rather than to the other side, so every message passes through
  // the trace.
  componentPoint->connect(&toController_);
  controllerPoint->connect(&toProcessor_);
  return true;
}

PluginInstance::~PluginInstance()
{
  // Teardown order: stop processing, disconnect, detach the handler, then terminate and release
  // the controller before the component.
  stop();
  if (connected_)
  {
    if (FUnknownPtr<IConnectionPoint> controllerPoint{controller})
      controllerPoint->disconnect(&toProcessor_);
    if (FUnknownPtr<IConnectionPoint> componentPoint{component})
      componentPoint->disconnect(&toController_);
    connected_ = false;
  }
  if (controller)
  {
    controller->setComponentHandler(nullptr);
    if (controllerInitialized_)
      controller->terminate();
    controller->release();
  }
  if (processor)
    processor->release();
  if (component)
  {
    if (componentInitialized_)
      component->terminate();
    component->release();
  }
}

bool PluginInstance::start(double sampleRate, int32 maxBlock)
{
  if (!processor || !component || maxBlock <= 0)
    return false;
  // One stereo output bus and no audio inputs; the instance only renders audio.
  SpeakerArrangement stereo = SpeakerArr::kStereo;
  if (processor->setBusArrangements(nullptr, 0, &stereo, 1) != kResultOk)
    return false;
  ProcessSetup setup{kRealtime, kSample32, maxBlock, sampleRate};
  if (processor->setupProcessing(setup) != kResultOk)
    return false;
  // The event input and audio output buses are activated before setActive, and the results of
  // these two calls are ignored.
  component->activateBus(kEvent, kInput, 0, true);
  component->activateBus(kAudio, kOutput, 0, true);
  if (component->setActive(true) != kResultOk)
    return false;
  active_ = true;
  processor->setProcessing(true);
  processing_ = true;
  maxFrames_ = maxBlock;
  rate_ = sampleRate;
  // The buffers hold maxBlock frames, which is why process accepts at most that many.
  left.assign(static_cast<std::size_t>(maxBlock), 0.f);
  right.assign(static_cast<std::size_t>(maxBlock), 0.f);
  context = ProcessContext{};
  // The transport plays from time zero at a fixed 120 beats per minute in 4/4.
  context.state = ProcessContext::kPlaying | ProcessContext::kTempoValid |
                  ProcessContext::kTimeSigValid | ProcessContext::kProjectTimeMusicValid;
  context.sampleRate = sampleRate;
  context.tempo = 120.0;
  context.timeSigNumerator = 4;
  context.timeSigDenominator = 4;
  return true;
}

void PluginInstance::stop()
{
  // Reverses start in the opposite order and does nothing when already stopped, so the destructor
  // can call it unconditionally.
  if (processing_ && processor)
    processor->setProcessing(false);
  processing_ = false;
  if (active_ && component)
    component->setActive(false);
  active_ = false;
}

void PluginInstance::noteOn(int32 offset, int16 pitch, float velocity, int16 channel)
{
  events_.noteOn(offset, pitch, velocity, channel);
}

void PluginInstance::noteOff(int32 offset, int16 pitch, int16 channel)
{
  events_.noteOff(offset, pitch, channel);
}

void PluginInstance::automate(ParamID id, ParamValue normalized, int32 offset)
{
  // Updates the controller's value at once and queues the same value for the processor at offset
  // in the next block.
  controller->setParamNormalized(id, normalized);
  changes_.add(id, offset, normalized);
}

bool PluginInstance::findParameter(const std::string& title, ParamID& id) const
{
  const int32 count = controller->getParameterCount();
  for (int32 i = 0; i < count; ++i)
  {
    ParameterInfo info{};
    // A linear scan that returns the first parameter whose title, converted to UTF-8, equals title
    // exactly.
    if (controller->getParameterInfo(i, info) == kResultOk && toUtf8(info.title) == title)
    {
      id = info.id;
      return true;
    }
  }
  return false;
}

tresult PluginInstance::process(int32 frames)
{
  // frames must lie in 1..maxFrames_, and start must have succeeded.
  if (!processing_ || frames <= 0 || frames > maxFrames_)
    return kInvalidArgument;
  float* channels[2] = {left.data(), right.data()};
  AudioBusBuffers output{};
  output.numChannels = 2;
  output.channelBuffers32 = channels;
  ProcessData data{};
  data.processMode = kRealtime;
  data.symbolicSampleSize = kSample32;
  data.numSamples = frames;
  data.numInputs = 0;
  data.numOutputs = 1;
  data.outputs = &output;
  data.inputParameterChanges = &changes_;
  data.inputEvents = &events_;
  data.processContext = &context;
  const tresult result = processor->process(data);

  context.projectTimeSamples += frames;
  // Music time is in quarter notes: 480 frames at 48000 Hz and 120 bpm add 0.01 s × 2 = 0.02.
  context.projectTimeMusic += frames / rate_ * context.tempo / 60.0;
  // Events and changes are cleared whatever process returned, so each applies to exactly one
  // block.
  events_.clear();
  changes_.clear();
  return result;
}

}  // namespace ziruhost
