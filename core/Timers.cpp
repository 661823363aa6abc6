#include "core/Timers.h"

#include "pluginterfaces/gui/iplugview.h"

#include <algorithm>
#include <atomic>
#include <chrono>

// State of one Timer, shared by the Timer and the service so that a tick can
// keep it (and the callback it is calling) alive after the Timer is gone.
struct TimerEntry
{
  std::mutex mutex;
  std::condition_variable idle;
  bool alive{true};
  std::int32_t remainingCalls{0};
  std::int64_t periodMs{0};
  std::int64_t delayMs{0};
  std::int64_t lastCallTime{0};
  std::shared_ptr<const std::function<void()>> callback;
  bool calling{false};
  std::thread::id callingThread;
};

// The object the host's run loop calls every 16 ms.
class RunLoopTimerHandler : public Steinberg::Linux::ITimerHandler
{
 public:
  explicit RunLoopTimerHandler(Timers* service) : service_(service) {}
  virtual ~RunLoopTimerHandler() = default;

  void detach() { service_ = nullptr; }

  void PLUGIN_API onTimer() override
  {
    addRef();
    if (service_ != nullptr)
    {
      service_->tick();
    }
    release();
  }

  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override
  {
    if (Steinberg::FUnknownPrivate::iidEqual(iid, Steinberg::FUnknown_iid) ||
        Steinberg::FUnknownPrivate::iidEqual(iid, Steinberg::Linux::ITimerHandler_iid))
    {
      addRef();
      *obj = static_cast<Steinberg::Linux::ITimerHandler*>(this);
      return Steinberg::kResultOk;
    }
    *obj = nullptr;
    return Steinberg::kNoInterface;
  }
  Steinberg::uint32 PLUGIN_API addRef() override { return ++refs_; }
  Steinberg::uint32 PLUGIN_API release() override
  {
    Steinberg::uint32 left = --refs_;
    if (left == 0)
    {
      delete this;
    }
    return left;
  }

 private:
  std::atomic<Steinberg::uint32> refs_{1};
  Timers* service_;
};

namespace
{
std::int64_t steadyMicroseconds()
{
  using namespace std::chrono;
  return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

Timers::Timers() = default;

Timers::~Timers()
{
  stop();
  for (auto& attached : runLoops_)
  {
    attached.runLoop->release();
  }
  runLoops_.clear();
}

void Timers::start()
{
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (running_)
    {
      return;
    }
    running_ = true;
  }
  updateRunLoopRegistration();
}

void Timers::stop()
{
  {
    std::lock_guard<std::mutex> lock(mutex_);
    running_ = false;
  }
  updateRunLoopRegistration();
}

bool Timers::isRunning() const
{
  std::lock_guard<std::mutex> lock(mutex_);
  return running_;
}

void Timers::attachRunLoop(Steinberg::Linux::IRunLoop* runLoop)
{
  if (runLoop == nullptr)
  {
    return;
  }
  auto it = std::find_if(runLoops_.begin(), runLoops_.end(),
                         [&](const AttachedRunLoop& a) { return a.runLoop == runLoop; });
  if (it != runLoops_.end())
  {
    it->count++;
  }
  else
  {
    runLoop->addRef();
    runLoops_.push_back({runLoop, 1});
  }
  updateRunLoopRegistration();
}

void Timers::detachRunLoop(Steinberg::Linux::IRunLoop* runLoop)
{
  auto it = std::find_if(runLoops_.begin(), runLoops_.end(),
                         [&](const AttachedRunLoop& a) { return a.runLoop == runLoop; });
  if (it == runLoops_.end())
  {
    return;
  }
  if (--it->count > 0)
  {
    return;
  }
  runLoops_.erase(it);
  // Give the host's timer back before dropping our reference to its run loop.
  updateRunLoopRegistration();
  runLoop->release();
}

Steinberg::Linux::IRunLoop* Timers::activeRunLoop() const
{
  return registeredRunLoop_;
}

Steinberg::Linux::IRunLoop* Timers::attachRunLoopOf(Steinberg::FUnknown* frameOrContext)
{
  if (frameOrContext == nullptr)
  {
    return nullptr;
  }
  void* found = nullptr;
  if (frameOrContext->queryInterface(Steinberg::Linux::IRunLoop_iid, &found) !=
          Steinberg::kResultOk ||
      found == nullptr)
  {
    return nullptr;
  }
  auto* runLoop = static_cast<Steinberg::Linux::IRunLoop*>(found);
  attachRunLoop(runLoop);
  runLoop->release();  // the query's reference; attaching holds its own
  return runLoop;
}

// Keeps exactly one host timer registered: with the first attached run loop
// while the service is running, none otherwise.
void Timers::updateRunLoopRegistration()
{
  Steinberg::Linux::IRunLoop* wanted = nullptr;
  if (isRunning() && !runLoops_.empty())
  {
    wanted = runLoops_.front().runLoop;
  }
  if (wanted == registeredRunLoop_)
  {
    return;
  }
  if (registeredRunLoop_ != nullptr)
  {
    // Detached first: a host that fires the timer once more while
    // unregistering it reaches no service.
    handler_->detach();
    registeredRunLoop_->unregisterTimer(handler_);
    handler_->release();
    handler_ = nullptr;
    registeredRunLoop_ = nullptr;
  }
  if (wanted != nullptr)
  {
    auto* handler = new RunLoopTimerHandler(this);
    if (wanted->registerTimer(handler, kTickIntervalMs) == Steinberg::kResultOk)
    {
      handler_ = handler;
      registeredRunLoop_ = wanted;
    }
    else
    {
      handler->detach();
      handler->release();
    }
  }
}

void Timers::setClock(std::function<std::int64_t()> nowMicroseconds)
{
  std::lock_guard<std::mutex> lock(mutex_);
  clock_ = std::move(nowMicroseconds);
}

std::int64_t Timers::now() const
{
  std::lock_guard<std::mutex> lock(mutex_);
  return clock_ ? clock_() : steadyMicroseconds();
}

void Timers::addEntry(const std::shared_ptr<TimerEntry>& entry)
{
  std::lock_guard<std::mutex> lock(mutex_);
  timers_.push_back(entry);
  if (!ticking_ && dueScratch_.capacity() < timers_.size())
  {
    // Grown here, between ticks, so that a tick allocates nothing; during a
    // tick the list is in use and is left alone.
    dueScratch_.reserve(timers_.capacity());
  }
}

void Timers::removeEntry(const TimerEntry* entry)
{
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = std::find_if(timers_.begin(), timers_.end(),
                         [&](const std::shared_ptr<TimerEntry>& e) { return e.get() == entry; });
  if (it != timers_.end())
  {
    timers_.erase(it);
  }
}

void Timers::tick()
{
  // A callback may drop the last Timer and with it the last handle to the
  // service; this handle keeps the service alive until the tick is over.
  SharedInstanceRef<Timers> keepAlive;

  std::int64_t t;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!running_ || ticking_)
    {
      return;
    }
    ticking_ = true;
    t = clock_ ? clock_() : steadyMicroseconds();
    dueScratch_.assign(timers_.begin(), timers_.end());
  }

  // Timers are visited in the order of their creation. State changes happen
  // under the Timer's lock, the call itself with no lock held.
  for (auto& entry : dueScratch_)
  {
    std::shared_ptr<const std::function<void()>> callback;
    {
      std::lock_guard<std::mutex> lock(entry->mutex);
      if (!entry->alive || entry->remainingCalls == 0)
      {
        continue;
      }
      if (entry->delayMs > 0)
      {
        entry->lastCallTime = t + (entry->delayMs - entry->periodMs) * 1000;
        entry->delayMs = 0;
        continue;
      }
      if (entry->periodMs * 1000 <= t - entry->lastCallTime)
      {
        callback = entry->callback;
        if (entry->remainingCalls > 0)
        {
          entry->remainingCalls--;
        }
        entry->lastCallTime = t;
        entry->calling = true;
        entry->callingThread = std::this_thread::get_id();
      }
    }
    if (callback && *callback)
    {
      try
      {
        (*callback)();
      }
      catch (...)
      {
        // A callback must not throw; the host must never see it either.
      }
    }
    if (callback)
    {
      std::lock_guard<std::mutex> lock(entry->mutex);
      entry->calling = false;
      entry->idle.notify_all();
    }
  }

  dueScratch_.clear();
  std::lock_guard<std::mutex> lock(mutex_);
  ticking_ = false;
}

Timer::Timer() : entry_(std::make_shared<TimerEntry>())
{
  entry_->lastCallTime = service_->now();
  service_->addEntry(entry_);
}

Timer::~Timer()
{
  std::shared_ptr<const std::function<void()>> dropped;
  {
    std::unique_lock<std::mutex> lock(entry_->mutex);
    entry_->alive = false;
    entry_->remainingCalls = 0;
    dropped = std::move(entry_->callback);
    // A callback of this Timer running on another thread finishes first;
    // one running on this thread is the caller itself.
    auto self = std::this_thread::get_id();
    entry_->idle.wait(lock, [&] { return !entry_->calling || entry_->callingThread == self; });
  }
  service_->removeEntry(entry_.get());
}

void Timer::arm(std::function<void()> callback, std::int64_t periodMs, std::int32_t calls)
{
  auto shared = std::make_shared<const std::function<void()>>(std::move(callback));
  std::int64_t t = service_->now();
  std::shared_ptr<const std::function<void()>> old;
  {
    std::lock_guard<std::mutex> lock(entry_->mutex);
    entry_->remainingCalls = calls;
    old = std::move(entry_->callback);
    entry_->callback = std::move(shared);
    entry_->periodMs = periodMs;
    entry_->lastCallTime = t;
  }
}

void Timer::start(std::function<void()> callback, std::int64_t periodMs)
{
  arm(std::move(callback), periodMs, -1);
}

void Timer::callOnce(std::function<void()> callback, std::int64_t periodMs)
{
  arm(std::move(callback), periodMs, 1);
}

void Timer::postpone(std::int64_t delayMs)
{
  std::lock_guard<std::mutex> lock(entry_->mutex);
  entry_->delayMs = delayMs;
}

void Timer::stop()
{
  std::lock_guard<std::mutex> lock(entry_->mutex);
  entry_->remainingCalls = 0;
}

bool Timer::isActive() const
{
  std::lock_guard<std::mutex> lock(entry_->mutex);
  return entry_->remainingCalls != 0;
}
