#pragma once
// The pulses stage: a rhythmic one-shot per partial, started on phase wraps,
// trigger edges and clock events, released on the clock's grid, and read
// through two pulse tables.
// Audio thread; processing allocates nothing, setSampleRate allocates the
// tables while processing is stopped.

#include <cstdint>
#include <vector>

#include "processor/dsp/simd/Cpu.h"
#include "processor/engine/ParamBinding.h"
#include "processor/dsp/Glide.h"
#include "processor/dsp/SignalBlock.h"
#include "processor/stages/Stage.h"
#include "processor/stages/StageCommon.h"

namespace ko
{

// The banks below step all 64 partials at once; each one's process runs on
// the given path (the narrower of it and the CPU's), every path giving the
// same bits.

// 64 integer phases advanced once per vector.
struct PhasorBank
{
  uint32_t phases[kVoicePartials] = {};
  // Each phase's step in the last vector (0 where it was held at 0).
  uint32_t steps[kVoicePartials] = {};
  void process(const float* increments, float* out, SimdLevel path);
  void clear();
};

struct OneShotBank
{
  uint32_t phase[kVoicePartials] = {};
  uint32_t previousPhase[kVoicePartials] = {};
  uint32_t running[kVoicePartials] = {};
  // Each one-shot's step in the last vector (while it runs).
  uint32_t steps[kVoicePartials] = {};
  void process(const float* increments, float* out, SimdLevel path);
  void clear();
};

// 64 one-value glides sharing one ramp length, each behaving exactly as a
// ScalarGlide fed its own target (see Glide.h), stepped together.
struct ScalarGlideBank
{
  float current[kVoicePartials] = {};
  float increment[kVoicePartials] = {};
  float target[kVoicePartials] = {};
  int32_t remaining[kVoicePartials];

  ScalarGlideBank();
  void setGlideTime(float seconds, float sampleRate);
  // Defined out of line, so that the files built for wider instruction
  // sets hold no copy of them that the baseline could link to.
  int32_t getCount() const;
  float getInverseCount() const;
  // Feeds glide p its target targets[p] and writes its value to out[p].
  void process(const float* targets, float* out, SimdLevel path);

 private:
  float inverseCount_ = 1.f / 32.f;
  int32_t count_ = 32;
};

struct PulsesState
{
  ScalarGlide level1Glide;
  ScalarGlide level2Glide;
  uint32_t randomState = 0;
  PhasorBank mainPhases;
  PhasorBank hiScalePhases;
  float noisePhases[kVoicePartials] = {};
  OneShotBank pulses;
  ScalarGlideBank noiseGlides;
  int32_t noiseCounter = 0;
  float noiseTargets[kVoicePartials] = {};
  float previousTriggers[kVoicePartials] = {};
  float previousPhases[kVoicePartials] = {};
  float phases[kVoicePartials] = {};
  float hiScaleOffsets[kVoicePartials] = {};
  float noiseOffsets[kVoicePartials] = {};
  float previousSpread = 1.f;
  float startRandoms[kVoicePartials] = {};
  // Partials waiting for the clock's grid to release their start: bit p for partial p.
  uint64_t pending = 0;
  // The partials' window depends only on its shape, centre and width: it is
  // made again when one of them changes.
  float window[kVoicePartials] = {};
  uint32_t windowKey[3] = {};
  bool windowValid = false;

  void reset();
};

struct PulseParams
{
  float pulsesHiScale = 0.f;
  float pulsesQuant = 0.f;
  float pulsesNoise = 0.f;
  float pulsesShape = 0.f;
  float pulsesCenter = 0.f;
  float pulsesWidth = 0.f;
  float pulsesProb = 0.f;
  float pulsesShape1 = 0.f;
  float pulsesRhythm1 = 0.f;
  float pulsesAmp1 = 0.f;
  float pulsesShape2 = 0.f;
  float pulsesRhythm2 = 0.f;
  float pulsesAmp2 = 0.f;
  float pulsesLevel1 = 0.f;
  float pulsesLevel2 = 0.f;
  float pulsesNoiseP = 0.f;
  float pulsesRateP = 0.f;
  float pulsesProbP = 0.f;
  float pulsesLevel1P = 0.f;
  float pulsesLevel2P = 0.f;
};

// The window "pulses/shape" spreads the pulses over the partials with, in
// the order of its items.
enum PulseWindow : int
{
  kPulseWindowGauss,
  kPulseWindowRectangle,
  kPulseWindowRampUp,
  kPulseWindowRampDown,
  kPulseWindowGaussInverse,
  kPulseWindows
};

// What "pulses/amp1" and "pulses/amp2" do to a table's output, in the order
// of their items.
enum PulseAmpMode : int
{
  kPulseAmpFull,
  kPulseAmpTimesProb,
  kPulseAmpPlusRandom,
  kPulseAmpProb,
  kPulseAmpModes
};

struct PulseStage : VoiceStage
{
  using Params = PulseParams;
  static constexpr ParamBinding<PulseParams> kBindings[] = {
      bindBlockStart("pulses/hi_scale", &PulseParams::pulsesHiScale),
      bindBlockStart("pulses/quant", &PulseParams::pulsesQuant),
      bindBlockStart("pulses/noise", &PulseParams::pulsesNoise),
      bindReal("pulses/shape", &PulseParams::pulsesShape),
      bindBlockStart("pulses/center", &PulseParams::pulsesCenter),
      bindBlockStart("pulses/width", &PulseParams::pulsesWidth),
      bindBlockStart("pulses/prob", &PulseParams::pulsesProb),
      bindReal("pulses/shape1", &PulseParams::pulsesShape1),
      bindReal("pulses/rhythm1", &PulseParams::pulsesRhythm1),
      bindReal("pulses/amp1", &PulseParams::pulsesAmp1),
      bindReal("pulses/shape2", &PulseParams::pulsesShape2),
      bindReal("pulses/rhythm2", &PulseParams::pulsesRhythm2),
      bindReal("pulses/amp2", &PulseParams::pulsesAmp2),
      bindBlockStart("pulses/level1", &PulseParams::pulsesLevel1),
      bindBlockStart("pulses/level2", &PulseParams::pulsesLevel2),
      bindReal("pulses/noise_p", &PulseParams::pulsesNoiseP),
      bindReal("pulses/rate_p", &PulseParams::pulsesRateP),
      bindReal("pulses/prob_p", &PulseParams::pulsesProbP),
      bindReal("pulses/level1_p", &PulseParams::pulsesLevel1P),
      bindReal("pulses/level2_p", &PulseParams::pulsesLevel2P),
  };

  PulsesState pulses;
  std::vector<float> pulseTable1;
  std::vector<float> pulseTable2;
  int32_t pulseTableKeys[6] = {-1, -1, -1, -1, -1, -1};
  SignalBlock pulsePhases;
  SignalBlock pulse1LowOut;
  SignalBlock pulse1Out;
  SignalBlock pulse1HighOut;
  SignalBlock pulse2Out;

  // Allocates the tables: call while processing is stopped.
  void setSampleRate(int sampleRate);
  // The tables and their keys are kept: they depend on the settings alone.
  void reset() { pulses.reset(); }
  // As skipPulses (below).
  void wake(uint64_t vectors, int sampleRate);
};

// Brings the state where `vectors` vectors of processPulses would have left
// it, for a voice that rested that long (its inputs the same throughout): the
// phases move on by their last steps and one-shots end where they would
// have, the generator jumps over the draws, the noise targets are those of
// the last refresh and its glides run on. The noise phases, a walk driven by
// the noise, stay where they were. sampleRate as processPulses is given it.
void skipPulses(PulseStage& stage, uint64_t vectors, int sampleRate);

// Reads destinations 5 ... 10.
void processPulses(Voice& v, const VoiceContext& c);
// The same on the given path (the narrower of it and the CPU's); every path
// gives the same bits.
void processPulses(Voice& v, const VoiceContext& c, SimdLevel path);

}  // namespace ko
