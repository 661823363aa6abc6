#include "core/Timers.h"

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
  // Destroyed outside the lock: a source releases the host's loop.
  std::vector<AttachedSource> sources;
  std::vector<std::unique_ptr<ko::TickSource>> retired;
  {
    std::lock_guard<std::mutex> lock(sourcesMutex_);
    sources.swap(sources_);
    retired.swap(retired_);
  }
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
  _switchTickSource();
}

void Timers::stop()
{
  {
    std::lock_guard<std::mutex> lock(mutex_);
    running_ = false;
  }
  _switchTickSource();
}

bool Timers::isRunning() const
{
  std::lock_guard<std::mutex> lock(mutex_);
  return running_;
}

void Timers::attachTickSource(std::unique_ptr<ko::TickSource> source)
{
  if (source == nullptr)
  {
    return;
  }
  {
    std::lock_guard<std::mutex> lock(sourcesMutex_);
    auto it =
        std::find_if(sources_.begin(), sources_.end(),
                     [&](const AttachedSource& a) { return a.source->loop() == source->loop(); });
    if (it != sources_.end())
    {
      it->count++;
      // The duplicate goes with the switch, outside the lock.
      retired_.push_back(std::move(source));
    }
    else
    {
      sources_.push_back({std::move(source), 1});
    }
  }
  _switchTickSource();
}

void Timers::detachTickSource(const void* loop)
{
  {
    std::lock_guard<std::mutex> lock(sourcesMutex_);
    auto it = std::find_if(sources_.begin(), sources_.end(),
                           [&](const AttachedSource& a) { return a.source->loop() == loop; });
    if (it == sources_.end() || --it->count > 0)
    {
      return;
    }
    // Stopped before it is destroyed (the source may hold the only
    // reference to its loop), both by the switch.
    retired_.push_back(std::move(it->source));
    sources_.erase(it);
  }
  _switchTickSource();
}

void Timers::_switchTickSource()
{
  std::unique_lock<std::mutex> lock(sourcesMutex_);
  if (switching_)
  {
    switchAgain_ = true;
    return;
  }
  switching_ = true;
  for (;;)
  {
    switchAgain_ = false;
    ko::TickSource* wanted =
        isRunning() && !sources_.empty() ? sources_.front().source.get() : nullptr;
    ko::TickSource* current = activeSource_;
    std::vector<std::unique_ptr<ko::TickSource>> retired;
    retired.swap(retired_);
    const bool change = wanted != current;
    if (!change && retired.empty())
    {
      break;
    }
    // While the lock is released, other calls only add to sources_ and
    // retired_ and ask for another round: neither source can be destroyed.
    if (change)
    {
      activeSource_ = nullptr;
    }
    lock.unlock();
    if (change && current != nullptr)
    {
      current->stopTicking();
    }
    retired.clear();  // the stopped source may be one of them
    const bool started =
        change && wanted != nullptr && wanted->startTicking(*this, kTickIntervalMs);
    lock.lock();
    if (change)
    {
      activeSource_ = started ? wanted : nullptr;
    }
    if (!switchAgain_)
    {
      break;
    }
  }
  switching_ = false;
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

void Timers::_addEntry(const std::shared_ptr<TimerEntry>& entry)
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

void Timers::_removeEntry(const TimerEntry* entry)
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
  service_->_addEntry(entry_);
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
  service_->_removeEntry(entry_.get());
}

void Timer::_arm(std::function<void()> callback, std::int64_t periodMs, std::int32_t calls)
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
  _arm(std::move(callback), periodMs, -1);
}

void Timer::callOnce(std::function<void()> callback, std::int64_t periodMs)
{
  _arm(std::move(callback), periodMs, 1);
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
