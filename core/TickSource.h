#pragma once
// What drives the timer service: a loop of the program that calls
// Timers::tick at a fixed interval on the main thread (a host's run loop,
// say). The service asks one source at a time to tick it.

class Timers;

namespace ko
{

class TickSource
{
 public:
  virtual ~TickSource() = default;

  // Calls service.tick() every intervalMs from now on, on the main thread;
  // false when the loop refuses.
  virtual bool startTicking(Timers& service, int intervalMs) = 0;
  // After this returns no tick of this source reaches the service.
  virtual void stopTicking() = 0;
  // The loop this source drives: two sources of one loop are the same
  // source attached twice.
  virtual const void* loop() const = 0;
};

}  // namespace ko
