#pragma once
// The instrument's VST 3 audio processor: buses, setup and activation, the
// process call with its transport, note events and parameter changes, and the
// host-block adapter that runs the engine in 64-sample vectors.

#include "processor/AudioContext.h"
#include "processor/AudioEffect.h"
#include "processor/Engine.h"
#include "processor/HostBlockAdapter.h"
#include "processor/SignalProcessor.h"
#include "processor/dsp/Scale.h"

#include "core/Actor.h"
#include "core/Geometry.h"
#include "core/Path.h"

#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace Steinberg {
namespace Vst {
namespace ziru {

class PluginProcessor : public AudioEffect, public ko::SignalProcessor, public ko::Actor
{
public:
  static constexpr int kMaxHostFrames = 16384;
  // The longest host block the adapter is ever sized for.
  static constexpr int kMaxAnnouncedFrames = 65536;
  static constexpr int kMidiChannels = 16;
  static constexpr int kMidiControllerSlots = 130;
  static constexpr uint32 kMidiControllerParameters = kMidiChannels * kMidiControllerSlots;
  // Host rates outside (0, kMaxSampleRate] are replaced (see setupProcessing).
  static constexpr int32 kDefaultSampleRate = 44100;
  static constexpr int32 kMaxSampleRate = 768000;

  PluginProcessor();
  ~PluginProcessor() override;

  static FUnknown* createInstance(void* context);

  // IPluginBase
  tresult PLUGIN_API initialize(FUnknown* context) SMTG_OVERRIDE;
  // IComponent
  tresult PLUGIN_API setActive(TBool state) SMTG_OVERRIDE;
  // IAudioProcessor
  tresult PLUGIN_API setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                        SpeakerArrangement* outputs, int32 numOuts) SMTG_OVERRIDE;
  tresult PLUGIN_API canProcessSampleSize(int32 symbolicSampleSize) SMTG_OVERRIDE;
  tresult PLUGIN_API setupProcessing(ProcessSetup& setup) SMTG_OVERRIDE;
  tresult PLUGIN_API setProcessing(TBool state) SMTG_OVERRIDE;
  tresult PLUGIN_API process(ProcessData& data) SMTG_OVERRIDE;

  // ko::Actor: messages from the controller arrive through notify.
  void handleMessage(Message message) override;

  // Note events of one host block of blockFrames samples into the converter.
  void processEvents(IEventList* events, int32 blockFrames);
  void processParameterChanges(IParameterChanges* changes);

  // MIDI controllers, channel pressure and pitch bend arrive as the 2080
  // parameters after the automatable ones: index = id - automatable count.
  void applyMidiControllerChange(uint32 index, int32 sampleOffset, double value);

  // The engine's work for one 64-sample vector: writes the context's two
  // output blocks.
  void processVector(ko::AudioContext& context);

  // Voices, reverb and audio context back to their idle state.
  void resetEngine();

  uint32 automatableCount() const { return static_cast<uint32>(automatableNames.size()); }

  std::atomic<bool> resetRequested{false};
  std::unique_ptr<ko::HostBlockAdapter> hostAdapter;
  std::unique_ptr<ko::AudioContext> audioContext;
  // The synthesis engine (voices, patcher, mix, reverb, output), built on the
  // parameter tree once it holds every parameter.
  std::unique_ptr<ko::Engine> engine;
  std::vector<ko::Path> automatableNames;
  std::vector<ko::Path> processorStateNames;
  ko::Scale tuning;
  // The host's floating-point mode during the last process call (restored
  // before the call returned).
  uint32 keptFPControl = 0;
  int32 sampleRate = 1;
  float inverseSampleRate = 1.f;

private:
  static void vectorCallback(ko::AudioContext& context, void* processor);
  void silenceOutputs(ProcessData& data);

  ko::Path bypassPath;
};

}  // namespace ziru
}  // namespace Vst
}  // namespace Steinberg
