/*
 * Lock-free hand-overs between the main thread and the audio thread. The learn map binary-searches
 * a sorted candidate list that holds one atomic controller number per learn input. The report
 * queue is a one-writer, one-reader ring whose unsigned indices only grow. Tunings pass as Scale
 * objects through two atomic pointers: the audio thread copies their tables and never frees one.
 */
#include "processor/ProcessorHandover.h"

#include <algorithm>

namespace ko
{

void MidiLearnMap::setCandidates(std::vector<size_t> positions)
{
  std::sort(positions.begin(), positions.end());
  // Sorted and unique, so lookups can binary-search: {7, 3, 7} becomes {3, 7}.
  positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
  candidates_ = std::move(positions);
  // Every earlier assignment is dropped; each candidate starts at -1, no controller.
  controllers_.reset(new std::atomic<int32_t>[candidates_.size()]);
  for (size_t i = 0; i < candidates_.size(); ++i)
    controllers_[i].store(-1, std::memory_order_relaxed);
}

bool MidiLearnMap::assign(size_t position, int controller)
{
  if (controller < 0 || controller >= kMidiControllerSlots)
    return false;
  const auto it = std::lower_bound(candidates_.begin(), candidates_.end(), position);
  // A position that is no candidate changes nothing.
  if (it == candidates_.end() || *it != position)
    return false;
  controllers_[static_cast<size_t>(it - candidates_.begin())].store(controller,
                                                                    std::memory_order_release);
  return true;
}

int MidiLearnMap::controllerOf(size_t position) const
{
  const auto it = std::lower_bound(candidates_.begin(), candidates_.end(), position);
  if (it == candidates_.end() || *it != position)
    return -1;
  return controllers_[static_cast<size_t>(it - candidates_.begin())].load(
      std::memory_order_acquire);
}

std::vector<size_t> MidiLearnMap::learnedTo(int slot) const
{
  std::vector<size_t> out;
  forEachLearned(slot, [&](size_t p) { out.push_back(p); });
  return out;
}

bool LearnReportQueue::push(uint32_t controller)
{
  const uint32_t w = writeIndex_.load(std::memory_order_relaxed);
  const uint32_t r = readIndex_.load(std::memory_order_acquire);
  // The indices count all pushes and pops, and unsigned subtraction gives the fill across wrap: w
  // 3 and r 4294967295 give 4. Because 256 divides 2^32, the slot index stays steady across that
  // wrap.
  if (w - r >= kCapacity)
    return false;
  slots_[w % kCapacity].store(controller, std::memory_order_relaxed);
  writeIndex_.store(w + 1, std::memory_order_release);
  return true;
}

bool LearnReportQueue::pop(uint32_t& controller)
{
  const uint32_t r = readIndex_.load(std::memory_order_relaxed);
  const uint32_t w = writeIndex_.load(std::memory_order_acquire);
  if (w == r)
    return false;
  controller = slots_[r % kCapacity].load(std::memory_order_relaxed);
  // The slot goes back to the writer only after it was read.
  readIndex_.store(r + 1, std::memory_order_release);
  return true;
}

void ParameterHandover::resize(size_t parameterCount)
{
  count_ = parameterCount;
  values_.reset(new std::atomic<float>[count_]);
  posted_.reset(new std::atomic<uint8_t>[count_]);
  for (size_t i = 0; i < count_; ++i)
  {
    values_[i].store(0.f, std::memory_order_relaxed);
    posted_[i].store(0, std::memory_order_relaxed);
  }
  anyPosted_.store(false, std::memory_order_relaxed);
}

void ParameterHandover::post(size_t position, float value)
{
  if (position >= count_)
    return;
  values_[position].store(value, std::memory_order_relaxed);
  // The flag is stored after the value, so the taker's exchange of the flag sees this value;
  // posting twice before a take keeps the last.
  posted_[position].store(1, std::memory_order_release);
  anyPosted_.store(true, std::memory_order_release);
}

TuningHandover::~TuningHandover()
{
  delete pending_.exchange(nullptr);
  delete retired_.exchange(nullptr);
}

void TuningHandover::post(std::unique_ptr<Scale> scale)
{
  // The tuning the audio thread retired is freed here, on the main thread.
  delete retired_.exchange(nullptr, std::memory_order_acq_rel);
  delete pending_.exchange(scale.release(), std::memory_order_acq_rel);
}

bool TuningHandover::takeInto(Scale& target)
{
  if (!pending_.load(std::memory_order_acquire))
    return false;
  // Only one object waits to be freed; while it does, the new one waits too.
  if (retired_.load(std::memory_order_acquire))
    return false;
  // The exchange claims the object; if a post replaced it since the check, the newer one is taken.
  Scale* s = pending_.exchange(nullptr, std::memory_order_acq_rel);
  if (!s)
    return false;
  target.mapSize = s->mapSize;
  target.middleNote = s->middleNote;
  target.referenceNote = s->referenceNote;
  target.referenceFrequency = s->referenceFrequency;
  target.octaveDegree = s->octaveDegree;
  target.ratioCount = s->ratioCount;
  std::copy(std::begin(s->keyMap), std::end(s->keyMap), std::begin(target.keyMap));
  std::copy(std::begin(s->ratios), std::end(s->ratios), std::begin(target.ratios));
  std::copy(std::begin(s->pitchRatios), std::end(s->pitchRatios), std::begin(target.pitchRatios));
  // Handed back for the next post or the destructor to free.
  retired_.store(s, std::memory_order_release);
  return true;
}

}  // namespace ko
