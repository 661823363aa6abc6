#include "vst3/RunLoopTicks.h"

#include "pluginterfaces/gui/iplugview.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <memory>
#include <vector>

namespace
{

using namespace Steinberg::Vst::ziru;

// A host run loop that records its timer and fires it on request.
class FakeRunLoop : public Steinberg::Linux::IRunLoop
{
 public:
  Steinberg::tresult PLUGIN_API registerEventHandler(Steinberg::Linux::IEventHandler*,
                                                     Steinberg::Linux::FileDescriptor) override
  {
    return Steinberg::kNotImplemented;
  }
  Steinberg::tresult PLUGIN_API unregisterEventHandler(Steinberg::Linux::IEventHandler*) override
  {
    return Steinberg::kNotImplemented;
  }
  Steinberg::tresult PLUGIN_API registerTimer(Steinberg::Linux::ITimerHandler* h,
                                              Steinberg::Linux::TimerInterval ms) override
  {
    if (insideCall)
      insideCall();
    handler = h;
    interval = ms;
    registrations++;
    return Steinberg::kResultOk;
  }
  Steinberg::tresult PLUGIN_API unregisterTimer(Steinberg::Linux::ITimerHandler* h) override
  {
    if (insideCall)
      insideCall();
    if (h == handler)
    {
      handler = nullptr;
    }
    return Steinberg::kResultOk;
  }
  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override
  {
    if (Steinberg::FUnknownPrivate::iidEqual(iid, Steinberg::Linux::IRunLoop_iid))
    {
      addRef();
      *obj = static_cast<Steinberg::Linux::IRunLoop*>(this);
      return Steinberg::kResultOk;
    }
    *obj = nullptr;
    return Steinberg::kNoInterface;
  }
  Steinberg::uint32 PLUGIN_API addRef() override { return ++refs; }
  Steinberg::uint32 PLUGIN_API release() override { return --refs; }

  void fire()
  {
    if (handler != nullptr)
    {
      handler->onTimer();
    }
  }

  Steinberg::Linux::ITimerHandler* handler{nullptr};
  Steinberg::Linux::TimerInterval interval{0};
  int registrations{0};
  Steinberg::uint32 refs{1};
  // Runs inside registerTimer and unregisterTimer, as a host's own work would.
  std::function<void()> insideCall;
};

TEST(RunLoopTicks, FindsTheRunLoopOfAFrame)
{
  FakeRunLoop frame;  // a frame that offers the run-loop interface
  SharedInstanceRef<Timers> service;
  service->start();
  EXPECT_EQ(attachRunLoopOf(*service, nullptr), nullptr);
  Steinberg::Linux::IRunLoop* runLoop = attachRunLoopOf(*service, &frame);
  EXPECT_EQ(runLoop, &frame);
  EXPECT_EQ(frame.refs, 2u);
  EXPECT_NE(frame.handler, nullptr);
  detachRunLoop(*service, runLoop);
  EXPECT_EQ(frame.refs, 1u);
  EXPECT_EQ(frame.handler, nullptr);
}

TEST(RunLoopTicks, TicksFromTheHostRunLoop)
{
  FakeRunLoop loopA, loopB;
  std::int64_t now = 0;
  int calls = 0;
  {
    auto timer = std::make_unique<Timer>();
    auto service = std::make_unique<SharedInstanceRef<Timers>>();
    (*service)->setClock([&] { return now; });
    attachRunLoop(**service, &loopA);
    EXPECT_EQ(loopA.handler, nullptr);  // nothing ticks before start
    (*service)->start();
    ASSERT_NE(loopA.handler, nullptr);
    EXPECT_EQ(loopA.interval, 16u);
    EXPECT_EQ(loopA.refs, 2u);

    timer->start([&] { calls++; }, 16);
    now = 16000;
    loopA.fire();
    EXPECT_EQ(calls, 1);

    // A second view offers its run loop; the first one goes away.
    attachRunLoop(**service, &loopB);
    EXPECT_EQ(loopB.handler, nullptr);
    detachRunLoop(**service, &loopA);
    EXPECT_EQ(loopA.handler, nullptr);
    EXPECT_EQ(loopA.refs, 1u);
    ASSERT_NE(loopB.handler, nullptr);
    now = 32000;
    loopB.fire();
    EXPECT_EQ(calls, 2);

    // The run loop fires while the last timer and handle go away inside the tick.
    timer->start(
        [&]
        {
          calls++;
          timer.reset();
        },
        16);
    now = 48000;
    Steinberg::Linux::ITimerHandler* handler = loopB.handler;
    handler->addRef();
    service.reset();
    handler->onTimer();
    handler->release();
  }
  EXPECT_EQ(calls, 3);
  EXPECT_FALSE(SharedInstanceRef<Timers>::exists());
  EXPECT_EQ(loopB.handler, nullptr);
  EXPECT_EQ(loopB.refs, 1u);
}

// A host's run loop may take its own lock while it registers a timer, and
// its GUI thread may meanwhile attach another view's loop: the service must
// not hold its sources' lock across the host's call, or the two wait for
// each other. Here another thread attaches and detaches a loop while the
// host is inside each of its timer calls.
TEST(RunLoopTicks, AnotherThreadMayAttachWhileTheHostRegistersOrUnregisters)
{
  FakeRunLoop loopA, loopB;
  SharedInstanceRef<Timers> service;
  service->start();
  int calls = 0, inTime = 0;
  // Kept here: a thread still waiting for the lock finishes after the call.
  std::vector<std::future<void>> others;
  loopA.insideCall = [&]
  {
    ++calls;
    others.push_back(std::async(std::launch::async,
                                [&]
                                {
                                  attachRunLoop(*service, &loopB);
                                  detachRunLoop(*service, &loopB);
                                }));
    if (others.back().wait_for(ko::test::kWaitDeadline) == std::future_status::ready)
      ++inTime;
  };
  attachRunLoop(*service, &loopA);
  ASSERT_NE(loopA.handler, nullptr);
  detachRunLoop(*service, &loopA);
  for (std::future<void>& f : others)
    f.wait();
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(inTime, calls) << "the sources' lock was held across the host's call";
  EXPECT_EQ(loopA.handler, nullptr);
  EXPECT_EQ(loopB.handler, nullptr);
  EXPECT_EQ(loopA.refs, 1u);
  EXPECT_EQ(loopB.refs, 1u);
}
}  // namespace

namespace
{

// Timers made, changed and destroyed on another thread while ticks run: no
// callback may run after its Timer is gone (run it under ThreadSanitizer too).
}  // namespace
