#include "processor/ProcessorHandover.h"

#include <algorithm>

namespace ko
{

void MidiLearnMap::setCandidates(std::vector<size_t> positions)
{
  std::sort(positions.begin(), positions.end());
  positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
  candidates = std::move(positions);
  controllers.reset(new std::atomic<int32_t>[candidates.size()]);
  for (size_t i = 0; i < candidates.size(); ++i)
    controllers[i].store(-1, std::memory_order_relaxed);
}

bool MidiLearnMap::assign(size_t position, int controller)
{
  if (controller < 0 || controller >= kMidiControllerSlots)
    return false;
  const auto it = std::lower_bound(candidates.begin(), candidates.end(), position);
  if (it == candidates.end() || *it != position)
    return false;
  controllers[static_cast<size_t>(it - candidates.begin())].store(controller,
                                                                  std::memory_order_release);
  return true;
}

int MidiLearnMap::controllerOf(size_t position) const
{
  const auto it = std::lower_bound(candidates.begin(), candidates.end(), position);
  if (it == candidates.end() || *it != position)
    return -1;
  return controllers[static_cast<size_t>(it - candidates.begin())].load(std::memory_order_acquire);
}

std::vector<size_t> MidiLearnMap::learnedTo(int slot) const
{
  std::vector<size_t> out;
  forEachLearned(slot, [&](size_t p) { out.push_back(p); });
  return out;
}

bool LearnReportQueue::push(uint32_t controller)
{
  const uint32_t w = writeIndex.load(std::memory_order_relaxed);
  const uint32_t r = readIndex.load(std::memory_order_acquire);
  if (w - r >= kCapacity)
    return false;
  slots[w % kCapacity].store(controller, std::memory_order_relaxed);
  writeIndex.store(w + 1, std::memory_order_release);
  return true;
}

bool LearnReportQueue::pop(uint32_t& controller)
{
  const uint32_t r = readIndex.load(std::memory_order_relaxed);
  const uint32_t w = writeIndex.load(std::memory_order_acquire);
  if (w == r)
    return false;
  controller = slots[r % kCapacity].load(std::memory_order_relaxed);
  readIndex.store(r + 1, std::memory_order_release);
  return true;
}

void ParameterHandover::resize(size_t parameterCount)
{
  count = parameterCount;
  values.reset(new std::atomic<float>[count]);
  posted.reset(new std::atomic<uint8_t>[count]);
  for (size_t i = 0; i < count; ++i)
  {
    values[i].store(0.f, std::memory_order_relaxed);
    posted[i].store(0, std::memory_order_relaxed);
  }
  anyPosted.store(false, std::memory_order_relaxed);
}

void ParameterHandover::post(size_t position, float value)
{
  if (position >= count)
    return;
  values[position].store(value, std::memory_order_relaxed);
  posted[position].store(1, std::memory_order_release);
  anyPosted.store(true, std::memory_order_release);
}

TuningHandover::~TuningHandover()
{
  delete pending.exchange(nullptr);
  delete retired.exchange(nullptr);
}

void TuningHandover::post(std::unique_ptr<Scale> scale)
{
  delete retired.exchange(nullptr, std::memory_order_acq_rel);
  delete pending.exchange(scale.release(), std::memory_order_acq_rel);
}

bool TuningHandover::takeInto(Scale& target)
{
  if (!pending.load(std::memory_order_acquire))
    return false;
  // Only one object waits to be freed; while it does, the new one waits too.
  if (retired.load(std::memory_order_acquire))
    return false;
  Scale* s = pending.exchange(nullptr, std::memory_order_acq_rel);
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
  retired.store(s, std::memory_order_release);
  return true;
}

}  // namespace ko
