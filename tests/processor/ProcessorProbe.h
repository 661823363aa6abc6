#pragma once
// The one way tests look inside the audio processor: its engine and audio
// context for render checks, the two parameter trees, the tuning, MIDI learn
// and the published signals. Everything else is checked through the VST 3
// interfaces.

#include "processor/PartialsTransfer.h"
#include "processor/PluginProcessor.h"

namespace Steinberg
{
namespace Vst
{
namespace ziru
{

class PluginProcessorProbe
{
 public:
  explicit PluginProcessorProbe(PluginProcessor& processor) : p_(processor) {}

  ko::Engine& engine() const { return *p_.engine_; }
  ko::AudioContext& audioContext() const { return *p_.audioContext_; }
  const ko::NoteConverter& converter() const { return p_.audioContext_->converter; }
  const ko::HostBlockAdapter& hostAdapter() const { return *p_.hostAdapter_; }
  // The audio thread's values.
  ko::ParameterTree& audioValues() const { return p_.parameters_; }
  // The main thread's values.
  const ko::ParameterTree& stateValues() const { return p_.state_.values(); }
  const std::vector<ko::Path>& parameterNames() const { return p_.parameterNames_; }
  const std::vector<ko::Path>& automatableNames() const { return p_.automatableNames_; }
  const std::vector<ko::Path>& stateNames() const { return p_.state_.stateNames(); }
  uint32 automatableCount() const { return p_._automatableCount(); }
  // The position of a parameter in description order, or null.
  const size_t* position(const ko::Path& name) const
  {
    return p_.parameterIndex_.getValuePtr(name);
  }
  uint64_t instanceNumber() const { return p_.instanceNumber_; }
  // The audio thread's tuning.
  ko::Scale& tuning() const { return p_.tuning_; }
  int32 sampleRate() const { return p_.sampleRate_; }
  float inverseSampleRate() const { return p_.inverseSampleRate_; }
  uint32 keptFPControl() const { return p_.keptFPControl_; }
  bool pauseRequested() const { return p_.resetRequested_.load(); }
  const MidiLearn& learn() const { return p_.learn_; }
  SignalPublisher& publisher() const { return p_.publisher_; }
  // The set as the processor sends it to its controller.
  void sendPartialsToController(const ZiruPartials* set) const { sendPartials(p_, set); }

 private:
  PluginProcessor& p_;
};

inline PluginProcessorProbe probe(PluginProcessor& processor)
{
  return PluginProcessorProbe(processor);
}

}  // namespace ziru
}  // namespace Vst
}  // namespace Steinberg
