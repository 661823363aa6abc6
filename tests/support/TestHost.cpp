/*
 * Implements a minimal host application and a driver that steps one processor through its
 * lifecycle. The driver queries the component and processor interfaces from one object and records
 * which lifecycle steps succeeded; its destructor undoes only those, in reverse order. process
 * wires the driver's public buffers, events, parameter changes and context into a ProcessData for
 * one block. It then empties the events and changes, so each block's input is used once. bringUp
 * runs the steps in the order the processor needs and stops at the first failure.
 */
#include "support/TestHost.h"

#include "support/QueryInterface.h"

#include "public.sdk/source/vst/hosting/hostclasses.h"
#include "pluginterfaces/base/ustring.h"
#include "pluginterfaces/vst/vstspeaker.h"

#include <algorithm>
#include <cstring>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace ko
{
namespace test
{

tresult PLUGIN_API TestHostContext::getName(String128 name)
{
  // Writes the host name into the caller's 128-character buffer through UString, which bounds the
  // copy to that size.
  UString(name, 128).assign(USTRING("Ziru Test Host"));
  return kResultOk;
}

tresult PLUGIN_API TestHostContext::createInstance(TUID cid, TUID iid, void** obj)
{
  const FUID classId = FUID::fromTUID(cid);
  const FUID interfaceId = FUID::fromTUID(iid);
  // Only a message or attribute list requested under its own interface ID is created, and the
  // caller owns the new object.
  if (classId == IMessage::iid && interfaceId == IMessage::iid)
  {
    *obj = new HostMessage;
    return kResultTrue;
  }
  if (classId == IAttributeList::iid && interfaceId == IAttributeList::iid)
  {
    *obj = new HostAttributeList;
    return kResultTrue;
  }
  *obj = nullptr;
  return kResultFalse;
}

tresult PLUGIN_API TestHostContext::queryInterface(const TUID iid, void** obj)
{
  return ko::test::queryOneInterface<IHostApplication>(this, iid, obj);
}

ProcessorDriver::ProcessorDriver(FUnknown* component)
{
  if (!component)
    return;
  void* p = nullptr;
  // Each successful query hands back a reference that the destructor releases.
  if (component->queryInterface(IComponent::iid, &p) == kResultOk)
    comp_ = static_cast<IComponent*>(p);
  p = nullptr;
  if (component->queryInterface(IAudioProcessor::iid, &p) == kResultOk)
    proc_ = static_cast<IAudioProcessor*>(p);
  // Defaults for blocks processed before setupProcessing: 48 kHz, 120 BPM, and flags that mark
  // tempo and musical project time as valid. All other context fields stay zero.
  context.sampleRate = 48000.0;
  context.tempo = 120.0;
  context.state = ProcessContext::kTempoValid | ProcessContext::kProjectTimeMusicValid;
  // Sizes the buffers for 1024-frame blocks before any processing happens.
  reserve(1024);
}

ProcessorDriver::~ProcessorDriver()
{
  // Teardown undoes only the steps whose flags show success, in reverse order: stop processing,
  // deactivate, terminate, then drop both references.
  if (processing_ && proc_)
    proc_->setProcessing(false);
  if (active_ && comp_)
    comp_->setActive(false);
  if (initialized_ && comp_)
    comp_->terminate();
  if (proc_)
    proc_->release();
  if (comp_)
    comp_->release();
}

tresult ProcessorDriver::initialize()
{
  if (!comp_)
    return kResultFalse;
  const tresult r = comp_->initialize(&host_);
  // Only a kResultOk initialize is remembered, so a failed one is not terminated later.
  initialized_ = r == kResultOk;
  return r;
}

tresult ProcessorDriver::setupProcessing(double sampleRate, int32 maxBlock, int32 sampleSize)
{
  if (!proc_)
    return kResultFalse;
  // The aggregate order is process mode, sample size, maximum block size, then sample rate.
  ProcessSetup setup{kRealtime, sampleSize, maxBlock, sampleRate};
  // Keeps the process context's rate in line with the setup the processor was given.
  context.sampleRate = sampleRate;
  return proc_->setupProcessing(setup);
}

tresult ProcessorDriver::activate(bool on)
{
  if (!comp_)
    return kResultFalse;
  const tresult r = comp_->setActive(on);
  // The flag is true only after a successful switch on. Any switch off clears it, whatever the
  // result.
  active_ = on && r == kResultOk;
  return r;
}

tresult ProcessorDriver::startProcessing(bool on)
{
  if (!proc_)
    return kResultFalse;
  const tresult r = proc_->setProcessing(on);
  processing_ = on && r == kResultOk;
  return r;
}

bool ProcessorDriver::bringUp(double sampleRate, int32 maxBlock)
{
  if (initialize() != kResultOk)
    return false;
  SpeakerArrangement out = SpeakerArr::kStereo;
  // No inputs and one stereo output. Bring-up goes on only if this call returns kResultTrue.
  if (proc_->setBusArrangements(nullptr, 0, &out, 1) != kResultTrue)
    return false;
  if (setupProcessing(sampleRate, maxBlock) != kResultOk)
    return false;
  if (activate(true) != kResultOk)
    return false;
  // Sizing for maxBlock here means later process calls of up to maxBlock frames never resize the
  // buffers.
  reserve(maxBlock);
  return startProcessing(true) == kResultOk;
}

void ProcessorDriver::reserve(int32 frames)
{
  // A request of zero or less still sizes for one frame, and buffers only grow: reserve(512) after
  // reserve(1024) leaves 1024.
  const size_t n = static_cast<size_t>(std::max<int32>(frames, 1));
  if (left.size() < n)
  {
    left.resize(n);
    right.resize(n);
  }
}

tresult ProcessorDriver::process(int32 frames, bool withContext)
{
  if (!proc_)
    return kResultFalse;
  reserve(frames);
  if (markOutputs_)
  {
    // The marker fills each whole buffer, not just the first `frames` samples, so any sample the
    // processor leaves unwritten keeps the marker.
    std::fill(left.begin(), left.end(), markerValue_);
    std::fill(right.begin(), right.end(), markerValue_);
  }
  // With nullBuffers set, the processor gets null channel pointers instead of the buffers.
  channelPointers_[0] = nullBuffers ? nullptr : left.data();
  channelPointers_[1] = nullBuffers ? nullptr : right.data();
  outputBus.numChannels = outputChannels;
  // Silence flags are cleared before every block, so the processor never starts from output marked
  // silent.
  outputBus.silenceFlags = 0;
  outputBus.channelBuffers32 = channelPointers_;

  ProcessData data;
  data.processMode = kRealtime;
  data.symbolicSampleSize = kSample32;
  data.numSamples = frames;
  data.numInputs = 0;
  data.numOutputs = 1;
  data.inputs = nullptr;
  data.outputs = &outputBus;
  data.inputParameterChanges = &changes;
  data.inputEvents = &events;
  // Without context, the processor gets a null processContext.
  data.processContext = withContext ? &context : nullptr;
  const tresult r = proc_->process(data);
  // Queued events and parameter changes apply to this block only; they are dropped whatever
  // process returned.
  events.clear();
  changes.clear();
  return r;
}

}  // namespace test
}  // namespace ko
