#pragma once
// The process-wide timer service and its timers.
//
// Timers has one tick operation and two drivers for it: the host's run loop
// (Steinberg::Linux::IRunLoop, found through the editor's IPlugFrame or the
// host context) calls it every 16 ms on the main thread, and tests call
// Timers::tick themselves after moving an injected clock. No private thread
// ever runs a callback.
//
// Callbacks run with no lock of the service or of any Timer held, so a
// callback may create, start, stop or destroy any Timer, its own included.

#include "core/SharedInstance.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace Steinberg
{
class FUnknown;
namespace Linux
{
class IRunLoop;
}
}  // namespace Steinberg

class Timer;
struct TimerEntry;
class RunLoopTimerHandler;

class Timers
{
 public:
  static constexpr int kTickIntervalMs = 16;

  Timers();
  ~Timers();
  Timers(const Timers&) = delete;
  Timers& operator=(const Timers&) = delete;

  // Lets ticks call timers; with an attached run loop, asks it for a 16 ms
  // timer. Calling it again changes nothing.
  void start();
  // Stops ticking and gives the run-loop timer back. Called by the destructor.
  void stop();
  bool isRunning() const;

  // One tick: calls every active Timer whose period has elapsed, each at most
  // once. Does nothing until start() was called, and nothing when called from
  // inside a callback of a tick that is still running.
  void tick();

  // Host run loops. Several plug-in views may offer theirs; the service ticks
  // from the first one attached and moves to the next when it is detached.
  // The run loop is referenced (addRef) while attached.
  void attachRunLoop(Steinberg::Linux::IRunLoop* runLoop);
  void detachRunLoop(Steinberg::Linux::IRunLoop* runLoop);
  Steinberg::Linux::IRunLoop* activeRunLoop() const;
  // Attaches the run loop that an IPlugFrame or a host context offers, if
  // any; returns it (for detachRunLoop) or null.
  Steinberg::Linux::IRunLoop* attachRunLoopOf(Steinberg::FUnknown* frameOrContext);

  // The clock, in microseconds of a steady clock. Tests inject their own
  // clock; an empty function restores std::chrono::steady_clock.
  void setClock(std::function<std::int64_t()> nowMicroseconds);
  std::int64_t now() const;

 private:
  friend class Timer;
  void addEntry(const std::shared_ptr<TimerEntry>& entry);
  void removeEntry(const TimerEntry* entry);
  void updateRunLoopRegistration();

  mutable std::mutex mutex_;
  bool running_{false};
  bool ticking_{false};
  std::vector<std::shared_ptr<TimerEntry>> timers_;
  std::vector<std::shared_ptr<TimerEntry>> dueScratch_;
  std::function<std::int64_t()> clock_;

  struct AttachedRunLoop
  {
    Steinberg::Linux::IRunLoop* runLoop;
    int count;
  };
  std::vector<AttachedRunLoop> runLoops_;
  Steinberg::Linux::IRunLoop* registeredRunLoop_{nullptr};
  RunLoopTimerHandler* handler_{nullptr};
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
  void arm(std::function<void()> callback, std::int64_t periodMs, std::int32_t calls);

  SharedInstanceRef<Timers> service_;
  std::shared_ptr<TimerEntry> entry_;
};

namespace ko
{
using ::Timer;
using ::Timers;
}  // namespace ko
