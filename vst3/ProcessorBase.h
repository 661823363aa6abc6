#pragma once
// Our audio-processor layer over the SDK's Component: audio and event buses,
// the process setup and the IAudioProcessor / IProcessContextRequirements
// interfaces. Plug-in processors derive from it and override what they need.
// Main thread for setup, buses and state (adding a bus allocates); the
// derived class's process runs on the audio thread.

#include "public.sdk/source/vst/vstcomponent.h"
#include "public.sdk/source/vst/vstbus.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"

namespace Steinberg
{
namespace Vst
{
namespace ziru
{

class ProcessorBase : public Component, public IAudioProcessor, public IProcessContextRequirements
{
 public:
  ProcessorBase();

  // Bus helpers (the bus lists own the new bus; the result stays valid until
  // the buses are removed).
  AudioBus* addAudioOutput(const TChar* name, SpeakerArrangement arrangement, BusType type = kMain,
                           int32 flags = BusInfo::kDefaultActive);
  EventBus* addEventInput(const TChar* name, int32 channels = 16, BusType type = kMain,
                          int32 flags = BusInfo::kDefaultActive);
  AudioBus* getAudioInput(int32 index);
  AudioBus* getAudioOutput(int32 index);

  const ProcessSetup& getProcessSetup() const { return processSetup_; }
  void setProcessContextRequirements(uint32 flags) { processContextRequirements_ = flags; }

  // IAudioProcessor
  tresult PLUGIN_API setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                        SpeakerArrangement* outputs, int32 numOuts) SMTG_OVERRIDE;
  tresult PLUGIN_API getBusArrangement(BusDirection dir, int32 index,
                                       SpeakerArrangement& arrangement) SMTG_OVERRIDE;
  tresult PLUGIN_API canProcessSampleSize(int32 symbolicSampleSize) SMTG_OVERRIDE;
  uint32 PLUGIN_API getLatencySamples() SMTG_OVERRIDE;
  tresult PLUGIN_API setupProcessing(ProcessSetup& setup) SMTG_OVERRIDE;
  tresult PLUGIN_API setProcessing(TBool state) SMTG_OVERRIDE;
  tresult PLUGIN_API process(ProcessData& data) SMTG_OVERRIDE;
  uint32 PLUGIN_API getTailSamples() SMTG_OVERRIDE;

  // IProcessContextRequirements
  uint32 PLUGIN_API getProcessContextRequirements() SMTG_OVERRIDE;

  OBJ_METHODS(ProcessorBase, Component)
  DEFINE_INTERFACES
  DEF_INTERFACE(IAudioProcessor)
  DEF_INTERFACE(IProcessContextRequirements)
  END_DEFINE_INTERFACES(Component)
  REFCOUNT_METHODS(Component)

 protected:
  ProcessSetup processSetup_;
  uint32 processContextRequirements_ = 0;
};

}  // namespace ziru
}  // namespace Vst
}  // namespace Steinberg
