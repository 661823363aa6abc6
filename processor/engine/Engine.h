#pragma once
// The synthesis engine: the processor's work for one 64-sample vector. It
// reads the input settings into the note converter, installs a newly loaded
// partials set, computes the modulated parameter blocks, runs the pulse
// clock, renders every voice in use (patcher, then voice chain), mixes them,
// adds the reverb, applies the soft clip and the output gain, and handles
// pending resets.
//
// Threads: processVector runs on the audio thread. Everything the main thread
// wants changed while audio may run goes through the request calls below
// (partials sets, resets, patcher rows); the audio thread takes them up at the
// start of a vector. Parameter paths are resolved once, when the engine is
// built: processVector looks up nothing, allocates nothing and takes no lock.

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/Path.h"
#include "core/Tree.h"
#include "processor/engine/ParamBinding.h"
#include "processor/engine/Voice.h"
#include "processor/input/NoteEvent.h"
#include "processor/dsp/Glide.h"
#include "processor/dsp/Lfo.h"
#include "processor/dsp/ParamModulator.h"
#include "processor/dsp/Reverb.h"
#include "processor/dsp/SignalBlock.h"

class Value;
struct ZiruPartials;

namespace ko
{

class AudioContext;
class NoteConverter;
class ParameterTree;

constexpr int kEngineVoices = 8;

// The parameters the engine itself reads: note input settings, the pulse
// clock, the reverb room and the soft clip.
struct EngineParams
{
  float inputVoices = 0.f;
  float inputBend = 0.f;
  float inputModNum = 0.f;
  float inputMpeBendRange = 0.f;
  float inputGlide = 0.f;
  float inputDrift = 0.f;
  float inputUnison = 0.f;
  float pulsesSync = 0.f;
  const SignalBlock* pulsesRate = nullptr;
  const SignalBlock* pulsesRatio = nullptr;
  float spaceReverb = 0.f;
  float outClip = 0.f;
};

inline constexpr ParamBinding<EngineParams> kEngineBindings[] = {
    bindReal("input/voices", &EngineParams::inputVoices),
    bindReal("input/bend", &EngineParams::inputBend),
    bindReal("input/mod_num", &EngineParams::inputModNum),
    bindReal("input/mpe_bend_range", &EngineParams::inputMpeBendRange),
    bindReal("input/glide", &EngineParams::inputGlide),
    bindReal("input/drift", &EngineParams::inputDrift),
    bindReal("input/unison", &EngineParams::inputUnison),
    bindReal("pulses/sync", &EngineParams::pulsesSync),
    // Read after the modulators have run, so by block.
    bindBlock("pulses/rate", &EngineParams::pulsesRate),
    bindBlock("pulses/ratio", &EngineParams::pulsesRatio),
    bindReal("space/reverb", &EngineParams::spaceReverb),
    bindReal("out/clip", &EngineParams::outClip),
};

class Engine
{
 public:
  // Builds the modulators and the named blocks and resolves every parameter
  // path the engine reads. Main thread; the tree must outlive the engine.
  explicit Engine(ParameterTree& params);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // Voices, reverb and output glide for a sample rate. Allocates: call while
  // processing is stopped.
  void setSampleRate(int sampleRate);

  // Voices and reverb back to idle (the caller clears the audio context).
  // Only while no vector runs (setup, activation); otherwise use requestClear.
  // State that a damaged input may have left not finite is cleared too.
  void resetVoicesAndReverb();
  // The next vector's modulated parameters start at their values instead of
  // gliding there from the old ones (after a state load). Audio thread, or
  // while no vector runs.
  void jumpModulatedParameters() { modulatorsJump_ = true; }

  // One vector: writes context.outputs[0] and [1]. fadeOut: this vector fades
  // out and everything is reset after it.
  void processVector(AudioContext& context, bool fadeOut);

  // The input settings ("input/voices", bend, mod controller, MPE bend,
  // glide, drift, unison) into the converter. The processor calls it at the
  // start of each host block, before the block's events reach the converter,
  // so that a note plays with the settings of its block; events already
  // queued survive a change of the voice count. Audio thread.
  void applyInputSettings(NoteConverter& converter);

  // --- hand-overs from the main thread -----------------------------------
  // Voices, reverb and the context's note converter are cleared at the start
  // of the next vector (no fade).
  void requestClear() { clearRequested_.store(true, std::memory_order_release); }
  // Every partial of the voices in use goes to its scaled home at the start
  // of the next vector.
  void requestSpaceReset() { spaceResetRequested_.store(true, std::memory_order_release); }
  // A new partials set to be installed at the start of a vector. A set that
  // has nothing to play (no partial with frames, or no positive duration)
  // never replaces the playing one. Returns false when the set was refused.
  // Sets replaced on the audio thread are let go here or by collectRetired.
  bool setPendingPartials(std::unique_ptr<ZiruPartials> set);
  // The same for a set that other engines may play too: it is only read, so
  // its flags must have been marked (markPartialFlags) before it was shared.
  // The engine holds a reference; the set goes with its last holder, never
  // on the audio thread.
  bool setPendingPartials(std::shared_ptr<const ZiruPartials> set);
  // The flag of every partial: the first one's is set; each later one keeps
  // the flag of the one before when both start at the same frequency and
  // turns it over otherwise.
  static void markPartialFlags(ZiruPartials& set);
  // Frees sets the audio thread has taken out of play. Main thread.
  void collectRetired();
  // The playing set (null when none); read it on the main thread only while
  // no set is pending.
  const ZiruPartials* getCurrentPartials() const
  {
    const HeldPartials* held = currentPartials_.load(std::memory_order_acquire);
    return held ? held->set.get() : nullptr;
  }
  // The patcher rows from the 128-byte "patcher_matrix" blob (32 little-endian
  // words); a value that is not a 128-byte blob changes nothing.
  bool setPatcherMatrix(const Value& blob);
  uint32_t getPatcherRow(int source) const
  {
    return patcherRows_[source].load(std::memory_order_relaxed);
  }

  // Whether a partials set has anything to play.
  static bool partialsArePlayable(const ZiruPartials& set);

  // --- state the displays and tests read ---------------------------------
  Voice voices[kEngineVoices];
  Tree<SignalBlock> namedBlocks;
  std::vector<ParamModulator> modulators;
  // Where each modulator's block lives in namedBlocks (same order).
  std::vector<SignalBlock*> modulatorBlocks;

  float patcherSourceGains[32];
  float patcherDestGains[32];

  // Pulse clock.
  bool lastPulseSync = false;
  bool pulseSyncReleased = false;
  float pulseClockPhase = -1.f;
  float pulseLastTempoPhase = 0.f;
  Phasor pulsePhasor;
  SignalBlock pulseClock;
  SignalBlock previousPulseClock;
  float pulseClockAdvance = 0.f;
  float pulseClockRate = 0.f;
  bool pulseClockStarted = false;
  uint32_t spaceRandomSeed = 0;

  LinearGlide outputGainGlide;
  Reverb reverb;
  int sampleRate = 1;
  float inverseSampleRate = 1.f;
  // Voices rendered in the last vector.
  int voicesInUse = 0;
  // Samples of the voice sum that were not numbers and were zeroed.
  uint64_t nonFiniteSamples = 0;

  // The parameter values of the current vector, as the stages read them.
  VoiceParams voiceParams;

  // Internal switches, not parameters: tests render with silent voices
  // skipped and not, and with the resonators' dither off, to compare.
  struct Switches
  {
    bool skipSilence = true;
    bool dither = true;
  };
  Switches switches;

  // Fills the destinations of one voice from the converter's record and the
  // voice's own outputs of the last vector.
  void runPatcher(AudioContext& context, int voiceIndex);

 private:
  // Reads the patcher rows into columns_ (each destination's sources, one bit
  // per source) and anyRows_; returns whether a row changed since the last
  // read.
  bool _readPatcherRows();
  void _runPatcher(AudioContext& context, int voiceIndex);
  void _applyInputSettings(NoteConverter& converter, const EngineParams& E);
  void _installPendingPartials();
  void _runPulseClock(const SignalBlock& tempo);
  void _resetAll(AudioContext& context);

  ParameterTree& params_;
  std::atomic<uint32_t> patcherRows_[32];
  std::atomic<bool> clearRequested_{false};
  std::atomic<bool> spaceResetRequested_{false};
  // The modulated parameters jump to their values in the next vector.
  bool modulatorsJump_ = false;
  // Room for the queued events while the voice count changes.
  std::vector<NoteEvent> keptEvents_;
  // The engine's reference to a set; made and deleted on the main thread,
  // passed between the threads as a plain pointer.
  struct HeldPartials
  {
    std::shared_ptr<const ZiruPartials> set;
  };
  std::atomic<HeldPartials*> pendingPartials_{nullptr};
  std::atomic<HeldPartials*> currentPartials_{nullptr};
  // Sets the audio thread took out of play, for the main thread to let go.
  static constexpr int kRetiredSlots = 4;
  std::atomic<HeldPartials*> retired_[kRetiredSlots];

  // The engine's own parameters and the stages' records, resolved once.
  EngineParams engineParams_;
  ResolvedBindings engineBindings_;
  ResolvedBindings voiceBindings_;
  // The tree's change count when the records were last copied: while it and
  // the modulators' blocks stand still, the records hold what a copy would.
  uint64_t paramsCopied_ = 0;
  bool recordsCopied_ = false;
  uint32_t rowsRead_[kPatcherSources] = {};
  uint32_t columns_[kPatcherDestinations] = {};
  uint32_t anyRows_ = 0;
};

}  // namespace ko
