#pragma once
// The per-parameter modulator: once per vector, a parameter's normalized
// value plus its LFO and its learned MIDI controller, limited to 0 ... 1 and
// turned into the real value, delivered as a 64-sample ramp from the value of
// the previous vector.

#include "core/Path.h"
#include "core/Value.h"
#include "processor/dsp/Lfo.h"
#include "processor/dsp/SignalBlock.h"

namespace ko
{

class ParameterTree;
struct ParameterProjection;

// p; p/lfo/shape; p/lfo/rate; p/lfo/ratio; p/lfo/amount; p/lfo/sync;
// p/learn/input; p/learn/amount; p/meter.
struct ParamModulatorPaths
{
  ko::Path param;
  ko::Path lfoShape;
  ko::Path lfoRate;
  ko::Path lfoRatio;
  ko::Path lfoAmount;
  ko::Path lfoSync;
  ko::Path learnInput;
  ko::Path learnAmount;
  ko::Path meter;
};

class ParamModulator
{
 public:
  // Builds the paths (interns their names): main thread only.
  explicit ParamModulator(ko::Path param);

  // One vector on the audio thread: reads the tree, allocates nothing. A
  // parameter without a usable projection is not modulated: the ramp goes to
  // its own real value.
  SignalBlock process(ParameterTree& params, float inverseSampleRate, SignalBlock tempoPhasor);

  // process for count modulators in order, block i into *outputs[i]; the
  // results equal count process calls. Each modulator's block is its own
  // and nothing else writes it between calls (but settleBlock): a block
  // whose value holds still is not written again.
  //
  // settingsMoved false tells that no value of the tree changed since the
  // last call: a modulator whose LFO adds nothing (its amount 0) and whose
  // block held still then costs nothing, its LFO brought up to date when it
  // runs again. Returns whether any block was written.
  static bool processAll(ParamModulator* modulators, size_t count, ParameterTree& params,
                         float inverseSampleRate, const SignalBlock& tempoPhasor,
                         SignalBlock* const* outputs, bool settingsMoved = true);
  // Fills the modulator's processAll block with its last value at once
  // (after a reset, notes play with the new values at once).
  void settleBlock(SignalBlock& out);

  ParamModulatorPaths paths;
  float shape = 0.f;
  float rate = 0.f;
  float ratio = 0.f;
  float amount = 0.f;
  float learnInput = 0.f;
  float learnAmount = 0.f;
  bool sync = false;
  Lfo lfo;
  float lastValue = 0.f;

 private:
  // Looks the paths up in params once; the tree's nodes keep their addresses
  // for its lifetime, so later vectors read through the pointers. A value
  // missing at that time is looked up by path again in every vector.
  void _resolve(const ParameterTree& params);
  // Reads this vector's settings; returns the normalized value.
  float _readSettings(const ParameterTree& params);
  // The modulated value from the LFO's first sample, as a ramp into out.
  // keep: out is this modulator's own block, written by nothing else
  // between calls (processAll's outputs), so a ramp that holds still need
  // not be written again.
  // Returns whether out was written.
  bool _finish(const ParameterTree& params, float normalized, float lfoFirst, SignalBlock& out,
               bool keep);
  float _real(const ParameterTree& params, const float* value, const ko::Path& path) const
  {
    return value ? *value : _realByPath(params, path);
  }
  float _realByPath(const ParameterTree& params, const ko::Path& path) const;

  ko::Path lfoableKey_;
  ko::Path learnableKey_;
  const ParameterTree* resolvedTree_ = nullptr;
  bool lfoable_ = false;
  bool learnable_ = false;
  const float* normalizedValue_ = nullptr;
  const float* realValue_ = nullptr;
  const float* shapeValue_ = nullptr;
  const float* rateValue_ = nullptr;
  const float* ratioValue_ = nullptr;
  const float* amountValue_ = nullptr;
  const float* syncValue_ = nullptr;
  const float* learnInputValue_ = nullptr;
  const float* learnAmountValue_ = nullptr;
  const ParameterProjection* projection_ = nullptr;
  // The last block written through processAll held one value from end to
  // end, the one lastValue holds.
  bool blockHoldsStill_ = false;
  // The projection's last input and result: a value that holds still (most
  // do, at a depth of 0) is not projected again.
  bool projected_ = false;
  float projectedFrom_ = 0.f;
  float projectedTo_ = 0.f;
  // processAll may leave the modulator out while the tree stands still (see
  // there); the vectors it was left out, for its LFO.
  bool resting_ = false;
  uint64_t restVectors_ = 0;
};

}  // namespace ko
