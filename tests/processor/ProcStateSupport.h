#pragma once
// Test helpers for the processor's state, messages and signals: a fake peer
// that records what the processor sends, messages built as the controller
// builds them, a memory stream and a data folder of the test's own.

#include "processor/PluginProcessor.h"
#include "support/MemoryStreamBytes.h"
#include "support/TempFolder.h"
#include "support/TestHost.h"

#include "core/Value.h"

#include "pluginterfaces/vst/ivstmessage.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace ko
{
namespace test
{

struct SentMessage
{
  std::string id;
  bool hasB = false;
  std::vector<uint8_t> b;
  std::map<std::string, int64_t> ints;

  Value value() const { return binaryToValue(b.data(), b.size()); }
  std::vector<float> floats() const;
};

// The processor's peer: records every message it is sent.
class FakePeer : public Steinberg::Vst::IConnectionPoint
{
 public:
  Steinberg::tresult PLUGIN_API connect(Steinberg::Vst::IConnectionPoint*) override
  {
    return Steinberg::kResultOk;
  }
  Steinberg::tresult PLUGIN_API disconnect(Steinberg::Vst::IConnectionPoint*) override
  {
    return Steinberg::kResultOk;
  }
  Steinberg::tresult PLUGIN_API notify(Steinberg::Vst::IMessage* message) override;
  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
  Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
  Steinberg::uint32 PLUGIN_API release() override { return 1; }

  std::vector<SentMessage> messages;
  // Messages whose identifier starts with prefix.
  std::vector<SentMessage> startingWith(const std::string& prefix) const;
};

// Sends a message to the processor's notify as the controller does: "b" the
// value's record (unless withValue is false), "f" the flags.
Steinberg::tresult notifyProcessor(Steinberg::Vst::IConnectionPoint* processor,
                                   const std::string& id, const Value& value, uint32_t flags = 0,
                                   bool withValue = true);
// The same with raw bytes for "b".
Steinberg::tresult notifyProcessorRaw(Steinberg::Vst::IConnectionPoint* processor,
                                      const std::string& id, const std::vector<uint8_t>& b);

// The bytes of the processor's state.
std::vector<uint8_t> stateBytes(Steinberg::Vst::IComponent* component,
                                Steinberg::tresult* result = nullptr);
// setState from bytes.
Steinberg::tresult setStateBytes(Steinberg::Vst::IComponent* component,
                                 const std::vector<uint8_t>& bytes);

}  // namespace test
}  // namespace ko
