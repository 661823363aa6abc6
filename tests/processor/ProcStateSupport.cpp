/*
 * Test-side helpers for exchanging messages and state with a processor through the VST3 connection
 * point and component interfaces. FakePeer stands in for the controller: it records each message
 * the processor sends, keeping the id, the binary "b" attribute and any "c", "f", "n" integers,
 * and startingWith filters those records by id prefix. notifyProcessor and notifyProcessorRaw
 * build host messages going the other way, and stateBytes and setStateBytes carry component state
 * through an in-memory stream.
 */
#include "ProcStateSupport.h"

#include "support/QueryInterface.h"

#include "public.sdk/source/common/memorystream.h"
#include "public.sdk/source/vst/hosting/hostclasses.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace ko
{
namespace test
{

std::vector<float> SentMessage::floats() const
{
  // Integer division drops trailing bytes that make no whole float; for example, 10 bytes give 2
  // floats and the last 2 bytes are ignored.
  std::vector<float> out(b.size() / sizeof(float));
  if (!out.empty())
    std::memcpy(out.data(), b.data(), out.size() * sizeof(float));
  return out;
}

tresult PLUGIN_API FakePeer::notify(IMessage* message)
{
  if (!message)
    return kInvalidArgument;
  SentMessage m;
  // A null message id is stored as empty, so startingWith can still compare it.
  m.id = message->getMessageID() ? message->getMessageID() : "";
  if (IAttributeList* a = message->getAttributes())
  {
    const void* data = nullptr;
    uint32 size = 0;
    if (a->getBinary("b", data, size) == kResultOk)
    {
      m.hasB = true;
      const auto* bytes = static_cast<const uint8_t*>(data);
      m.b.assign(bytes, bytes + size);
    }
    // Only these three integer keys are captured; a key the message lacks leaves no entry in ints.
    for (const char* key : {"c", "f", "n"})
    {
      int64 v = 0;
      if (a->getInt(key, v) == kResultOk)
        m.ints[key] = v;
    }
  }
  messages.push_back(std::move(m));
  return kResultOk;
}

tresult PLUGIN_API FakePeer::queryInterface(const TUID iid, void** obj)
{
  return ko::test::queryOneInterface<IConnectionPoint>(this, iid, obj);
}

std::vector<SentMessage> FakePeer::startingWith(const std::string& prefix) const
{
  std::vector<SentMessage> out;
  for (const SentMessage& m : messages)
    if (m.id.compare(0, prefix.size(), prefix) == 0)
      out.push_back(m);
  return out;
}

tresult notifyProcessor(IConnectionPoint* processor, const std::string& id, const Value& value,
                        uint32_t flags, bool withValue)
{
  IPtr<HostMessage> msg = owned(new HostMessage);
  msg->setMessageID(id.c_str());
  // With withValue false only the "f" flags are sent, so a test can deliver a message that has no
  // "b" record.
  if (withValue)
  {
    const auto record = valueToBinary(value);
    msg->getAttributes()->setBinary("b", record->data(), static_cast<uint32>(record->size()));
  }
  msg->getAttributes()->setInt("f", flags);
  return processor->notify(msg);
}

tresult notifyProcessorRaw(IConnectionPoint* processor, const std::string& id,
                           const std::vector<uint8_t>& b)
{
  IPtr<HostMessage> msg = owned(new HostMessage);
  msg->setMessageID(id.c_str());
  msg->getAttributes()->setBinary("b", b.data(), static_cast<uint32>(b.size()));
  return processor->notify(msg);
}

std::vector<uint8_t> stateBytes(IComponent* component, tresult* result)
{
  IPtr<MemoryStream> stream = owned(new MemoryStream);
  const tresult r = component->getState(stream);
  // The result pointer may be null, and the stream's bytes are returned whatever getState
  // reported.
  if (result)
    *result = r;
  return streamBytes(*stream);
}

tresult setStateBytes(IComponent* component, const std::vector<uint8_t>& bytes)
{
  IPtr<MemoryStream> stream = owned(new MemoryStream);
  writeBytes(*stream, bytes);
  return component->setState(stream);
}

}  // namespace test
}  // namespace ko
