#pragma once
// A small in-process host for tests: a host context that hands out messages
// and attribute lists, and a driver that takes a processor through its VST 3
// interfaces (initialize, bus arrangements, setup, activation, process).

#include "HostEvents.h"

#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsthostapplication.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"

#include <vector>

namespace ko
{
namespace test
{

// Plain reference counting for objects the test owns on the stack or in a
// unique_ptr: release never deletes.
#define KO_TEST_FUNKNOWN_NOREFCOUNT                                                                \
  Steinberg::uint32 PLUGIN_API addRef() override                                                   \
  {                                                                                                \
    return 1;                                                                                      \
  }                                                                                                \
  Steinberg::uint32 PLUGIN_API release() override                                                  \
  {                                                                                                \
    return 1;                                                                                      \
  }

class TestHostContext : public Steinberg::Vst::IHostApplication
{
 public:
  Steinberg::tresult PLUGIN_API getName(Steinberg::Vst::String128 name) override;
  Steinberg::tresult PLUGIN_API createInstance(Steinberg::TUID cid, Steinberg::TUID iid,
                                               void** obj) override;
  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
  KO_TEST_FUNKNOWN_NOREFCOUNT
};

// Drives one processor. The driver holds its own references; the processor
// is terminated and released when the driver goes.
class ProcessorDriver
{
 public:
  // Takes a new reference to the component and queries its processor interface.
  explicit ProcessorDriver(Steinberg::FUnknown* component);
  ~ProcessorDriver();
  ProcessorDriver(const ProcessorDriver&) = delete;
  ProcessorDriver& operator=(const ProcessorDriver&) = delete;

  Steinberg::Vst::IComponent* component() const { return comp_; }
  Steinberg::Vst::IAudioProcessor* processor() const { return proc_; }

  Steinberg::tresult initialize();
  Steinberg::tresult setupProcessing(double sampleRate, Steinberg::int32 maxBlock,
                                     Steinberg::int32 sampleSize = Steinberg::Vst::kSample32);
  Steinberg::tresult activate(bool on = true);
  Steinberg::tresult startProcessing(bool on = true);
  // initialize, stereo arrangement, setup, activate, start processing.
  bool bringUp(double sampleRate = 48000.0, Steinberg::int32 maxBlock = 16384);

  // Runs one block of `frames` samples into the output buffers (resized as
  // needed outside the measured path by reserve()).
  Steinberg::tresult process(Steinberg::int32 frames, bool withContext = true);
  // Makes the buffers big enough for blocks of up to `frames` samples.
  void reserve(Steinberg::int32 frames);

  // Fills the output buffers with a marker value before each block when set.
  void setOutputMarker(bool on, float marker = 12345.f)
  {
    markOutputs_ = on;
    markerValue_ = marker;
  }

  ziruhost::HostEventList events;
  // Points stay as a test adds them, in any order.
  ziruhost::HostParameterChanges changes{ziruhost::PointOrder::kAsAdded};
  Steinberg::Vst::ProcessContext context{};
  std::vector<float> left;
  std::vector<float> right;
  Steinberg::Vst::AudioBusBuffers outputBus{};
  Steinberg::int32 outputChannels = 2;  // what the host claims in the bus buffers
  bool nullBuffers = false;             // channel pointers null (an inactive bus)

 private:
  TestHostContext host_;
  Steinberg::Vst::IComponent* comp_ = nullptr;
  Steinberg::Vst::IAudioProcessor* proc_ = nullptr;
  bool initialized_ = false;
  bool active_ = false;
  bool processing_ = false;
  bool markOutputs_ = false;
  float markerValue_ = 0.f;
  float* channelPointers_[2] = {nullptr, nullptr};
};

}  // namespace test
}  // namespace ko
