#pragma once
// The host's side of a process call: the note events and parameter changes a
// host hands the processor for one block. Used by the command-line host and
// by the tests that drive a processor directly.

#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace ziruhost
{

using namespace Steinberg;
using namespace Steinberg::Vst;

// Objects the host keeps in place: reference counts are not used.
#define ZIRUHOST_NO_REFCOUNT                                                                       \
  uint32 PLUGIN_API addRef() override                                                              \
  {                                                                                                \
    return 1;                                                                                      \
  }                                                                                                \
  uint32 PLUGIN_API release() override                                                             \
  {                                                                                                \
    return 1;                                                                                      \
  }

class HostEventList : public IEventList
{
 public:
  explicit HostEventList(std::size_t reserve = 512) { events_.reserve(reserve); }

  void clear() { events_.clear(); }
  void add(const Event& e) { events_.push_back(e); }
  void noteOn(int32 offset, int16 pitch, float velocity, int16 channel = 0);
  void noteOff(int32 offset, int16 pitch, int16 channel = 0);
  std::size_t size() const { return events_.size(); }

  int32 PLUGIN_API getEventCount() override { return static_cast<int32>(events_.size()); }
  tresult PLUGIN_API getEvent(int32 index, Event& e) override;
  tresult PLUGIN_API addEvent(Event& e) override;
  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
  ZIRUHOST_NO_REFCOUNT

 private:
  std::vector<Event> events_;
};

// How a queue keeps the points added to it.
enum class PointOrder
{
  kByOffset,  // in time order; a point at an offset already held replaces it
  kAsAdded    // as added, repeats and all (tests hand a processor such queues)
};

class HostParamQueue : public IParamValueQueue
{
 public:
  HostParamQueue(ParamID paramId, PointOrder pointOrder) : id_(paramId), order_(pointOrder)
  {
    points_.reserve(64);
  }

  // A queue whose getPoint fails, as a broken host's does.
  void setFailing(bool fail) { failing_ = fail; }

  ParamID PLUGIN_API getParameterId() override { return id_; }
  int32 PLUGIN_API getPointCount() override { return static_cast<int32>(points_.size()); }
  tresult PLUGIN_API getPoint(int32 index, int32& sampleOffset, ParamValue& value) override;
  tresult PLUGIN_API addPoint(int32 sampleOffset, ParamValue value, int32& index) override;
  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
  ZIRUHOST_NO_REFCOUNT

 private:
  ParamID id_;
  PointOrder order_;
  std::vector<std::pair<int32, ParamValue>> points_;
  bool failing_ = false;
};

class HostParameterChanges : public IParameterChanges
{
 public:
  explicit HostParameterChanges(PointOrder pointOrder = PointOrder::kByOffset) : order_(pointOrder)
  {
    queues_.reserve(64);
  }

  void clear() { queues_.clear(); }
  // Adds one point to the parameter's queue (made on first use).
  HostParamQueue* add(ParamID id, int32 offset, ParamValue value);

  int32 PLUGIN_API getParameterCount() override { return static_cast<int32>(queues_.size()); }
  IParamValueQueue* PLUGIN_API getParameterData(int32 index) override;
  IParamValueQueue* PLUGIN_API addParameterData(const ParamID& id, int32& index) override;
  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
  ZIRUHOST_NO_REFCOUNT

 private:
  PointOrder order_;
  std::vector<std::unique_ptr<HostParamQueue>> queues_;
};

}  // namespace ziruhost
