#pragma once
// One voice of the instrument: everything a voice keeps from one 64-sample
// vector to the next. The 32 patcher destination blocks, its stages (each
// holding its own state, see processor/stages) and its stereo output. Voices
// are built once with the engine and never allocate or free while audio runs.
//
// Where a stage's output is only ever read at its first sample (envelope
// outputs, Doppler ratios, the space display), the voice keeps that sample
// per partial as one lane block instead of 64 full blocks.
// Audio thread; setSampleRate while processing is stopped.

#include <cstdint>

#include "processor/engine/Patcher.h"
#include "processor/dsp/PartialBank.h"
#include "processor/dsp/Resonator.h"
#include "processor/dsp/SignalBlock.h"
#include "processor/engine/StageList.h"
#include "processor/stages/StageCommon.h"

struct ZiruPartials;

namespace ko
{

class InputVoice;

// The parameter values a voice's stages read in one vector: each stage's
// record, filled by the engine before every vector from the stage's binding
// table, so the stages never look up a path.
struct VoiceParams : VoiceStages::Params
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
  // A voice whose output would be silence but for the resonators' dither
  // skips its audio-rate work (see Voice::asleep).
  bool skipSilence = true;
  // The resonators' dither (off only where tests compare renders exactly).
  bool dither = true;
};

// Below this every value of a resonator's state counts as the dither's own
// residue when the dither is on: it is dropped when the voice falls asleep.
// (Fed the dither alone, the ladder's stages hold about 1e-5 at q 0.8 and
// give about -100 dBFS; from q 0.9 on it rings by itself and never rests.)
constexpr float kResonatorDitherFloor = 3.0e-5f;

// The partial bank's fields are no stage's: the bank reads no parameter and
// nothing timed, and the oscillators and gates fill its inputs every vector.
// The voice's own calls look after its ramps and noise generators (reset,
// wake).
struct Voice : PartialBankVoice, VoiceStages::States
{
  Voice();
  // Every stage's, and the voice's own state (see Stage.h for what each
  // touches and why). After reset the partial bank's amplitudes start from
  // zero: the voice is silent until a note.
  void setSampleRate(int sampleRate);
  void reset();

  // The chain for one vector, in two parts so that the resonators of several
  // voices can run side by side: processUntilResonators runs every stage
  // before the resonators and fills the voice's two filter jobs (returns the
  // filter mode, the same for every voice of a vector); after
  // ResonatorFilter::processGroup has run the jobs, processAfterResonators
  // completes the resonators and runs the voice output, whose outputLeft and
  // outputRight then hold the result.
  int processUntilResonators(const VoiceContext& c, ResonatorJob jobs[2]);
  void processAfterResonators(const VoiceContext& c);

  SignalBlock patcherOut[kPatcherDestinations];
  int sampleRate = 1;
  // The voice skipped its audio-rate work in the last vector (bank, mix,
  // filters): its partials were all silent and its resonators at rest (or
  // holding no more than the dither's residue, which is dropped). The
  // control stages run on, so the voice sounds exactly as it would have when
  // a partial is heard again. Its filter jobs are not to be run.
  bool asleep = false;

  // Rest: an asleep voice that nothing but its note or a few settings could
  // make heard again runs none of its stages (nor the patcher) until one of
  // them changes; its outputs hold the silence of its last vector. Its
  // envelopes are all idle and cannot start (their trigger takes no source
  // but the note's velocity and the envelopes themselves), and either its
  // partials' amplitudes or their gates are held at zero the same way, with
  // the base value ("osc/amp", "gates/level") at zero. Waking, it brings
  // what has a closed form to where the skipped vectors would have left it
  // (glides, pulse phases and one-shots, random generators); what moves
  // freely without one (the space field's points, the noise walk of the
  // pulses, the playback's smoothers) goes on from where it stopped.
  enum class RestHold : uint8_t
  {
    kNone,
    kAmps,   // amplitudes held at zero
    kGates,  // gates held at zero
  };
  // After a vector the voice ran asleep: what holds it silent, if it may
  // rest from the next vector on. columns: each destination's sources, one
  // bit per source, as the patcher ran them.
  RestHold restHold(const VoiceContext& c, const uint32_t* columns) const;
  // Whether a resting voice may rest through this vector too: its note
  // record is quiet and the settings its silence rests on are unchanged.
  bool staysAtRest(const VoiceContext& c) const;
  // Leaves the rest: brings the states up to date (see above).
  void wake();

  RestHold resting = RestHold::kNone;
  uint64_t restVectors = 0;
  // The gates did not move in the last vector (looked at while asleep).
  bool gatesStill = false;
  // Vectors in a row the voice ran asleep; it rests only after this many.
  uint32_t asleepVectors = 0;
  static constexpr uint32_t kAsleepBeforeRest = 128;
};

}  // namespace ko
