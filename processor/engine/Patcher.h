#pragma once
// The patcher's sources and destinations by name. The matrix routes source i
// to destination j when bit j of row i is set; these numbers are the rows and
// bits of the stored "patcher_matrix" and of the patcher widget, so they never
// change.
//
// Sources 0 ... 7 are the voice's note record (one value per vector), sources
// 8 ... 17 outputs the voice's stages wrote in the previous vector (one value
// per partial). Destinations are blocks of Voice::patcherOut, read (and some
// overwritten in place) by the stages named in their prefix.
// The numbers are constants for any thread; sourceBlocks runs on the audio
// thread and allocates nothing.

#include "processor/dsp/SignalBlock.h"

namespace ko
{

class InputVoice;
struct Voice;

namespace patcher
{

enum Source : int
{
  kPitch = 0,
  kVelocity = 1,
  kVoiceIndex = 2,
  kZ = 3,
  kX = 4,
  kY = 5,
  kMod = 6,
  kTime = 7,
  kPartialsAmp = 8,
  kPartialsFreq = 9,
  kPartialsBandwidth = 10,
  kEnvLow = 11,
  kEnvAll = 12,
  kEnvHigh = 13,
  kPulse1Low = 14,
  kPulse1 = 15,
  kPulse1High = 16,
  kPulse2 = 17,
};
constexpr int kNoteSources = 8;
constexpr int kVoiceSources = 10;

enum Destination : int
{
  kPartialsTime = 0,          // depth "partials/time_p"
  kPartialsTimeAdd = 1,       // a time to add
  kPartialsTimeExponent = 2,  // exponent of the added time
  kPartialsLoopGate = 3,
  kEnvTrigger = 4,
  kPulsesNoise = 5,  // depth "pulses/noise_p"
  kPulsesRate = 6,   // octaves, depth "pulses/rate_p"
  kPulsesProb = 7,   // depth "pulses/prob_p"
  kPulsesTrigger = 8,
  kPulsesLevel1 = 9,      // depth "pulses/level1_p"
  kPulsesLevel2 = 10,     // depth "pulses/level2_p"
  kScopeIn = 11,          // depth "scope/level_p"
  kOscOffset = 12,        // hertz, depth "osc/offset_p"
  kOscRatio = 13,         // depth "osc/ratio_p"
  kOscModNoise = 14,      // depth "osc/mod_noise_p"
  kOscModIndex = 15,      // depth "osc/mod_index_p"
  kOscAmp = 16,           // depth "osc/amp_p"
  kOscPitch = 17,         // octaves, depth "osc/pitch_p"
  kOscPitchAdd = 18,      // octaves, added without depth
  kOscCarrierNoise = 19,  // depth "osc/carrier_noise_p"
  kGatesLevel = 20,       // depth "gates/level_p"
  kGatesLevel2 = 21,      // depth "gates/level2_p"
  kSpaceReset = 22,
  kSpaceX = 23,        // depth "space/x_p"
  kSpaceSpeed = 24,    // depth "space/speed_p"
  kSpaceY = 25,        // depth "space/y_p"
  kSpaceNoise = 26,    // depth "space/noise_p"
  kSpaceZ = 27,        // depth "space/z_p"
  kResCutoff = 28,     // octaves, no depth
  kResCutoffMod = 29,  // depth "res/freq_p"
  kResQ = 30,          // depth "res/q_p"
  kOutAmp = 31,        // depth "out/amp_p"
};

// The blocks behind the sources of one voice, in source order: the note
// record's (the patcher reads their last sample, the published signals their
// first) and the voice's stage outputs (one lane per partial).
struct SourceBlocks
{
  const SignalBlock* note[kNoteSources];
  const SignalBlock* voice[kVoiceSources];
};
SourceBlocks sourceBlocks(const InputVoice& record, const Voice& voice);

}  // namespace patcher

constexpr int kPatcherSources = patcher::kNoteSources + patcher::kVoiceSources;
constexpr int kPatcherDestinations = 32;

}  // namespace ko
