#pragma once
// The envelopes: one per partial, sharing one set of settings whose times
// are spread from the lowest partial to the highest by "env/hi_scale".
// Audio thread; nothing allocates (setSampleRate while processing is
// stopped).

#include <cstdint>

#include "processor/dsp/simd/Cpu.h"
#include "processor/engine/ParamBinding.h"
#include "processor/dsp/SignalBlock.h"
#include "processor/stages/Stage.h"
#include "processor/stages/StageCommon.h"

namespace ko
{

// What the voice's envelopes share, set before every vector.
struct EnvelopeSettings
{
  float attackRate = 0.f;
  float decayRate = 0.f;
  float sustainLevel = 0.f;
  bool exponential = false;
};

// One partial's envelope, stepped alone (EnvelopeBank holds the voice's).
struct PartialEnvelope
{
  enum Stage : int32_t
  {
    kIdle = 0,
    kDelay = 1,
    kAttack = 2,
    kDecay = 3,
    kSustain = 4,
    kRelease = 5,
  };

  // running state
  uint32_t count = 0;
  uint32_t length = 0;
  float rate = 0.f;
  float inverseLength = 1.f;
  float startLevel = 0.f;
  float endLevel = 0.f;
  float lastTrigger = 0.f;
  float lastOutput = 0.f;
  int32_t stage = kIdle;
  // stage lengths, rewritten when their settings change
  uint32_t delayLength = 0;
  uint32_t attackLength = 0;
  uint32_t decayLength = 0;
  uint32_t releaseLength = 0;

  // One vector. Only the first and last samples of the envelope's output are
  // ever read, so only those are computed: returns sample 0 and keeps sample
  // 63 as the last output. sustain0 and sustain63 are the sustain signal's
  // first and last samples.
  float process(float trigger, float sustain0, float sustain63, const EnvelopeSettings& settings);
  void reset();
  // Elapsed time of the envelope in seconds; 1024 while it sustains.
  float elapsedTime(float samplePeriod) const;
  // The parts of the elapsed time, in samples as floats, from the stage
  // lengths: where the attack, decay and release start, and their total.
  struct LengthSums
  {
    float attack, decay, release, total;
  };
  static LengthSums lengthSums(uint32_t delay, uint32_t attack, uint32_t decay, uint32_t release);

 private:
  void _enter(int32_t newStage, float newRate, uint32_t newLength, float start, float end);
};

// The voice's envelopes, a row per field (lane p of a row: partial p's), so
// that the lanes of processor/dsp/simd step many at once.
struct EnvelopeBank
{
  uint32_t count[kVoicePartials] = {};
  uint32_t length[kVoicePartials] = {};
  float rate[kVoicePartials] = {};
  float inverseLength[kVoicePartials];
  float startLevel[kVoicePartials] = {};
  float endLevel[kVoicePartials] = {};
  float lastTrigger[kVoicePartials] = {};
  float lastOutput[kVoicePartials] = {};
  int32_t stage[kVoicePartials] = {};
  uint32_t delayLength[kVoicePartials] = {};
  uint32_t attackLength[kVoicePartials] = {};
  uint32_t decayLength[kVoicePartials] = {};
  uint32_t releaseLength[kVoicePartials] = {};

  EnvelopeBank();
  // Partial p's envelope, and back.
  PartialEnvelope get(int p) const;
  void put(int p, const PartialEnvelope& e);
  // PartialEnvelope::reset on every envelope.
  void reset();
};

struct EnvelopeParams
{
  float envDelay = 0.f;
  float envAttack = 0.f;
  float envDecay = 0.f;
  float envRelease = 0.f;
  float envHiScale = 0.f;
  const SignalBlock* envSustain = nullptr;
  const SignalBlock* envLevel = nullptr;
  float envCurve = 0.f;
  float envScale = 0.f;
  float envToZero = 0.f;
  float envXVel = 0.f;
};

// What "env/scale" scales the times by, in the order of its items.
enum EnvelopeScale : int
{
  kEnvScaleOff,
  kEnvScaleVelocity,
  kEnvScalePitch,
  kEnvScaleBoth,
  kEnvScales
};

struct EnvelopeStage : VoiceStage
{
  using Params = EnvelopeParams;
  static constexpr ParamBinding<EnvelopeParams> kBindings[] = {
      bindBlockStart("env/delay", &EnvelopeParams::envDelay),
      bindBlockStart("env/attack", &EnvelopeParams::envAttack),
      bindBlockStart("env/decay", &EnvelopeParams::envDecay),
      bindBlockStart("env/release", &EnvelopeParams::envRelease),
      bindBlockStart("env/hi_scale", &EnvelopeParams::envHiScale),
      bindBlock("env/sustain", &EnvelopeParams::envSustain),
      bindBlock("env/level", &EnvelopeParams::envLevel),
      bindReal("env/curve", &EnvelopeParams::envCurve),
      bindReal("env/scale", &EnvelopeParams::envScale),  // an EnvelopeScale
      bindReal("env/to_zero", &EnvelopeParams::envToZero),
      bindReal("env/x_vel", &EnvelopeParams::envXVel),
  };

  float lastVelocity = 0.f;
  EnvelopeBank envelopes;
  EnvelopeSettings envSettings;
  bool envelopeRefsReady = false;  // set by the first setSampleRate
  float envScaleHi = -1.f;         // the hi for which envScales were made
  float envScales[kVoicePartials] = {};
  // Per partial, its envelope's lengthSums (attack, decay, release, total),
  // kept for the lanes.
  float envLengthSums[4][kVoicePartials] = {};
  // The settings the stage lengths were last computed from.
  float envLengthKey[6] = {};
  bool envLengthsValid = false;
  // Lane p: sample 0 of partial p's envelope output (low: partial 0's in
  // every lane, high: partial 63's), and partial p's elapsed time.
  SignalBlock envLowOut;
  SignalBlock envAllOut;
  SignalBlock envHighOut;
  SignalBlock envTimeOut;

  void setSampleRate(int sampleRate);
  void reset();
};

// Triggered by destination 4.
void processEnvelopes(Voice& v, const VoiceContext& c);
// The same on the given path (the narrower of it and the CPU's); every path
// gives the same bits.
void processEnvelopes(Voice& v, const VoiceContext& c, SimdLevel path);

}  // namespace ko
