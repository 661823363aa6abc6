/*
 * Implements the host-owned event list, parameter value queue and parameter change set handed to a
 * processor for one block. Each answers queryInterface only for its own interface and FUnknown,
 * and none counts references, so the host must keep them alive while the processor uses them.
 * HostParameterChanges owns one HostParamQueue per parameter id, and all its queues share the
 * point order chosen at construction.
 */
#include "HostEvents.h"

#include <algorithm>

namespace ziruhost
{

namespace
{

// Hands out the object itself for its interface or FUnknown; any other iid sets *obj to null.
template <typename Interface>
tresult answer(Interface* self, const TUID iid, void** obj)
{
  if (!obj)
    return kInvalidArgument;
  if (FUnknownPrivate::iidEqual(iid, Interface::iid) ||
      FUnknownPrivate::iidEqual(iid, FUnknown::iid))
  {
    *obj = self;
    return kResultOk;
  }
  *obj = nullptr;
  return kNoInterface;
}

}  // namespace

void HostEventList::noteOn(int32 offset, int16 pitch, float velocity, int16 channel)
{
  Event e{};
  e.busIndex = 0;
  e.sampleOffset = offset;
  e.type = Event::kNoteOnEvent;
  e.noteOn.channel = channel;
  e.noteOn.pitch = pitch;
  e.noteOn.velocity = velocity;
  // Events go to bus 0 with note id -1; the note off carries velocity 0.
  e.noteOn.noteId = -1;
  events_.push_back(e);
}

void HostEventList::noteOff(int32 offset, int16 pitch, int16 channel)
{
  Event e{};
  e.busIndex = 0;
  e.sampleOffset = offset;
  e.type = Event::kNoteOffEvent;
  e.noteOff.channel = channel;
  e.noteOff.pitch = pitch;
  e.noteOff.velocity = 0.f;
  e.noteOff.noteId = -1;
  events_.push_back(e);
}

tresult PLUGIN_API HostEventList::getEvent(int32 index, Event& e)
{
  if (index < 0 || static_cast<std::size_t>(index) >= events_.size())
    return kInvalidArgument;
  e = events_[static_cast<std::size_t>(index)];
  return kResultOk;
}

tresult PLUGIN_API HostEventList::addEvent(Event& e)
{
  events_.push_back(e);
  return kResultOk;
}

tresult PLUGIN_API HostEventList::queryInterface(const TUID iid, void** obj)
{
  return answer<IEventList>(this, iid, obj);
}

tresult PLUGIN_API HostParamQueue::getPoint(int32 index, int32& sampleOffset, ParamValue& value)
{
  // A failing queue reports failure even for valid indices, before the bounds check.
  if (failing_)
    return kResultFalse;
  if (index < 0 || static_cast<std::size_t>(index) >= points_.size())
    return kInvalidArgument;
  sampleOffset = points_[static_cast<std::size_t>(index)].first;
  value = points_[static_cast<std::size_t>(index)].second;
  return kResultOk;
}

tresult PLUGIN_API HostParamQueue::addPoint(int32 sampleOffset, ParamValue value, int32& index)
{
  if (order_ == PointOrder::kAsAdded)
  {
    index = static_cast<int32>(points_.size());
    points_.emplace_back(sampleOffset, value);
    return kResultOk;
  }
  // kByOffset keeps points sorted: with points at 0 and 64, adding 32 inserts it at index 1;
  // adding 64 again then replaces that point's value and returns index 2.
  auto it = std::find_if(points_.begin(), points_.end(),
                         [&](const auto& p) { return p.first >= sampleOffset; });
  if (it != points_.end() && it->first == sampleOffset)
    it->second = value;
  else
    it = points_.insert(it, {sampleOffset, value});
  index = static_cast<int32>(it - points_.begin());
  return kResultOk;
}

tresult PLUGIN_API HostParamQueue::queryInterface(const TUID iid, void** obj)
{
  return answer<IParamValueQueue>(this, iid, obj);
}

HostParamQueue* HostParameterChanges::add(ParamID id, int32 offset, ParamValue value)
{
  int32 index = 0;
  // The cast holds because addParameterData only ever stores HostParamQueue objects.
  auto* queue = static_cast<HostParamQueue*>(addParameterData(id, index));
  int32 pointIndex = 0;
  queue->addPoint(offset, value, pointIndex);
  return queue;
}

IParamValueQueue* PLUGIN_API HostParameterChanges::getParameterData(int32 index)
{
  if (index < 0 || static_cast<std::size_t>(index) >= queues_.size())
    return nullptr;
  return queues_[static_cast<std::size_t>(index)].get();
}

IParamValueQueue* PLUGIN_API HostParameterChanges::addParameterData(const ParamID& id, int32& index)
{
  // Linear search by id, so each parameter gets at most one queue and repeated adds merge into it.
  for (std::size_t i = 0; i < queues_.size(); ++i)
  {
    if (queues_[i]->getParameterId() == id)
    {
      index = static_cast<int32>(i);
      return queues_[i].get();
    }
  }
  queues_.push_back(std::make_unique<HostParamQueue>(id, order_));
  index = static_cast<int32>(queues_.size() - 1);
  return queues_.back().get();
}

tresult PLUGIN_API HostParameterChanges::queryInterface(const TUID iid, void** obj)
{
  return answer<IParameterChanges>(this, iid, obj);
}

}  // namespace ziruhost
