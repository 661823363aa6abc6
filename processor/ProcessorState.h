#pragma once
// The processor's parameter values as the main thread sees them, and what
// moves them: the component state (read and written in the record form; the
// plain-float form of earlier versions is read too), "set_param" messages,
// the parameters that name data (the patcher matrix, the input protocol, the
// partials file, the scale file), and the lock-free hand-overs to and from
// the audio thread's values.
//
// Threads:
// - setUp: main thread, at construction.
// - write, read, setParameter, applyFileParameter, takeAudioThreadChanges,
//   requestClear, values, newestPartials: main thread, under the processor's
//   main-side lock; they allocate.
// - takeValues, takeTuning, takeClear, takeProtocol, noteAutomatableChange:
//   audio thread; allocate nothing, take no lock.
// writeRecords is a pure function of its arguments.

#include "processor/ControllerOutlet.h"
#include "processor/ProcessorHandover.h"
#include "processor/dsp/Scale.h"
#include "processor/engine/Engine.h"

#include "core/Path.h"
#include "core/Tree.h"
#include "core/Value.h"
#include "params/ParameterTree.h"
#include "partials/ZiruPartials.h"

#include "pluginterfaces/base/ibstream.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Steinberg
{
namespace Vst
{
namespace ziru
{

class ProcessorState
{
 public:
  // names and index are the processor's parameters in description order and
  // their positions, stateNames what the component state holds; all must
  // outlive this object.
  ProcessorState(const std::vector<ko::Path>& names, const Tree<size_t>& index,
                 const std::vector<ko::Path>& stateNames);

  // The main thread's copy of every parameter at its default;
  // automatableNames are the host's parameters by id. engine receives the
  // patcher matrix and partials sets; outlet the partials messages.
  void setUp(const std::vector<ko::Path>& automatableNames, ko::Engine* engine,
             ControllerOutlet* outlet);

  // The record form of the state for the names, in order; false when the
  // stream did not take every byte.
  static bool writeRecords(const ko::ParameterTree& tree, const std::vector<ko::Path>& names,
                           IBStream* stream);

  // --- main thread ---------------------------------------------------------
  // The component state; false when the stream did not take all of it.
  bool write(IBStream* stream);
  // Loads a component state of either form: its floats go to the audio
  // thread, its data parameters are applied, and voices, reverb and audio
  // context are cleared at the start of the next block. A stream of neither
  // form (records that break off inside a record or at one it cannot read,
  // a plain-float stream longer than the names) changes nothing and gives
  // false.
  bool read(IBStream* stream);
  // "set_param/<path>": only known parameters change, and only with a value
  // of their own type (flags bit 16: also when the value is unchanged).
  void setParameter(const ko::Path& path, const Value& value, uint32_t flags);
  // Loads or applies "patcher_matrix", "input_protocol", "partials_file" or
  // "scale_file" from its current value; other names do nothing.
  void applyFileParameter(ko::Path name);
  // Host automation that the audio thread applied.
  void takeAudioThreadChanges();
  // Voices, reverb and audio context are cleared at the start of the next
  // block, before its notes arrive.
  void requestClear() { clearPending_.store(true, std::memory_order_release); }
  const ko::ParameterTree& values() const { return values_; }
  // The names the component state holds, in order.
  const std::vector<ko::Path>& stateNames() const { return stateNames_; }
  // The set last handed to the engine (pending or playing; the engine frees
  // a set only after a newer one was handed over), or null.
  const ZiruPartials* newestPartials() const { return newestPartials_; }

  // --- audio thread --------------------------------------------------------
  // f(position, real value) for every float the main thread changed.
  template <typename F>
  void takeValues(F&& f)
  {
    toAudio_.take(f);
  }
  // Copies a newly loaded tuning into target; false when there is none.
  bool takeTuning(ko::Scale& target) { return tuningHandover_.takeInto(target); }
  // True once after requestClear or a state load.
  bool takeClear() { return clearPending_.exchange(false, std::memory_order_acq_rel); }
  // The input protocol to switch to (0 MIDI, 1 MPE), or -1.
  int32_t takeProtocol() { return pendingProtocol_.exchange(-1, std::memory_order_acq_rel); }
  // The host changed automatable parameter id to normalized.
  void noteAutomatableChange(uint32_t id, double normalized);

 private:
  void _post(const ko::Path& name);

  const std::vector<ko::Path>& names_;
  const Tree<size_t>& index_;
  const std::vector<ko::Path>& stateNames_;
  ko::ParameterTree values_;
  ko::Engine* engine_ = nullptr;
  ControllerOutlet* outlet_ = nullptr;
  ko::ParameterHandover toAudio_;
  ko::ParameterHandover toMain_;
  std::vector<size_t> automatablePositions_;
  ko::TuningHandover tuningHandover_;
  // The tuning as the main thread last loaded it.
  ko::Scale tuning_;
  std::atomic<int32_t> pendingProtocol_{-1};
  std::atomic<bool> clearPending_{false};
  const ZiruPartials* newestPartials_ = nullptr;
};

}  // namespace ziru
}  // namespace Vst
}  // namespace Steinberg
