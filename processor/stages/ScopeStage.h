#pragma once
// The parameters of the scope: the record the stage reads and its binding table.

#include "processor/ParamBinding.h"
#include "processor/dsp/SignalBlock.h"

namespace ko
{

struct ScopeParams
{
  float scopeLevelP = 0.f;
};

inline constexpr ParamBinding<ScopeParams> kScopeBindings[] = {
    bindReal("scope/level_p", &ScopeParams::scopeLevelP),
};

}  // namespace ko
