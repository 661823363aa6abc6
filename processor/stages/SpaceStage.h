#pragma once
// The parameters of the space stage: the record the stage reads and its binding table.

#include "processor/ParamBinding.h"
#include "processor/dsp/SignalBlock.h"

namespace ko
{

struct SpaceParams
{
  float spaceSpeed = 0.f;
  float spaceNoise = 0.f;
  float spaceX = 0.f;
  float spaceY = 0.f;
  float spaceZ = 0.f;
  float spaceFieldTheta = 0.f;
  float spaceHomeScale = 0.f;
  float spaceXP = 0.f;
  float spaceYP = 0.f;
  float spaceZP = 0.f;
  float spaceSpeedP = 0.f;
  float spaceNoiseP = 0.f;
  float spaceHome = 0.f;
  float spaceField = 0.f;
  float spaceFar = 0.f;
  float spacePlane = 0.f;
};

inline constexpr ParamBinding<SpaceParams> kSpaceBindings[] = {
    bindBlockStart("space/speed", &SpaceParams::spaceSpeed),
    bindBlockStart("space/noise", &SpaceParams::spaceNoise),
    bindBlockStart("space/x", &SpaceParams::spaceX),
    bindBlockStart("space/y", &SpaceParams::spaceY),
    bindBlockStart("space/z", &SpaceParams::spaceZ),
    bindBlockStart("space/field_theta", &SpaceParams::spaceFieldTheta),
    bindBlockStart("space/home_scale", &SpaceParams::spaceHomeScale),
    bindReal("space/x_p", &SpaceParams::spaceXP),
    bindReal("space/y_p", &SpaceParams::spaceYP),
    bindReal("space/z_p", &SpaceParams::spaceZP),
    bindReal("space/speed_p", &SpaceParams::spaceSpeedP),
    bindReal("space/noise_p", &SpaceParams::spaceNoiseP),
    bindReal("space/home", &SpaceParams::spaceHome),
    bindReal("space/field", &SpaceParams::spaceField),
    bindReal("space/far", &SpaceParams::spaceFar),
    bindReal("space/plane", &SpaceParams::spacePlane),
};

}  // namespace ko
