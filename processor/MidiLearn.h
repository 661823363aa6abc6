#pragma once
// MIDI learn: which MIDI controller drives each parameter's learn input, the
// parameter being learned, and the controller numbers the audio thread
// reports while one is.
//
// Threads:
// - setUp: main thread, at construction.
// - setTarget, assign, sendReports: main thread, under the processor's
//   main-side lock; sendReports allocates host messages.
// - controllerMoved: audio thread; allocates nothing, takes no lock.
// - target, controllerOf, learnedTo: any thread (learnedTo allocates).

#include "processor/ControllerOutlet.h"
#include "processor/ProcessorHandover.h"

#include "core/Path.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Steinberg
{
namespace Vst
{
namespace ziru
{

class MidiLearn
{
 public:
  // The learn inputs are the parameters whose names end in "learn/input";
  // positions are indices into names.
  void setUp(const std::vector<ko::Path>& names);

  // The parameter at position is learned from now on; -1 ends learn mode.
  void setTarget(int32_t position) { target_.store(position, std::memory_order_release); }
  int32_t target() const { return target_.load(std::memory_order_acquire); }

  // The learn input at position follows controller 0 ... 129 (and no other)
  // from now on. False when position is no learn input or the controller is
  // out of range.
  bool assign(size_t position, int controller) { return map_.assign(position, controller); }
  int controllerOf(size_t position) const { return map_.controllerOf(position); }
  std::vector<size_t> learnedTo(int controller) const { return map_.learnedTo(controller); }

  // Audio thread: controller slot moved. In learn mode its number is queued
  // for the controller; then f(position) for every learn input following it,
  // in ascending order.
  template <typename F>
  void controllerMoved(int slot, F&& f)
  {
    if (target() >= 0)
      reports_.push(static_cast<uint32_t>(slot));
    map_.forEachLearned(slot, f);
  }

  // Every queued controller number as "set_prop/midi_learn_source", oldest
  // first.
  void sendReports(ControllerOutlet& outlet);

 private:
  ko::MidiLearnMap map_;
  ko::LearnReportQueue reports_;
  // Position of the parameter being learned, or -1.
  std::atomic<int32_t> target_{-1};
};

}  // namespace ziru
}  // namespace Vst
}  // namespace Steinberg
