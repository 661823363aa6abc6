/*
 * Implements the test event list, parameter value queue and parameter change set over plain
 * vectors. Tests fill them through noteOn, noteOff and ParameterChanges::add, and a processor
 * reads them back through the interface getters, which check every index against the stored count.
 * ParameterChanges::add goes through addParameterData, so each parameter ID maps to a single
 * queue. All three answer queryInterface through queryOne, which hands out the object itself
 * without taking a reference, in keeping with their no-op reference counting.
 */
#include "support/TestEvents.h"

#include <cstring>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace ko {
namespace test {

namespace {

template <typename Interface>
tresult queryOne(Interface* self, const TUID iid, void** obj)
{
  // Accepts the base interface and the one interface the class implements. Any other ID clears
  // *obj and reports kNoInterface, so a caller never keeps a stale pointer.
  if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) ||
      FUnknownPrivate::iidEqual(iid, Interface::iid)) {
    *obj = self;
    return kResultOk;
  }
  *obj = nullptr;
  return kNoInterface;
}

}  // namespace

void EventList::noteOn(int32 offset, int16 pitch, float velocity, int16 channel)
{
  // Value-initialising the event zeroes every field this function does not set.
  Event e{};
  e.busIndex = 0;
  e.sampleOffset = offset;
  e.type = Event::kNoteOnEvent;
  e.noteOn.channel = channel;
  e.noteOn.pitch = pitch;
  e.noteOn.velocity = velocity;
  // A noteId of -1 marks the note as having no ID, so a processor has to pair the note-off by
  // pitch and channel.
  e.noteOn.noteId = -1;
  events.push_back(e);
}

void EventList::noteOff(int32 offset, int16 pitch, int16 channel)
{
  Event e{};
  e.busIndex = 0;
  e.sampleOffset = offset;
  e.type = Event::kNoteOffEvent;
  e.noteOff.channel = channel;
  e.noteOff.pitch = pitch;
  // Note-offs are always sent with zero release velocity.
  e.noteOff.velocity = 0.f;
  e.noteOff.noteId = -1;
  events.push_back(e);
}

int32 PLUGIN_API EventList::getEventCount() { return static_cast<int32>(events.size()); }

tresult PLUGIN_API EventList::getEvent(int32 index, Event& e)
{
  // Negative indices, and indices at or past the count, return kInvalidArgument and leave e
  // untouched.
  if (index < 0 || index >= static_cast<int32>(events.size()))
    return kInvalidArgument;
  e = events[static_cast<size_t>(index)];
  return kResultOk;
}

tresult PLUGIN_API EventList::addEvent(Event& e)
{
  events.push_back(e);
  return kResultOk;
}

tresult PLUGIN_API EventList::queryInterface(const TUID iid, void** obj)
{
  return queryOne<IEventList>(this, iid, obj);
}

int32 PLUGIN_API ParamValueQueue::getPointCount() { return static_cast<int32>(points.size()); }

tresult PLUGIN_API ParamValueQueue::getPoint(int32 index, int32& sampleOffset, ParamValue& value)
{
  // A queue set failing refuses every index with kResultFalse, even valid ones, just as it refuses
  // out-of-range indices. In both cases the outputs are left unchanged.
  if (failing || index < 0 || index >= static_cast<int32>(points.size()))
    return kResultFalse;
  sampleOffset = points[static_cast<size_t>(index)].first;
  value = points[static_cast<size_t>(index)].second;
  return kResultOk;
}

tresult PLUGIN_API ParamValueQueue::addPoint(int32 sampleOffset, ParamValue value, int32& index)
{
  // The new point's index is the count before appending, e.g. 0 for the first point. Points are
  // not sorted by offset.
  index = static_cast<int32>(points.size());
  points.emplace_back(sampleOffset, value);
  return kResultOk;
}

tresult PLUGIN_API ParamValueQueue::queryInterface(const TUID iid, void** obj)
{
  return queryOne<IParamValueQueue>(this, iid, obj);
}

ParamValueQueue* ParameterChanges::add(ParamID id, int32 offset, ParamValue value)
{
  int32 index = 0;
  // addParameterData only ever stores ParamValueQueue objects, so the downcast is to the type it
  // actually holds.
  auto* queue = static_cast<ParamValueQueue*>(addParameterData(id, index));
  int32 pointIndex = 0;
  queue->addPoint(offset, value, pointIndex);
  return queue;
}

int32 PLUGIN_API ParameterChanges::getParameterCount() { return static_cast<int32>(queues.size()); }

IParamValueQueue* PLUGIN_API ParameterChanges::getParameterData(int32 index)
{
  if (index < 0 || index >= static_cast<int32>(queues.size()))
    return nullptr;
  return queues[static_cast<size_t>(index)].get();
}

IParamValueQueue* PLUGIN_API ParameterChanges::addParameterData(const ParamID& id, int32& index)
{
  for (size_t i = 0; i < queues.size(); ++i)
    if (queues[i]->getParameterId() == id) {
      index = static_cast<int32>(i);
      return queues[i].get();
    }
  queues.push_back(std::make_unique<ParamValueQueue>(id));
  // A new queue goes at the end, so earlier queue indices stay valid until clear().
  index = static_cast<int32>(queues.size() - 1);
  return queues.back().get();
}

tresult PLUGIN_API ParameterChanges::queryInterface(const TUID iid, void** obj)
{
  return queryOne<IParameterChanges>(this, iid, obj);
}

}  // namespace test
}  // namespace ko
