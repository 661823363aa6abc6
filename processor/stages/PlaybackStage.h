#pragma once
// The parameters of the partials playback: the record the stage reads and its binding table.

#include "processor/ParamBinding.h"
#include "processor/dsp/SignalBlock.h"

namespace ko
{

struct PlaybackParams
{
  float partialsTime = 0.f;
  float partialsSlew = 0.f;
  float partialsTilt = 0.f;
  float partialsShape = 0.f;
  float partialsLoop = 0.f;
  float partialsLoopStart = 0.f;
  float partialsLoopEnd = 0.f;
  float partialsTimeP = 0.f;
};

inline constexpr ParamBinding<PlaybackParams> kPlaybackBindings[] = {
    bindBlockStart("partials/time", &PlaybackParams::partialsTime),
    bindBlockStart("partials/slew", &PlaybackParams::partialsSlew),
    bindBlockStart("partials/tilt", &PlaybackParams::partialsTilt),
    bindBlockStart("partials/shape", &PlaybackParams::partialsShape),
    bindReal("partials/loop", &PlaybackParams::partialsLoop),
    bindReal("partials/loop_start", &PlaybackParams::partialsLoopStart),
    bindReal("partials/loop_end", &PlaybackParams::partialsLoopEnd),
    bindReal("partials/time_p", &PlaybackParams::partialsTimeP),
};

}  // namespace ko
