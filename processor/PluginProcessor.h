#pragma once
// The instrument's VST 3 audio processor: buses, setup and activation, the
// process call with its transport, note events and parameter changes, the
// host-block adapter that runs the engine in 64-sample vectors, and the
// connection to the edit controller.
//
// Threads: process runs on the audio thread and allocates nothing and takes
// no lock. initialize, setupProcessing, setActive and setProcessing come from
// the host's main thread while no block runs. getState, setState, notify and
// the signal timer are main-side entries: hosts may call them from a thread
// of their own, so each holds the main-side lock (the audio thread never
// takes it). getTailSamples may come from any thread.

#include "params/MidiSizes.h"
#include "processor/ControllerOutlet.h"
#include "processor/MidiLearn.h"
#include "processor/ProcessorState.h"
#include "processor/SignalProcessor.h"
#include "processor/SignalPublisher.h"
#include "processor/dsp/Scale.h"
#include "processor/engine/Engine.h"
#include "processor/input/AudioContext.h"
#include "processor/input/HostBlockAdapter.h"
#include "vst3/ProcessorBase.h"

#include "core/Actor.h"
#include "core/Geometry.h"
#include "core/Message.h"
#include "core/Path.h"
#include "core/Timers.h"

#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace Steinberg
{
namespace Vst
{
namespace ziru
{

class PluginProcessor : public ProcessorBase,
                        public ko::SignalProcessor,
                        public ko::Actor,
                        private ControllerOutlet
{
 public:
  static constexpr int kMaxHostFrames = 16384;
  // The longest host block the adapter is ever sized for.
  static constexpr int kMaxAnnouncedFrames = 65536;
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
  tresult PLUGIN_API getState(IBStream* state) SMTG_OVERRIDE;
  tresult PLUGIN_API setState(IBStream* state) SMTG_OVERRIDE;
  // IAudioProcessor
  tresult PLUGIN_API setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                        SpeakerArrangement* outputs, int32 numOuts) SMTG_OVERRIDE;
  tresult PLUGIN_API canProcessSampleSize(int32 symbolicSampleSize) SMTG_OVERRIDE;
  tresult PLUGIN_API setupProcessing(ProcessSetup& setup) SMTG_OVERRIDE;
  tresult PLUGIN_API setProcessing(TBool state) SMTG_OVERRIDE;
  tresult PLUGIN_API process(ProcessData& data) SMTG_OVERRIDE;
  // The longest the output may ring after the last note at the current
  // settings, down to 60 dB below the note (see TailLength.h).
  uint32 PLUGIN_API getTailSamples() SMTG_OVERRIDE;
  // IConnectionPoint: commands from the controller ("set_param/...",
  // "learn_mode", "do/...", and "publish_signals" 1 or 0 while an editor
  // shows the published signals or no longer does).
  tresult PLUGIN_API notify(IMessage* message) SMTG_OVERRIDE;

  // ko::Actor: a command, under the main-side lock (notify decodes it).
  void handleMessage(Message message) override;

 private:
  friend class PluginProcessorProbe;

  // --- audio thread (PluginProcessor.cpp)
  // Note events of one host block of blockFrames samples into the converter
  // (blockFrames 0: a block that renders nothing).
  void _processEvents(IEventList* events, int32 blockFrames);
  // Host automation, and MIDI controller changes into the converter, of the
  // same block.
  void _processParameterChanges(IParameterChanges* changes, int32 blockFrames);
  // MIDI controllers, channel pressure and pitch bend arrive as the 2080
  // parameters_ after the automatable ones: index = id - automatable count;
  // sampleOffset lies inside the block.
  void _applyMidiControllerChange(uint32 index, int32 sampleOffset, double value);
  // Parameter values, tuning and protocol changed by the main thread.
  void _takeMainThreadChanges();
  static void _vectorCallback(ko::AudioContext& context, void* processor);
  // The engine's work for one 64-sample vector, then the published signals.
  void _processVector(ko::AudioContext& context);
  void _silenceOutputs(ProcessData& data);
  // Voices, reverb and audio context back to their idle state.
  void _resetEngine();
  uint32 _automatableCount() const { return static_cast<uint32>(automatableNames_.size()); }

  // --- main thread
  // The voice count to start with: "input/voices" of the main thread's values.
  int _initialPolyphony() const;
  // The tail at the values of a tree.
  uint32 _tailFor(const ko::ParameterTree& values) const;
  // "set_param/.../learn/source": the learn input next to it follows
  // controller 1 ... 129.
  void _setLearnSource(size_t controller, ko::Path parameter);
  // The signal timer's work: the host's automation, learn reports, then the
  // newest frames of every published signal.
  void _sendSignals();
  void _sendInstanceMessage();

  // ControllerOutlet (ProcessorMessages.cpp)
  bool sendMessageToController(const Message& message) override;
  bool sendDataToController(int index, const void* data, uint32 byteCount,
                            ko::Path address) override;
  bool canMakeMessages() const override;
  bool sendSignalToController(const ko::Path& name, size_t channels, size_t frames,
                              const float* floats) override;

  std::atomic<bool> resetRequested_{false};
  std::unique_ptr<ko::HostBlockAdapter> hostAdapter_;
  std::unique_ptr<ko::AudioContext> audioContext_;
  // The synthesis engine (voices, patcher, mix, reverb, output), built on the
  // parameter tree once it holds every parameter.
  std::unique_ptr<ko::Engine> engine_;
  const std::vector<ko::Path>& automatableNames_ = layout_->automatableNames;
  // The audio thread's tuning (the main thread's is the state's).
  ko::Scale tuning_;
  // The host's floating-point mode during the last process call (restored
  // before the call returned).
  uint32 keptFPControl_ = 0;
  int32 sampleRate_ = 1;
  float inverseSampleRate_ = 1.f;
  ko::Path bypassPath_;
  // The host's tempo as last given in a process context (audio thread).
  double lastTempo_ = 120.0;
  // The block being rendered is bypassed (audio thread).
  bool bypassedBlock_ = false;
  // Where the tail's values are read.
  struct TailPaths
  {
    ko::Path release, hiScale, envScale, gatesDecay, gatesLopass, resFreq, resQ, resMode, room;
  } tailPaths_;
  // Worked out at setup and by a process call after the parameters changed.
  std::atomic<uint32> tailSamples_{0};
  uint64_t tailChangeCount_{~uint64_t(0)};  // audio thread

  ProcessorState state_{parameterNames_, parameterIndex_, layout_->processorStateNames};
  MidiLearn learn_;
  SignalPublisher publisher_;
  // Held by every main-side entry (notify, setState, getState, the signal
  // timer).
  std::recursive_mutex mainSideLock_;
  // Last, so that it stops before anything it uses goes.
  Timer signalTimer_;
};

}  // namespace ziru
}  // namespace Vst
}  // namespace Steinberg
