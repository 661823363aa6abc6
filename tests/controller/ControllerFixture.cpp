#include "ControllerFixture.h"

#include "support/QueryInterface.h"

namespace ctltest
{

tresult PLUGIN_API ProcessorPeer::notify(IMessage* message)
{
  Received r;
  if (const char* id = message->getMessageID())
    r.id = id;
  if (IAttributeList* attributes = message->getAttributes())
  {
    const void* data = nullptr;
    uint32 size = 0;
    if (attributes->getBinary("b", data, size) == kResultOk)
      r.value = binaryToValue(static_cast<const uint8_t*>(data), size);
    attributes->getInt("f", r.flags);
  }
  messages.push_back(std::move(r));
  return answer;
}

tresult PLUGIN_API ProcessorPeer::queryInterface(const TUID iid, void** obj)
{
  return ko::test::queryOneInterface<IConnectionPoint>(this, iid, obj);
}

std::vector<ProcessorPeer::Received> ProcessorPeer::withPrefix(const std::string& prefix) const
{
  std::vector<Received> out;
  for (const auto& m : messages)
    if (m.id.compare(0, prefix.size(), prefix) == 0)
      out.push_back(m);
  return out;
}

tresult PLUGIN_API HandlerRecorder::queryInterface(const TUID iid, void** obj)
{
  return ko::test::queryOneInterface<IComponentHandler>(this, iid, obj);
}

void ControllerTest::SetUp()
{
  makeController();
}

void ControllerTest::TearDown()
{
  view_.reset();
  if (controller_)
  {
    // Terminate comes before releasing the one reference the fixture holds.
    controller_->terminate();
    controller_->release();
    controller_ = nullptr;
  }
}

void ControllerTest::makeController(ko::ViewFactory viewFactory)
{
  controller_ = new PluginController(viewFactory);
  // The handler is set before initialize. The view recorder is made only after initialize
  // succeeds, since the failing ASSERT returns early.
  controller_->setComponentHandler(&handler_);
  ASSERT_EQ(controller_->initialize(&host_), kResultOk);
  view_ = std::make_unique<ViewRecorder>(probe(controller_).viewName());
}

void ControllerTest::connectPeer()
{
  ASSERT_EQ(controller_->connect(&peer_), kResultOk);
}

std::vector<uint8_t> ControllerTest::controllerStateBytes()
{
  MemoryStream stream;
  EXPECT_EQ(controller_->getState(&stream), kResultOk);
  return streamBytes(stream);
}

}  // namespace ctltest
