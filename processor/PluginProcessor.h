#pragma once
// The instrument's VST 3 audio processor: buses, setup and activation, the
// process call with its transport, note events and parameter changes, and the
// host-block adapter that runs the engine in 64-sample vectors.

#include "processor/input/AudioContext.h"
#include "vst3/ProcessorBase.h"
#include "processor/engine/Engine.h"
#include "processor/input/HostBlockAdapter.h"
#include "processor/ProcessorHandover.h"
#include "processor/SignalProcessor.h"
#include "processor/dsp/Scale.h"

#include "core/Actor.h"
#include "core/DefaultInitAllocator.h"
#include "core/Geometry.h"
#include "core/Path.h"
#include "core/Message.h"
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

class PluginProcessor : public ProcessorBase, public ko::SignalProcessor, public ko::Actor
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
  // The longest the output may ring after the last note at the current
  // settings: the longest release (scaled for the highest partial) and the
  // reverb's 60 dB decay. Any thread; takes no lock.
  uint32 PLUGIN_API getTailSamples() SMTG_OVERRIDE;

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
  // The host's tempo as last given in a process context (audio thread).
  double lastTempo = 120.0;
  // The tail at the values of a tree, and where it reads them.
  uint32 tailFor(const ko::ParameterTree& values) const;
  struct TailPaths
  {
    ko::Path release, hiScale, room;
  } tailPaths;
  // Worked out at setup and by every process call.
  std::atomic<uint32> tailSamples{0};

  // --- state, messages, MIDI learn, published signals and partials transfer
  // (ProcessorState.cpp, ProcessorMessages.cpp, ProcessorLearn.cpp,
  // ProcessorSignals.cpp, PartialsTransfer.cpp).
 public:
  // IComponent
  tresult PLUGIN_API getState(IBStream* state) SMTG_OVERRIDE;
  tresult PLUGIN_API setState(IBStream* state) SMTG_OVERRIDE;
  // IConnectionPoint
  tresult PLUGIN_API notify(IMessage* message) SMTG_OVERRIDE;

  // The record form of the component state for the names, in order.
  static void writeStateStream(const ko::ParameterTree& tree, const std::vector<ko::Path>& names,
                               IBStream* stream);
  // Loads or applies "patcher_matrix", "input_protocol", "partials_file" or
  // "scale_file" from its current value; other names do nothing. Main thread.
  void applyFileParameter(ko::Path name);

  bool sendMessageToController(const Message& message);
  bool sendDataToController(int index, const void* data, uint32 byteCount, ko::Path address);
  void sendInstanceMessage();
  // The whole set as the fixed message sequence the controller rebuilds it
  // from; a null set sends "set_prop/partials_found" 0.
  void sendPartialsToController(const ZiruPartials* set);

  // Main thread: the learn input of parameter (a "learn/source" path)
  // follows controller 0 ... 129 from now on.
  void setLearnSource(size_t controller, ko::Path parameter);

  // The signal timer's work: learn reports, then the newest frames of every
  // published signal to the controller.
  void sendSignals();
  void sendLearnReports();
  // Audio thread, after the engine's vector: the published signals.
  void publishSignals(ko::AudioContext& context);

  // Audio thread, start of process: parameter values, tuning and protocol
  // changed by the main thread.
  void takeMainThreadChanges();
  // Main thread: host automation that the audio thread applied.
  void takeAudioThreadChanges();
  // Audio thread: the host changed automatable parameter id.
  void noteAutomatableChange(uint32 id, ParamValue normalized);

  // The voice count to start with: "input/voices" of the main thread's values.
  int initialPolyphony() const;

  // The parameter values as the main thread sees them: state, messages and
  // file parameters work on this tree, and its float values reach the audio
  // thread's `parameters` through a lock-free hand-over at the start of
  // process; host automation comes back the other way.
  ko::ParameterTree stateParameters;
  // Position in parameterNames of the parameter being learned, or -1.
  std::atomic<int32> learnTarget{-1};
  ko::MidiLearnMap learnMap;
  // Always written before it is read, so it is never cleared: its pages
  // become resident only as signals are sent.
  std::vector<float, ko::DefaultInitAllocator<float>> signalBuffer;

 private:
  void setUpStateAndMessages();
  void createSignals();

  ko::ParameterHandover toAudio;
  ko::ParameterHandover toMain;
  ko::LearnReportQueue learnReports;
  std::vector<size_t> automatablePositions;
  ko::TuningHandover tuningHandover;
  // The set last handed to the engine (pending or playing; the engine frees
  // a set only after a newer one was handed over). Main thread.
  const ZiruPartials* newestPartials = nullptr;
  // The taps the audio thread writes, found once when they are created.
  struct PublishedTaps
  {
    ko::SignalTap* patcherIn[18] = {};
    ko::SignalTap *partialsTime = nullptr, *envTime = nullptr, *pulsesAmp = nullptr,
                  *spacePos = nullptr, *spaceTheta = nullptr, *scope = nullptr,
                  *outputScope = nullptr, *inputEnvs = nullptr, *pulsesCenter = nullptr,
                  *pulsesWidth = nullptr;
    const ko::SignalBlock *pulsesCenterBlock = nullptr, *pulsesWidthBlock = nullptr,
                          *spaceThetaBlock = nullptr;
    std::vector<ko::SignalTap*> meters;  // one per engine modulator
  } taps;
  // The tuning as the main thread last loaded it (the audio thread's copy is
  // `tuning`).
  ko::Scale stateTuning;
  std::atomic<int32> pendingProtocol{-1};
  // "do/clear" and state loads: voices, reverb and audio context are cleared
  // at the start of the next block, before its notes arrive.
  std::atomic<bool> clearPending{false};
  // The converter's polyphony as the audio thread last saw it.
  std::atomic<int32> signalPolyphony{8};
  // Held by every main-side entry (notify, setState, getState, the signal
  // timer): hosts may save or restore from a thread of their own. The audio
  // thread never takes it.
  std::recursive_mutex mainSideLock;
  // Last, so that it stops before anything it uses goes.
  Timer signalTimer;
};

}  // namespace ziru
}  // namespace Vst
}  // namespace Steinberg
