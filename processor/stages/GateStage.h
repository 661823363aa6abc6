#pragma once
// The parameters of the gates: the record the stage reads and its binding table.

#include "processor/ParamBinding.h"
#include "processor/dsp/SignalBlock.h"

namespace ko
{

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

}  // namespace ko
