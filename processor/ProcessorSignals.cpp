// Published signals: the taps the engine writes on the audio thread, and the
// 33 ms sender that passes their newest frames to the controller.

#include "processor/PluginProcessor.h"

#include "core/TextUtils.h"

#include "pluginterfaces/vst/ivstmessage.h"

#include <algorithm>
#include <string>

namespace Steinberg {
namespace Vst {
namespace ziru {

namespace {

constexpr size_t kSignalBufferFloats = 524288;
constexpr int64_t kSignalPeriodMs = 33;

struct FixedSignal
{
  const char* name;
  int frames, blocks, channels, shift;
};

constexpr FixedSignal kFixedSignals[] = {
    {"partials_time", 1, 8, 64, 0}, {"env_time", 1, 8, 64, 0},     {"pulses_amp", 1, 8, 64, 0},
    {"space_pos", 1, 8, 256, 0},    {"space_theta", 1, 1, 8, 0},   {"scope", 256, 1, 64, 9},
    {"output_scope", 256, 1, 2, 2}, {"input_envs", 1, 1, 8, 0},    {"pulses_center", 1, 1, 8, 0},
    {"pulses_width", 1, 1, 8, 0},
};

}  // namespace

void PluginProcessor::createSignals()
{
  signalBuffer.assign(kSignalBufferFloats, 0.f);

  // A tap already filed under a name is replaced (a second initialize).
  for (size_t i = 1; i <= 18; ++i) {
    const ko::TextFragment name(ko::TextFragment("patcher_in_"), ko::textUtils::unsignedToText(i));
    signals[ko::Path(name)] = std::make_unique<ko::SignalTap>(1, 8, 1, 0);
  }
  for (const FixedSignal& s : kFixedSignals)
    signals[ko::Path(s.name)] =
        std::make_unique<ko::SignalTap>(s.frames, s.blocks, s.channels, s.shift);
  if (engine)
    for (const ko::ParamModulator& m : engine->modulators)
      signals[m.paths.meter] = std::make_unique<ko::SignalTap>(256, 1, 1, 2);

  signalTimer.start([this] { sendSignals(); }, kSignalPeriodMs);
}

void PluginProcessor::sendSignals()
{
  // Main-thread work that waits for this tick: the host's automation, learn
  // reports for the controller.
  takeAudioThreadChanges();
  sendLearnReports();

  const size_t polyphony =
      static_cast<size_t>(std::clamp<int32>(signalPolyphony.load(std::memory_order_relaxed), 1, 8));
  for (decltype(signals)::iterator it(&signals); !it.atEnd(); ++it) {
    ko::SignalTap* tap = it->get();
    if (!tap)
      continue;
    const size_t channels = tap->getChannels();
    const size_t available = tap->held() / channels;
    if (available == 0)
      continue;
    const size_t count =
        std::min({available, polyphony * tap->getFrames(), signalBuffer.size() / channels});
    IMessage* msg = allocateMessage();
    if (!msg)
      continue;  // no host context: the tap keeps its data
    IAttributeList* attributes = msg->getAttributes();
    if (attributes) {
      const ko::TextFragment id = ko::pathToText(ko::Path(ko::Path("signal"), it.getCurrentPath()), '/');
      msg->setMessageID(std::string(id.getText() ? id.getText() : "", id.byteLength()).c_str());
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
