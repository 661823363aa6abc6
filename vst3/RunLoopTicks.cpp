/*
 * Turns a host Linux::IRunLoop into a tick source for Timers. RunLoopTickSource holds a reference
 * on the run loop while it exists. startTicking registers a reference-counted RunLoopTimerHandler,
 * whose onTimer forwards to Timers::tick only while the handler is still attached to the service.
 * stopTicking detaches, unregisters and releases that handler, in that order. attachRunLoopOf
 * queries any FUnknown for IRunLoop and passes the result to attachRunLoop.
 */
#include "vst3/RunLoopTicks.h"

#include "pluginterfaces/gui/iplugview.h"

#include <atomic>
#include <memory>

namespace Steinberg
{
namespace Vst
{
namespace ziru
{

namespace
{

// The object the host's run loop calls every 16 ms.
class RunLoopTimerHandler : public Linux::ITimerHandler
{
 public:
  explicit RunLoopTimerHandler(Timers* service) : service_(service) {}
  virtual ~RunLoopTimerHandler() = default;

  // After detaching, later onTimer calls do nothing, even if the host still holds references to
  // the handler.
  void detach() { service_ = nullptr; }

  void PLUGIN_API onTimer() override
  {
    // Holding a reference for the duration of the tick keeps the handler alive even if the tick
    // stops ticking and every other reference is dropped.
    addRef();
    if (service_ != nullptr)
    {
      service_->tick();
    }
    release();
  }

  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override
  {
    if (FUnknownPrivate::iidEqual(iid, FUnknown_iid) ||
        FUnknownPrivate::iidEqual(iid, Linux::ITimerHandler_iid))
    {
      addRef();
      *obj = static_cast<Linux::ITimerHandler*>(this);
      return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
  }
  uint32 PLUGIN_API addRef() override { return ++refs_; }
  uint32 PLUGIN_API release() override
  {
    uint32 left = --refs_;
    if (left == 0)
    {
      delete this;
    }
    return left;
  }

 private:
  // The initial reference belongs to the creator, and startTicking keeps it in handler_.
  std::atomic<uint32> refs_{1};
  Timers* service_;
};

class RunLoopTickSource : public ko::TickSource
{
 public:
  explicit RunLoopTickSource(Linux::IRunLoop* runLoop) : runLoop_(runLoop) { runLoop_->addRef(); }
  ~RunLoopTickSource() override
  {
    stopTicking();
    runLoop_->release();
  }

  bool startTicking(Timers& service, int intervalMs) override
  {
    // Starting again replaces any earlier registration rather than adding a second timer.
    stopTicking();
    auto* handler = new RunLoopTimerHandler(&service);
    if (runLoop_->registerTimer(handler, static_cast<Linux::TimerInterval>(intervalMs)) !=
        kResultOk)
    {
      // On failure the handler is detached and its only reference dropped, which deletes it unless
      // the run loop kept one.
      handler->detach();
      handler->release();
      return false;
    }
    handler_ = handler;
    return true;
  }

  void stopTicking() override
  {
    if (handler_ == nullptr)
    {
      return;
    }
    // Detached first: a host that fires the timer once more while
    // unregistering it reaches no service.
    handler_->detach();
    runLoop_->unregisterTimer(handler_);
    handler_->release();
    handler_ = nullptr;
  }

  // Returns the run loop pointer, the same value detachRunLoop later passes to detachTickSource.
  const void* loop() const override { return runLoop_; }

 private:
  Linux::IRunLoop* runLoop_;
  RunLoopTimerHandler* handler_{nullptr};
};

}  // namespace

void attachRunLoop(Timers& service, Linux::IRunLoop* runLoop)
{
  // A null run loop is ignored, leaving the service unchanged.
  if (runLoop != nullptr)
  {
    service.attachTickSource(std::make_unique<RunLoopTickSource>(runLoop));
  }
}

void detachRunLoop(Timers& service, Linux::IRunLoop* runLoop)
{
  service.detachTickSource(runLoop);
}

Linux::IRunLoop* attachRunLoopOf(Timers& service, FUnknown* frameOrContext)
{
  if (frameOrContext == nullptr)
  {
    return nullptr;
  }
  void* found = nullptr;
  if (frameOrContext->queryInterface(Linux::IRunLoop_iid, &found) != kResultOk || found == nullptr)
  {
    return nullptr;
  }
  auto* runLoop = static_cast<Linux::IRunLoop*>(found);
  attachRunLoop(service, runLoop);
  runLoop->release();  // the query's reference; attaching holds its own
  // The caller gets no reference of its own; the pointer stays valid while the attached source
  // holds its reference.
  return runLoop;
}

}  // namespace ziru
}  // namespace Vst
}  // namespace Steinberg
