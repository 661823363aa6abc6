/*
 * The edit controller for the instrument: it keeps every parameter value in one parameter tree
 * guarded by a recursive mutex, offers the host a process-wide list of automatable parameters
 * followed by read-only MIDI controller slots, and converts between normalized values, plain
 * values and display text. Messages from the editor and the processor arrive through the actor
 * queue or as host messages and are dispatched by the first symbol of their address; file verbs go
 * to the patches member and partial imports to the partials importer. Calls from other threads
 * that must reach the host or the editor are recorded and replayed by runDeferredWork on the main
 * thread. Two states are kept: the processor's component state, read into the processor-state
 * parameters, and this controller's own state, a length word and a value-tree binary of the
 * controller-state parameters.
 */
#include "controller/PluginController.h"

#include "controller/HostText.h"
#include "controller/VSTParamFromParamDesc.h"

#include "core/DataFolders.h"
#include "core/Geometry.h"
#include "core/Log.h"
#include "core/TextUtils.h"
#include "core/ValueTreeBinary.h"
#include "params/ParameterLayout.h"
#include "params/StateRecords.h"
#include "vst3/RunLoopTicks.h"

#include "base/source/fstreamer.h"
#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivstmessage.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

namespace Steinberg
{
namespace Vst
{
namespace ziru
{

namespace
{

// Joins the application name, the role and the instance number with no separator into one symbol,
// so the controller and the editor of one instance share the number and find each other by name.
ko::Path actorNameFor(const char* role, int32 number)
{
  const ko::TextFragment text("Ziru", role,
                              ko::textUtils::unsignedToText(static_cast<uint64_t>(number)));
  return ko::Path(Symbol(text));
}

// Reads the leading number of a text as "%f" would (leading blanks skipped,
// the rest ignored), without the locale. False when no finite number starts
// the text.
bool readLeadingNumber(const std::string& text, double& result)
{
  // std::from_chars neither skips leading blanks nor accepts a plus sign, both of which a "%f"
  // read does, so they are handled by hand here.
  std::size_t i = 0;
  while (i < text.size() &&
         (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r'))
    ++i;
  // Only one plus sign is dropped: "+2" reads as 2, while "++2" and "+-2" fail.
  if (i < text.size() && text[i] == '+')
    ++i;
  const char* begin = text.data() + i;
  const char* end = text.data() + text.size();
  double value = 0.0;
  const auto parsed = std::from_chars(begin, end, value);
  // from_chars reads the longest number it can and stops, so " 2.5 dB" gives 2.5; a text with no
  // number leaves ptr at begin, "1e999" reports out of range, and "inf" or "nan" parse but are
  // refused as not finite.
  if (parsed.ec != std::errc() || parsed.ptr == begin || !std::isfinite(value))
    return false;
  result = value;
  return true;
}

const ko::TextFragment& listUnits()
{
  // A function-local static, so the comparison text is built once on first use; C++ makes that
  // first initialization thread-safe.
  static const ko::TextFragment text("list");
  return text;
}

ko::TextFragment descriptionText(const ko::ParameterDescription* description, const char* property)
{
  // A missing description or property reads as empty text, so callers see such a parameter as not
  // being a list.
  if (!description)
    return ko::TextFragment();
  const Value v = description->getProperty(property);
  return v.getTextValue();
}

// Parameters that hold whole numbers only ("integer_values").
bool hasWholeValues(const ko::ParameterDescription* description)
{
  if (!description)
    return false;
  const Value v = description->getProperty("integer_values");
  // Only a float property that is not zero counts; an undefined or text property means the
  // parameter is continuous.
  return v.getType() == Value::kFloat && v.getFloatValue() != 0.f;
}

// The kind of value a description gives as its default (plain or
// normalized), or undefined.
Value::Type describedValueType(const ko::ParameterDescription* description)
{
  if (!description)
    return Value::kUndefined;
  // The plain default is preferred; the normalized "default" is looked at only when "plaindefault"
  // is undefined.
  for (const char* key : {"plaindefault", "default"})
  {
    const Value v = description->getProperty(key);
    if (v.getType() != Value::kUndefined)
      return v.getType();
  }
  return Value::kUndefined;
}

std::vector<ko::TextFragment> listItemsOf(const ko::ParameterDescription* description)
{
  // The items are one text separated by '/': "sine/saw/square" gives three items, for the plain
  // values 0, 1 and 2.
  return ko::textUtils::splitText(descriptionText(description, "listitems"), '/');
}

bool isTwoFiniteNumbers(const Value& v)
{
  if (v.getType() != Value::kMatrix)
    return false;
  const Matrix& m = v.getMatrixValue();
  // Only a 2 by 1 by 1 matrix counts, the shape of the view size that setState writes as a
  // fallback.
  if (m.getWidth() != 2 || m.getHeight() != 1 || m.getDepth() != 1)
    return false;
  return std::isfinite(m[0]) && std::isfinite(m[1]);
}

// The host parameters' infos, the same for every instance: made once per
// process on first use (from any thread), then only read.
struct HostParameterInfos
{
  // In host order, as read-only parameter objects (a parameter whose default
  // is no number has none): values live in each controller's parameter
  // tree, so instances share these, and their infos are the host's.
  std::vector<IPtr<Parameter>> automatable;
  // By automatable position (the parameter id): the index in automatable, or -1.
  std::vector<int32> indexOfId;
  // Every channel's controller slots, read-only and hidden. They hold no
  // value (the controller answers for theirs), so instances share them.
  std::vector<IPtr<Parameter>> midiControllers;
};

const HostParameterInfos& hostParameterInfos()
{
  // A lambda-initialized static: C++ runs the initialization once even when several threads make
  // the first call together, and every later call only reads.
  static const HostParameterInfos infos = []
  {
    HostParameterInfos made;
    const std::shared_ptr<const ko::ParameterLayout>& layout = ko::instrumentParameterLayout();
    // A private tree holding only the layout's defaults, so descriptions and defaults are read
    // without touching any instance's values.
    ko::ParameterTree defaults;
    defaults.useLayout(layout);
    const uint32 n = static_cast<uint32>(layout->automatableNames.size());
    made.indexOfId.assign(n, -1);
    for (uint32 i = 0; i < n; ++i)
    {
      const ko::Path name = layout->automatableNames[i];
      const ko::ParameterDescription* description = defaults.getDescription(name);
      const Value defaultValue = defaults.getDefaultNormalizedValue(name);
      // A skipped name keeps -1 in indexOfId, so automatable may be shorter than the layout's
      // names while ids stay equal to layout positions.
      if (!description || defaultValue.getType() != Value::kFloat)
        continue;
      IPtr<Parameter> parameter =
          owned(new VSTParamFromParamDesc(*description, i, defaultValue.getFloatValue()));
      // The position is taken before the push_back, so it is the index of the parameter appended
      // next.
      made.indexOfId[i] = static_cast<int32>(made.automatable.size());
      made.automatable.push_back(parameter);
    }

    made.midiControllers.reserve(ko::kMidiControllerParameters);
    for (int32 channel = 0; channel < ko::kMidiChannels; ++channel)
    {
      for (int32 controller = 0; controller < ko::kMidiControllerSlots; ++controller)
      {
        const ko::TextFragment title(
            "CC", ko::textUtils::unsignedToText(static_cast<uint64_t>(controller)), ", ch",
            ko::textUtils::unsignedToText(static_cast<uint64_t>(channel)));
        String128 title16{};
        textToUTF16(title, title16, 128);
        // MIDI controller ids follow every automatable id: with S slots per channel, channel 1
        // controller 7 gets n + S + 7, the same formula getMidiControllerAssignment uses.
        const ParamID id =
            n + static_cast<ParamID>(ko::kMidiControllerSlots * channel + controller);
        made.midiControllers.push_back(owned(new Parameter(
            title16, id, nullptr, 0., 0, ParameterInfo::kIsReadOnly | ParameterInfo::kIsHidden)));
      }
    }
    return made;
  }();
  return infos;
}

}  // namespace

// ----------------------------------------------------------------------------
// Construction

PluginController::PluginController(ko::ViewFactory viewFactory)
    : viewFactory_(viewFactory),
      patches_(paramTree_, processorStateParamNames_, savedPatch_, fileCollections_, *this),
      partialsImport_(partials_, partialsFound_, fileCollections_, *this)
{
  resizeQueue(kQueueSize);
  // The constructing thread is taken as the main thread that _onMainThread compares against, and
  // deferred work only ever runs on it.
  mainThread_ = std::this_thread::get_id();

  // Descriptions, names and defaults are the process's shared layout.
  paramTree_.useLayout(layout_);
  // The controller's values start at the layout's defaults; savedPatch_ only gets the layout here.
  paramTree_.setAllToDefaults();
  savedPatch_.useLayout(layout_);

  // Each new controller takes the next number from the shared counter; that number names both this
  // controller's actor and its editor's.
  instanceNumber_ = static_cast<int32>(++controllerCounter_->count);
  actorName_ = actorNameFor("controller", instanceNumber_);
  registerActor(actorName_, this);
  // Each tick first replays work deferred from other threads, then dispatches queued messages,
  // then polls the partials import, so edits made elsewhere are out before queued editor messages
  // act.
  queueTimer_.start(
      [this]
      {
        runDeferredWork();
        dispatchQueuedMessages();
        partialsImport_.poll();
      },
      kDispatchIntervalMs);
  viewName_ = actorNameFor("view", instanceNumber_);
  timers_->start();

  const ko::TextFragment maker("Orvane");
  const ko::TextFragment application("Ziru");
  // Each collection is a file tree in the application's data folder that holds files of the given
  // extension: "kopreset" for patches, "ziru" for partials and "scl" for scales; the key is the
  // kind that updateCollection and _attachView use.
  fileCollections_[ko::Path("patches")] = std::make_unique<FileTree>(
      getApplicationDataFolder(maker, application, Symbol("patches")), Symbol("kopreset"));
  fileCollections_[ko::Path("partials")] = std::make_unique<FileTree>(
      getApplicationDataFolder(maker, application, Symbol("partials")), Symbol("ziru"));
  fileCollections_[ko::Path("scales")] = std::make_unique<FileTree>(
      getApplicationDataFolder(maker, application, Symbol("scales")), Symbol("scl"));
}

PluginController::~PluginController()
{
  // The timer is stopped first and the actor unregistered next, so no tick or queued message runs
  // while the members are being torn down.
  queueTimer_.stop();
  unregisterActor(this);
  if (attachedRunLoop_)
  {
    detachRunLoop(*timers_, attachedRunLoop_);
    attachedRunLoop_ = nullptr;
  }
  partials_.reset();
  fileCollections_.clear();
}

FUnknown* PluginController::createInstance(void* /*context*/)
{
  // The cast to IEditController picks one base before the conversion to FUnknown, which would be
  // ambiguous when the controller reaches FUnknown through several interfaces.
  return static_cast<IEditController*>(new PluginController());
}

tresult PLUGIN_API PluginController::queryInterface(const TUID iid, void** obj)
{
  // Adds IMidiMapping to the interfaces that EditController already answers.
  QUERY_INTERFACE(iid, obj, IMidiMapping::iid, IMidiMapping)
  return EditController::queryInterface(iid, obj);
}

// ----------------------------------------------------------------------------
// Lifecycle and host parameters

tresult PLUGIN_API PluginController::initialize(FUnknown* context)
{
  const tresult result = EditController::initialize(context);
  if (result != kResultOk)
    return result;

  // The timers are attached to the host's run loop only when not already attached; terminate and
  // the destructor detach them.
  if (!attachedRunLoop_)
    attachedRunLoop_ = attachRunLoopOf(*timers_, context);

  std::unique_lock<std::recursive_mutex> lock = lockParams();
  // The host parameters are the process's shared infos; their values are
  // the parameter tree's.
  hostParameterInfos();
  parametersOffered_.store(true);

  // A fresh instance names the default patch file as its current patch.
  paramTree_.setValueUnprojected(ko::Path("current_patch"), Value("default.kopreset"));
  lock.unlock();

  // The host may ask for the parameters again right away; no lock is held.
  if (componentHandler)
    componentHandler->restartComponent(kParamTitlesChanged | kMidiCCAssignmentChanged);
  return kResultOk;
}

tresult PLUGIN_API PluginController::terminate()
{
  if (attachedRunLoop_)
  {
    detachRunLoop(*timers_, attachedRunLoop_);
    attachedRunLoop_ = nullptr;
  }
  auto lock = lockParams();
  // From here on the parameter queries answer as though there were no parameters.
  parametersOffered_.store(false);
  return EditController::terminate();
}

int32 PLUGIN_API PluginController::getParameterCount()
{
  // Before initialize and after terminate the host sees no parameters at all.
  if (!parametersOffered_.load())
    return 0;
  return static_cast<int32>(hostParameterInfos().automatable.size() +
                            ko::kMidiControllerParameters);
}

tresult PLUGIN_API PluginController::getParameterInfo(int32 paramIndex, ParameterInfo& info)
{
  if (!parametersOffered_.load() || paramIndex < 0)
    return kResultFalse;
  const HostParameterInfos& infos = hostParameterInfos();
  const std::size_t index = static_cast<std::size_t>(paramIndex);
  if (index < infos.automatable.size())
  {
    info = infos.automatable[index]->getInfo();
    return kResultTrue;
  }
  // Indexes past the automatable infos walk the MIDI slots in order: with 40 automatable infos,
  // index 42 is slot 2.
  const std::size_t slot = index - infos.automatable.size();
  if (slot >= infos.midiControllers.size())
    return kResultFalse;
  info = infos.midiControllers[slot]->getInfo();
  return kResultTrue;
}

Parameter* PluginController::getParameterObject(ParamID tag)
{
  if (!parametersOffered_.load())
    return nullptr;
  const HostParameterInfos& infos = hostParameterInfos();
  // A tag, unlike an index, is a layout position: below automatableCount it goes through
  // indexOfId, and a name whose default is no number gives null; above it, tag - n picks the MIDI
  // slot.
  const uint32 n = automatableCount();
  if (tag < n)
  {
    const int32 index = tag < infos.indexOfId.size() ? infos.indexOfId[tag] : -1;
    return index >= 0 ? infos.automatable[static_cast<std::size_t>(index)].get() : nullptr;
  }
  const auto& slots = infos.midiControllers;
  return tag - n < slots.size() ? slots[tag - n].get() : nullptr;
}

IPlugView* PLUGIN_API PluginController::createView(FIDString name)
{
  if (viewFactory_ == nullptr)
    return nullptr;
  Value viewSize;
  {
    auto lock = lockParams();
    // The size is copied under the lock, and the factory runs after the lock is released.
    viewSize = paramTree_.getRealValue(ko::Path("view_size"));
  }
  ko::EditorLink* link = this;
  return viewFactory_(link, name, viewSize, instanceNumber_);
}

FileTree* PluginController::updateCollection(ko::Path kind)
{
  return ko::updateCollection(fileCollections_, kind);
}

bool PluginController::_findParamIndex(ko::Path name, std::size_t& index) const
{
  const std::size_t* p = paramIndexByName_.getValuePtr(name);
  // An entry is believed only when its index is in range and names the same path, so a stale entry
  // reads as not found; an empty name is never found.
  if (!p || *p >= paramNames_.size() || paramNames_[*p] != name || name.getSize() == 0)
    return false;
  index = *p;
  return true;
}

bool PluginController::findAutomatableIndex(ko::Path name, std::size_t& index) const
{
  const std::size_t* p = automatableIndexByName_.getValuePtr(name);
  if (!p || *p >= automatableParamNames_.size() || automatableParamNames_[*p] != name ||
      name.getSize() == 0)
    return false;
  index = *p;
  return true;
}

tresult PLUGIN_API PluginController::getMidiControllerAssignment(int32 /*busIndex*/, int16 channel,
                                                                 CtrlNumber midiControllerNumber,
                                                                 ParamID& id)
{
  // The bus is ignored, and every channel and controller inside the ranges maps to its slot, so
  // any controller number can be assigned.
  if (channel < 0 || channel >= ko::kMidiChannels || midiControllerNumber < 0 ||
      midiControllerNumber >= ko::kMidiControllerSlots)
    return kResultFalse;
  id = automatableCount() +
       static_cast<ParamID>(ko::kMidiControllerSlots * channel + midiControllerNumber);
  return kResultTrue;
}

tresult PLUGIN_API PluginController::getParamStringByValue(ParamID id, ParamValue valueNormalized,
                                                           String128 string)
{
  if (!string)
    return kInvalidArgument;
  const uint32 n = automatableCount();
  // Ids at or past automatableCount are MIDI slots, printed by the SDK parameter object; an id
  // with no object gives an empty string.
  if (id >= n)
  {
    Parameter* parameter = getParameterObject(id);
    if (!parameter)
    {
      string[0] = 0;
      return kResultFalse;
    }
    parameter->toString(valueNormalized, string);
    return kResultOk;
  }

  const ko::Path name = automatableParamNames_[id];
  const ko::ParameterDescription* description = paramTree_.getDescription(name);
  // The host's normalized value goes through this controller's own conversion, so the text shows
  // the same plain value the host gets from normalizedParamToPlain.
  const double real = normalizedParamToPlain(id, valueNormalized);
  ko::TextFragment text;
  if (descriptionText(description, "units") == listUnits())
  {
    const auto items = listItemsOf(description);
    if (!items.empty())
    {
      // With three items (last = 2): 1.7 shows item 1, 2.0 and 5.0 show item 2, and NaN shows item
      // 0.
      const std::size_t last = items.size() - 1;
      std::size_t index = 0;
      if (std::isnan(real))
        index = 0;
      else if (real < 0.0 || real >= static_cast<double>(last))
        index = last;  // negative values wrap to a large index
      else
        index = static_cast<std::size_t>(real);
      text = items[index];
    }
  }
  else
  {
    const float value = static_cast<float>(real);
    // Whole values print without decimals, the magnitude truncated toward zero: -2.6 shows as
    // "-2".
    if (hasWholeValues(description))
      text =
          value >= 0.f
              ? ko::textUtils::unsignedToText(static_cast<uint64_t>(value))
              : ko::TextFragment("-", ko::textUtils::unsignedToText(static_cast<uint64_t>(-value)));
    else
      text =
          (std::fabs(value) < 1e-8f) ? ko::TextFragment("0") : ko::textUtils::floatToText(value, 2);
  }
  textToUTF16(text, string, 128);
  return kResultOk;
}

tresult PLUGIN_API PluginController::getParamValueByString(ParamID id, TChar* string,
                                                           ParamValue& valueNormalized)
{
  if (!string)
    return kInvalidArgument;
  const ko::TextFragment text = utf16ToText(string, 128);
  const uint32 n = automatableCount();

  if (id < n)
  {
    const ko::Path name = automatableParamNames_[id];
    const ko::ParameterDescription* description = paramTree_.getDescription(name);
    if (descriptionText(description, "units") == listUnits())
    {
      // A list item matches only by exact text after trimming both ends; item i then goes back
      // through plainParamToNormalized(i), clamped to 0..1.
      const ko::TextFragment wanted = ko::textUtils::stripWhitespaceAtEnds(text);
      const auto items = listItemsOf(description);
      for (std::size_t i = 0; i < items.size(); ++i)
      {
        if (items[i] == wanted)
        {
          const double normalized = plainParamToNormalized(id, static_cast<double>(i));
          if (!std::isfinite(normalized))
            return kResultFalse;
          valueNormalized = std::clamp(normalized, 0.0, 1.0);
          return kResultOk;
        }
      }
    }
  }
  else if (!getParameterObject(id))
  {
    return kResultFalse;
  }

  // Reached when no list item matched or the parameter is not a list: " 440 Hz" reads as 440, and
  // any text without a leading number is refused.
  double plain = 0.0;
  if (!readLeadingNumber(std::string(text.getText(), text.byteLength()), plain))
    return kResultFalse;
  // For a MIDI slot the number is taken as already normalized: "0.5" stays 0.5 and "2" is clamped
  // to 1.
  const double normalized = (id < n) ? plainParamToNormalized(id, plain) : plain;
  if (!std::isfinite(normalized))
    return kResultFalse;
  valueNormalized = std::clamp(normalized, 0.0, 1.0);
  return kResultOk;
}

ParamValue PLUGIN_API PluginController::normalizedParamToPlain(ParamID id,
                                                               ParamValue valueNormalized)
{
  if (id >= automatableCount())
    return EditController::normalizedParamToPlain(id, valueNormalized);
  const ko::Path& name = automatableParamNames_[id];
  // Whole-valued parameters use the tree's normalized-to-real conversion; the rest use the
  // parameter's projection directly.
  if (hasWholeValues(paramTree_.getDescription(name)))
    return paramTree_.normalizedToRealValue(Value(static_cast<float>(valueNormalized)), name)
        .getFloatValue();
  const ko::ParameterProjection& projection = paramTree_.getProjection(name);
  return projection.normToReal(static_cast<float>(valueNormalized));
}

ParamValue PLUGIN_API PluginController::plainParamToNormalized(ParamID id, ParamValue plainValue)
{
  // Ids that are not automatable give 0 rather than passing on to EditController.
  if (id >= automatableCount())
    return 0.;
  const ko::ParameterProjection& projection = paramTree_.getProjection(automatableParamNames_[id]);
  return projection.realToNorm(static_cast<float>(plainValue));
}

ParamValue PLUGIN_API PluginController::getParamNormalized(ParamID id)
{
  if (id >= automatableCount())
    return 0.;
  // Deferred work runs first, so edits queued from other threads reach the host before it reads a
  // value.
  runDeferredWork();
  auto lock = lockParams();
  return paramTree_.getNormalizedFloatValue(automatableParamNames_[id]);
}

tresult PLUGIN_API PluginController::setParamNormalized(ParamID id, ParamValue value)
{
  if (id >= automatableCount())
    return kResultFalse;
  runDeferredWork();
  const ko::Path name = automatableParamNames_[id];
  tresult result = kResultFalse;
  {
    auto lock = lockParams();
    // The tree takes the value even for an id with no host parameter object; the result then
    // reports false.
    paramTree_.setNormalizedValue(name, Value(static_cast<float>(value)));
    result = getParameterObject(id) ? kResultTrue : kResultFalse;
  }
  // Sent after the lock is released; sendParamToView takes the lock itself and defers when off the
  // main thread.
  sendParamToView(name);
  return result;
}

// ----------------------------------------------------------------------------
// State

tresult PLUGIN_API PluginController::setComponentState(IBStream* state)
{
  if (!state)
    return kResultFalse;
  runDeferredWork();
  {
    // The processor's reader: a stream it refuses changes nothing here
    // either. In the plain-float form a file name or the patcher matrix
    // never turns into a float.
    auto lock = lockParams();
    if (!ko::readComponentState(state, processorStateParamNames_, paramTree_))
      return kResultFalse;
  }
  // After a new processor state, the editor gets every processor-state value, and the snapshot is
  // taken again so the loaded state counts as saved.
  sendAllParamsToView(processorStateParamNames_);
  patches_.updateUnsavedChanges();
  return kResultOk;
}

tresult PLUGIN_API PluginController::getState(IBStream* state)
{
  if (!state)
    return kResultFalse;
  runDeferredWork();
  std::vector<uint8_t> bytes;
  {
    auto lock = lockParams();
    Tree<Value> tree;
    for (const ko::Path& name : controllerStateParamNames_)
      tree[name] = paramTree_.getRealValue(name);
    // The tree is built from real values under the lock and serialized there, so the bytes match
    // one moment of the parameters.
    bytes = valueTreeToBinary(tree);
  }
  // A size that setState would refuse is not written, so every state written here can be read
  // back.
  if (bytes.empty() || bytes.size() >= kMaxControllerStateLength)
    return kResultFalse;

  // A 4-byte little-endian length, then the bytes: 300 bytes give the header 2C 01 00 00.
  uint8_t header[4];
  ko::writeU32LE(header, static_cast<uint32_t>(bytes.size()));
  int32 written = 0;
  if (state->write(header, 4, &written) != kResultOk || written != 4)
    return kResultFalse;
  written = 0;
  if (state->write(bytes.data(), static_cast<int32>(bytes.size()), &written) != kResultOk ||
      written != static_cast<int32>(bytes.size()))
    return kResultFalse;

  // Once the host has the values, the current values become the saved snapshot and the unsaved
  // mark is cleared.
  patches_.updateUnsavedChanges();
  return kResultOk;
}

tresult PLUGIN_API PluginController::setState(IBStream* state)
{
  if (!state)
    return kResultFalse;
  runDeferredWork();

  // A length word, then as many bytes as it says. An empty stream holds no
  // state; one that breaks off before its end is refused whole.
  uint8_t header[4] = {0, 0, 0, 0};
  // An empty stream reads 0 header bytes and is taken as length 0, which gives an empty tree and
  // changes nothing but a damaged view size.
  const int64 headerBytes = ko::readStreamBytes(*state, header, 4);
  if (headerBytes != 0 && headerBytes != 4)
    return kResultFalse;
  const uint32_t length = headerBytes == 4 ? ko::readU32LE(header) : 0;
  if (length >= kMaxControllerStateLength)
    return kResultFalse;

  std::vector<uint8_t> buffer(length, 0);
  // A stream that ends before the announced length is refused before anything changes.
  if (ko::readStreamBytes(*state, buffer.data(), length) != int64(length))
    return kResultFalse;
  const Tree<Value> tree = binaryToValueTree(buffer);

  {
    auto lock = lockParams();
    // Only this controller's own settings are taken from its state, each only
    // in a kind its parameter accepts: the kind it has now, or the kind its
    // description gives (a learned MIDI source is a whole number although it
    // starts out as the float 0).
    for (const ko::Path& name : controllerStateParamNames_)
    {
      const Value* v = tree.getValuePtr(name);
      if (!v || v->getType() == Value::kUndefined)
        continue;
      if (v->getType() != paramTree_.getRealValueType(name) &&
          v->getType() != describedValueType(paramTree_.getDescription(name)))
        continue;
      if (v->getType() == Value::kFloat)
        ko::storeStateFloat(paramTree_, name, v->getFloatValue());
      else
        paramTree_.setRealValue(name, *v);
    }
    const ko::Path viewSize("view_size");
    // A missing or damaged view size falls back to 1040 by 560.
    if (!isTwoFiniteNumbers(paramTree_.getRealValue(viewSize)))
      paramTree_.setRealValue(viewSize, Value({1040.f, 560.f}));
  }

  // Each controller setting then goes out as one whole edit, after the lock is released: to the
  // host for automatable names, otherwise to the processor.
  for (const ko::Path& name : controllerStateParamNames_)
    _applyParamChange(kFlagBeginEdit | kFlagEndEdit, name);
  return kResultOk;
}

// ----------------------------------------------------------------------------
// Processor link

tresult PLUGIN_API PluginController::connect(IConnectionPoint* other)
{
  runDeferredWork();
  const tresult result = EditController::connect(other);
  // A newly connected processor is sent every value, starting from final_param.
  _sendParamsToProcessor();
  // A processor starts without publishing: a shown editor asks again.
  if (shownViews_ > 0)
    _publishSignals(true);
  return result;
}

bool PluginController::sendMessageToProcessor(const Message& message)
{
  IMessage* hostMessage = allocateMessage();
  if (!hostMessage)
    return false;

  bool sent = false;
  // The address becomes the message id, the value's binary record goes in attribute "b" and the
  // flags in "f"; notify reads those same keys.
  const std::unique_ptr<ValueRecord> record = valueToBinary(message.value);
  IAttributeList* attributes = hostMessage->getAttributes();
  if (record && attributes)
  {
    const ko::TextFragment id = ko::pathToText(message.address, '/');
    hostMessage->setMessageID(id.getText());
    attributes->setBinary("b", record->data(), static_cast<uint32>(record->size()));
    attributes->setInt("f", static_cast<int64>(message.flags));
    sent = sendMessage(hostMessage) == kResultOk;
  }
  if (!sent)
    ko::logLine("\n\n PluginController: message to processor failed!\n");
  // The message from allocateMessage is released on every path, whether or not it was sent.
  hostMessage->release();
  return sent;
}

tresult PLUGIN_API PluginController::notify(IMessage* message)
{
  if (!message)
    return kInvalidArgument;
  runDeferredWork();
  const char* id = message->getMessageID();
  if (!id)
    return kResultOk;
  const ko::Path address{ko::TextFragment(id)};
  IAttributeList* attributes = message->getAttributes();

  switch (symbolHash(ko::firstSymbol(address)))
  {
    case symbolHash("instance"):
    {
      int64 number = 0;
      if (attributes)
        attributes->getInt("n", number);
      break;
    }
    case symbolHash("data"):
      _notifyData(address, attributes);
      break;
    case symbolHash("signal"):
      _notifySignal(address, attributes);
      break;
    default:
    {
      const void* data = nullptr;
      uint32 size = 0;
      // Any other message needs a binary value in "b"; without one it is dropped.
      if (!attributes || attributes->getBinary("b", data, size) != kResultOk || !data)
        break;
      Message m(address, binaryToValue(static_cast<const uint8_t*>(data), size), 0);
      handleMessage(std::move(m));
      break;
    }
  }
  return kResultOk;
}

void PluginController::_notifyData(ko::Path address, IAttributeList* attributes)
{
  if (!attributes || ko::secondSymbol(address) != Symbol("partials"))
    return;
  int64 index = 0;
  if (attributes->getInt("n", index) != kResultOk)
    return;
  const void* data = nullptr;
  uint32 size = 0;
  // A null block is accepted only when its size is 0.
  if (attributes->getBinary("b", data, size) != kResultOk || (!data && size > 0))
    return;
  // Whole floats only, for a partial that the announced count holds.
  if (size % sizeof(float) != 0 || index < 0)
    return;
  partialsImport_.receivePartialsTrack(ko::thirdSymbol(address), index, data, size);
}

void PluginController::_notifySignal(ko::Path address, IAttributeList* attributes)
{
  const ko::Path name = ko::withoutFirst(address);
  const std::size_t* mark = signalSubscriptions_.getValuePtr(name);
  // A signal is forwarded only when an editor has subscribed to that name.
  if (!mark || *mark == 0 || !attributes || name.getSize() == 0)
    return;
  const void* data = nullptr;
  uint32 size = 0;
  if (attributes->getBinary("b", data, size) != kResultOk || !data)
    return;
  int64 channels = 0;
  int64 frames = 0;
  attributes->getInt("c", channels);
  attributes->getInt("f", frames);
  if (channels <= 0 || frames <= 0)
    return;
  // c x f floats must be in the block (each factor is checked first, so the
  // product cannot overflow).
  const uint64_t floatsHeld = size / sizeof(float);
  if (static_cast<uint64_t>(channels) > floatsHeld || static_cast<uint64_t>(frames) > floatsHeld ||
      static_cast<uint64_t>(channels) * static_cast<uint64_t>(frames) > floatsHeld)
    return;
  // Only c x f floats are sent: 2 channels of 256 frames send 2048 bytes even from a longer block.
  const std::size_t bytes = static_cast<std::size_t>(channels * frames) * sizeof(float);
  sendMessageToView(Message(ko::Path(ko::Path("set_signal"), name), Value(data, bytes), 0));
}

void PluginController::sendParamToView(ko::Path name)
{
  // Off the main thread the name is only queued; runDeferredWork sends its value later.
  if (!_onMainThread())
  {
    _deferParamToView(name);
    return;
  }
  Value v;
  {
    auto lock = lockParams();
    const Value real = paramTree_.getRealValue(name);
    // Floats go to the editor normalized; text, matrices and other kinds go as real values.
    v = (real.getType() == Value::kFloat) ? paramTree_.getNormalizedValue(name) : real;
  }
  sendMessageToView(Message(ko::Path(ko::Path("set_param"), name), v, kFlagFromController));
}

void PluginController::sendAllParamsToView(const std::vector<ko::Path>& names)
{
  if (!_onMainThread())
  {
    for (const ko::Path& name : names)
      _deferParamToView(name);
    return;
  }
  // Nothing is sent while the editor's actor is not registered.
  SharedInstanceRef<ActorRegistry> registryRef;
  if (!registryRef->getActor(viewName_))
    return;
  for (const ko::Path& name : names)
    sendParamToView(name);
}

void PluginController::sendMessageToView(const Message& message)
{
  sendMessageToActor(viewName_, message);
}

std::unique_lock<std::recursive_mutex> PluginController::lockParams() const
{
  return std::unique_lock<std::recursive_mutex>(paramMutex_);
}

void PluginController::_sendParamsToProcessor()
{
  // final_param goes out as 0 before the processor-state values; it is then set to 1 in the tree,
  // and goes out again only as one of processorStateParamNames_.
  const ko::Path finalParam("final_param");
  {
    auto lock = lockParams();
    paramTree_.setValueUnprojected(finalParam, Value(0.f));
  }
  _applyParamChange(kFlagBeginEdit | kFlagEndEdit, finalParam);
  {
    auto lock = lockParams();
    paramTree_.setValueUnprojected(finalParam, Value(1.f));
  }
  for (const ko::Path& name : processorStateParamNames_)
    _applyParamChange(kFlagBeginEdit | kFlagEndEdit, name);
}

void PluginController::_attachView()
{
  // One update_collection message for each collection kind, so a new editor rescans patches,
  // partials and scales.
  for (Tree<std::unique_ptr<FileTree>>::iterator it(&fileCollections_); !it.atEnd(); it.advance())
  {
    const ko::TextFragment collection = ko::pathToText(it.getCurrentPath(), '/');
    sendMessageToView(Message(ko::Path("editor/do/update_collection"), Value(collection), 0));
  }
  sendAllParamsToView(processorStateParamNames_);
  sendAllParamsToView(controllerStateParamNames_);
  // The processor is asked to send its partials, and the editor is told to refresh its partials
  // view.
  sendMessageToProcessor(Message(ko::Path("do/send_partials"), Value(), 0));
  sendMessageToView(Message(ko::Path("editor/do/update_partials"), Value(), 0));
  // An attach counts as both attached and shown, and publishing is asked for on every attach.
  ++attachedViews_;
  ++shownViews_;
  _publishSignals(true);
}

void PluginController::_detachView()
{
  if (attachedViews_ == 0)
    return;
  --attachedViews_;
  // Only an attached editor can be shown: one that detached without hiding
  // first was shown.
  if (shownViews_ > attachedViews_)
    _hideView();
  // The editors' subscriptions end with them; the next editor makes its own.
  if (attachedViews_ == 0)
    signalSubscriptions_.clear();
}

void PluginController::_hideView()
{
  if (shownViews_ == 0)
    return;
  // Publishing stops only when the last shown editor hides.
  if (--shownViews_ == 0)
    _publishSignals(false);
}

void PluginController::_showView()
{
  // A show without a hidden editor (one too many, or after its detach)
  // counts nothing.
  if (shownViews_ >= attachedViews_)
    return;
  // Only the first shown editor turns publishing back on.
  if (shownViews_++ == 0)
    _publishSignals(true);
}

void PluginController::_publishSignals(bool on)
{
  sendMessageToProcessor(Message(ko::Path("publish_signals"), Value(on ? 1.f : 0.f), 0));
}

void PluginController::_applyParamChange(uint32 flags, ko::Path name)
{
  if (!_onMainThread())
  {
    _deferParamChange(flags, name);
    return;
  }
  std::size_t index = 0;
  // Names outside the controller's parameter list are ignored.
  if (!_findParamIndex(name, index))
    return;

  Value v;
  {
    auto lock = lockParams();
    if (!paramTree_.getDescription(name))
      return;
    v = paramTree_.getNormalizedValue(name);
  }

  std::size_t hostIndex = 0;
  if (findAutomatableIndex(name, hostIndex))
  {
    const ParamID id = static_cast<ParamID>(hostIndex);
    // An automatable name reaches the host as an edit under its automatable index; a value that is
    // no float still gets its begin and end edits but no performEdit.
    if (flags & kFlagBeginEdit)
      beginEdit(id);
    if (v.getType() == Value::kFloat)
    {
      performEdit(id, v.getFloatValue());
    }
    if (flags & kFlagEndEdit)
      endEdit(id);
    return;
  }

  // Other names go to the processor as set_param with kFlagForceApply, once the host context
  // offers IHostApplication.
  if (!getHostContext() || !FUnknownPtr<IHostApplication>(getHostContext()))
    return;  // no host to carry messages yet
  sendMessageToProcessor(
      Message(ko::Path(ko::Path("set_param"), name), v, flags | kFlagForceApply));
}

void PluginController::pauseAndClearProcessor()
{
  // The processor is paused and cleared before the full set of values is sent again.
  sendMessageToProcessor(Message(ko::Path("do/pause"), Value(), 0));
  sendMessageToProcessor(Message(ko::Path("do/clear"), Value(), 0));
  _sendParamsToProcessor();
}

// ----------------------------------------------------------------------------
// Work left by calls from other threads

void PluginController::_deferParamChange(uint32 flags, ko::Path name)
{
  std::lock_guard<std::mutex> lock(deferredMutex_);
  // A change with the same flags and name is kept only once; the value is read at replay, so one
  // replay carries the latest value.
  for (const auto& pending : deferredChanges_)
    if (pending.first == flags && pending.second == name)
      return;
  deferredChanges_.emplace_back(flags, name);
  // The flag lets runDeferredWork skip the mutex when nothing is pending.
  hasDeferredWork_.store(true);
}

void PluginController::_deferParamToView(ko::Path name)
{
  std::lock_guard<std::mutex> lock(deferredMutex_);
  for (const auto& pending : deferredViewParams_)
    if (pending == name)
      return;
  deferredViewParams_.push_back(name);
  hasDeferredWork_.store(true);
}

void PluginController::runDeferredWork()
{
  if (!hasDeferredWork_.load() || !_onMainThread())
    return;
  std::vector<std::pair<uint32, ko::Path>> changes;
  std::vector<ko::Path> viewParams;
  {
    std::lock_guard<std::mutex> lock(deferredMutex_);
    // The lists are emptied under the mutex and the work runs without it, so changes deferred
    // during the replay wait for the next run.
    changes.swap(deferredChanges_);
    viewParams.swap(deferredViewParams_);
    hasDeferredWork_.store(false);
  }
  for (const auto& change : changes)
    _applyParamChange(change.first, change.second);
  if (!viewParams.empty())
    sendAllParamsToView(viewParams);
}

// ----------------------------------------------------------------------------
// Messages

// Every message the editor sends carries a value or a command (it sends no
// signals), so none may be lost: a full queue grows. An editor that a host
// attaches again and again before its run loop comes round sends its
// signal subscriptions each time, about 70, and so fills the queue. The
// sender holds the actor registry's lock: nothing may be sent from here.
// Senders and the dispatch all run on the main thread, so the queue can be
// rebuilt here (as the editor's own queue is).
void PluginController::onFullQueue()
{
  // Off the main thread, or at kMaxQueueSize, the queue stays as it is and only a line is logged.
  const std::size_t slots = messageQueue_.slotCount();
  if (!_onMainThread() || slots >= kMaxQueueSize)
  {
    ko::logLine("Controller: full queue! ");
    return;
  }
  // The slot count doubles (64 slots become 128), and the predicate keeps every queued message.
  _rewriteQueue(slots * 2, [](const Message&) { return true; });
}

void PluginController::handleMessage(Message message)
{
  if (message.address.getSize() == 0)
    return;
  switch (symbolHash(ko::firstSymbol(message.address)))
  {
    case symbolHash("set_param"):
      _handleSetParam(message);
      break;
    case symbolHash("set_prop"):
      _handleSetProp(message);
      break;
    case symbolHash("view"):
    {
      // "view/..." messages reach the editor without their first symbol and with their flags reset
      // to 0.
      const ko::Path rest = ko::withoutFirst(message.address);
      if (rest.getSize() > 0)
        sendMessageToView(Message(rest, message.value, 0));
      break;
    }
    case symbolHash("do"):
      _handleDo(message);
      break;
    default:
      ko::logLine("PluginController: unhandled message: [", message.address, ": ", message.value,
                  "] ");
      break;
  }
}

void PluginController::_handleSetParam(const Message& message)
{
  const ko::Path name = ko::withoutFirst(message.address);
  if (name.getSize() == 0)
    return;
  const uint32_t hash = symbolHash(ko::firstSymbol(name));

  if (hash == symbolHash("current_patch"))
  {
    // An undefined value or the same name does nothing; the file is loaded before the name is
    // stored, so a failed load keeps the old name.
    if (message.value.getType() == Value::kUndefined)
      return;
    const ko::Path currentPatch("current_patch");
    {
      auto lock = lockParams();
      if (message.value == paramTree_.getRealValue(currentPatch))
        return;
    }
    const ko::TextFragment patchName = message.value.getTextValue();
    if (patches_.loadPatchFromFile(patchName))
    {
      auto lock = lockParams();
      paramTree_.setValueUnprojected(currentPatch, Value(patchName));
    }
    // Either way the editor shows the patch that is loaded.
    sendParamToView(currentPatch);
    return;
  }

  if (hash == symbolHash("*"))
  {
    const int n = message.address.getSize();
    if (n >= 4 && learnParamPath_.getSize() > 0 &&
        symbolHash(message.address.symbolAt(n - 2)) == symbolHash("learn") &&
        symbolHash(message.address.symbolAt(n - 1)) == symbolHash("source"))
    {
      const ko::Path learnName(learnParamPath_, ko::Path("learn/source"));
      {
        auto lock = lockParams();
        paramTree_.setNormalizedValue(learnName, message.value);
      }
      _applyParamChange(message.flags, learnName);
    }
    return;
  }

  Value old;
  {
    auto lock = lockParams();
    // The old value is read under the same lock as the write, so the comparison below is against
    // the value this message replaced.
    old = paramTree_.getNormalizedValue(name);
    paramTree_.setNormalizedValue(name, message.value);
  }
  _applyParamChange(message.flags, name);
  // Only a defined value that differs from the old one marks unsaved changes.
  if (message.value.getType() != Value::kUndefined && message.value != old)
  {
    const ko::Path unsaved("unsaved_changes");
    {
      auto lock = lockParams();
      paramTree_.setValueUnprojected(unsaved, Value(1.f));
    }
    sendParamToView(unsaved);
  }
}

void PluginController::_handleSetProp(const Message& message)
{
  switch (symbolHash(ko::secondSymbol(message.address)))
  {
    case symbolHash("learn_param"):
      // A value that is not text clears the learn target.
      learnParamPath_ = message.value.getType() == Value::kText
                            ? ko::Path(message.value.getTextValue())
                            : ko::Path();
      break;
    case symbolHash("midi_learn_source"):
    {
      // The controller number is wrapped into the slot range: with S slots, S + 3 gives the item
      // "cc3".
      const uint32_t controller = message.value.getUnsignedValue() % ko::kMidiControllerSlots;
      const ko::TextFragment item("cc", ko::textUtils::unsignedToText(controller));
      sendMessageToView(
          Message(ko::Path(ko::Path("popup/learn_source_menu/do/add_item"), ko::Path(Symbol(item))),
                  message.value, 0));
      break;
    }
    case symbolHash("partials_found"):
      // The float is truncated toward zero: 12.9 is taken as 12 partials.
      partialsFound_ = ko::floatToIntTowardZero(message.value.getFloatValue());
      sendMessageToView(Message(ko::Path("partials/set_prop/found"),
                                Value(static_cast<float>(partialsFound_)), 0));
      break;
    default:
      break;
  }
}

void PluginController::_handleDo(const Message& message)
{
  const Symbol verb = ko::secondSymbol(message.address);
  switch (symbolHash(verb))
  {
    case symbolHash("start_learn"):
      // start_learn sends the learn target as text, and stop_learn sends empty text.
      sendMessageToProcessor(
          Message(ko::Path("learn_mode"), Value(ko::pathToText(learnParamPath_, '/')), 0));
      break;
    case symbolHash("stop_learn"):
      sendMessageToProcessor(Message(ko::Path("learn_mode"), Value(ko::TextFragment()), 0));
      break;
    case symbolHash("subscribe_to_signal"):
      if (message.value.getType() == Value::kText)
      {
        const ko::Path signal(message.value.getTextValue());
        if (signal.getSize() > 0)
          signalSubscriptions_[signal] = 1;
      }
      break;
    case symbolHash("send_current_file_path"):
      sendParamToView(ko::Path("current_patch"));
      break;
    case symbolHash("attach_view"):
      _attachView();
      break;
    case symbolHash("detach_view"):
      _detachView();
      break;
    case symbolHash("hide_view"):
      _hideView();
      break;
    case symbolHash("show_view"):
      _showView();
      break;
    case symbolHash("save_over"):
    case symbolHash("save_as"):
    case symbolHash("save_version"):
    case symbolHash("revert_to_saved"):
    case symbolHash("copy_to_clipboard"):
    case symbolHash("paste_from_clipboard"):
      // The patch verbs are rebuilt as "do/<verb>" without the value.
      patches_.handleMessage(Message(ko::Path(ko::Path("do"), ko::Path(verb))));
      break;
    case symbolHash("import_partials"):
      partialsImport_.importPartials();
      break;
    case symbolHash("reset_space_partials"):
      sendMessageToProcessor(
          Message(ko::Path("do/reset_space_partials"), Value(1.f), kFlagFromController));
      break;
    case symbolHash("clear_partials"):
    case symbolHash("resize_partials"):
    case symbolHash("end_partials"):
      partialsImport_.handleMessage(
          Message(ko::Path(ko::Path("do"), ko::Path(verb)), message.value));
      break;
    default:
      break;
  }
}

}  // namespace ziru
}  // namespace Vst
}  // namespace Steinberg
