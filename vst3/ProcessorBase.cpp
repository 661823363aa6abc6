/*
 * Supplies audio and event buses, the process setup and the processor interfaces for derived
 * processors. Until the host calls setupProcessing, the setup stays at realtime, 32-bit samples,
 * 1024-sample blocks and 44.1 kHz. The add helpers create buses into the Component's bus lists,
 * while the getters read them back through busAt, which bounds-checks and casts. Only 32-bit
 * processing is accepted, and process and setProcessing just return success until a derived class
 * overrides them.
 */
#include "vst3/ProcessorBase.h"

namespace Steinberg
{
namespace Vst
{
namespace ziru
{

ProcessorBase::ProcessorBase()
{
  processSetup_.processMode = kRealtime;
  processSetup_.symbolicSampleSize = kSample32;
  processSetup_.maxSamplesPerBlock = 1024;
  processSetup_.sampleRate = 44100.0;
}

namespace
{

template <typename BusT>
BusT* busAt(BusList& list, int32 index)
{
  if (index < 0 || index >= static_cast<int32>(list.size()))
    return nullptr;
  // FCast gives null when the stored bus is not a BusT.
  return FCast<BusT>(list.at(static_cast<size_t>(index)).get());
}

}  // namespace

AudioBus* ProcessorBase::addAudioOutput(const TChar* name, SpeakerArrangement arrangement,
                                        BusType type, int32 flags)
{
  auto* bus = new AudioBus(name, type, flags, arrangement);
  // With false, IPtr adopts the bus's initial reference without adding one, so the list owns the
  // bus and the returned pointer is only borrowed.
  audioOutputs.push_back(IPtr<Vst::Bus>(bus, false));
  return bus;
}

EventBus* ProcessorBase::addEventInput(const TChar* name, int32 channels, BusType type, int32 flags)
{
  auto* bus = new EventBus(name, type, flags, channels);
  eventInputs.push_back(IPtr<Vst::Bus>(bus, false));
  return bus;
}

AudioBus* ProcessorBase::getAudioInput(int32 index)
{
  return busAt<AudioBus>(audioInputs, index);
}
AudioBus* ProcessorBase::getAudioOutput(int32 index)
{
  return busAt<AudioBus>(audioOutputs, index);
}

tresult PLUGIN_API ProcessorBase::setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                                     SpeakerArrangement* outputs, int32 numOuts)
{
  // Accept exactly the arrangements of the buses we have; change nothing else.
  if (numIns != static_cast<int32>(audioInputs.size()) ||
      numOuts != static_cast<int32>(audioOutputs.size()))
    return kResultFalse;
  // A nonzero count with a null array is refused; zero buses with null arrays is accepted.
  if ((numIns > 0 && !inputs) || (numOuts > 0 && !outputs))
    return kResultFalse;
  // Arrangements are applied by position, so inputs[i] goes to audio input i; the arrangement
  // values themselves are not checked.
  for (int32 i = 0; i < numIns; ++i)
    if (auto* bus = getAudioInput(i))
      bus->setArrangement(inputs[i]);
  for (int32 i = 0; i < numOuts; ++i)
    if (auto* bus = getAudioOutput(i))
      bus->setArrangement(outputs[i]);
  return kResultTrue;
}

tresult PLUGIN_API ProcessorBase::getBusArrangement(BusDirection dir, int32 index,
                                                    SpeakerArrangement& arrangement)
{
  // Any direction other than kInput reads the output list.
  AudioBus* bus = dir == kInput ? getAudioInput(index) : getAudioOutput(index);
  if (!bus)
    return kInvalidArgument;
  arrangement = bus->getArrangement();
  return kResultTrue;
}

tresult PLUGIN_API ProcessorBase::canProcessSampleSize(int32 symbolicSampleSize)
{
  return symbolicSampleSize == kSample32 ? kResultTrue : kResultFalse;
}

uint32 PLUGIN_API ProcessorBase::getLatencySamples()
{
  return 0;
}

tresult PLUGIN_API ProcessorBase::setupProcessing(ProcessSetup& setup)
{
  // A 64-bit request fails here, and the previous setup is kept.
  if (canProcessSampleSize(setup.symbolicSampleSize) != kResultTrue)
    return kResultFalse;
  processSetup_ = setup;
  return kResultOk;
}

tresult PLUGIN_API ProcessorBase::setProcessing(TBool)
{
  return kResultOk;
}

tresult PLUGIN_API ProcessorBase::process(ProcessData&)
{
  return kResultOk;
}

uint32 PLUGIN_API ProcessorBase::getTailSamples()
{
  return kNoTail;
}

uint32 PLUGIN_API ProcessorBase::getProcessContextRequirements()
{
  // Zero unless a derived class has called setProcessContextRequirements.
  return processContextRequirements_;
}

}  // namespace ziru
}  // namespace Vst
}  // namespace Steinberg
