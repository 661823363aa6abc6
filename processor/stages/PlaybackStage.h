#pragma once
// The partials playback: each partial's position in the set, looped and
// smoothed, and its amplitude, frequency and bandwidth read there.

#include <cstdint>

#include "processor/engine/ParamBinding.h"
#include "processor/dsp/Glide.h"
#include "processor/dsp/SignalBlock.h"
#include "processor/stages/StageCommon.h"

struct ZiruPartials;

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

// The state of the stage; a voice holds it as `playback`.
struct PartialsPlayback
{
  LinearGlide timeModGlide;
  LinearGlide timeGlide;
  float durationSeen = 1.f;
  uint32_t frameIndex[kVoicePartials] = {};
  float loopOffset[kVoicePartials] = {};
  float previousGate[kVoicePartials] = {};
  float previousTime[kVoicePartials] = {};
  float timeSlew[2] = {0.f, 0.f};
  float smoothedTime[kVoicePartials] = {};
  float ampSlew[2] = {0.f, 0.f};
  float smoothedAmp[kVoicePartials] = {};
  float slewSeen = 0.f;
  // Per lane the time exponent last raised and its power of two: std::exp2
  // runs again only for a new exponent.
  float exponentSeen[kVoicePartials] = {};
  float exponentPower[kVoicePartials];
  SignalBlock timeOut;
  SignalBlock ampOut;
  SignalBlock freqOut;
  SignalBlock bwOut;

  PartialsPlayback();

  // destinations: patcher destinations 0 ... 3 (overwritten while working).
  void process(SignalBlock* destinations, const ZiruPartials* set, float inverseSampleRate,
               const PlaybackParams& params);
  void reset();
  void setSampleRate(int sampleRate);
};

}  // namespace ko
