// Published signals: the taps the engine writes on the audio thread, and the
// 33 ms sender that passes their newest frames to the controller.

#include "processor/PluginProcessor.h"

#include "core/TextUtils.h"

#include "pluginterfaces/vst/ivstmessage.h"

#include <algorithm>
#include <string>

namespace Steinberg
{
namespace Vst
{
namespace ziru
{

namespace
{

// One scratch buffer shared by every tap's message. It holds 524288 floats, so a tap of c channels
// sends at most 524288 / c frames per tick.
constexpr size_t kSignalBufferFloats = 524288;
constexpr int64_t kSignalPeriodMs = 33;

// The four counts are passed unchanged, in this order, to the SignalTap constructor.
struct FixedSignal
{
  const char* name;
  int frames, blocks, channels, shift;
};

constexpr FixedSignal kFixedSignals[] = {
    {"partials_time", 1, 8, 64, 0}, {"env_time", 1, 8, 64, 0},   {"pulses_amp", 1, 8, 64, 0},
    {"space_pos", 1, 8, 256, 0},    {"space_theta", 1, 1, 8, 0}, {"scope", 256, 1, 64, 9},
    {"output_scope", 256, 1, 2, 2}, {"input_envs", 1, 1, 8, 0},  {"pulses_center", 1, 1, 8, 0},
    {"pulses_width", 1, 1, 8, 0},
};

}  // namespace

void PluginProcessor::createSignals()
{
  signalBuffer.resize(kSignalBufferFloats);

  // A tap already filed under a name is replaced (a second initialize).
  for (size_t i = 1; i <= size_t(ko::kPatcherSources); ++i)
  {
    const ko::TextFragment name(ko::TextFragment("patcher_in_"), ko::textUtils::unsignedToText(i));
    // Patcher inputs are numbered from 1, as patcher_in_1 up to patcher_in_<kPatcherSources>. They
    // are stored at patcherIn[i - 1].
    signals[ko::Path(name)] = std::make_unique<ko::SignalTap>(1, 8, 1, 0);
  }
  for (const FixedSignal& s : kFixedSignals)
    signals[ko::Path(s.name)] =
        std::make_unique<ko::SignalTap>(s.frames, s.blocks, s.channels, s.shift);
  if (engine)
    for (const ko::ParamModulator& m : engine->modulators)
      signals[m.paths.meter] = std::make_unique<ko::SignalTap>(256, 1, 1, 2);

  // The audio thread's view of the taps (initialize runs while no block does).
  auto tap = [this](const char* name)
  {
    // Looks the name up without inserting it; a missing name gives nullptr.
    const std::unique_ptr<ko::SignalTap>* t = signals.getValuePtr(ko::Path(name));
    return t ? t->get() : nullptr;
  };
  // Cleared first, so no tap pointer from an earlier call survives.
  taps = PublishedTaps{};
  for (size_t i = 1; i <= size_t(ko::kPatcherSources); ++i)
  {
    const ko::TextFragment name(ko::TextFragment("patcher_in_"), ko::textUtils::unsignedToText(i));
    taps.patcherIn[i - 1] = signals[ko::Path(name)].get();
  }
  taps.partialsTime = tap("partials_time");
  taps.envTime = tap("env_time");
  taps.pulsesAmp = tap("pulses_amp");
  taps.spacePos = tap("space_pos");
  taps.spaceTheta = tap("space_theta");
  taps.scope = tap("scope");
  taps.outputScope = tap("output_scope");
  taps.inputEnvs = tap("input_envs");
  taps.pulsesCenter = tap("pulses_center");
  taps.pulsesWidth = tap("pulses_width");
  if (engine)
  {
    // These point into the engine's named blocks and are null for a missing name. publishSignals
    // reads only their first sample.
    taps.pulsesCenterBlock = engine->namedBlocks.getValuePtr(ko::Path("pulses/center"));
    taps.pulsesWidthBlock = engine->namedBlocks.getValuePtr(ko::Path("pulses/width"));
    taps.spaceThetaBlock = engine->namedBlocks.getValuePtr(ko::Path("space/theta"));
    for (const ko::ParamModulator& m : engine->modulators)
      taps.meters.push_back(signals[m.paths.meter].get());
  }

  // From here on, sendSignals runs every 33 ms on the timer.
  signalTimer.start([this] { sendSignals(); }, kSignalPeriodMs);
}

void PluginProcessor::publishSignals(ko::AudioContext& context)
{
  if (!engine)
    return;
  const ko::Engine& e = *engine;
  const ko::NoteConverter& converter = context.converter;
  // n is at least 1, so perVoice never divides by zero; with no voices in use, n is 1 and voice 0
  // is still read.
  const int n = std::clamp(e.voicesInUse, 1, ko::kEngineVoices);
  const float perVoice = 1.f / static_cast<float>(n);

  // Modulated parameters, sample by sample.
  const size_t meters = std::min(taps.meters.size(), e.modulatorBlocks.size());
  // Bounded by both lists, so a meter without a block, or a block without a meter, is skipped.
  for (size_t i = 0; i < meters; ++i)
    if (taps.meters[i] && e.modulatorBlocks[i])
      taps.meters[i]->writeFrames(e.modulatorBlocks[i], 64);

  if (taps.inputEnvs)
  {
    float vel[ko::kEngineVoices];
    for (int v = 0; v < ko::kEngineVoices; ++v)
      vel[v] = converter.voices[static_cast<size_t>(v + 1)].vel[0];
    taps.inputEnvs->writeFrame(vel, ko::kEngineVoices);
  }
  auto first = [](const ko::SignalBlock* b) { return b ? (*b)[0] : 0.f; };
  float value = first(taps.pulsesCenterBlock);
  if (taps.pulsesCenter)
    taps.pulsesCenter->writeFrame(&value, 1);
  value = first(taps.pulsesWidthBlock);
  if (taps.pulsesWidth)
    taps.pulsesWidth->writeFrame(&value, 1);
  value = first(taps.spaceThetaBlock);
  if (taps.spaceTheta)
    taps.spaceTheta->writeFrame(&value, 1);

  // The patcher's sources, averaged over the voices in use.
  using namespace ko::patcher;
  float notes[kNoteSources] = {};
  float lanes[kVoiceSources] = {};
  for (int v = 0; v < n; ++v)
  {
    const SourceBlocks sources =
        sourceBlocks(converter.voices[static_cast<size_t>(v + 1)], e.voices[v]);
    for (int i = 0; i < kNoteSources; ++i)
      notes[i] += (*sources.note[i])[0];
    for (int i = 0; i < kVoiceSources; ++i)
    {
      float sum = 0.f;
      for (float x : *sources.voice[i])
        sum += x;
      lanes[i] += sum;
    }
  }
  for (int i = 0; i < kNoteSources; ++i)
    if (ko::SignalTap* t = taps.patcherIn[i])
    {
      const float mean = notes[i] * perVoice;
      t->writeFrame(&mean, 1);
    }
  for (int i = 0; i < kVoiceSources; ++i)
    if (ko::SignalTap* t = taps.patcherIn[kNoteSources + i])
    {
      // The lanes hold sums over both voices and the 64 samples of each block. For example, 2
      // voices whose samples are all 0.5 give 64, and 64 × 0.5 × 1/64 = 0.5.
      const float mean = lanes[i] * perVoice * (1.f / 64.f);
      t->writeFrame(&mean, 1);
    }

  // Per voice in use, in voice order.
  for (int v = 0; v < n; ++v)
  {
    const ko::Voice& voice = e.voices[v];
    if (taps.partialsTime)
      taps.partialsTime->writeFrame(voice.playback.timeOut.begin(), 64);
    if (taps.envTime)
      taps.envTime->writeFrame(voice.envTimeOut.begin(), 64);
    if (taps.pulsesAmp)
      taps.pulsesAmp->writeFrame(voice.pulsePhases.begin(), 64);
    if (taps.spacePos)
      taps.spacePos->writeFrame(voice.spaceDisplay, 4 * ko::kVoicePartials);
  }

  // The scope shows the voice of the most recent note.
  if (taps.scope)
  {
    // lastNoteVoice counts from 1; a value of 0 or below maps to engine voice 0, and too large a
    // value maps to the last voice.
    const int w = std::clamp(std::max(converter.lastNoteVoice, 1) - 1, 0, ko::kEngineVoices - 1);
    taps.scope->writeRepeatedFrame(e.voices[w].scopeSignal.begin(), 64);
  }
  // The output scope is written only when the context has at least two output channels.
  if (taps.outputScope && context.outputs.size() >= 2)
    taps.outputScope->writeFrames(context.outputs.data(), 64);
}

void PluginProcessor::sendSignals()
{
  std::lock_guard<std::recursive_mutex> lock(mainSideLock);
  // Main-thread work that waits for this tick: the host's automation, learn
  // reports for the controller.
  takeAudioThreadChanges();
  sendLearnReports();

  const size_t polyphony =
      static_cast<size_t>(std::clamp<int32>(signalPolyphony.load(std::memory_order_relaxed), 1, 8));
  for (decltype(signals)::iterator it(&signals); !it.atEnd(); ++it)
  {
    ko::SignalTap* tap = it->get();
    if (!tap)
      continue;
    const size_t channels = tap->getChannels();
    // Counts whole frames only; a tap holding fewer floats than one frame is skipped.
    const size_t available = tap->held() / channels;
    if (available == 0)
      continue;
    const size_t count =
        std::min({available, polyphony * tap->getFrames(), signalBuffer.size() / channels});
    IMessage* msg = allocateMessage();
    // Nothing has been read yet, so the tap keeps its data for the next tick.
    if (!msg)
      continue;  // no host context: the tap keeps its data
    IAttributeList* attributes = msg->getAttributes();
    if (attributes)
    {
      const ko::TextFragment id =
          ko::pathToText(ko::Path(ko::Path("signal"), it.getCurrentPath()), '/');
      msg->setMessageID(std::string(id.getText() ? id.getText() : "", id.byteLength()).c_str());
      // The "f" attribute reports the frames actually read, which can be fewer than count. Whether
      // sending worked is not checked.
      const size_t floats = tap->readNewest(signalBuffer.data(), count);
      attributes->setInt("c", static_cast<int64>(channels));
      attributes->setInt("f", static_cast<int64>(floats / channels));
      attributes->setBinary("b", signalBuffer.data(),
                            static_cast<uint32>((floats / channels) * channels * sizeof(float)));
      sendMessage(msg);
    }
    msg->release();
  }
}

}  // namespace ziru
}  // namespace Vst
}  // namespace Steinberg
