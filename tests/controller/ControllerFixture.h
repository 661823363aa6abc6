#pragma once
// A controller under test with the host around it: the SDK's host
// application, a component handler and a processor peer that record what the
// controller does, and an actor standing in for the editor.

#include "controller/PluginController.h"
#include "ControllerProbe.h"

#include "core/Actor.h"
#include "core/ActorRegistry.h"
#include "core/Value.h"

#include "public.sdk/source/common/memorystream.h"
#include "public.sdk/source/vst/hosting/hostclasses.h"

#include "support/MemoryStreamBytes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ctltest
{

using namespace Steinberg;
using namespace Steinberg::Vst;
using ko::test::streamBytes;
using ko::test::writeBytes;
using Steinberg::Vst::ziru::PluginController;
using Steinberg::Vst::ziru::probe;

#define CTLTEST_NO_REFCOUNT                                                                        \
  uint32 PLUGIN_API addRef() override                                                              \
  {                                                                                                \
    return 1;                                                                                      \
  }                                                                                                \
  uint32 PLUGIN_API release() override                                                             \
  {                                                                                                \
    return 1;                                                                                      \
  }

struct ProcessorPeer : public IConnectionPoint
{
  struct Received
  {
    std::string id;
    Value value;
    int64 flags = -1;
  };
  std::vector<Received> messages;
  tresult answer = kResultOk;

  tresult PLUGIN_API connect(IConnectionPoint*) override { return kResultOk; }
  tresult PLUGIN_API disconnect(IConnectionPoint*) override { return kResultOk; }
  tresult PLUGIN_API notify(IMessage* message) override;
  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
  CTLTEST_NO_REFCOUNT

  // Messages whose identifier starts with the prefix.
  std::vector<Received> withPrefix(const std::string& prefix) const;
};

struct HandlerRecorder : public IComponentHandler
{
  struct Edit
  {
    char kind;  // 'b' begin, 'p' perform, 'e' end
    ParamID id;
    double value;
  };
  std::vector<Edit> edits;
  std::vector<int32> restarts;

  tresult PLUGIN_API beginEdit(ParamID id) override
  {
    edits.push_back({'b', id, 0.0});
    return kResultOk;
  }
  tresult PLUGIN_API performEdit(ParamID id, ParamValue v) override
  {
    edits.push_back({'p', id, v});
    return kResultOk;
  }
  tresult PLUGIN_API endEdit(ParamID id) override
  {
    edits.push_back({'e', id, 0.0});
    return kResultOk;
  }
  tresult PLUGIN_API restartComponent(int32 flags) override
  {
    restarts.push_back(flags);
    return kResultOk;
  }
  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
  CTLTEST_NO_REFCOUNT
};

// Stands in for the editor: registered under the controller's view name.
class ViewRecorder : public ko::Actor
{
 public:
  explicit ViewRecorder(ko::Path name)
  {
    resizeQueue(2048);  // as the editor's
    registerActor(name, this);
  }
  void handleMessage(Message m) override { received_.push_back(std::move(m)); }
  // Takes the queued messages.
  std::vector<Message> drain()
  {
    received_.clear();
    dispatchQueuedMessages();
    return received_;
  }

 private:
  std::vector<Message> received_;
};

class ControllerTest : public ::testing::Test
{
 protected:
  void SetUp() override;
  void TearDown() override;

  // A new controller, initialized with the host and the handler, not
  // connected; it makes views through viewFactory.
  void makeController(ko::ViewFactory viewFactory = nullptr);
  void connectPeer();

  std::vector<uint8_t> controllerStateBytes();

  HostApplication host_;
  HandlerRecorder handler_;
  ProcessorPeer peer_;
  PluginController* controller_ = nullptr;  // one reference, released in TearDown
  std::unique_ptr<ViewRecorder> view_;
};

// A reference-counted controller released at the end of a scope.
struct ControllerRef
{
  ControllerRef() : controller(new PluginController()) {}
  ~ControllerRef()
  {
    if (controller)
      controller->release();
  }
  PluginController* operator->() const { return controller; }
  PluginController* controller;
};

inline Steinberg::Vst::ziru::PluginControllerProbe probe(const ControllerRef& ref)
{
  return Steinberg::Vst::ziru::PluginControllerProbe(ref.controller);
}

}  // namespace ctltest
