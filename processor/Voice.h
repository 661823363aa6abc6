#pragma once
// One voice of the instrument: everything a voice keeps from one 64-sample
// vector to the next. The 32 patcher destination blocks, the state of each
// stage of its chain and its stereo output. Voices are built once with the
// engine and never allocate or free while audio runs.
//
// Inside a voice most blocks are control blocks: lane p belongs to partial p.
// Where a stage's output is only ever read at its first sample (envelope
// outputs, Doppler ratios, the space display), the voice keeps that sample
// per partial as one lane block instead of 64 full blocks.

#include <cstdint>
#include <vector>

#include "processor/Patcher.h"
#include "processor/dsp/Glide.h"
#include "processor/dsp/PartialBank.h"
#include "processor/dsp/Resonator.h"
#include "processor/dsp/SignalBlock.h"
#include "processor/stages/EnvelopeStage.h"
#include "processor/stages/GateStage.h"
#include "processor/stages/OscillatorStage.h"
#include "processor/stages/OutputStage.h"
#include "processor/stages/PlacementStage.h"
#include "processor/stages/PlaybackStage.h"
#include "processor/stages/PulseStage.h"
#include "processor/stages/ResonatorStage.h"
#include "processor/stages/ScopeStage.h"
#include "processor/stages/SpaceStage.h"

struct ZiruPartials;

namespace ko
{

class InputVoice;

constexpr int kVoicePartials = 64;
// A voice-wide mean of a control block is its sum times this.
constexpr float kInverseVoicePartials = 1.f / static_cast<float>(kVoicePartials);

// A point of the voice's space.
struct SpacePoint
{
  float x = 0.f;
  float y = 0.f;
  float z = 0.f;
};

// A rotation about the y axis that rebuilds its entries only when asked for
// another angle.
struct PlaneRotation
{
  float angle = 0.f;
  float m0 = 1.f, m1 = -0.f, m2 = 0.f, m3 = 1.f;

  void setAngle(float theta);
  SpacePoint apply(const SpacePoint& p) const
  {
    return {m0 * p.x + m1 * p.z, p.y, m2 * p.x + m3 * p.z};
  }
};

// The parameter values a voice's stages read in one vector: each stage's
// record, filled by the engine before every vector from the stage's binding
// table, so the stages never look up a path.
struct VoiceParams : SpaceParams,
                     PlaybackParams,
                     EnvelopeParams,
                     OscillatorParams,
                     PulseParams,
                     ScopeParams,
                     GateParams,
                     PlacementParams,
                     ResonatorParams,
                     OutputParams
{
};

// What the engine shares with every voice in one vector besides parameters.
struct VoiceContext
{
  const VoiceParams* params = nullptr;
  const ZiruPartials* partials = nullptr;
  const InputVoice* input = nullptr;  // the voice's note record
  int sampleRate = 1;
  float inverseSampleRate = 1.f;
  // pulse clock of this vector
  float pulseClockRate = 0.f;
  float pulseClock0 = 0.f;
  float previousPulseClock0 = 0.f;
  bool pulseClockStarted = false;
  bool pulseSyncReleased = false;
  uint32_t* spaceRandomSeed = nullptr;
};

// The partials playback: each partial's position in the set and its
// amplitude, frequency and bandwidth there.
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
  SignalBlock timeOut;
  SignalBlock ampOut;
  SignalBlock freqOut;
  SignalBlock bwOut;

  // destinations: patcher destinations 0 ... 3 (overwritten while working).
  void process(SignalBlock* destinations, const ZiruPartials* set, float inverseSampleRate,
               const VoiceParams& params);
  void reset();
  void setSampleRate(int sampleRate);
};

// One partial's envelope.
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
  // settings, rewritten before every vector
  uint32_t delayLength = 0;
  uint32_t attackLength = 0;
  float attackRate = 0.f;
  float decayRate = 0.f;
  uint32_t decayLength = 0;
  float sustainLevel = 0.f;
  uint32_t releaseLength = 0;
  bool exponential = false;
  float samplePeriod = 0.f;

  // One vector. Only the first and last samples of the envelope's output are
  // ever read, so only those are computed: returns sample 0 and keeps sample
  // 63 as the last output. sustain0 and sustain63 are the sustain signal's
  // first and last samples.
  float process(float trigger, float sustain0, float sustain63);
  void reset();
  // Elapsed time of the envelope in seconds; 1024 while it sustains.
  float elapsedTime() const;

 private:
  void _enter(int32_t newStage, float newRate, uint32_t newLength, float start, float end);
};

// 64 integer phases advanced once per vector.
struct PhasorBank
{
  uint32_t phases[kVoicePartials] = {};
  void process(const float* increments, float* out);
  void clear();
};

struct OneShotBank
{
  uint32_t phase[kVoicePartials] = {};
  uint32_t previousPhase[kVoicePartials] = {};
  uint32_t running[kVoicePartials] = {};
  void process(const float* increments, float* out);
  void clear();
};

struct PulsesState
{
  ScalarGlide level1Glide;
  ScalarGlide level2Glide;
  uint32_t randomState = 0;
  PhasorBank mainPhases;
  PhasorBank hiScalePhases;
  float noisePhases[kVoicePartials] = {};
  OneShotBank pulses;
  ScalarGlide noiseGlides[kVoicePartials];
  int32_t noiseCounter = 0;
  float noiseTargets[kVoicePartials] = {};
  float previousTriggers[kVoicePartials] = {};
  float previousPhases[kVoicePartials] = {};
  float phases[kVoicePartials] = {};
  float hiScaleOffsets[kVoicePartials] = {};
  float noiseOffsets[kVoicePartials] = {};
  float previousSpread = 1.f;
  float startRandoms[kVoicePartials] = {};
  bool pending[kVoicePartials] = {};

  void reset();
  static void applyAmpMode(const float* window, const float* phases, int mode, float* values,
                           const float* startRandoms);
};

// The placement gains of one voice: for each speaker and partial a gain
// glided over whole vectors like LinearGlide, kept in affine form (sample i
// of this vector's ramp is base + slope * (i + 1) / 64) and stored by field,
// so that four partials step at once.
struct PlacementGlides
{
  alignas(16) float base[4][64] = {};
  alignas(16) float slope[4][64] = {};
  alignas(16) float target[4][64] = {};
  alignas(16) int32_t remaining[4][64];
  int32_t count = 32;
  float inverseCount = 1.f / 32.f;

  PlacementGlides();
  void setGlideTime(float seconds, float sampleRate);
  int32_t getCount() const { return count; }
  // The ramp of speaker k and partial p at its last sample.
  float last(int k, int p) const { return base[k][p] + slope[k][p]; }
};

struct GateFollower
{
  float value = 0.f;
  float attack = 0.f;
  float upperDecay = 0.f;
  float lowerDecay = 0.f;
};

struct Voice : public PartialBankVoice
{
  Voice();
  void setSampleRate(int sampleRate);
  void reset();
  // Puts every partial at its scaled home position.
  void resetSpacePositions();

  SignalBlock patcherOut[kPatcherDestinations];
  PartialsPlayback playback;

  // envelopes
  float lastVelocity = 0.f;
  PartialEnvelope envelopes[kVoicePartials];
  bool envelopeRefsReady = false;  // set by the first setSampleRate
  float envScaleHi = -1.f;         // the hi for which envScales were made
  float envScales[kVoicePartials] = {};
  // The settings the stage lengths were last computed from.
  float envLengthKey[6] = {};
  bool envLengthsValid = false;
  // Lane p: sample 0 of partial p's envelope output (low: partial 0's in
  // every lane, high: partial 63's), and partial p's elapsed time.
  SignalBlock envLowOut;
  SignalBlock envAllOut;
  SignalBlock envHighOut;
  SignalBlock envTimeOut;

  // pulses
  PulsesState pulses;
  std::vector<float> pulseTable1;
  std::vector<float> pulseTable2;
  int32_t pulseTableKeys[6] = {-1, -1, -1, -1, -1, -1};
  SignalBlock pulsePhases;
  SignalBlock pulse1LowOut;
  SignalBlock pulse1Out;
  SignalBlock pulse1HighOut;
  SignalBlock pulse2Out;

  // scope: every partial column of the scope matrix holds this signal
  // (sample r of row r is scopeSignal[r] in all 64 columns).
  LinearGlide scopeGlide;
  SignalBlock scopeSignal;

  // oscillators
  LinearGlide oscDepthGlides[7];
  SignalBlock partialPitchHz;
  SignalBlock placementAmps;

  // gates
  ScalarGlide gateGlides[4];
  GateFollower gateFollowers[kVoicePartials];
  float bankLevelSum = 0.f;

  // space
  LinearGlide spaceDepthGlides[5];
  SpacePoint spacePositions[kVoicePartials];
  SpacePoint spaceOutputs[kVoicePartials];
  SpacePoint spacePrevOutputs[kVoicePartials];
  SpacePoint spaceNoise[kVoicePartials];
  SpacePoint homePositions[kVoicePartials];
  PlaneRotation fieldRotation;
  float homeScale = 1.f;
  // Lane p: this vector's Doppler ratio ramp of partial p at its first
  // sample; dopplerTargets holds where each ramp ends (its last sample).
  SignalBlock dopplerRatios;
  SignalBlock dopplerTargets;
  float resetMemory[kVoicePartials] = {};
  uint32_t spaceNoiseSeed = 0;
  int32_t lastHome = -1;
  int32_t lastPlane = -1;

  // stereo placement
  SpacePoint speakerDirs[4];
  float speakerAngles[4] = {};
  PlaneRotation placementRotation;
  PlacementGlides placementGlides;
  // x, y, z and amplitude of each partial for the space display: 4p ... 4p + 3.
  float spaceDisplay[4 * kVoicePartials] = {};
  SignalBlock stereoOut[2];

  // resonators
  LinearGlide resonatorGlides[5];
  ResonatorFilter resonatorFilters[2];
  SignalBlock resonatorLeft;
  SignalBlock resonatorRight;
  SignalBlock resonatorMono;
  // This vector's cutoff and q, set by prepareResonators for the filters.
  SignalBlock resonatorCutoff;
  SignalBlock resonatorQ;

  // voice output
  float lastOutputGain = 0.f;
  SignalBlock outputGainRamp;
  SignalBlock outputLeft;
  SignalBlock outputRight;

  int sampleRate = 1;
};

// Stages of the voice chain, in chain order.
void processSpace(Voice& v, const VoiceContext& c);
void processEnvelopes(Voice& v, const VoiceContext& c);
void processOscillators(Voice& v, const VoiceContext& c);
void processPulses(Voice& v, const VoiceContext& c);
void processScope(Voice& v, const VoiceContext& c);
void processGates(Voice& v, const VoiceContext& c);
void processStereoPlacement(Voice& v, const VoiceContext& c);
void processResonators(Voice& v, const VoiceContext& c);
void processVoiceOutput(Voice& v, const VoiceContext& c);

// The whole chain for one vector; the voice's outputLeft and outputRight hold
// the result.
void processVoiceChain(Voice& v, const VoiceContext& c);

// The chain in three parts, so that the resonators of several voices can run
// side by side: processVoiceChainStart runs the stages before the resonators
// and fills the voice's two filter jobs (returns the filter mode, the same for
// every voice of a vector); after ResonatorFilter::processGroup has run the
// jobs, processVoiceChainEnd completes the resonators and runs the voice
// output. Start, processGroup on the two jobs and End equal processVoiceChain.
int processVoiceChainStart(Voice& v, const VoiceContext& c, ResonatorJob jobs[2]);
void processVoiceChainEnd(Voice& v, const VoiceContext& c);

// Helpers shared by the stages.

// 2^x by the exponent bits and a polynomial for the mantissa; x of -127 or
// less gives 0, 128 or more infinity, a NaN 0.
inline float fastExp2(float x)
{
  float y = x * 8388608.f + 1065353216.f;
  y = y > 0.f ? (y < 2139095040.f ? y : 2139095040.f) : 0.f;
  const int32_t i = static_cast<int32_t>(y);
  union
  {
    uint32_t u;
    float f;
  } e, m;
  e.u = static_cast<uint32_t>(i) & 0x7f800000u;
  m.u = (static_cast<uint32_t>(i) & 0x007fffffu) | 0x3f800000u;
  const float mf = m.f;
  return e.f * ((((0.013671024f * mf - 0.0028809358f) * mf + 0.16814344f) * mf + 0.31067088f) * mf +
                0.51039737f);
}
// The displacement a vector field gives point p in one vector at speed h.
SpacePoint getVectorField(int field, SpacePoint p, float h);
void makeHomePositions(SpacePoint* out, int home, int plane);
// A float in [1, 2) from the top 23 bits of a generator state.
inline float unitFloatFromState(uint32_t state)
{
  union
  {
    uint32_t i;
    float f;
  } u;
  u.i = (state >> 9) | 0x3f800000u;
  return u.f;
}
inline uint32_t nextRandomState(uint32_t state)
{
  return state * 1664525u + 1013904223u;
}

}  // namespace ko
