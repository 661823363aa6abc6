#pragma once
// Hand-overs between the host's main thread and the audio thread of the
// processor, all fixed-size and lock-free: the learn table of MIDI
// controllers, the queue of learn reports for the controller, and the
// per-parameter values that one thread changed for the other.

#include "params/MidiSizes.h"
#include "processor/dsp/Scale.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace ko
{

// Which MIDI controller drives each learn input. Slots are controller numbers
// 0 ... 129 (any channel); a learn input follows at most one of them. The
// main thread assigns, the audio thread reads; nothing is copied or allocated
// after construction.
class MidiLearnMap
{
 public:
  // The positions (ascending) that may ever be learned: the learn inputs.
  void setCandidates(std::vector<size_t> positions);

  // Main thread: the learn input at position follows controller from now on
  // (and no other). False when position is no learn input or the controller
  // is out of range.
  bool assign(size_t position, int controller);

  // The controller the position follows, or -1.
  int controllerOf(size_t position) const;

  // Calls f(position) for every learn input that follows slot, in ascending
  // order of position. Audio thread; allocates nothing.
  template <typename F>
  void forEachLearned(int slot, F&& f) const
  {
    for (size_t i = 0; i < candidates_.size(); ++i)
      if (controllers_[i].load(std::memory_order_acquire) == slot)
        f(candidates_[i]);
  }

  // The positions following slot, ascending (for the main thread and tests).
  std::vector<size_t> learnedTo(int slot) const;

 private:
  std::vector<size_t> candidates_;
  std::unique_ptr<std::atomic<int32_t>[]> controllers_;
};

// Controller numbers reported by the audio thread in learn mode, sent to the
// controller from the main thread. One writer, one reader; a full queue drops
// the newest number.
class LearnReportQueue
{
 public:
  static constexpr uint32_t kCapacity = 256;

  bool push(uint32_t controller);  // audio thread
  bool pop(uint32_t& controller);  // main thread

 private:
  std::atomic<uint32_t> slots_[kCapacity] = {};
  std::atomic<uint32_t> writeIndex_{0};
  std::atomic<uint32_t> readIndex_{0};
};

// Per-parameter float values that one thread hands to the other: the last
// value posted for a parameter wins, nothing can overflow, and the taker
// scans only when something was posted. One poster and one taker per
// direction.
class ParameterHandover
{
 public:
  void resize(size_t parameterCount);
  size_t size() const { return count_; }

  void post(size_t position, float value);

  // Calls f(position, value) for every parameter posted since the last take.
  template <typename F>
  void take(F&& f)
  {
    if (!anyPosted_.exchange(false, std::memory_order_acq_rel))
      return;
    for (size_t i = 0; i < count_; ++i)
      if (posted_[i].exchange(0, std::memory_order_acq_rel))
        f(i, values_[i].load(std::memory_order_relaxed));
  }

 private:
  size_t count_ = 0;
  std::unique_ptr<std::atomic<float>[]> values_;
  std::unique_ptr<std::atomic<uint8_t>[]> posted_;
  std::atomic<bool> anyPosted_{false};
};

// Tunings loaded on the main thread for the audio thread. The main thread
// posts a finished Scale; the audio thread takes it at the start of a block
// and copies its tables; the object goes back to the main thread, which frees
// it on its next post (or with the hand-over).
class TuningHandover
{
 public:
  TuningHandover() = default;
  ~TuningHandover();
  TuningHandover(const TuningHandover&) = delete;
  TuningHandover& operator=(const TuningHandover&) = delete;

  void post(std::unique_ptr<Scale> scale);  // main thread
  // Audio thread: copies a posted tuning's tables into target (no
  // allocation); false when nothing was posted.
  bool takeInto(Scale& target);

 private:
  std::atomic<Scale*> pending_{nullptr};
  std::atomic<Scale*> retired_{nullptr};
};

}  // namespace ko
