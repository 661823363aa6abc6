#pragma once
// The partials playback: each partial's position in the set, looped and
// smoothed, and its amplitude, frequency and bandwidth read there.
// Audio thread; nothing allocates (setSampleRate while processing is
// stopped).

#include <cstdint>

#include "processor/dsp/simd/Cpu.h"
#include "processor/engine/ParamBinding.h"
#include "processor/dsp/Glide.h"
#include "processor/dsp/SignalBlock.h"
#include "processor/stages/Stage.h"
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

// The state of the stage, driven alone by the tests; a voice holds it as
// `playback`.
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
  // Per partial, what its last lookup in the set last read found, so that
  // a position with the same outcome needs no lookup: the kind of outcome
  // (FrameKind), the times of the partial's first and last frames and of
  // the two frames around the position, and the amplitude, frequency and
  // bandwidth at each of the two (before the first frame or past the last:
  // the frequency and bandwidth held there in the first of each pair).
  enum FrameKind : int32_t
  {
    kNotKept = 0,
    kBetweenFrames = 1,
    kBeforeFirst = 2,
    kPastLast = 3,
    kNoFrames = 4,
  };
  int32_t frameKinds[kVoicePartials] = {};
  float frameTimes[4][kVoicePartials] = {};
  float frameValues[6][kVoicePartials] = {};
  // Lane p all ones where partial p of the set is flagged.
  uint32_t flagMasks[kVoicePartials] = {};
  // Per partial of the set: the frames readable in its time, amplitude,
  // frequency and bandwidth tracks, and where each track starts.
  uint32_t trackFrames[kVoicePartials] = {};
  const float* tracks[4][kVoicePartials] = {};
  const ZiruPartials* framesSet = nullptr;
  SignalBlock timeOut;
  SignalBlock ampOut;
  SignalBlock freqOut;
  SignalBlock bwOut;

  PartialsPlayback();

  // destinations: patcher destinations 0 ... 3 (overwritten while working).
  void process(SignalBlock* destinations, const ZiruPartials* set, float inverseSampleRate,
               const PlaybackParams& params);
  // The same on the given path (the narrower of it and the CPU's); every path
  // gives the same bits.
  void process(SignalBlock* destinations, const ZiruPartials* set, float inverseSampleRate,
               const PlaybackParams& params, SimdLevel path);
  void reset();
  void setSampleRate(int sampleRate);
  // The set in play was replaced (perhaps by one at the same address): the
  // partials look their frames up from the start.
  void newSet();
};

struct PlaybackStage : VoiceStage
{
  using Params = PlaybackParams;
  static constexpr ParamBinding<PlaybackParams> kBindings[] = {
      bindBlockStart("partials/time", &PlaybackParams::partialsTime),
      bindBlockStart("partials/slew", &PlaybackParams::partialsSlew),
      bindBlockStart("partials/tilt", &PlaybackParams::partialsTilt),
      bindBlockStart("partials/shape", &PlaybackParams::partialsShape),
      bindReal("partials/loop", &PlaybackParams::partialsLoop),
      bindReal("partials/loop_start", &PlaybackParams::partialsLoopStart),
      bindReal("partials/loop_end", &PlaybackParams::partialsLoopEnd),
      bindReal("partials/time_p", &PlaybackParams::partialsTimeP),
  };

  PartialsPlayback playback;

  void setSampleRate(int sampleRate) { playback.setSampleRate(sampleRate); }
  // The time glide is kept.
  void reset()
  {
    playback.reset();
    clearIfNotFinite(playback.timeGlide);
  }
  void wake(uint64_t vectors, int)
  {
    playback.timeModGlide.skip(vectors);
    playback.timeGlide.skip(vectors);
  }
};

// Reads and overwrites destinations 0 ... 3.
void processPlayback(Voice& v, const VoiceContext& c);

}  // namespace ko
