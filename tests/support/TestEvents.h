/*
 * Each class implements one SDK interface over a vector, plus helpers that let a test fill it.
 * EventList and ParamValueQueue keep their items in the order added. ParameterChanges owns its
 * queues and hands out raw pointers to them. addRef and release return 1 and never delete, so each
 * object lives exactly as long as the test variable that owns it, and pointers a processor keeps
 * past that dangle.
 */
#pragma once
// Host-side event lists and parameter changes for driving a processor in tests.

#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"

#include <atomic>
#include <memory>
#include <utility>
#include <vector>

namespace ko {
namespace test {

// Plain reference counting for objects the test owns on the stack or in a
// unique_ptr: release never deletes.
#define KO_TEST_FUNKNOWN_NOREFCOUNT                                   \
  Steinberg::uint32 PLUGIN_API addRef() override { return 1; }       \
  Steinberg::uint32 PLUGIN_API release() override { return 1; }

class EventList : public Steinberg::Vst::IEventList
{
public:
  // Reserves room for `reserve` events up front. More events still fit, with the vector growing.
  explicit EventList(size_t reserve = 512) { events.reserve(reserve); }

  // Drops the events but keeps the reserved capacity, so the list can be refilled for the next
  // block.
  void clear() { events.clear(); }
  void noteOn(Steinberg::int32 offset, Steinberg::int16 pitch, float velocity,
              Steinberg::int16 channel = 0);
  void noteOff(Steinberg::int32 offset, Steinberg::int16 pitch, Steinberg::int16 channel = 0);
  // Copies a fully built event as is, for event types or bus indices the note helpers don't
  // produce.
  void add(const Steinberg::Vst::Event& e) { events.push_back(e); }
  size_t size() const { return events.size(); }

  Steinberg::int32 PLUGIN_API getEventCount() override;
  Steinberg::tresult PLUGIN_API getEvent(Steinberg::int32 index, Steinberg::Vst::Event& e) override;
  Steinberg::tresult PLUGIN_API addEvent(Steinberg::Vst::Event& e) override;

  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
  // addRef and release are no-ops returning 1, so handing this object to a processor never frees
  // it.
  KO_TEST_FUNKNOWN_NOREFCOUNT

private:
  // Events in insertion order; getEvent indexes straight into this vector.
  std::vector<Steinberg::Vst::Event> events;
};

class ParamValueQueue : public Steinberg::Vst::IParamValueQueue
{
public:
  explicit ParamValueQueue(Steinberg::Vst::ParamID id) : paramId(id) { points.reserve(64); }

  // A queue whose getPoint fails (a broken host queue).
  void setFailing(bool fail) { failing = fail; }

  // Fixed at construction; ParameterChanges matches queues by this ID.
  Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return paramId; }
  Steinberg::int32 PLUGIN_API getPointCount() override;
  Steinberg::tresult PLUGIN_API getPoint(Steinberg::int32 index, Steinberg::int32& sampleOffset,
                                         Steinberg::Vst::ParamValue& value) override;
  Steinberg::tresult PLUGIN_API addPoint(Steinberg::int32 sampleOffset,
                                         Steinberg::Vst::ParamValue value,
                                         Steinberg::int32& index) override;

  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
  KO_TEST_FUNKNOWN_NOREFCOUNT

private:
  Steinberg::Vst::ParamID paramId;
  // Pairs of sample offset and value, in the order they were added.
  std::vector<std::pair<Steinberg::int32, Steinberg::Vst::ParamValue>> points;
  // When set, getPoint fails for every index while getPointCount still reports the stored points.
  bool failing = false;
};

class ParameterChanges : public Steinberg::Vst::IParameterChanges
{
public:
  ParameterChanges() { queues.reserve(64); }

  // Destroys every queue, so any pointer returned earlier by add or addParameterData dangles
  // afterwards.
  void clear() { queues.clear(); }
  // Adds one point to the parameter's queue (created on first use).
  ParamValueQueue* add(Steinberg::Vst::ParamID id, Steinberg::int32 offset,
                       Steinberg::Vst::ParamValue value);

  Steinberg::int32 PLUGIN_API getParameterCount() override;
  Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData(Steinberg::int32 index) override;
  Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData(const Steinberg::Vst::ParamID& id,
                                                                Steinberg::int32& index) override;

  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
  KO_TEST_FUNKNOWN_NOREFCOUNT

private:
  // unique_ptr keeps each queue at a fixed address while the vector grows, so pointers handed out
  // earlier stay valid until clear().
  std::vector<std::unique_ptr<ParamValueQueue>> queues;
};

}  // namespace test
}  // namespace ko
