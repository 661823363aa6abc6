#pragma once
// The parameters of the voice output: the record the stage reads and its binding table.

#include "processor/ParamBinding.h"
#include "processor/dsp/SignalBlock.h"

namespace ko
{

struct OutputParams
{
  float outLevel = 0.f;
  float outAmpP = 0.f;
};

inline constexpr ParamBinding<OutputParams> kOutputBindings[] = {
    bindBlockStart("out/level", &OutputParams::outLevel),
    bindReal("out/amp_p", &OutputParams::outAmpP),
};

}  // namespace ko
