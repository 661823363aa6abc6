/*
 * Keeps incoming note and controller events in a buffer sorted by time, then, one 64-sample vector
 * at a time, dispatches the events due in that vector to the voice records and controller
 * smoothers. addEvent bounds the buffer through _makeRoom, which merges or drops events without
 * losing a release. processVector lets each voice build its blocks, then adds shared signals onto
 * every playing voice: the main-channel record 0 in MPE, the channel pressure smoother otherwise.
 * Records 1 ... polyphony are the playing voices; record 0 is the MPE main channel, or the lone
 * voice when polyphony is 0. After a run of vectors, consumeEvents shifts the leftover events
 * down.
 */
#include "processor/input/NoteConverter.h"
#include "core/Log.h"

#include <algorithm>
#include <bitset>
#include <iterator>
#include <cstdlib>

namespace ko
{

// ---------------------------------------------------------------------------
// ControllerSmoother

int32_t ControllerSmoother::glideCount(double rate)
{
  // The float 0.02 is widened to double. Example: 48000 Hz gives 960 samples, 960 / 64 = 15
  // vectors; 44100 Hz gives 882, so 13. Zero, negative and NaN rates fail both tests and give 0,
  // then the minimum of 1.
  const double samples = rate * static_cast<double>(0.02f);  // 20 ms
  int32_t whole = 0;
  if (samples >= 2147483647.0)
    whole = 2147483647;
  else if (samples > 0.0)
    whole = static_cast<int32_t>(samples);
  const int32_t c = whole / 64;
  return c < 1 ? 1 : c;
}

void ControllerSmoother::setSampleRate(double rate)
{
  sampleRate = rate;
  // The count is not recomputed here; the next process() applies it, so the glide changes only
  // during vector processing.
  rateChanged = true;
}

bool ControllerSmoother::process()
{
  // An idle glide given its own target again returns the block it returned
  // last time: nothing to do.
  if (!rateChanged && glide.getRemaining() < 0 && target == glide.getTarget())
    return true;
  // rateChanged is part of the idle test above, so a pending rate change is never skipped.
  if (rateChanged)
  {
    setGlideCount(glide, glideCount(sampleRate));
    rateChanged = false;
  }
  // Returning false keeps this smoother in the next vector's check, until it reports idle.
  output = glide(target);
  return false;
}

// ---------------------------------------------------------------------------
// NoteConverter

NoteConverter::NoteConverter() : voices(kVoiceRecords), controllers(kControllers)
{
  for (int i = 0; i < kVoiceRecords; ++i)
  {
    InputVoice& v = voices[static_cast<size_t>(i)];
    v.index = static_cast<uint32_t>(i);
    // Each record gets its own seed from its index (0, 232, 464, ...).
    v.seed = 232u * static_cast<uint32_t>(i);
    // vox holds the record index minus one: record 0 gets -1, record 1 gets 0.
    for (float& s : v.vox)
      s = static_cast<float>(i - 1);
    v.reset();
  }
  // One more than the most it holds: an event goes in before room is made.
  events.reserve(kMaxEvents + 1);
}

void NoteConverter::setSampleRate(double rate)
{
  sampleRate = rate;
  for (auto& v : voices)
    v.setSampleRate(rate);
  for (auto& c : controllers)
    c.setSampleRate(rate);
  // Clearing the idle flag makes the next processVector run every smoother, so each one applies
  // its new glide count.
  controllersIdle = false;
}

void NoteConverter::_resetVoices()
{
  for (auto& v : voices)
    v.reset();
  for (auto& s : voiceSequence_)
    s = 0;
}

void NoteConverter::setPolyphony(int n)
{
  events.clear();
  eventsCleared_ = true;
  _resetVoices();
  lastVoice = 0;
  // Record 0 is not counted, so polyphony is clamped to 0 ... 16. Example: 20 gives 16, -3 gives
  // 0.
  polyphony = n < 0 ? 0 : (n > kVoiceRecords - 1 ? kVoiceRecords - 1 : n);
}

void NoteConverter::clear()
{
  events.clear();
  eventsCleared_ = true;
  _resetVoices();
  lastVoice = 0;
}

void NoteConverter::setGlideTime(float seconds)
{
  for (auto& v : voices)
    v.setGlideTime(seconds);
}

void NoteConverter::setDriftAmount(float amount)
{
  for (auto& v : voices)
    v.setDriftAmount(amount);
}

void NoteConverter::consumeEvents(int32_t covered)
{
  // kept never passes the read position, so writing events[kept] overwrites only an event already
  // read. Example with covered = 64: an event at 70 becomes 6, one at 10 is dropped.
  size_t kept = 0;
  for (const NoteEvent& e : events)
  {
    if (e.time < covered)
      continue;
    NoteEvent later = e;
    later.time = e.time - covered;
    events[kept++] = later;
  }
  events.resize(kept);
}

bool NoteConverter::addEvent(const NoteEvent& event)
{
  // Outside input: a channel outside 1 ... 16 or a note key above 127 never
  // reaches the 128-entry key table.
  if (event.channel < 1 || event.channel > kMidiChannels)
    return false;
  // Only keyed events have their key checked; a controller number above 127 passes and shares
  // smoother 128 in _controller.
  const bool keyed = event.type == NoteEvent::kNoteOn || event.type == NoteEvent::kNoteOff ||
                     event.type == NoteEvent::kNotePressure;
  if (keyed && event.key > 127)
    return false;
  // processVector does nothing until an event has been accepted.
  started = true;
  // Order is by time, then by type number, so at one sample a note on (1) comes before a note off
  // (4). The loop stops at the first event not strictly before the new one, so among equal time
  // and type the new event goes first.
  auto comesBefore = [](const NoteEvent& a, const NoteEvent& b)
  { return a.time < b.time || (a.time == b.time && a.type < b.type); };
  auto it = events.begin();
  while (it != events.end() && comesBefore(*it, event))
    ++it;
  events.insert(it, event);
  // Every type but note on and note off sets this, the pedal included, although the pedal never
  // merges.
  if (event.type != NoteEvent::kNoteOn && event.type != NoteEvent::kNoteOff)
    mergePending_ = true;
  // The buffer is at most one over the limit here, which the reserve of kMaxEvents + 1 allows
  // without reallocating.
  if (events.size() > kMaxEvents)
    _makeRoom();
  return true;
}

namespace
{

// What an event does to the notes: starts them (note-on, pedal down),
// releases them (note-off, pedal up, all notes off, all sound off), or only
// sets a value (controllers, bend, pressure).
enum class EventRole
{
  kStarts,
  kReleases,
  kSetsValue,
};

EventRole roleOf(const NoteEvent& e)
{
  switch (e.type)
  {
    case NoteEvent::kNoteOn:
    case NoteEvent::kSteal:
      return EventRole::kStarts;
    case NoteEvent::kNoteOff:
      return EventRole::kReleases;
    case NoteEvent::kSustain:
      // A pedal value above 0.5 counts as pedal down.
      return e.value > 0.5f ? EventRole::kStarts : EventRole::kReleases;
    case NoteEvent::kController:
      // Only value 0 of controllers 120 and 123 acts as a release; other values just set the
      // controller.
      if ((e.key == 120 || e.key == 123) && e.value == 0.f)
        return EventRole::kReleases;
      return EventRole::kSetsValue;
    default:
      return EventRole::kSetsValue;
  }
}

// The merge slot of a value change, or -1 for an event that never merges
// (notes, the pedal, and controllers 120 and 123, whose value 0 acts).
int mergeSlot(const NoteEvent& e, int controllers)
{
  int kind = 0;
  switch (e.type)
  {
    case NoteEvent::kController:
      if (e.key == 120 || e.key == 123)
        return -1;
      kind = 0;
      break;
    case NoteEvent::kPitchBend:
      kind = 1;
      break;
    case NoteEvent::kNotePressure:
      kind = 2;
      break;
    case NoteEvent::kChannelPressure:
      kind = 3;
      break;
    default:
      return -1;
  }
  // Keys at or above `controllers` share the last slot. Example: controller 7 on channel 2 is (0 *
  // 16 + 1) * 129 + 7 = 136; the largest, kind 3, channel 16, key 128, is 8255, the last of the
  // 8256 slots.
  const int key = e.key < controllers ? e.key : controllers - 1;
  return (kind * kMidiChannels + (e.channel - 1)) * controllers + key;
}

}  // namespace

size_t NoteConverter::_mergeControllerChanges()
{
  // -1 marks a slot with no change kept yet.
  std::fill(std::begin(mergeWindows_), std::end(mergeWindows_), -1);
  // From the last event back (the buffer is sorted by time): an event is
  // superseded when a later one of its slot lies in the same vector.
  size_t removed = 0;
  for (size_t i = events.size(); i-- > 0;)
  {
    const NoteEvent& e = events[i];
    const int slot = mergeSlot(e, kControllers);
    if (slot < 0)
      continue;
    // The vector number is time / 64: times 130 and 150 both give 2, so the earlier of the two is
    // marked.
    const int32_t window = e.time >> 6;
    if (mergeWindows_[slot] == window)
    {
      // No event type is 0, so the sweep below removes only marked events. Marking rather than
      // erasing keeps index i valid and shifts the buffer only once.
      events[i].type = 0;  // marked; removed below
      ++removed;
    }
    else
    {
      mergeWindows_[slot] = window;
    }
  }
  if (removed > 0)
    events.erase(std::remove_if(events.begin(), events.end(),
                                [](const NoteEvent& e) { return e.type == 0; }),
                 events.end());
  return removed;
}

void NoteConverter::_makeRoom()
{
  // Nothing to merge unless a controller change came since the last look.
  if (mergePending_)
  {
    mergePending_ = false;
    // One removal brings the buffer back to the limit. If nothing merged, the flag stays false and
    // the next full buffer skips the scan until another value change arrives.
    if (_mergeControllerChanges() > 0)
      return;
  }
  // Searching from the end removes the latest event of the given role.
  auto removeLast = [this](EventRole role)
  {
    for (size_t i = events.size(); i-- > 0;)
      if (roleOf(events[i]) == role)
      {
        events.erase(events.begin() + static_cast<std::ptrdiff_t>(i));
        return true;
      }
    return false;
  };
  if (removeLast(EventRole::kStarts) || removeLast(EventRole::kSetsValue))
    return;
  // Only releases are left, and nothing between them starts a note: a
  // release that repeats an earlier one (same kind, channel and key) does
  // nothing the earlier one did not. There are fewer distinct releases than
  // kMaxEvents, so one repeats.
  // A bit for each channel's note-off of each key, then one per channel for
  // the pedal-up, all-sound-off (120) and all-notes-off (123).
  std::bitset<kMidiChannels * kKeys + 3 * kMidiChannels> seen;
  // A note-off key is below 128, checked in addEvent. Example on channel 3: note-off of key 60 is
  // bit 2 * 128 + 60 = 316, pedal-up is bit 2050, controller 123 is bit 2048 + 32 + 2 = 2082. The
  // first bit found already set belongs to the later repeat, which is the one erased.
  for (size_t i = 0; i < events.size(); ++i)
  {
    const NoteEvent& e = events[i];
    const size_t c = static_cast<size_t>(e.channel - 1);
    size_t index = 0;
    if (e.type == NoteEvent::kNoteOff)
      index = c * kKeys + e.key;
    else if (e.type == NoteEvent::kSustain)
      index = kMidiChannels * kKeys + c;
    else
      index = kMidiChannels * kKeys + (e.key == 120 ? 1 : 2) * kMidiChannels + c;
    if (seen.test(index))
    {
      events.erase(events.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
    seen.set(index);
  }
}

int NoteConverter::_ownerIndex(const NoteEvent& event) const
{
  // In MPE a voice belongs to a channel, in MIDI to a key.
  return protocol == InputProtocol::kMpe ? event.channel : event.key;
}

void NoteConverter::processVector(int startOffset)
{
  // No blocks are built before the first accepted event or while the rate is 0.
  if (!started || sampleRate == 0.0)
    return;
  for (auto& v : voices)
    v.beginVector();

  // An all sound off during this loop clears the buffer and sets this flag, so the loop stops
  // before reading past the emptied vector.
  eventsCleared_ = false;
  for (size_t i = 0; i < events.size(); ++i)
  {
    const NoteEvent& e = events[i];
    // Events outside this vector stay buffered; the copy gives _dispatch a time of 0 ... 63.
    if (e.time < startOffset || e.time >= startOffset + 64)
      continue;
    NoteEvent local = e;
    local.time = e.time - startOffset;
    _dispatch(local);
    if (eventsCleared_)  // all sound off emptied the buffer
      break;
  }

  // Record 0 always uses the plain bend range; playing voices use the MPE range in MPE mode.
  // Records above polyphony are not ended.
  voices[0].endVector(bendRange);
  const float noteBendRange = protocol == InputProtocol::kMpe ? mpeBendRange : bendRange;
  for (int v = 1; v <= polyphony; ++v)
    voices[static_cast<size_t>(v)].endVector(noteBendRange);

  if (!controllersIdle)
  {
    bool idle = true;
    // process() is written first so the && never skips a smoother.
    for (auto& c : controllers)
      idle = c.process() && idle;
    controllersIdle = idle;
  }

  if (protocol == InputProtocol::kMpe)
  {
    // These sums come after every endVector, so each block is complete when the main-channel
    // signals are added onto each channel voice.
    const InputVoice& main = voices[0];
    for (int v = 1; v <= polyphony; ++v)
    {
      InputVoice& r = voices[static_cast<size_t>(v)];
      for (size_t j = 0; j < 64; ++j)
      {
        r.pitch[j] += main.pitch[j];
        r.z[j] += main.z[j];
        r.x[j] += main.x[j];
        r.y[j] += main.y[j];
        r.mod[j] += main.mod[j];
      }
    }
  }
  else
  {
    // Smoother 128 carries MIDI channel pressure, together with any controller numbered above 127.
    const SignalBlock& pressure = controllers[128].output;
    for (int v = 1; v <= polyphony; ++v)
    {
      InputVoice& r = voices[static_cast<size_t>(v)];
      for (size_t j = 0; j < 64; ++j)
        r.z[j] += pressure[j];
    }
  }
}

void NoteConverter::_dispatch(const NoteEvent& event)
{
  switch (event.type)
  {
    case NoteEvent::kNoteOn:
      _noteOn(event, _ownerIndex(event));
      break;
    case NoteEvent::kNoteOff:
      _noteOff(event, _ownerIndex(event));
      break;
    case NoteEvent::kSustain:
      _sustain(event);
      break;
    case NoteEvent::kController:
      _controller(event);
      break;
    case NoteEvent::kPitchBend:
      _pitchBend(event);
      break;
    case NoteEvent::kNotePressure:
      _notePressure(event);
      break;
    case NoteEvent::kChannelPressure:
      _channelPressure(event);
      break;
    default:
      break;
  }
}

void NoteConverter::_noteOn(const NoteEvent& event, int o)
{
  // The key table has 128 entries; an MPE channel or MIDI key beyond it is ignored.
  if (o < 0 || o >= kKeys)
    return;
  const uint32_t sequence = noteCounter;
  keys[o] = {KeyState::kOn, event.value, sequence};
  noteCounter += 1;
  const int n = polyphony;

  // Unison sends the note to every playing voice. Glide applies only when another key is already
  // on, and time restarts only for a lone key. Example: the first key gives on == 1, no glide and
  // a time restart; a second key while it is held gives on == 2, glide and no restart.
  if (unison)
  {
    int on = 0;
    for (const auto& k : keys)
      if (k.state == KeyState::kOn)
        ++on;
    for (int v = 1; v <= n; ++v)
    {
      voices[static_cast<size_t>(v)].handleEvent(event, o, on != 1, on == 1);
      voiceSequence_[v] = sequence;
    }
    return;
  }

  NoteEvent steal = event;
  steal.type = NoteEvent::kSteal;
  // With polyphony 0, record 0 plays every note as a steal.
  if (n < 1)
  {
    voices[0].handleEvent(steal, o, true, true);
    voiceSequence_[0] = sequence;
    lastNoteVoice = 0;
    return;
  }

  // A free voice, in rotating order from the last one allocated.
  int v = lastVoice;
  // Round robin starting after lastVoice. Example: n = 4 and lastVoice 2 tries 3, 4, 1, 2.
  for (int tries = 0; tries < n; ++tries)
  {
    v = v < n ? v + 1 : 1;
    if (v <= 0)
      break;
    InputVoice& candidate = voices[static_cast<size_t>(v)];
    if (!candidate.isHeld())
    {
      lastVoice = v;
      candidate.handleEvent(event, o, true, true);
      voiceSequence_[v] = sequence;
      lastNoteVoice = v;
      return;
    }
  }

  // Every voice is held: take one over.
  int best = 0;
  if (protocol == InputProtocol::kMpe)
  {
    // Owners are channels here, so the voice whose note began longest ago goes.
    uint32_t oldestAge = 0;
    for (int i = 1; i <= n; ++i)
    {
      // The unsigned difference stays right when noteCounter wraps around.
      const uint32_t age = sequence - voiceSequence_[i];
      if (best == 0 || age > oldestAge)
      {
        best = i;
        oldestAge = age;
      }
    }
  }
  else
  {
    // In MIDI the voice whose key is nearest the new key is taken. 128 is above any distance
    // between keys 0 ... 127, and the strict < gives a tie to the lower-numbered voice.
    int64_t bestDistance = 128;
    for (int i = 1; i <= n; ++i)
    {
      const int64_t owner = static_cast<int32_t>(voices[static_cast<size_t>(i)].owner);
      const int64_t distance = std::llabs(static_cast<int64_t>(event.key) - owner);
      if (distance < bestDistance)
      {
        bestDistance = distance;
        best = i;
      }
    }
    if (best == 0)
      best = 1;
  }
  // The steal type tells the voice it takes over a note that is still sounding.
  voices[static_cast<size_t>(best)].handleEvent(steal, o, true, true);
  voiceSequence_[best] = sequence;
  lastNoteVoice = best;
}

void NoteConverter::_noteOff(const NoteEvent& event, int o)
{
  if (o < 0 || o >= kKeys)
    return;
  const int n = polyphony;
  // With the pedal down the key is only marked sustained and its voice keeps sounding until
  // _sustain releases it; unison still goes on below to pick a note.
  if (sustainPedal)
  {
    keys[o].state = KeyState::kSustained;
    if (!unison)
      return;
  }
  else
  {
    keys[o].state = KeyState::kOff;
    if (!unison)
    {
      for (int v = 1; v <= n; ++v)
      {
        InputVoice& voice = voices[static_cast<size_t>(v)];
        // Every voice held by this owner is released.
        if (_ownedBy(voice, static_cast<uint64_t>(o)))
          voice.handleEvent(event, o, true, true);
      }
      return;
    }
  }

  // Unison: go back to the most recently pressed key still held, or release.
  int heldKey = -1;
  // Only keys still on count, so a sustained key is never returned to.
  for (int k = 0; k < kKeys; ++k)
  {
    if (keys[k].state != KeyState::kOn)
      continue;
    if (heldKey < 0 || keys[k].sequence > keys[heldKey].sequence)
      heldKey = k;
  }
  if (n < 1)
    return;
  InputVoice& first = voices[1];
  if (heldKey >= 0)
  {
    // Voice 1 stands for all the unison voices: releasing a key other than the sounding one
    // changes nothing.
    if (!(first.isHeld() && first.owner == static_cast<uint64_t>(o)))
      return;
    NoteEvent back = event;
    back.type = NoteEvent::kNoteOn;
    back.value = keys[heldKey].pitch;
    // The returning note keeps voice 1's current gate as its velocity.
    back.velocity = first.gate;
    for (int v = 1; v <= n; ++v)
      voices[static_cast<size_t>(v)].handleEvent(back, heldKey, true, true);
  }
  else
  {
    // With no key left on, every voice is released, even in unison with the pedal down.
    for (int v = 1; v <= n; ++v)
      voices[static_cast<size_t>(v)].handleEvent(event, 0, true, true);
  }
}

void NoteConverter::_sustain(const NoteEvent& event)
{
  // Pedal up releases each held voice whose key is marked sustained; owners beyond the key table
  // are skipped.
  sustainPedal = event.value > 0.5f;
  if (sustainPedal)
    return;
  NoteEvent off;
  off.type = NoteEvent::kNoteOff;
  for (int v = 1; v <= polyphony; ++v)
  {
    InputVoice& voice = voices[static_cast<size_t>(v)];
    if (!voice.isHeld() || voice.owner >= static_cast<uint64_t>(kKeys))
      continue;
    if (keys[voice.owner].state == KeyState::kSustained)
      voice.handleEvent(off, 0, true, true);
  }
}

void NoteConverter::_controller(const NoteEvent& event)
{
  // Controller numbers above 127 share smoother 128 with MIDI channel pressure.
  const int c = event.key < 128 ? event.key : 128;
  controllers[static_cast<size_t>(c)].target = event.value;
  controllersIdle = false;

  if (c == 123)
  {  // all notes off
    // All notes off acts only at value 0 and releases every record, record 0 and those above
    // polyphony included, without glide.
    if (event.value == 0.f)
    {
      NoteEvent off = event;
      off.type = NoteEvent::kNoteOff;
      for (auto& v : voices)
        v.handleEvent(off, 0, false, true);
    }
    return;
  }
  if (c == 120)
  {  // all sound off
    if (event.value == 0.f)
    {
      // All sound off empties the buffer and sets eventsCleared_, so processVector stops its loop.
      events.clear();
      eventsCleared_ = true;
      _resetVoices();
      lastVoice = 0;
    }
    return;
  }
  const int n = polyphony;
  if (n < 1)
    return;
  if (protocol == InputProtocol::kMpe)
  {
    // In MPE only voices held by the event's channel take controllers 73, 74 and the mod
    // controller.
    for (int v = 1; v <= n; ++v)
    {
      InputVoice& voice = voices[static_cast<size_t>(v)];
      if (!_ownedBy(voice, event.channel))
        continue;
      if (c == 73)
        voice.xTarget = event.value;
      if (c == 74)
        voice.yTarget = event.value;
      if (c == modController)
        voice.modTarget = event.value;
    }
    return;
  }
  // In MIDI every playing voice takes these controllers, whatever key it holds.
  for (int v = 1; v <= n; ++v)
  {
    InputVoice& voice = voices[static_cast<size_t>(v)];
    if (c == modController)
      voice.modTarget = event.value;
    if (c == 73)
      voice.xTarget = event.value;
    if (c == 74)
      voice.yTarget = event.value;
  }
}

void NoteConverter::_pitchBend(const NoteEvent& event)
{
  if (protocol == InputProtocol::kMpe)
  {
    if (event.channel == 0)
      return;
    // MPE channel 1 bend goes to record 0, which processVector adds onto every channel voice.
    if (event.channel == 1)
    {
      voices[0].bendTarget = event.value;
      return;
    }
    for (int v = 1; v <= polyphony; ++v)
    {
      InputVoice& voice = voices[static_cast<size_t>(v)];
      if (_ownedBy(voice, event.channel))
        voice.bendTarget = event.value;
    }
    return;
  }
  for (int v = 1; v <= polyphony; ++v)
    voices[static_cast<size_t>(v)].bendTarget = event.value;
}

void NoteConverter::_notePressure(const NoteEvent& event)
{
  // Per-note pressure is ignored in MPE; in MIDI it reaches only voices holding that key.
  if (protocol == InputProtocol::kMpe)
    return;
  for (int v = 1; v <= polyphony; ++v)
  {
    InputVoice& voice = voices[static_cast<size_t>(v)];
    if (_ownedBy(voice, event.key))
      voice.zTarget = event.value;
  }
}

void NoteConverter::_channelPressure(const NoteEvent& event)
{
  if (protocol == InputProtocol::kMpe)
  {
    if (event.channel == 0)
      return;
    if (event.channel == 1)
    {
      voices[0].zTarget = event.value;
      return;
    }
    for (int v = 1; v <= polyphony; ++v)
    {
      InputVoice& voice = voices[static_cast<size_t>(v)];
      if (_ownedBy(voice, event.channel))
        voice.zTarget = event.value;
    }
    return;
  }
  // MIDI channel pressure is smoothed once and added onto every voice's z in processVector.
  controllers[128].target = event.value;
  controllersIdle = false;
}

namespace
{

const char* keyStateName(uint32_t state)
{
  switch (state)
  {
    case KeyState::kOff:
      return "off";
    case KeyState::kOn:
      return " on";
    case KeyState::kSustained:
      return "sus";
    default:
      return " ? ";
  }
}

}  // namespace

void NoteConverter::dump() const
{
  auto line = [this](int i)
  {
    const InputVoice& v = voices[static_cast<size_t>(i)];
    // An owner beyond the key table prints as " ? ".
    const uint32_t state =
        v.owner < static_cast<uint64_t>(kKeys) ? keys[v.owner].state : 0xffffffffu;
    logLine("    ", i, ": [key: ", v.owner, "] ", keyStateName(state), " x:", v.x[0], " y:", v.y[0],
            " z:", v.z[0], " pitch:", v.pitch[0], " mod:", v.mod[0]);
  };
  logLine("\n\npolyphony: ", polyphony);
  if (protocol == InputProtocol::kMpe)
  {
    logLine("MPE main voice:");
    line(0);
  }
  logLine("channel voices:");
  for (int i = 1; i <= polyphony; ++i)
    line(i);
  logLine("");
}

}  // namespace ko
