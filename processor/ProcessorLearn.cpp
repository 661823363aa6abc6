// MIDI-controller parameters and MIDI learn, and the hand-overs between the
// main thread's parameter values and the audio thread's.

#include "processor/PluginProcessor.h"

#include "params/ParameterLayout.h"

#include <cmath>

namespace Steinberg
{
namespace Vst
{
namespace ziru
{

namespace
{

bool endsWith(const ko::Path& p, Symbol a, Symbol b)
{
  const size_t n = p.getSize();
  return n >= 2 && p.symbolAt(n - 2) == a && p.symbolAt(n - 1) == b;
}

}  // namespace

void PluginProcessor::setUpStateAndMessages()
{
  // The main thread's copy of every parameter, with the same descriptions.
  stateParameters.useLayout(ko::instrumentParameterLayout());
  stateParameters.setAllToDefaults();

  toAudio.resize(parameterNames.size());
  toMain.resize(parameterNames.size());

  std::vector<size_t> learnInputs;
  const Symbol learn("learn"), input("input");
  for (size_t i = 0; i < parameterNames.size(); ++i)
    if (endsWith(parameterNames[i], learn, input))
      learnInputs.push_back(i);
  learnMap.setCandidates(std::move(learnInputs));

  automatablePositions.clear();
  for (const ko::Path& name : automatableNames)
  {
    const size_t* position = parameterIndex.getValuePtr(name);
    automatablePositions.push_back(position ? *position : parameterNames.size());
  }
}

void PluginProcessor::takeMainThreadChanges()
{
  toAudio.take([this](size_t position, float real)
               { parameters.setRealValue(parameterNames[position], Value(real)); });
  tuningHandover.takeInto(tuning);
  if (clearPending.exchange(false, std::memory_order_acq_rel))
  {
    resetEngine();
    // Notes of this block play with the loaded values from their first sample.
    engine->jumpModulatedParameters();
  }
  const int32 protocol = pendingProtocol.exchange(-1, std::memory_order_acq_rel);
  if (protocol >= 0)
  {
    audioContext->converter.setProtocol(protocol == 1 ? ko::InputProtocol::kMpe
                                                      : ko::InputProtocol::kMidi);
    audioContext->converter.clear();
  }
  signalPolyphony.store(audioContext->converter.getPolyphony(), std::memory_order_relaxed);
}

void PluginProcessor::takeAudioThreadChanges()
{
  toMain.take([this](size_t position, float normalized)
              { stateParameters.setNormalizedValue(parameterNames[position], Value(normalized)); });
}

void PluginProcessor::noteAutomatableChange(uint32 id, ParamValue normalized)
{
  if (id < automatablePositions.size())
    toMain.post(automatablePositions[id], static_cast<float>(normalized));
}

void PluginProcessor::applyMidiControllerChange(uint32 index, int32 sampleOffset, double value)
{
  const uint32 slot = index % kMidiControllerSlots;
  ko::NoteEvent e;
  e.channel = static_cast<uint8_t>(index / kMidiControllerSlots + 1);
  e.key = 0;
  // Outside input: an offset before the block is taken as its start.
  e.time = sampleOffset > 0 ? sampleOffset : 0;
  e.velocity = 0.f;
  // Outside input: a value that is no number is ignored.
  if (!(value == value))
    return;
  switch (slot)
  {
    case 128:
      e.type = ko::NoteEvent::kChannelPressure;
      e.value = static_cast<float>(value);
      break;
    case 129:
      e.type = ko::NoteEvent::kPitchBend;
      e.value = static_cast<float>(2.0 * value - 1.000062);
      break;
    case 64:
      e.type = ko::NoteEvent::kSustain;
      e.value = static_cast<float>(value);
      break;
    default:
    {
      // In learn mode the controller number goes to the main thread, which
      // reports it to the controller.
      if (learnTarget.load(std::memory_order_acquire) >= 0)
        learnReports.push(slot);
      const Value v(static_cast<float>(value));
      learnMap.forEachLearned(static_cast<int>(slot), [&](size_t position)
                              { parameters.setNormalizedValue(parameterNames[position], v); });
      e.type = ko::NoteEvent::kController;
      e.key = static_cast<uint16_t>(slot);
      e.value = static_cast<float>(value);
      break;
    }
  }
  audioContext->addInputEvent(e);
}

void PluginProcessor::setLearnSource(size_t controller, ko::Path parameter)
{
  if (controller > 129)
    return;
  const ko::Path input = ko::replaceSymbol(parameter, Symbol("source"), Symbol("input"));
  const size_t* position = parameterIndex.getValuePtr(input);
  if (!position)
    return;
  learnMap.assign(*position, static_cast<int>(controller));
}

void PluginProcessor::sendLearnReports()
{
  uint32_t controller = 0;
  while (learnReports.pop(controller))
    sendMessageToController(Message(ko::Path("set_prop/midi_learn_source"),
                                    Value(static_cast<unsigned long>(controller))));
}

}  // namespace ziru
}  // namespace Vst
}  // namespace Steinberg
