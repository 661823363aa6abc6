// Messages between the processor and the edit controller: commands from the
// controller arrive through notify and are handled at once; ordinary, data
// and instance messages go out through the connected peer.

#include "processor/PluginProcessor.h"

#include "core/Symbol.h"

#include "pluginterfaces/vst/ivstmessage.h"

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>

namespace Steinberg
{
namespace Vst
{
namespace ziru
{

namespace
{

std::string addressText(const ko::Path& address)
{
  const ko::TextFragment t = ko::pathToText(address, '/');
  return std::string(t.getText() ? t.getText() : "", t.byteLength());
}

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
};

const MessageSymbols& symbols()
{
  static const MessageSymbols s;
  return s;
}

}  // namespace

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
  const size_t recordSize = valueRecordSize(bytes, size);
  if (recordSize == 0 || recordSize > size)
    return kResultOk;

  int64 flags = 0;
  if (attributes->getInt("f", flags) != kResultOk)
    flags = 0;

  std::lock_guard<std::recursive_mutex> lock(mainSideLock);
  // The main thread's values first catch up with the host's automation.
  takeAudioThreadChanges();
  handleMessage(Message(ko::Path(id), binaryToValue(bytes, size),
                        static_cast<uint32_t>(static_cast<uint64>(flags) & 0xFFFFFFFFu)));
  return kResultOk;
}

void PluginProcessor::handleMessage(Message m)
{
  const MessageSymbols& k = symbols();
  const Symbol command = ko::firstSymbol(m.address);

  if (command == k.setParam)
  {
    const ko::Path path = ko::withoutFirst(m.address);
    if (m.value.getType() == Value::kUndefined)
      return;
    const size_t* position = parameterIndex.getValuePtr(path);
    const Value current = stateParameters.getRealValue(path);
    // Only known parameters change, and only with a value of their own type:
    // anything else would end up in the state in a form no reader expects.
    const bool known = position && stateParameters.getDescription(path);
    const bool sameType =
        current.getType() == Value::kUndefined || current.getType() == m.value.getType();
    const bool usable =
        m.value.getType() != Value::kFloat || std::isfinite(m.value.getFloatValue());
    if (known && sameType && usable && (m.value != current || (m.flags & 16u)))
    {
      if (m.value.getType() == Value::kFloat)
      {
        const float normalized = std::fmin(std::fmax(m.value.getFloatValue(), 0.f), 1.f);
        stateParameters.setNormalizedValue(path, Value(normalized));
        toAudio.post(*position, stateParameters.getRealFloatValue(path));
      }
      else
      {
        stateParameters.setNormalizedValue(path, m.value);
      }
      applyFileParameter(path);
    }
    const size_t n = path.getSize();
    if (n >= 2 && path.symbolAt(n - 2) == k.learn && path.symbolAt(n - 1) == k.source)
    {
      const uint32_t u = m.value.getUnsignedValue();
      if (u >= 1 && u <= 129)
        setLearnSource(u, path);
    }
    return;
  }

  if (command == k.learnMode)
  {
    ko::Path path;
    if (m.value.getType() == Value::kText)
      path = ko::Path(m.value.getTextValue());
    int32 target = -1;
    if (path.getSize() > 0)
    {
      // Looks the name up without adding it anywhere.
      const ko::ParameterDescription* d = stateParameters.getDescription(path);
      const size_t* position = parameterIndex.getValuePtr(path);
      if (d && position)
      {
        const Value learnable = d->getProperty(ko::Path(k.learnable));
        if (learnable.getType() == Value::kFloat && learnable.getFloatValue() != 0.f)
          target = static_cast<int32>(*position);
      }
    }
    learnTarget.store(target, std::memory_order_release);
    return;
  }

  if (command == k.doVerb)
  {
    const Symbol verb = ko::secondSymbol(m.address);
    if (verb == k.sendPartials)
    {
      // The newest set: the one playing, or the one about to replace it.
      sendPartialsToController(newestPartials ? newestPartials
                                              : (engine ? engine->getCurrentPartials() : nullptr));
    }
    else if (verb == k.resetSpacePartials)
    {
      if (engine)
        engine->requestSpaceReset();
    }
    else if (verb == k.clear)
    {
      // Voices, reverb and audio context are cleared by the audio thread at
      // the start of its next block.
      clearPending.store(true, std::memory_order_release);
    }
    else if (verb == k.pause)
    {
      resetRequested.store(true, std::memory_order_release);
    }
    return;
  }

  std::ostringstream line;
  line << " PluginProcessor: uncaught message [" << addressText(m.address) << ": " << m.value
       << "]! \n";
  std::fputs(line.str().c_str(), stdout);
  std::fflush(stdout);
}

bool PluginProcessor::sendMessageToController(const Message& m)
{
  IMessage* msg = allocateMessage();
  if (!msg)
  {
    std::fputs("\n PluginProcessor::sendMessageToController: allocate failed!\n\n", stdout);
    std::fflush(stdout);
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
    std::fputs("\n PluginProcessor::sendDataToController: allocate failed!\n\n", stdout);
    std::fflush(stdout);
    return false;
  }
  bool result = false;
  IAttributeList* attributes = msg->getAttributes();
  if (attributes)
  {
    const std::string id = addressText(ko::Path(ko::Path("data"), address));
    msg->setMessageID(id.c_str());
    attributes->setBinary("b", data, byteCount);
    attributes->setInt("n", index);
    result = sendMessage(msg) == kResultOk;
  }
  msg->release();
  return result;
}

void PluginProcessor::sendInstanceMessage()
{
  IMessage* msg = allocateMessage();
  if (!msg)
    return;
  if (IAttributeList* attributes = msg->getAttributes())
  {
    msg->setMessageID("instance");
    attributes->setInt("n", static_cast<int64>(instanceNumber));
    sendMessage(msg);
  }
  msg->release();
}

}  // namespace ziru
}  // namespace Vst
}  // namespace Steinberg
