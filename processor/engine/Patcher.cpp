/*
 * Gathers one voice's source blocks for the patcher: its note record's values, then its stage
 * outputs.
 */
#include "processor/engine/Patcher.h"

#include "processor/input/InputVoice.h"
#include "processor/engine/Voice.h"

namespace ko
{

patcher::SourceBlocks patcher::sourceBlocks(const InputVoice& in, const Voice& v)
{
  // Both lists follow the Source enum order (kPitch through kTime, then kPartialsAmp through
  // kPulse2), so moving an entry reroutes stored matrix rows.
  return {{&in.pitch, &in.vel, &in.vox, &in.z, &in.x, &in.y, &in.mod, &in.time},
          {&v.playback.ampOut, &v.playback.freqOut, &v.playback.bwOut, &v.envLowOut, &v.envAllOut,
           &v.envHighOut, &v.pulse1LowOut, &v.pulse1Out, &v.pulse1HighOut, &v.pulse2Out}};
}

}  // namespace ko
