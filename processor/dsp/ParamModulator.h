#pragma once
// The per-parameter modulator: once per vector, a parameter's normalized
// value plus its LFO and its learned MIDI controller, limited to 0 ... 1 and
// turned into the real value, delivered as a 64-sample ramp from the value of
// the previous vector.

#include "core/Path.h"
#include "processor/dsp/Lfo.h"
#include "processor/dsp/SignalBlock.h"

namespace ko {

class ParameterTree;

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
  ko::Path lfoableKey;
  ko::Path learnableKey;
};

}  // namespace ko
