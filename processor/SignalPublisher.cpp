// Published signals: the taps the engine's vectors are written to on the
// audio thread, and the sender that passes their newest frames to the
// controller.

#include "processor/SignalPublisher.h"

#include "core/TextUtils.h"

#include <algorithm>

namespace Steinberg
{
namespace Vst
{
namespace ziru
{

namespace
{

// The name a fixed tap is published under, and the frames, blocks, channels and decimation shift
// that create passes to its SignalTap.
struct FixedSignal
{
  const char* name;
  int frames, blocks, channels, shift;
};

// Each entry becomes one tap in create. The shift sets the decimation: scope has shift 9, so its
// repeated frame is kept once every 512 samples, which is every eighth 64-sample call.
constexpr FixedSignal kFixedSignals[] = {
    {"partials_time", 1, 8, 64, 0}, {"env_time", 1, 8, 64, 0},   {"pulses_amp", 1, 8, 64, 0},
    {"space_pos", 1, 8, 256, 0},    {"space_theta", 1, 1, 8, 0}, {"scope", 256, 1, 64, 9},
    {"output_scope", 256, 1, 2, 2}, {"input_envs", 1, 1, 8, 0},  {"pulses_center", 1, 1, 8, 0},
    {"pulses_width", 1, 1, 8, 0},
};

// The name of the tap for patcher source `source`: "patcher_in_" followed by the number as text.
// create numbers the sources from 1 to kPatcherSources.
ko::Path patcherInName(size_t source)
{
  return ko::Path(
      ko::TextFragment(ko::TextFragment("patcher_in_"), ko::textUtils::unsignedToText(source)));
}

}  // namespace

void SignalPublisher::create(const ko::Engine* engine)
{
  engine_ = engine;
  // Sized once here, so sendNewest never grows it. Each read takes at most buffer_.size() /
  // channels frames.
  buffer_.resize(kBufferFloats);

  // One patcher tap per source: one frame per call and eight of them kept, one channel,
  // undecimated.
  for (size_t i = 1; i <= size_t(ko::kPatcherSources); ++i)
    signals_[patcherInName(i)] = std::make_unique<ko::SignalTap>(1, 8, 1, 0);
  for (const FixedSignal& s : kFixedSignals)
    signals_[ko::Path(s.name)] =
        std::make_unique<ko::SignalTap>(s.frames, s.blocks, s.channels, s.shift);
  // Each meter is keyed by its modulator's meter path. A second modulator with the same path
  // replaces the first one's tap, and both meters entries then find the survivor.
  if (engine)
    for (const ko::ParamModulator& m : engine->modulators)
      signals_[m.paths.meter] = std::make_unique<ko::SignalTap>(256, 1, 1, 2);

  auto tap = [this](const char* name) { return find(ko::Path(name)); };
  // Assigning into signals_ deleted any taps from an earlier create, so every pointer is reset and
  // looked up again.
  taps_ = PublishedTaps{};
  for (size_t i = 1; i <= size_t(ko::kPatcherSources); ++i)
    taps_.patcherIn[i - 1] = find(patcherInName(i));
  taps_.partialsTime = tap("partials_time");
  taps_.envTime = tap("env_time");
  taps_.pulsesAmp = tap("pulses_amp");
  taps_.spacePos = tap("space_pos");
  taps_.spaceTheta = tap("space_theta");
  taps_.scope = tap("scope");
  taps_.outputScope = tap("output_scope");
  taps_.inputEnvs = tap("input_envs");
  taps_.pulsesCenter = tap("pulses_center");
  taps_.pulsesWidth = tap("pulses_width");
  if (engine)
  {
    // getValuePtr gives null for a path the engine lacks; publish then writes 0 for that signal.
    taps_.pulsesCenterBlock = engine->namedBlocks.getValuePtr(ko::Path("pulses/center"));
    taps_.pulsesWidthBlock = engine->namedBlocks.getValuePtr(ko::Path("pulses/width"));
    taps_.spaceThetaBlock = engine->namedBlocks.getValuePtr(ko::Path("space/theta"));
    // Pushed in modulator order, so meters[i] pairs with e.modulatorBlocks[i] in publish.
    for (const ko::ParamModulator& m : engine->modulators)
      taps_.meters.push_back(find(m.paths.meter));
  }
}

ko::SignalTap* SignalPublisher::find(const ko::Path& name)
{
  // Null both for an unknown name and for a slot that holds no tap.
  const std::unique_ptr<ko::SignalTap>* t = signals_.getValuePtr(name);
  return t ? t->get() : nullptr;
}

void SignalPublisher::setWanted(bool wanted)
{
  // Turning on from off: readNewest with 0 frames copies nothing but moves each tap's read index
  // to its write index, dropping the frames it held.
  if (wanted && !wanted_.load(std::memory_order_relaxed))
    for (decltype(signals_)::iterator it(&signals_); !it.atEnd(); ++it)
      if (ko::SignalTap* tap = it->get())
        tap->readNewest(buffer_.data(), 0);
  wanted_.store(wanted, std::memory_order_relaxed);
}

void SignalPublisher::publish(const ko::AudioContext& context)
{
  // With no engine or nobody reading, the taps are left untouched.
  if (!engine_ || !wanted_.load(std::memory_order_relaxed))
    return;
  const ko::Engine& e = *engine_;
  const ko::NoteConverter& converter = context.converter;
  // Clamped to 1..kEngineVoices, so perVoice never divides by zero. With 0 voices in use, n is 1
  // and perVoice is 1.
  const int n = std::clamp(e.voicesInUse, 1, ko::kEngineVoices);
  const float perVoice = 1.f / static_cast<float>(n);

  // Modulated parameters, sample by sample.
  const size_t meters = std::min(taps_.meters.size(), e.modulatorBlocks.size());
  // Each meter gets the 64 samples of its modulator's block. The meter taps have shift 2, so they
  // keep 16 frames per vector.
  for (size_t i = 0; i < meters; ++i)
    if (taps_.meters[i] && e.modulatorBlocks[i])
      taps_.meters[i]->writeFrames(e.modulatorBlocks[i], 64);

  if (taps_.inputEnvs)
  {
    // Converter voice v + 1 pairs with engine voice v, here and in sourceBlocks below. All
    // kEngineVoices velocities are written, not only the n in use.
    float vel[ko::kEngineVoices];
    for (int v = 0; v < ko::kEngineVoices; ++v)
      vel[v] = converter.voices[static_cast<size_t>(v + 1)].vel[0];
    taps_.inputEnvs->writeFrame(vel, ko::kEngineVoices);
  }
  // Sample 0 of a block, or 0 when the block was not found. These taps take one value per vector.
  auto first = [](const ko::SignalBlock* b) { return b ? (*b)[0] : 0.f; };
  float value = first(taps_.pulsesCenterBlock);
  if (taps_.pulsesCenter)
    taps_.pulsesCenter->writeFrame(&value, 1);
  value = first(taps_.pulsesWidthBlock);
  if (taps_.pulsesWidth)
    taps_.pulsesWidth->writeFrame(&value, 1);
  value = first(taps_.spaceThetaBlock);
  if (taps_.spaceTheta)
    taps_.spaceTheta->writeFrame(&value, 1);

  // The patcher's sources, averaged over the voices in use.
  using namespace ko::patcher;
  // Note sources take sample 0 of each voice. Voice sources take the sum of all the block's
  // samples.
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
  // Note sources fill the first patcher taps and voice sources follow at kNoteSources + i.
  for (int i = 0; i < kNoteSources; ++i)
    if (ko::SignalTap* t = taps_.patcherIn[i])
    {
      const float mean = notes[i] * perVoice;
      t->writeFrame(&mean, 1);
    }
  for (int i = 0; i < kVoiceSources; ++i)
    if (ko::SignalTap* t = taps_.patcherIn[kNoteSources + i])
    {
      // The 1/64 turns a 64-sample sum into a per-sample mean. With n = 2 and lane sums of 32 and
      // 96: 128 * 0.5 / 64 = 1.0.
      const float mean = lanes[i] * perVoice * (1.f / 64.f);
      t->writeFrame(&mean, 1);
    }

  // Per voice in use, in voice order.
  for (int v = 0; v < n; ++v)
  {
    const ko::Voice& voice = e.voices[v];
    if (taps_.partialsTime)
      taps_.partialsTime->writeFrame(voice.playback.timeOut.begin(), 64);
    if (taps_.envTime)
      taps_.envTime->writeFrame(voice.envTimeOut.begin(), 64);
    if (taps_.pulsesAmp)
      taps_.pulsesAmp->writeFrame(voice.pulsePhases.begin(), 64);
    if (taps_.spacePos)
      taps_.spacePos->writeFrame(voice.spaceDisplay, 4 * ko::kVoicePartials);
  }

  // The scope shows the voice of the most recent note.
  if (taps_.scope)
  {
    // lastNoteVoice counts from 1, so 3 selects e.voices[2]. A value of 0 or less selects voice 0,
    // and one above kEngineVoices selects the last voice.
    const int w = std::clamp(std::max(converter.lastNoteVoice, 1) - 1, 0, ko::kEngineVoices - 1);
    taps_.scope->writeRepeatedFrame(e.voices[w].scopeSignal.begin(), 64);
  }
  // Needs at least two output channels; the tap reads the first two, 64 samples each.
  if (taps_.outputScope && context.outputs.size() >= 2)
    taps_.outputScope->writeFrames(context.outputs.data(), 64);
}

void SignalPublisher::sendNewest(ControllerOutlet& outlet)
{
  // Without a host context the taps keep their data.
  if (!wanted() || !outlet.canMakeMessages())
    return;
  // Clamped to 1..8 whatever notePolyphony stored.
  const size_t polyphony =
      static_cast<size_t>(std::clamp<int32_t>(polyphony_.load(std::memory_order_relaxed), 1, 8));
  for (decltype(signals_)::iterator it(&signals_); !it.atEnd(); ++it)
  {
    ko::SignalTap* tap = it->get();
    if (!tap)
      continue;
    const size_t channels = tap->getChannels();
    // Whole frames held; a tap that holds none sends no message.
    const size_t available = tap->held() / channels;
    if (available == 0)
      continue;
    // For scope, with 256 frames, 64 channels and polyphony 8: min(available, 2048, 524288 / 64 =
    // 8192) frames.
    const size_t count =
        std::min({available, polyphony * tap->getFrames(), buffer_.size() / channels});
    // readNewest moves the read index to the write position, so frames older than count are
    // dropped and not sent later.
    const size_t floats = tap->readNewest(buffer_.data(), count);
    outlet.sendSignalToController(it.getCurrentPath(), channels, floats / channels, buffer_.data());
  }
}

}  // namespace ziru
}  // namespace Vst
}  // namespace Steinberg
