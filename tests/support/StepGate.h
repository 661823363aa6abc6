#pragma once
// Holds a worker at one step until the test lets it go, so that a test can
// put the worker's end before or after what the main thread does (a frame, a
// popup opening, a poll) instead of hoping for an order. The worker calls
// the function step() returns with the number of its step; at the held step
// it waits until release. The gate's owner releases it when it goes, so a
// worker that is joined after the test's body never waits for ever; the
// function keeps what it shares with the owner alive past the owner.
//
// The function: any thread. reached, release: any thread.

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>

namespace ko
{
namespace test
{
class StepGate
{
 public:
  explicit StepGate(std::size_t held) : state_(std::make_shared<State>(held)) {}
  ~StepGate() { release(); }
  StepGate(const StepGate&) = delete;
  StepGate& operator=(const StepGate&) = delete;

  // What the worker calls at each step.
  std::function<void(std::size_t)> step() const
  {
    return [state = state_](std::size_t step)
    {
      std::unique_lock<std::mutex> lock(state->mutex);
      if (step != state->held || state->released)
        return;
      state->reached = true;
      state->changed.notify_all();
      state->changed.wait(lock, [&] { return state->released; });
    };
  }
  // True once the worker waits at the held step (and after).
  bool reached() const
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->reached;
  }
  void release()
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->released = true;
    state_->changed.notify_all();
  }

 private:
  struct State
  {
    explicit State(std::size_t step) : held(step) {}
    std::size_t held;
    std::mutex mutex;
    std::condition_variable changed;
    bool reached = false;
    bool released = false;
  };
  std::shared_ptr<State> state_;
};
}  // namespace test
}  // namespace ko
