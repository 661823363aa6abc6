#pragma once
// The process-wide timer service and its timers.
//
// Timers has one tick operation and two drivers for it: an attached tick
// source (the host's run loop, see vst3/RunLoopTicks.h) calls it every 16 ms
// on the main thread, and tests call Timers::tick themselves after moving an
// injected clock. No private thread ever runs a callback.
//
// Callbacks run with no lock of the service or of any Timer held, so a
// callback may create, start, stop or destroy any Timer, its own included.

#include "core/SharedInstance.h"
#include "core/TickSource.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class Timer;
struct TimerEntry;

class Timers
{
 public:
  static constexpr int kTickIntervalMs = 16;

  Timers();
  ~Timers();
  Timers(const Timers&) = delete;
  Timers& operator=(const Timers&) = delete;

  // Lets ticks call timers; with an attached tick source, asks it for a
  // tick every 16 ms. Calling it again changes nothing.
  void start();
  // Stops ticking and tells the tick source to stop. Called by the destructor.
  void stop();
  bool isRunning() const;

  // One tick: calls every active Timer whose period has elapsed, each at most
  // once. Does nothing until start() was called, and nothing when called from
  // inside a callback of a tick that is still running.
  void tick();

  // Tick sources. Several plug-in views may offer one; the
  // service ticks from the first one attached and moves to the next when it
  // is detached. The service keeps an attached source until it is detached
  // as often as it was attached, or until the service ends; a source of a
  // loop already attached counts once more and is dropped. Any thread (hosts
  // may initialize instances on several at once). A source is started,
  // stopped and destroyed with no lock of the service held: the host's run
  // loop may tick, or take its own lock, inside those calls.
  void attachTickSource(std::unique_ptr<ko::TickSource> source);
  void detachTickSource(const void* loop);

  // The clock, in microseconds of a steady clock. Tests inject their own
  // clock; an empty function restores std::chrono::steady_clock.
  void setClock(std::function<std::int64_t()> nowMicroseconds);
  std::int64_t now() const;

 private:
  friend class Timer;
  void _addEntry(const std::shared_ptr<TimerEntry>& entry);
  void _removeEntry(const TimerEntry* entry);
  // Makes the first attached source the ticking one while the service runs,
  // none otherwise, and destroys the detached ones. Called without the
  // sources' lock; a call made while another one is switching leaves the
  // switch to that one, which looks again before it returns.
  void _switchTickSource();

  mutable std::mutex mutex_;
  bool running_{false};
  bool ticking_{false};
  std::vector<std::shared_ptr<TimerEntry>> timers_;
  std::vector<std::shared_ptr<TimerEntry>> dueScratch_;
  std::function<std::int64_t()> clock_;

  struct AttachedSource
  {
    std::unique_ptr<ko::TickSource> source;
    int count;
  };
  // Guards the four members below; never held while a source is called.
  std::mutex sourcesMutex_;
  std::vector<AttachedSource> sources_;
  // Detached, waiting to be stopped and destroyed by the switching call.
  std::vector<std::unique_ptr<ko::TickSource>> retired_;
  ko::TickSource* activeSource_{nullptr};
  bool switching_{false};
  bool switchAgain_{false};
};

class Timer
{
 public:
  Timer();
  ~Timer();
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  // Calls the callback every periodMs, measured from now; restarts a running timer.
  void start(std::function<void()> callback, std::int64_t periodMs);
  // One call, on the first tick at least periodMs from now.
  void callOnce(std::function<void()> callback, std::int64_t periodMs);
  // Moves the next call to the first tick at least delayMs after the next
  // tick that finds this timer active.
  void postpone(std::int64_t delayMs);
  void stop();
  bool isActive() const;

 private:
  void _arm(std::function<void()> callback, std::int64_t periodMs, std::int32_t calls);

  SharedInstanceRef<Timers> service_;
  std::shared_ptr<TimerEntry> entry_;
};

namespace ko
{
using ::Timer;
using ::Timers;
}  // namespace ko
