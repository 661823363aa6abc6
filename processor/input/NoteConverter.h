#pragma once
// Turns note and controller events (plain MIDI or MPE) into per-voice control
// signals, one block per signal per 64-sample vector: voice allocation and
// stealing, sustain pedal, unison, controller smoothing.

#include "params/MidiSizes.h"
#include "processor/input/InputVoice.h"
#include "processor/input/NoteEvent.h"
#include "processor/dsp/Glide.h"
#include "processor/dsp/SignalBlock.h"

#include <cstdint>
#include <vector>

namespace ko
{

enum class InputProtocol
{
  kMidi,  // voices belong to keys
  kMpe,   // voices belong to channels; channel 1 is the main channel
};

struct KeyState
{
  enum : uint32_t
  {
    kOff = 0,
    kOn = 1,
    kSustained = 2,
  };
  uint32_t state = kOff;
  float pitch = 0.f;
  uint32_t sequence = 0;
};

struct ControllerSmoother
{
  // All 129 are looked at every vector and almost all are idle: what that
  // check reads comes first (with the glide's own target and count).
  float target = 0.f;
  bool rateChanged = false;
  double sampleRate = 0.0;
  LinearGlide glide;
  SignalBlock output;

  void setSampleRate(double rate);
  // Returns whether the smoother is idle at its target (nothing to do until
  // the target or the rate changes).
  bool process();
  // max(1, trunc(trunc(rate * 0.02f) / 64)): the smoother's glide count.
  static int32_t glideCount(double rate);
};

class NoteConverter
{
 public:
  static constexpr int kVoiceRecords = 17;
  static constexpr int kControllers = 129;
  static constexpr int kKeys = 128;
  // The event buffer holds at most this many events and is reserved once, so
  // the audio thread never allocates. A full buffer makes room without
  // losing a release (see addEvent): this is more than the distinct
  // releases one buffer can hold (16 channels x 128 note-offs, pedal-ups,
  // all-notes-off and all-sound-off).
  static constexpr size_t kMaxEvents = 4096;

  NoteConverter();

  void setSampleRate(double rate);
  void setPolyphony(int voices);
  int getPolyphony() const { return polyphony; }
  void clear();
  void clearEvents() { events.clear(); }
  // The end of a run of vectors that covered offsets [0, covered): events
  // before `covered` are used up, later ones move down by `covered` so that
  // the next run's first vector sees them at the offset they were due.
  void consumeEvents(int32_t covered);
  // Returns false when the event is refused (a key above 127, a channel
  // outside 1 ... 16). A full buffer makes room, in this order: controller
  // changes merge to the latest per controller and vector; the latest note-on
  // or pedal-down gives way (a note that never starts cannot hang); the
  // latest controller change gives way; a release that repeats an earlier
  // one gives way. A note-off, pedal-up, all-notes-off or all-sound-off is
  // therefore never lost.
  bool addEvent(const NoteEvent& event);
  void processVector(int startOffset);

  void setBendRange(float semitones) { bendRange = semitones; }
  void setMpeBendRange(float semitones) { mpeBendRange = semitones; }
  void setGlideTime(float seconds);
  void setDriftAmount(float amount);
  void setUnison(bool on) { unison = on; }
  void setProtocol(InputProtocol p) { protocol = p; }
  InputProtocol getProtocol() const { return protocol; }
  bool isMpe() const { return protocol == InputProtocol::kMpe; }

  size_t pendingEvents() const { return events.size(); }
  const std::vector<NoteEvent>& bufferedEvents() const { return events; }

  // Prints the voice state to standard output (a diagnostic; never on the audio thread).
  void dump() const;

  std::vector<InputVoice> voices;
  std::vector<ControllerSmoother> controllers;
  // Every smoother was idle at its target after the last vector: none is
  // looked at until a target or the rate changes.
  bool controllersIdle = false;
  InputProtocol protocol = InputProtocol::kMidi;
  int32_t modController = 16;
  KeyState keys[kKeys];
  std::vector<NoteEvent> events;
  int32_t polyphony = 0;
  int32_t lastVoice = -1;
  int32_t lastNoteVoice = -1;
  bool sustainPedal = false;
  double sampleRate = 0.0;
  float bendRange = 7.f;
  float mpeBendRange = 24.f;
  bool unison = false;
  uint32_t noteCounter = 0;
  bool started = false;

 private:
  void _dispatch(const NoteEvent& event);
  void _noteOn(const NoteEvent& event, int o);
  void _noteOff(const NoteEvent& event, int o);
  void _sustain(const NoteEvent& event);
  void _controller(const NoteEvent& event);
  void _pitchBend(const NoteEvent& event);
  void _notePressure(const NoteEvent& event);
  void _channelPressure(const NoteEvent& event);
  int _ownerIndex(const NoteEvent& event) const;
  bool _ownedBy(const InputVoice& v, uint64_t o) const { return v.isHeld() && v.owner == o; }
  void _resetVoices();
  // Removes one or more events from a buffer holding more than kMaxEvents.
  void _makeRoom();
  // Controller changes, pitch bends and pressures superseded in their vector
  // by a later one of the same controller and channel; returns how many
  // went.
  size_t _mergeControllerChanges();

  // Note-on order of each voice record, for taking over the oldest voice in MPE mode.
  uint32_t voiceSequence_[kVoiceRecords] = {};
  bool eventsCleared_ = false;
  // Scratch of _mergeControllerChanges: per kind, channel and controller,
  // the vector of the latest change kept.
  static constexpr size_t kMergeSlots = 4 * kMidiChannels * (kControllers);
  int32_t mergeWindows_[kMergeSlots];
  // A change that may merge came since _mergeControllerChanges last looked.
  bool mergePending_ = false;
};

}  // namespace ko
