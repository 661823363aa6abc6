#pragma once
// The parameters of the resonators: the record the stage reads and its binding table.

#include "processor/ParamBinding.h"
#include "processor/dsp/SignalBlock.h"

namespace ko
{

struct ResonatorParams
{
  float resFreq = 0.f;
  float resQ = 0.f;
  float resMode = 0.f;
  float resFreqP = 0.f;
  float resQP = 0.f;
};

inline constexpr ParamBinding<ResonatorParams> kResonatorBindings[] = {
    bindBlockStart("res/freq", &ResonatorParams::resFreq),
    bindBlockStart("res/q", &ResonatorParams::resQ),
    bindReal("res/mode", &ResonatorParams::resMode),
    bindReal("res/freq_p", &ResonatorParams::resFreqP),
    bindReal("res/q_p", &ResonatorParams::resQP),
};

}  // namespace ko
