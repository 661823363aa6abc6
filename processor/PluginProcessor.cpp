#include "processor/PluginProcessor.h"

#include "processor/dsp/FloatingPointMode.h"
#include "processor/PluginIds.h"
#include "processor/TailLength.h"

#include "params/ParameterLayout.h"

#include "pluginterfaces/base/ustring.h"
#include "pluginterfaces/vst/ivstmidicontrollers.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"
#include "pluginterfaces/vst/vstspeaker.h"

#include <algorithm>
#include <bitset>
#include <cmath>
#include <cstring>

namespace Steinberg
{
namespace Vst
{
namespace ziru
{

namespace
{

constexpr int64_t kSignalPeriodMs = 33;

// Offsets outside the block are host faults: an event is kept at the nearest
// sample of the block (its first when the block renders no samples).
int32 sampleInBlock(int32 offset, int32 blockFrames)
{
  return std::clamp(offset, 0, blockFrames > 0 ? blockFrames - 1 : 0);
}

}  // namespace

PluginProcessor::PluginProcessor()
{
  resizeQueue(256);

  audioContext_ = std::make_unique<ko::AudioContext>(0, 2);
  hostAdapter_ = std::make_unique<ko::HostBlockAdapter>(0, 2, kMaxHostFrames);

  setControllerClass(kControllerUID);
  setProcessContextRequirements(IProcessContextRequirements::kNeedProjectTimeMusic |
                                IProcessContextRequirements::kNeedTempo |
                                IProcessContextRequirements::kNeedTransportState);
  takeInstanceNumber();

  // Descriptions, names and defaults are the process's shared layout.
  parameters_.useLayout(layout_);
  parameters_.setAllToDefaults();
  bypassPath_ = ko::Path("bypass");
  tailPaths_ = {ko::Path("env/release"), ko::Path("env/hi_scale"), ko::Path("env/scale"),
                ko::Path("gates/decay"), ko::Path("gates/lopass"), ko::Path("res/freq"),
                ko::Path("res/q"),       ko::Path("res/mode"),     ko::Path("space/reverb")};
  engine_ = std::make_unique<ko::Engine>(parameters_);
  state_.setUp(automatableNames_, engine_.get(), this);
  learn_.setUp(parameterNames_);
}

PluginProcessor::~PluginProcessor() = default;

FUnknown* PluginProcessor::createInstance(void*)
{
  return static_cast<IAudioProcessor*>(new PluginProcessor);
}

tresult PLUGIN_API PluginProcessor::initialize(FUnknown* context)
{
  const tresult result = ProcessorBase::initialize(context);
  if (result != kResultOk)
    return result;
  addEventInput(STR16("Events In"), ko::kMidiChannels);
  addAudioOutput(STR16("Stereo Out"), SpeakerArr::kStereo);
  publisher_.create(engine_.get());
  signalTimer_.start([this] { _sendSignals(); }, kSignalPeriodMs);
  _sendInstanceMessage();
  return kResultOk;
}

tresult PLUGIN_API PluginProcessor::setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                                       SpeakerArrangement* outputs, int32 numOuts)
{
  // Only stereo is accepted; the buses keep their arrangements either way.
  auto isStereo = [](SpeakerArrangement a) { return std::bitset<64>(a).count() == 2; };
  if (numIns > 0 && (!inputs || !isStereo(inputs[0])))
    return kResultFalse;
  if (numOuts > 0 && (!outputs || !isStereo(outputs[0])))
    return kResultFalse;
  return kResultTrue;
}

tresult PLUGIN_API PluginProcessor::canProcessSampleSize(int32 symbolicSampleSize)
{
  return symbolicSampleSize == kSample32 ? kResultTrue : kResultFalse;
}

int PluginProcessor::_initialPolyphony() const
{
  const float voices = state_.values().getRealFloatValue(ko::Path("input/voices"));
  if (!(voices >= 1.f))
    return 8;
  return voices >= 8.f ? 8 : static_cast<int>(voices);
}

tresult PLUGIN_API PluginProcessor::setupProcessing(ProcessSetup& setup)
{
  const double rate = setup.sampleRate;
  if (!(rate >= 1.0))  // 0, negative, NaN
    sampleRate_ = kDefaultSampleRate;
  else if (rate > static_cast<double>(kMaxSampleRate))
    sampleRate_ = kMaxSampleRate;
  else
    sampleRate_ = static_cast<int32>(rate);
  inverseSampleRate_ = 1.f / static_cast<float>(sampleRate_);

  // Blocks up to the longer of 16384 frames and what the host announces (up
  // to a bound) are rendered; a host with long blocks must not get silence.
  const int32 announced = std::min(setup.maxSamplesPerBlock, kMaxAnnouncedFrames);
  const int32 frames = std::max<int32>(kMaxHostFrames, announced);
  if (!hostAdapter_ || hostAdapter_->maxFrames() != frames)
    hostAdapter_ = std::make_unique<ko::HostBlockAdapter>(0, 2, frames);

  audioContext_->setSampleRate(sampleRate_);
  // Start with the voice count the parameters already ask for: the engine's
  // first vector would otherwise change it and drop that vector's notes.
  // The main-side values may be written at the same time from a host thread
  // of its own (notify, setState): read them under the main-side lock.
  std::unique_lock<std::recursive_mutex> mainSide(mainSideLock_);
  audioContext_->converter.setPolyphony(_initialPolyphony());
  tailSamples_.store(_tailFor(state_.values()), std::memory_order_release);
  // The sample rate may have changed: the next process call works it out again.
  tailChangeCount_ = ~uint64_t(0);
  mainSide.unlock();
  engine_->setSampleRate(sampleRate_);
  _resetEngine();
  return ProcessorBase::setupProcessing(setup);
}

tresult PLUGIN_API PluginProcessor::setActive(TBool state)
{
  if (state)
    _resetEngine();
  return ProcessorBase::setActive(state);
}

tresult PLUGIN_API PluginProcessor::setProcessing(TBool state)
{
  if (state)
    audioContext_->clear();
  return kResultOk;
}

void PluginProcessor::_resetEngine()
{
  engine_->resetVoicesAndReverb();
  audioContext_->clear();
}

void PluginProcessor::_silenceOutputs(ProcessData& data)
{
  if (data.numOutputs < 1 || !data.outputs)
    return;
  AudioBusBuffers& bus = data.outputs[0];
  if (bus.numChannels <= 0)
    return;
  const size_t frames = data.numSamples > 0 ? static_cast<size_t>(data.numSamples) : 0;
  if (bus.channelBuffers32 && frames > 0)
    for (int32 c = 0; c < bus.numChannels; ++c)
      if (float* out = bus.channelBuffers32[c])
        std::memset(out, 0, frames * sizeof(float));
  bus.silenceFlags = bus.numChannels >= 64 ? ~uint64(0) : (uint64(1) << bus.numChannels) - 1;
}

tresult PLUGIN_API PluginProcessor::process(ProcessData& data)
{
  ko::ScopedFlushToZero flushToZero;
  keptFPControl_ = flushToZero.keptMode();
  _takeMainThreadChanges();

  // The context is optional: flush calls and some hosts send none. Such a
  // block still carries parameter changes and events, and renders with the
  // transport stopped at the last tempo the host gave.
  if (const ProcessContext* transport = data.processContext)
  {
    if (std::isfinite(transport->tempo) && transport->tempo > 0.0)
      lastTempo_ = transport->tempo;
    // A host that leaves the context's rate empty gets the rate of its setup.
    const double transportRate = transport->sampleRate > 0.0 ? transport->sampleRate : sampleRate_;
    audioContext_->setTime((transport->state & ProcessContext::kPlaying) != 0,
                           transport->projectTimeMusic, transport->tempo, transportRate);
  }
  else
  {
    audioContext_->setTime(false, 0.0, lastTempo_, sampleRate_);
  }
  AudioBusBuffers* bus = data.numOutputs >= 1 ? data.outputs : nullptr;
  const bool haveOutputs = bus && bus->numChannels >= 2 && bus->channelBuffers32 &&
                           bus->channelBuffers32[0] && bus->channelBuffers32[1];
  const bool tooLong = !hostAdapter_ || data.numSamples > hostAdapter_->maxFrames();
  // A block with nothing to render into renders no samples: its events and
  // controller changes wait for the next block that renders, at its first
  // sample, so no note-off or pedal release is lost.
  const int32 blockFrames = tooLong || !haveOutputs || data.numSamples <= 0 ? 0 : data.numSamples;
  _processParameterChanges(data.inputParameterChanges, blockFrames);
  // Settings first, then the notes: a note plays with the voice count and
  // unison of its own block.
  engine_->applyInputSettings(audioContext_->converter);
  // The tail changes only with the settings that shape it.
  if (parameters_.getChangeCount() != tailChangeCount_)
  {
    tailChangeCount_ = parameters_.getChangeCount();
    tailSamples_.store(_tailFor(parameters_), std::memory_order_release);
  }

  const bool bypassed = ko::floatToIntTowardZero(parameters_.getRealFloatValue(bypassPath_)) != 0;
  _processEvents(data.inputEvents, blockFrames);
  if (blockFrames == 0)
  {
    _silenceOutputs(data);
    return kResultOk;
  }

  float* outputs[2] = {bus->channelBuffers32[0], bus->channelBuffers32[1]};
  bypassedBlock_ = bypassed;
  hostAdapter_->process(nullptr, outputs, data.numSamples, audioContext_.get(), &_vectorCallback,
                        this);
  if (bypassed)
  {
    // The voices ran, so that notes released while bypassed end as they
    // would have; the host hears silence.
    _silenceOutputs(data);
    return kResultOk;
  }
  bus->silenceFlags = 0;
  // Channels beyond stereo (a host that ignored the arrangement) stay silent.
  for (int32 c = 2; c < bus->numChannels; ++c)
    if (float* out = bus->channelBuffers32[c])
      std::memset(out, 0, static_cast<size_t>(data.numSamples) * sizeof(float));
  return kResultOk;
}

uint32 PLUGIN_API PluginProcessor::getTailSamples()
{
  return tailSamples_.load(std::memory_order_acquire);
}

uint32 PluginProcessor::_tailFor(const ko::ParameterTree& values) const
{
  const TailPaths& p = tailPaths_;
  ko::TailSettings s;
  s.sampleRate = sampleRate_ > 1 ? sampleRate_ : kDefaultSampleRate;
  s.envRelease = values.getRealFloatValue(p.release);
  s.envHiScale = values.getRealFloatValue(p.hiScale);
  s.envScale = values.getRealFloatValue(p.envScale);
  s.gatesDecay = values.getRealFloatValue(p.gatesDecay);
  s.gatesLopass = values.getRealFloatValue(p.gatesLopass) > 0.5f;
  s.resFreq = values.getRealFloatValue(p.resFreq);
  s.resQ = values.getRealFloatValue(p.resQ);
  s.resMode = values.getRealFloatValue(p.resMode);
  s.reverb = values.getRealFloatValue(p.room);
  const double samples = std::ceil(ko::tailSeconds(s) * s.sampleRate);
  if (!(samples < static_cast<double>(kInfiniteTail)))
    return kInfiniteTail;
  return static_cast<uint32>(samples);
}

void PluginProcessor::_processEvents(IEventList* events, int32 blockFrames)
{
  if (!events)
    return;
  const int32 count = events->getEventCount();
  for (int32 i = 0; i < count; ++i)
  {
    Event e{};
    if (events->getEvent(i, e) != kResultOk)
      continue;
    int16 pitch = 0;
    int16 channel = 0;
    float velocity = 0.f;
    uint8_t type = 0;
    if (e.type == Event::kNoteOnEvent)
    {
      type = ko::NoteEvent::kNoteOn;
      pitch = e.noteOn.pitch;
      channel = e.noteOn.channel;
      velocity = e.noteOn.velocity;
      // Outside input: a velocity that is no number or out of range is brought into 0 ... 1.
      velocity = velocity >= 0.f ? std::min(velocity, 1.f) : 0.f;
    }
    else if (e.type == Event::kNoteOffEvent)
    {
      type = ko::NoteEvent::kNoteOff;
      pitch = e.noteOff.pitch;
      channel = e.noteOff.channel;
    }
    else
    {
      continue;
    }
    const int k = std::clamp<int>(pitch, 0, 255);
    const double ratio = tuning_.pitchRatios[k];
    const double x = ratio > 0.0 && std::isfinite(ratio) ? ratio : 1.0;

    ko::NoteEvent note;
    note.type = type;
    note.channel = static_cast<uint8_t>(static_cast<uint8_t>(channel) + 1);
    note.key = static_cast<uint16_t>(pitch);
    note.time = sampleInBlock(e.sampleOffset, blockFrames);
    note.value = std::log2(static_cast<float>(x));
    note.velocity = velocity;
    audioContext_->addInputEvent(note);
  }
}

void PluginProcessor::_processParameterChanges(IParameterChanges* changes, int32 blockFrames)
{
  if (!changes)
    return;
  const int32 queues = changes->getParameterCount();
  const uint32 a = _automatableCount();
  for (int32 i = 0; i < queues; ++i)
  {
    IParamValueQueue* queue = changes->getParameterData(i);
    if (!queue)
      continue;
    const int32 n = queue->getPointCount();
    int32 offset = 0;
    ParamValue value = 0.0;
    if (n < 1 || queue->getPoint(n - 1, offset, value) != kResultOk)
      continue;
    const uint32 id = queue->getParameterId();
    if (id < a)
    {
      // Outside input: normalized values are 0 ... 1; a value that is no number is ignored.
      if (!(value == value))
        continue;
      value = std::clamp(value, 0.0, 1.0);
      parameters_.setNormalizedValue(automatableNames_[id], Value(value));
      state_.noteAutomatableChange(id, value);
    }
    else if (id - a < ko::kMidiControllerParameters)
    {
      for (int32 j = 0; j < n; ++j)
        if (queue->getPoint(j, offset, value) == kResultOk)
          _applyMidiControllerChange(id - a, sampleInBlock(offset, blockFrames), value);
    }
  }
}

void PluginProcessor::_vectorCallback(ko::AudioContext& context, void* processor)
{
  static_cast<PluginProcessor*>(processor)->_processVector(context);
}

void PluginProcessor::_processVector(ko::AudioContext& context)
{
  // A pause request fades this vector out and resets everything after it.
  engine_->processVector(context, resetRequested_.exchange(false, std::memory_order_acq_rel));
  // Bypassed, the voices run on but nothing is heard, nor shown as heard.
  if (bypassedBlock_)
    for (ko::SignalBlock& out : context.outputs)
      out = ko::SignalBlock{};
  publisher_.publish(context);
}

void PluginProcessor::_takeMainThreadChanges()
{
  state_.takeValues([this](size_t position, float real)
                    { parameters_.setRealValue(parameterNames_[position], Value(real)); });
  state_.takeTuning(tuning_);
  if (state_.takeClear())
  {
    _resetEngine();
    // Notes of this block play with the loaded values from their first sample.
    engine_->jumpModulatedParameters();
  }
  const int32 protocol = state_.takeProtocol();
  if (protocol >= 0)
  {
    audioContext_->converter.setProtocol(protocol == 1 ? ko::InputProtocol::kMpe
                                                       : ko::InputProtocol::kMidi);
    audioContext_->converter.clear();
  }
  publisher_.notePolyphony(audioContext_->converter.getPolyphony());
}

void PluginProcessor::_applyMidiControllerChange(uint32 index, int32 sampleOffset, double value)
{
  const uint32 slot = index % ko::kMidiControllerSlots;
  ko::NoteEvent e;
  e.channel = static_cast<uint8_t>(index / ko::kMidiControllerSlots + 1);
  e.key = 0;
  e.time = sampleOffset;
  e.velocity = 0.f;
  // Outside input: a value that is no number is ignored.
  if (!(value == value))
    return;
  // The slots follow the SDK's controller numbers: 0 ... 127, then channel
  // pressure and pitch bend.
  switch (slot)
  {
    case kAfterTouch:
      e.type = ko::NoteEvent::kChannelPressure;
      e.value = static_cast<float>(value);
      break;
    case kPitchBend:
      e.type = ko::NoteEvent::kPitchBend;
      e.value = static_cast<float>(2.0 * value - 1.000062);
      break;
    case kCtrlSustainOnOff:
      e.type = ko::NoteEvent::kSustain;
      e.value = static_cast<float>(value);
      break;
    default:
    {
      // In learn mode the controller number goes to the main thread, which
      // reports it to the controller.
      const Value v(static_cast<float>(value));
      learn_.controllerMoved(static_cast<int>(slot), [&](size_t position)
                             { parameters_.setNormalizedValue(parameterNames_[position], v); });
      e.type = ko::NoteEvent::kController;
      e.key = static_cast<uint16_t>(slot);
      e.value = static_cast<float>(value);
      break;
    }
  }
  audioContext_->addInputEvent(e);
}

}  // namespace ziru
}  // namespace Vst
}  // namespace Steinberg
