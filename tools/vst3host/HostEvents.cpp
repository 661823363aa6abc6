#include "HostEvents.h"

#include <algorithm>

namespace ziruhost
{

namespace
{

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
  e.noteOn.noteId = -1;
  events.push_back(e);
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
  events.push_back(e);
}

tresult PLUGIN_API HostEventList::getEvent(int32 index, Event& e)
{
  if (index < 0 || static_cast<std::size_t>(index) >= events.size())
    return kInvalidArgument;
  e = events[static_cast<std::size_t>(index)];
  return kResultOk;
}

tresult PLUGIN_API HostEventList::addEvent(Event& e)
{
  events.push_back(e);
  return kResultOk;
}

tresult PLUGIN_API HostEventList::queryInterface(const TUID iid, void** obj)
{
  return answer<IEventList>(this, iid, obj);
}

tresult PLUGIN_API HostParamQueue::getPoint(int32 index, int32& sampleOffset, ParamValue& value)
{
  if (failing)
    return kResultFalse;
  if (index < 0 || static_cast<std::size_t>(index) >= points.size())
    return kInvalidArgument;
  sampleOffset = points[static_cast<std::size_t>(index)].first;
  value = points[static_cast<std::size_t>(index)].second;
  return kResultOk;
}

tresult PLUGIN_API HostParamQueue::addPoint(int32 sampleOffset, ParamValue value, int32& index)
{
  if (order == PointOrder::kAsAdded)
  {
    index = static_cast<int32>(points.size());
    points.emplace_back(sampleOffset, value);
    return kResultOk;
  }
  auto it = std::find_if(points.begin(), points.end(),
                         [&](const auto& p) { return p.first >= sampleOffset; });
  if (it != points.end() && it->first == sampleOffset)
    it->second = value;
  else
    it = points.insert(it, {sampleOffset, value});
  index = static_cast<int32>(it - points.begin());
  return kResultOk;
}

tresult PLUGIN_API HostParamQueue::queryInterface(const TUID iid, void** obj)
{
  return answer<IParamValueQueue>(this, iid, obj);
}

HostParamQueue* HostParameterChanges::add(ParamID id, int32 offset, ParamValue value)
{
  int32 index = 0;
  auto* queue = static_cast<HostParamQueue*>(addParameterData(id, index));
  int32 pointIndex = 0;
  queue->addPoint(offset, value, pointIndex);
  return queue;
}

IParamValueQueue* PLUGIN_API HostParameterChanges::getParameterData(int32 index)
{
  if (index < 0 || static_cast<std::size_t>(index) >= queues.size())
    return nullptr;
  return queues[static_cast<std::size_t>(index)].get();
}

IParamValueQueue* PLUGIN_API HostParameterChanges::addParameterData(const ParamID& id, int32& index)
{
  for (std::size_t i = 0; i < queues.size(); ++i)
  {
    if (queues[i]->getParameterId() == id)
    {
      index = static_cast<int32>(i);
      return queues[i].get();
    }
  }
  queues.push_back(std::make_unique<HostParamQueue>(id, order));
  index = static_cast<int32>(queues.size() - 1);
  return queues.back().get();
}

tresult PLUGIN_API HostParameterChanges::queryInterface(const TUID iid, void** obj)
{
  return answer<IParameterChanges>(this, iid, obj);
}

}  // namespace ziruhost
