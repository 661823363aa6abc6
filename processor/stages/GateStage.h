#pragma once
// The gates stage: how far each partial's gate is open, and the levels of
// the two oscillator banks.

#include "processor/engine/ParamBinding.h"
#include "processor/dsp/Glide.h"
#include "processor/dsp/SignalBlock.h"
#include "processor/stages/StageCommon.h"

namespace ko
{

struct GateFollower
{
  float value = 0.f;
  float attack = 0.f;
  float upperDecay = 0.f;
  float lowerDecay = 0.f;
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

inline constexpr ParamBinding<GateParams> kGateBindings[] = {
    bindBlockStart("gates/level", &GateParams::gatesLevel),
    bindReal("gates/mod_osc_in", &GateParams::gatesModOscIn),
    bindReal("gates/carrier_osc_in", &GateParams::gatesCarrierOscIn),
    bindReal("gates/level_p", &GateParams::gatesLevelP),
    bindReal("gates/level2_p", &GateParams::gatesLevel2P),
    bindReal("gates/lopass", &GateParams::gatesLopass),
    bindBlockStart("gates/decay", &GateParams::gatesDecay),
};

struct GateStage
{
  ScalarGlide gateGlides[4];
  GateFollower gateFollowers[kVoicePartials];
  float bankLevelSum = 0.f;

  void setSampleRate(int sampleRate);
  void reset();
};

// Reads destinations 20 and 21.
void processGates(Voice& v, const VoiceContext& c);

}  // namespace ko
