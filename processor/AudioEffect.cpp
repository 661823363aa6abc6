/*
 * A base audio processor. It keeps four bus lists that own their buses, answers the host's bus and
 * sample-size queries from them, and stores the host's process setup. setProcessing and process
 * return kResultOk and do nothing.
 */
#include "processor/AudioEffect.h"

namespace Steinberg
{
namespace Vst
{

// These defaults hold until the host calls setupProcessing with a 32-bit setup.
AudioEffect::AudioEffect()
{
  processSetup.processMode = kRealtime;
  processSetup.symbolicSampleSize = kSample32;
  processSetup.maxSamplesPerBlock = 1024;
  processSetup.sampleRate = 44100.0;
}

namespace
{

template <typename BusT>
BusT* busAt(BusList& list, int32 index)
{
  // Out-of-range indices give null instead of throwing from list.at.
  if (index < 0 || index >= static_cast<int32>(list.size()))
    return nullptr;
  return FCast<BusT>(list.at(static_cast<size_t>(index)).get());
}

}  // namespace

AudioBus* AudioEffect::addAudioInput(const TChar* name, SpeakerArrangement arrangement,
                                     BusType type, int32 flags)
{
  auto* bus = new AudioBus(name, type, flags, arrangement);
  // IPtr with false takes over the reference that new created without adding one, so the list owns
  // the bus. The pointer returned stays valid while the list holds it.
  audioInputs.push_back(IPtr<Vst::Bus>(bus, false));
  return bus;
}

AudioBus* AudioEffect::addAudioOutput(const TChar* name, SpeakerArrangement arrangement,
                                      BusType type, int32 flags)
{
  auto* bus = new AudioBus(name, type, flags, arrangement);
  audioOutputs.push_back(IPtr<Vst::Bus>(bus, false));
  return bus;
}

EventBus* AudioEffect::addEventInput(const TChar* name, int32 channels, BusType type, int32 flags)
{
  auto* bus = new EventBus(name, type, flags, channels);
  eventInputs.push_back(IPtr<Vst::Bus>(bus, false));
  return bus;
}

EventBus* AudioEffect::addEventOutput(const TChar* name, int32 channels, BusType type, int32 flags)
{
  auto* bus = new EventBus(name, type, flags, channels);
  eventOutputs.push_back(IPtr<Vst::Bus>(bus, false));
  return bus;
}

AudioBus* AudioEffect::getAudioInput(int32 index)
{
  return busAt<AudioBus>(audioInputs, index);
}
AudioBus* AudioEffect::getAudioOutput(int32 index)
{
  return busAt<AudioBus>(audioOutputs, index);
}
EventBus* AudioEffect::getEventInput(int32 index)
{
  return busAt<EventBus>(eventInputs, index);
}
EventBus* AudioEffect::getEventOutput(int32 index)
{
  return busAt<EventBus>(eventOutputs, index);
}

tresult PLUGIN_API AudioEffect::setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                                   SpeakerArrangement* outputs, int32 numOuts)
{
  // Accept exactly the arrangements of the buses we have; change nothing else.
  if (numIns != static_cast<int32>(audioInputs.size()) ||
      numOuts != static_cast<int32>(audioOutputs.size()))
    return kResultFalse;
  // A null array is refused only when its count is nonzero. With no inputs, for example, inputs
  // may be null.
  if ((numIns > 0 && !inputs) || (numOuts > 0 && !outputs))
    return kResultFalse;
  for (int32 i = 0; i < numIns; ++i)
    if (auto* bus = getAudioInput(i))
      bus->setArrangement(inputs[i]);
  for (int32 i = 0; i < numOuts; ++i)
    if (auto* bus = getAudioOutput(i))
      bus->setArrangement(outputs[i]);
  return kResultTrue;
}

tresult PLUGIN_API AudioEffect::getBusArrangement(BusDirection dir, int32 index,
                                                  SpeakerArrangement& arrangement)
{
  // Any direction other than kInput reads the outputs.
  AudioBus* bus = dir == kInput ? getAudioInput(index) : getAudioOutput(index);
  if (!bus)
    return kInvalidArgument;
  arrangement = bus->getArrangement();
  return kResultTrue;
}

tresult PLUGIN_API AudioEffect::canProcessSampleSize(int32 symbolicSampleSize)
{
  return symbolicSampleSize == kSample32 ? kResultTrue : kResultFalse;
}

uint32 PLUGIN_API AudioEffect::getLatencySamples()
{
  return 0;
}

tresult PLUGIN_API AudioEffect::setupProcessing(ProcessSetup& setup)
{
  // A rejected setup, such as a 64-bit one, leaves the previous processSetup in place.
  if (canProcessSampleSize(setup.symbolicSampleSize) != kResultTrue)
    return kResultFalse;
  processSetup = setup;
  return kResultOk;
}

tresult PLUGIN_API AudioEffect::setProcessing(TBool)
{
  return kResultOk;
}

tresult PLUGIN_API AudioEffect::process(ProcessData&)
{
  return kResultOk;
}

uint32 PLUGIN_API AudioEffect::getTailSamples()
{
  return kNoTail;
}

uint32 PLUGIN_API AudioEffect::getProcessContextRequirements()
{
  // Returns the member as it stands; nothing in this file sets it.
  return processContextRequirements;
}

}  // namespace Vst
}  // namespace Steinberg
