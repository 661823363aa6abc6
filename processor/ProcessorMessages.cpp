// Messages between the processor and the edit controller: commands from the
// controller arrive through notify and are handled at once; the component
// state; ordinary, data, signal and instance messages go out through the
// connected peer.

#include "core/Log.h"
#include "processor/PluginProcessor.h"

#include "processor/PartialsTransfer.h"

#include "core/Symbol.h"

#include "pluginterfaces/vst/ivstmessage.h"

#include <cmath>
#include <string>

namespace Steinberg
{
namespace Vst
{
namespace ziru
{

namespace
{

// Joins the path's symbols with '/' into a std::string. A fragment with no text gives an empty
// string, and the copy takes byteLength bytes, so it does not depend on a terminating NUL.
std::string addressText(const ko::Path& address)
{
  const ko::TextFragment t = ko::pathToText(address, '/');
  return std::string(t.getText() ? t.getText() : "", t.byteLength());
}

// The command words, each made into a Symbol once, so handleMessage compares symbols instead of
// text for every message.
struct MessageSymbols
{
  Symbol setParam{"set_param"};
  Symbol learnMode{"learn_mode"};
  Symbol doVerb{"do"};
  Symbol sendPartials{"send_partials"};
  Symbol resetSpacePartials{"reset_space_partials"};
  Symbol clear{"clear"};
  Symbol pause{"pause"};
  Symbol learn{"learn"};
  Symbol source{"source"};
  Symbol learnable{"learnable"};
  Symbol publishSignals{"publish_signals"};
};

const MessageSymbols& symbols()
{
  // A function-local static, built on first use; since C++11 its initialization is thread-safe.
  static const MessageSymbols s;
  return s;
}

}  // namespace

// Only a null message is answered with kInvalidArgument. A message without an id or attributes, or
// with an unusable value, is dropped but still reported as kResultOk.
tresult PLUGIN_API PluginProcessor::notify(IMessage* message)
{
  if (!message)
    return kInvalidArgument;
  const char* id = message->getMessageID();
  IAttributeList* attributes = message->getAttributes();
  if (!id || !attributes)
    return kResultOk;

  // Messages without a value are ignored, and so are values whose record
  // claims more bytes than the message holds.
  const void* data = nullptr;
  uint32 size = 0;
  if (attributes->getBinary("b", data, size) != kResultOk || !data)
    return kResultOk;
  const auto* bytes = static_cast<const uint8_t*>(data);
  // The record's own claimed length is checked against the received byte count before
  // binaryToValue decodes it.
  const size_t recordSize = valueRecordSize(bytes, size);
  if (recordSize == 0 || recordSize > size)
    return kResultOk;

  // Flags are optional and default to 0. Only their low 32 bits reach the Message.
  int64 flags = 0;
  if (attributes->getInt("f", flags) != kResultOk)
    flags = 0;

  // This recursive mutex is also taken by getState, setState and _sendSignals, so main-side state
  // changes never overlap.
  std::lock_guard<std::recursive_mutex> lock(mainSideLock_);
  // The main thread's values first catch up with the host's automation.
  state_.takeAudioThreadChanges();
  handleMessage(Message(ko::Path(id), binaryToValue(bytes, size),
                        static_cast<uint32_t>(static_cast<uint64>(flags) & 0xFFFFFFFFu)));
  return kResultOk;
}

void PluginProcessor::handleMessage(Message m)
{
  const MessageSymbols& k = symbols();
  const Symbol command = ko::firstSymbol(m.address);

  // For set_param, the address after its first symbol is the parameter path, e.g.
  // set_param/a/learn/source gives a/learn/source.
  if (command == k.setParam)
  {
    const ko::Path path = ko::withoutFirst(m.address);
    if (m.value.getType() == Value::kUndefined)
      return;
    state_.setParameter(path, m.value, m.flags);
    const size_t n = path.getSize();
    // A path ending in learn/source is stored like any parameter and also assigns a controller.
    // Only values 1 to 129 do this, so 0 or 130 change the stored value but leave the learn map as
    // it was.
    if (n >= 2 && path.symbolAt(n - 2) == k.learn && path.symbolAt(n - 1) == k.source)
    {
      const uint32_t u = m.value.getUnsignedValue();
      if (u >= 1 && u <= 129)
        _setLearnSource(u, path);
    }
    return;
  }

  if (command == k.learnMode)
  {
    // The value must be text naming the parameter. Any other type, or an empty path, leaves the
    // target at -1.
    ko::Path path;
    if (m.value.getType() == Value::kText)
      path = ko::Path(m.value.getTextValue());
    int32 target = -1;
    if (path.getSize() > 0)
    {
      // Looks the name up without adding it anywhere.
      const ko::ParameterDescription* d = state_.values().getDescription(path);
      const size_t* position = parameterIndex_.getValuePtr(path);
      if (d && position)
      {
        const Value learnable = d->getProperty(ko::Path(k.learnable));
        // A parameter becomes the target only if its description has a float "learnable" property
        // that is nonzero. The target is then the parameter's position in the index.
        if (learnable.getType() == Value::kFloat && learnable.getFloatValue() != 0.f)
          target = static_cast<int32>(*position);
      }
    }
    learn_.setTarget(target);
    return;
  }

  if (command == k.publishSignals)
  {
    // Any nonzero float turns publishing on; zero or a value of another type turns it off.
    publisher_.setWanted(m.value.getType() == Value::kFloat && m.value.getFloatValue() != 0.f);
    return;
  }

  if (command == k.doVerb)
  {
    // The second symbol picks the action. An unknown verb returns here quietly and is never
    // logged.
    const Symbol verb = ko::secondSymbol(m.address);
    if (verb == k.sendPartials)
    {
      // The newest set: the one playing, or the one about to replace it.
      const ZiruPartials* newest = state_.newestPartials();
      sendPartials(*this, newest ? newest : engine_->getCurrentPartials());
    }
    else if (verb == k.resetSpacePartials)
    {
      engine_->requestSpaceReset();
    }
    else if (verb == k.clear)
    {
      // Voices, reverb and audio context are cleared by the audio thread at
      // the start of its next block.
      state_.requestClear();
    }
    else if (verb == k.pause)
    {
      // Release ordering makes earlier writes visible to a thread that reads this flag with
      // acquire.
      resetRequested_.store(true, std::memory_order_release);
    }
    return;
  }

  // Only commands that match none of the branches above reach this log line.
  ko::logLine(" PluginProcessor: uncaught message [", addressText(m.address), ": ", m.value, "]! ");
}

bool PluginProcessor::sendMessageToController(const Message& m)
{
  // Each send allocates a fresh message and releases it whether or not sending worked. The result
  // is false if allocation fails, the value cannot be encoded, the message has no attributes, or
  // the peer rejects it.
  IMessage* msg = allocateMessage();
  if (!msg)
  {
    ko::logLine("\n PluginProcessor::sendMessageToController: allocate failed!\n");
    return false;
  }
  bool result = false;
  const std::unique_ptr<ValueRecord> record = valueToBinary(m.value);
  IAttributeList* attributes = msg->getAttributes();
  if (record && attributes)
  {
    const std::string id = addressText(m.address);
    msg->setMessageID(id.c_str());
    attributes->setBinary("b", record->data(), static_cast<uint32>(record->size()));
    result = sendMessage(msg) == kResultOk;
  }
  msg->release();
  return result;
}

bool PluginProcessor::sendDataToController(int index, const void* data, uint32 byteCount,
                                           ko::Path address)
{
  IMessage* msg = allocateMessage();
  if (!msg)
  {
    ko::logLine("\n PluginProcessor::sendDataToController: allocate failed!\n");
    return false;
  }
  bool result = false;
  IAttributeList* attributes = msg->getAttributes();
  if (attributes)
  {
    // The id is "data" followed by the address, and the caller's index travels under "n".
    const std::string id = addressText(ko::Path(ko::Path("data"), address));
    msg->setMessageID(id.c_str());
    attributes->setBinary("b", data, byteCount);
    attributes->setInt("n", index);
    result = sendMessage(msg) == kResultOk;
  }
  msg->release();
  return result;
}

void PluginProcessor::_sendInstanceMessage()
{
  // The instance number is sent under "n" with the id "instance". Failures are neither reported
  // nor logged.
  IMessage* msg = allocateMessage();
  if (!msg)
    return;
  if (IAttributeList* attributes = msg->getAttributes())
  {
    msg->setMessageID("instance");
    attributes->setInt("n", static_cast<int64>(instanceNumber_));
    sendMessage(msg);
  }
  msg->release();
}

bool PluginProcessor::canMakeMessages() const
{
  return getHostContext() != nullptr;
}

bool PluginProcessor::sendSignalToController(const ko::Path& name, size_t channels, size_t frames,
                                             const float* floats)
{
  IMessage* msg = allocateMessage();
  if (!msg)
    return false;
  bool result = false;
  if (IAttributeList* attributes = msg->getAttributes())
  {
    const std::string id = addressText(ko::Path(ko::Path("signal"), name));
    msg->setMessageID(id.c_str());
    attributes->setInt("c", static_cast<int64>(channels));
    attributes->setInt("f", static_cast<int64>(frames));
    // The byte count is frames × channels floats; for example 256 frames of 2 channels give 2048
    // bytes.
    attributes->setBinary("b", floats, static_cast<uint32>(frames * channels * sizeof(float)));
    result = sendMessage(msg) == kResultOk;
  }
  msg->release();
  return result;
}

void PluginProcessor::_sendSignals()
{
  std::lock_guard<std::recursive_mutex> lock(mainSideLock_);
  // Main-thread work that waits for this tick: the host's automation, learn
  // reports for the controller.
  state_.takeAudioThreadChanges();
  learn_.sendReports(*this);
  publisher_.sendNewest(*this);
}

void PluginProcessor::_setLearnSource(size_t controller, ko::Path parameter)
{
  if (controller > 129)
    return;
  // The learn/source path is turned into its learn/input counterpart, and that parameter's
  // position is mapped to the controller. If no such input parameter exists, nothing changes.
  const ko::Path input = ko::replaceSymbol(parameter, Symbol("source"), Symbol("input"));
  const size_t* position = parameterIndex_.getValuePtr(input);
  if (!position)
    return;
  learn_.assign(*position, static_cast<int>(controller));
}

tresult PLUGIN_API PluginProcessor::getState(IBStream* state)
{
  if (!state)
    return kResultFalse;
  std::lock_guard<std::recursive_mutex> lock(mainSideLock_);
  // A stream that cannot take the whole state is reported, not passed off as
  // saved.
  return state_.write(state) ? kResultOk : kResultFalse;
}

tresult PLUGIN_API PluginProcessor::setState(IBStream* state)
{
  if (!state)
    return kResultFalse;
  std::lock_guard<std::recursive_mutex> lock(mainSideLock_);
  // Succeeds only if state_.read accepts the stream.
  return state_.read(state) ? kResultOk : kResultFalse;
}

}  // namespace ziru
}  // namespace Vst
}  // namespace Steinberg
