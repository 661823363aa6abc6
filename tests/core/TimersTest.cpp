#include "core/Timers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace
{

// A started service driven by hand: the clock moves only when the test says so.
class ManualTimers : public ::testing::Test
{
 protected:
  void SetUp() override
  {
    service_->setClock([this] { return nowUs_; });
    service_->start();
  }
  void TearDown() override { service_->setClock({}); }

  void tickAt(double ms)
  {
    nowUs_ = static_cast<std::int64_t>(ms * 1000.0);
    service_->tick();
  }
  double nowMs() const { return nowUs_ / 1000.0; }

  std::int64_t nowUs_{0};
  SharedInstanceRef<Timers> service_;
};

TEST_F(ManualTimers, PeriodicCadences)
{
  struct Case
  {
    std::int64_t periodMs;
    std::vector<double> ticks;
    std::vector<double> expectedCalls;
  };
  const std::vector<Case> cases = {
      // 16 ms timer on a 16 ms tick: every tick, and a tick slightly early is skipped.
      {16, {16, 32, 47.9, 64, 80}, {16, 32, 64, 80}},
      // 33 ms timer on a 16 ms tick: every third tick, measured from the calling tick.
      {33, {16, 32, 48, 64, 80, 96, 112, 128, 144}, {48, 96, 144}},
      // 1000 ms timer: first call on the first tick at least a second later.
      {1000, {992, 1008, 1024, 2000, 2016}, {1008, 2016}},
      // Period 0: every tick.
      {0, {1, 2, 3}, {1, 2, 3}},
      // A stall: missed calls are not made up.
      {16, {16, 500, 516}, {16, 500, 516}},
  };
  for (const auto& c : cases)
  {
    nowUs_ = 0;
    std::vector<double> calls;
    Timer timer;
    timer.start([&] { calls.push_back(nowMs()); }, c.periodMs);
    for (double t : c.ticks)
    {
      tickAt(t);
    }
    EXPECT_EQ(calls, c.expectedCalls) << "period " << c.periodMs;
  }
}

TEST_F(ManualTimers, NothingIsCalledUntilTheServiceStarts)
{
  service_->stop();
  int calls = 0;
  Timer timer;
  timer.start([&] { calls++; }, 16);
  tickAt(100);
  EXPECT_EQ(calls, 0);
  service_->start();
  service_->start();  // a second start changes nothing
  tickAt(200);
  EXPECT_EQ(calls, 1);
}

TEST_F(ManualTimers, CallOnceCallsExactlyOnce)
{
  std::vector<double> calls;
  Timer timer;
  timer.callOnce([&] { calls.push_back(nowMs()); }, 500);
  for (double t = 16; t <= 1200; t += 16)
  {
    tickAt(t);
    if (calls.empty())
    {
      EXPECT_TRUE(timer.isActive()) << t;
    }
  }
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], 512);
  EXPECT_FALSE(timer.isActive());
}

TEST_F(ManualTimers, StopAndRestartMeasuresFromTheRestart)
{
  std::vector<double> calls;
  Timer timer;
  timer.start([&] { calls.push_back(nowMs()); }, 100);
  tickAt(100);
  timer.stop();
  EXPECT_FALSE(timer.isActive());
  tickAt(200);
  tickAt(300);
  nowUs_ = 350000;
  timer.start([&] { calls.push_back(nowMs()); }, 100);
  tickAt(400);  // only 50 ms since the restart
  tickAt(450);
  EXPECT_EQ(calls, (std::vector<double>{100, 450}));
}

TEST_F(ManualTimers, PostponeDelaysAOneShot)
{
  std::vector<double> calls;
  Timer timer;
  timer.callOnce([&] { calls.push_back(nowMs()); }, 250);
  // A scroll step every 100 ms for one second postpones the end of the gesture.
  for (int step = 0; step <= 10; ++step)
  {
    double t = step * 100.0;
    if (step > 0)
    {
      timer.postpone(250);
    }
    tickAt(t);
    tickAt(t + 16);
    tickAt(t + 50);
  }
  EXPECT_TRUE(calls.empty());
  // The last postponement (at 1000 ms) was consumed by the tick at 1000 ms.
  tickAt(1249);
  EXPECT_TRUE(calls.empty());
  tickAt(1250);
  EXPECT_EQ(calls, (std::vector<double>{1250}));
}

TEST_F(ManualTimers, PostponeOnAStoppedTimerWaitsForTheRestart)
{
  std::vector<double> calls;
  Timer timer;
  timer.postpone(300);
  tickAt(100);
  timer.start([&] { calls.push_back(nowMs()); }, 16);
  tickAt(200);  // consumes the delay: next call at least 300 ms after this tick
  tickAt(480);
  tickAt(500);
  EXPECT_EQ(calls, (std::vector<double>{500}));
}

TEST_F(ManualTimers, CallbacksMayChangeAnyTimerIncludingTheirOwn)
{
  int ownStops = 0;
  Timer stopsItself;
  stopsItself.start(
      [&]
      {
        ownStops++;
        stopsItself.stop();
      },
      16);

  int rearmed = 0;
  Timer rearms;
  std::function<void()> again = [&]
  {
    rearmed++;
    rearms.callOnce(again, 16);
  };
  rearms.callOnce(again, 16);

  auto killer = std::make_unique<Timer>();
  auto doomed = std::make_unique<Timer>();  // visited after the killer
  int doomedCalls = 0;
  std::unique_ptr<Timer> created;
  int createdCalls = 0;
  killer->start(
      [&]
      {
        doomed.reset();  // another timer due in the same tick
        killer.reset();  // and itself
        created = std::make_unique<Timer>();
        created->start([&] { createdCalls++; }, 16);
      },
      16);
  doomed->start([&] { doomedCalls++; }, 16);

  tickAt(16);
  tickAt(32);
  tickAt(48);
  EXPECT_EQ(ownStops, 1);
  EXPECT_EQ(rearmed, 3);
  EXPECT_EQ(doomedCalls, 0);
  EXPECT_EQ(killer, nullptr);
  EXPECT_EQ(createdCalls, 2);
}

TEST_F(ManualTimers, TwoDueTimersAreCalledInCreationOrder)
{
  std::vector<int> order;
  Timer first, second;
  second.start([&] { order.push_back(2); }, 16);
  first.start([&] { order.push_back(1); }, 16);
  tickAt(16);
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST(TimersService, LastHandleDestroysTheService)
{
  ASSERT_FALSE(SharedInstanceRef<Timers>::exists());
  {
    Timer timer;
    SharedInstanceRef<Timers> service;
    service->start();
    EXPECT_TRUE(service->isRunning());
  }
  EXPECT_FALSE(SharedInstanceRef<Timers>::exists());
  SharedInstanceRef<Timers> fresh;
  EXPECT_FALSE(fresh->isRunning());
}

TEST(TimersService, DestroyingTheLastTimerInsideItsCallbackIsSafe)
{
  std::int64_t now = 0;
  auto timer = std::make_unique<Timer>();
  Timers* service = nullptr;
  {
    SharedInstanceRef<Timers> ref;
    service = ref.get();
    ref->setClock([&] { return now; });
    ref->start();
  }
  int calls = 0;
  timer->start(
      [&]
      {
        calls++;
        timer.reset();
      },
      16);
  now = 16000;
  service->tick();
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(SharedInstanceRef<Timers>::exists());
}

TEST(TimersService, TimersChangedFromAnotherThreadWhileTicking)
{
  SharedInstanceRef<Timers> service;
  std::atomic<std::int64_t> now{0};
  service->setClock([&] { return now.load(); });
  service->start();
  std::atomic<bool> done{false};
  std::atomic<int> calls{0};
  std::thread other(
      [&]
      {
        for (int i = 0; i < 300; ++i)
        {
          auto alive = std::make_shared<std::atomic<bool>>(true);
          auto timer = std::make_unique<Timer>();
          timer->start(
              [&calls, alive]
              {
                EXPECT_TRUE(alive->load());
                calls++;
              },
              0);
          timer->postpone(i % 3);
          timer->callOnce([&calls] { calls++; }, 0);
          timer->start([&calls] { calls++; }, 0);
          std::this_thread::yield();
          timer.reset();
          alive->store(false);
        }
        done = true;
      });
  while (!done)
  {
    now += 1000;
    service->tick();
  }
  other.join();
  service->setClock({});
  SUCCEED() << calls.load() << " calls";
}

}  // namespace
