#pragma once
// The gates stage: how far each partial's gate is open, and the levels of
// the two oscillator banks.
// Audio thread; nothing allocates (setSampleRate while processing is
// stopped).

#include "processor/dsp/simd/Cpu.h"
#include "processor/engine/ParamBinding.h"
#include "processor/dsp/Glide.h"
#include "processor/dsp/SignalBlock.h"
#include "processor/stages/Stage.h"
#include "processor/stages/StageCommon.h"

namespace ko
{

// Each partial's gate follower (lane p: partial p's): its value. Its
// coefficients are worked out afresh every step.
struct GateFollowers
{
  float value[kVoicePartials] = {};
};

struct GateParams
{
  float gatesLevel = 0.f;
  float gatesModOscIn = 0.f;
  float gatesCarrierOscIn = 0.f;
  float gatesLevelP = 0.f;
  float gatesLevel2P = 0.f;
  float gatesLopass = 0.f;
  float gatesDecay = 0.f;
};

struct GateStage : VoiceStage
{
  using Params = GateParams;
  static constexpr ParamBinding<GateParams> kBindings[] = {
      bindBlockStart("gates/level", &GateParams::gatesLevel),
      bindReal("gates/mod_osc_in", &GateParams::gatesModOscIn),
      bindReal("gates/carrier_osc_in", &GateParams::gatesCarrierOscIn),
      bindReal("gates/level_p", &GateParams::gatesLevelP),
      bindReal("gates/level2_p", &GateParams::gatesLevel2P),
      bindReal("gates/lopass", &GateParams::gatesLopass),
      bindBlockStart("gates/decay", &GateParams::gatesDecay),
  };

  ScalarGlide gateGlides[4];
  GateFollowers gateFollowers;
  float bankLevelSum = 0.f;

  void setSampleRate(int sampleRate);
  void reset();
  // The followers stay as they were: a voice rests only with its gates still
  // or as good as closed.
  void wake(uint64_t vectors, int sampleRate);
};

// Reads destinations 20 and 21.
void processGates(Voice& v, const VoiceContext& c);
// The same on the given path (the narrower of it and the CPU's); every path
// gives the same bits.
void processGates(Voice& v, const VoiceContext& c, SimdLevel path);

}  // namespace ko
