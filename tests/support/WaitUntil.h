#pragma once
// Waiting in a test for what another thread, a worker, the X server or GL
// does. The test names the condition it waits for and the step that lets it
// come about (a pump of the host's loop, a tick, a frame); the step runs
// until the condition holds or a deadline in real time has passed. The
// deadline is generous, long enough for a sanitizer build on a loaded
// machine: a test that passes never waits for it, and one that fails says so
// after at most that long. Never wait on a count of pumps or a fixed sleep;
// how long something takes belongs in a benchmark.
//
// Calls done and step on the caller's thread only.

#include <chrono>
#include <thread>
#include <type_traits>
#include <utility>

namespace ko
{
namespace test
{
// How long a test waits for a condition before it fails.
constexpr std::chrono::seconds kWaitDeadline{60};

// Runs step until done() holds (true) or `deadline` of real time has
// passed (false, with done() checked once more). done is checked before
// the first step. Between steps the thread sleeps a millisecond, leaving
// the processors to the threads and processes the test waits for.
template <typename Done, typename Step, typename = std::enable_if_t<std::is_invocable_v<Step&>>>
bool waitUntil(Done&& done, Step&& step,
               std::chrono::steady_clock::duration deadline = kWaitDeadline)
{
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (!done())
  {
    if (std::chrono::steady_clock::now() >= end)
      return done();
    step();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// The same with nothing to step: for a condition another thread brings about.
template <typename Done>
bool waitUntil(Done&& done, std::chrono::steady_clock::duration deadline = kWaitDeadline)
{
  return waitUntil(
      std::forward<Done>(done), [] {}, deadline);
}
}  // namespace test
}  // namespace ko
