#pragma once
// What a stage of a voice is. Every stage is a struct deriving from
// VoiceStage that provides:
//
//   Params     its parameter record: a float for each value it reads once per
//              vector, a block pointer for each it reads sample by sample.
//   kBindings  the record's binding table (processor/engine/ParamBinding.h):
//              for each field the parameter it comes from and how it is read.
//              The engine resolves it once and fills the record from it
//              before every vector.
//   its state  its data members: what it keeps from one vector to the next
//              and the blocks it leaves for later stages, the patcher and the
//              displays. A voice derives from every stage, so a stage's state
//              is the voice's: a stage reads what earlier ones left, and the
//              patcher's destinations, through the voice it is given.
//   setSampleRate(int)  what depends on the sample rate (below).
//   reset()             what a reset clears (below).
//   wake(vectors, sampleRate)  what a voice's rest skipped (below).
//   its process call    a free function over the voice and the vector's
//              context, `processX(Voice&, const VoiceContext&)`, often with
//              a second form on a given SIMD path for the tests.
//
// The stages are listed once, in chain order, in
// processor/engine/StageList.h: the voice's state and its parameter record,
// the bindings the engine resolves, and the voice's setSampleRate, reset and
// wake come from that list. The process calls are not: the chain in
// processor/engine/Voice.cpp names them in order, because of what runs
// between them (the partial bank, whether the voice is asleep) and because a
// few do not fit one call (see below).
//
// setSampleRate. Called for every voice before the first vector and after a
// change of rate, while processing is stopped; the only call of a stage that
// may allocate (the pulse tables). It turns what is given in seconds into
// what the stage counts: glide lengths (a glide counts whole vectors),
// smoothing coefficients. A stage with nothing given in seconds keeps the
// default: the scope's glide runs over its default 32 vectors, and the
// output's gain ramps over one vector.
//
// reset. Called for every voice when the engine clears its voices (a clear
// requested by the main thread, the end of a fade-out, activation); audio
// thread, allocates nothing. It clears what the notes played so far left in
// the stage and what would keep them sounding or decide how the next note
// starts: the envelopes, the pulses' phases and one-shots, the gate
// followers, the playback positions, the resonators' ringing, the field's
// points. A stage may clear the glides that feed that state with it (the
// gates', the resonators', the playback's time modulation). Glides toward
// settings and ramps between vectors are otherwise kept: they glide on from
// where they were to what the settings give (the oscillators' and space's
// depths, the scope, the placement gains, the output gain). What a stage
// keeps it clears of values that are not numbers (damaged input may have left
// some), which would keep the voice silent for good. A stage that holds no
// such state keeps the default.
//
// wake. A voice at rest runs none of its stages (see Voice::resting); when it
// runs again, each stage brings what has a closed form to where the vectors
// it rested through would have left it: its glides run on toward their
// targets, the pulses' phases and one-shots move on and their generator jumps
// over its draws. What moves freely without a closed form stays where it
// stopped (the field's points, the pulses' noise walk, the playback's
// smoothers); the envelopes were idle. Audio thread, allocates nothing.
//
// Where stages differ from one process call: the playback's state is a
// member of its own (`PartialsPlayback`), which the tests drive alone; the
// placement has a second call for a voice whose partials are silent; the
// resonators run in two halves, so that the filters of all voices run side
// by side between them.
//
// Threads: the audio thread runs process and reset; setSampleRate runs while
// processing is stopped. Nothing but setSampleRate allocates.

#include <cstdint>

#include "processor/dsp/Glide.h"
#include "processor/dsp/SignalBlock.h"

namespace ko
{

// What a stage has by default: nothing that depends on the sample rate,
// nothing to reset and nothing to bring up to date after a rest.
struct VoiceStage
{
  void setSampleRate(int) {}
  void reset() {}
  void wake(uint64_t, int) {}
};

// For the state a stage keeps across a reset. Zeroes the samples that are
// not finite numbers; returns how many there were.
uint32_t zeroNonFinite(SignalBlock& b);
// A glide that holds a value that is no number goes idle at 0.
void clearIfNotFinite(LinearGlide& g);

}  // namespace ko
