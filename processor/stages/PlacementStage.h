#pragma once
// The parameters of the stereo placement: the record the stage reads and its binding table.

#include "processor/ParamBinding.h"
#include "processor/dsp/SignalBlock.h"

namespace ko
{

struct PlacementParams
{
  float spaceTheta = 0.f;
};

inline constexpr ParamBinding<PlacementParams> kPlacementBindings[] = {
    bindBlockStart("space/theta", &PlacementParams::spaceTheta),
};

}  // namespace ko
