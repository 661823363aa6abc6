/*
 * Tests NoteConverter through its public calls: events are queued with addEvent, one processVector
 * call consumes them, clearEvents empties the queue, and the tests then read the voice records,
 * lastNoteVoice and the controller smoothers. The helpers build NoteEvents with defaults of
 * channel 1, time 0 and velocity 0.8. ConverterFixture sets the sample rate, polyphony, unison,
 * protocol and a zero glide time before any event arrives. The table-driven cases run lists of
 * vectors on a fresh fixture and compare the owner of voices 1 to polyphony. Voice 0 is never
 * reported by owners; dump lists it as the MPE main voice.
 */
#include "processor/input/NoteConverter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

namespace ko
{
namespace
{

// Fills a NoteEvent field by field; any value left out defaults to time 0, zero value and
// velocity, and channel 1.
NoteEvent ev(uint8_t type, uint16_t key, int32_t time = 0, float value = 0.f, float velocity = 0.f,
             uint8_t channel = 1)
{
  NoteEvent e;
  e.type = type;
  e.channel = channel;
  e.key = key;
  e.time = time;
  e.value = value;
  e.velocity = velocity;
  return e;
}

NoteEvent on(uint16_t key, int32_t time = 0, float velocity = 0.8f, uint8_t channel = 1)
{
  // A note on carries its pitch in octaves relative to key 69: key 60 gives (60 - 69) / 12 =
  // -0.75, and key 81 gives 1.
  return ev(NoteEvent::kNoteOn, key, time, (key - 69) / 12.f, velocity, channel);
}
NoteEvent off(uint16_t key, int32_t time = 0, uint8_t channel = 1)
{
  // A note off carries neither pitch value nor velocity.
  return ev(NoteEvent::kNoteOff, key, time, 0.f, 0.f, channel);
}
NoteEvent cc(uint16_t number, float value, int32_t time = 0, uint8_t channel = 1)
{
  // The controller number travels in the key field.
  return ev(NoteEvent::kController, number, time, value, 0.f, channel);
}
NoteEvent pedal(float value, int32_t time = 0)
{
  // Sustain always goes out on channel 1 with key 0; the tests use 1 for pedal down and 0 for
  // pedal up.
  return ev(NoteEvent::kSustain, 0, time, value);
}
NoteEvent bend(float value, uint8_t channel)
{
  // Bend and pressure carry their amount in value and leave the key at 0.
  return ev(NoteEvent::kPitchBend, 0, 0, value, 0.f, channel);
}
NoteEvent pressure(float value, uint8_t channel)
{
  return ev(NoteEvent::kChannelPressure, 0, 0, value, 0.f, channel);
}

struct ConverterFixture
{
  // Each fixture starts from a converter with these five settings in place, so every test's voice
  // state comes only from its own events.
  explicit ConverterFixture(int polyphony, bool unison = false, bool mpe = false)
  {
    c.setSampleRate(48000);
    c.setPolyphony(polyphony);
    c.setUnison(unison);
    c.setProtocol(mpe ? InputProtocol::kMpe : InputProtocol::kMidi);
    c.setGlideTime(0.f);
  }
  // One host block of one vector with these events.
  void vector(std::initializer_list<NoteEvent> events)
  {
    for (const NoteEvent& e : events)
      c.addEvent(e);
    // Each events list becomes exactly one processed vector at offset 0; clearing afterwards
    // leaves the next vector with an empty buffer.
    c.processVector(0);
    c.clearEvents();
  }
  void idle(int vectors)
  {
    // Vectors with no events, which let smoothers and glides run on.
    for (int i = 0; i < vectors; ++i)
      c.processVector(0);
  }
  std::vector<uint64_t> owners() const
  {
    std::vector<uint64_t> o;
    // Index 0 is skipped: entries are voices 1 to polyphony, and a voice that is not held reports
    // 999, the same value as kFree.
    for (int v = 1; v <= c.getPolyphony(); ++v)
      o.push_back(c.voices[size_t(v)].isHeld() ? c.voices[size_t(v)].owner : 999);
    return o;
  }
  NoteConverter c;
};

constexpr uint64_t kFree = 999;

TEST(NoteConverter, VoiceAllocationAndStealing)
{
  struct Case
  {
    const char* name;
    int polyphony;
    bool unison;
    std::vector<std::vector<NoteEvent>> vectors;
    // Each inner list is processed as one vector, in order; lastNoteVoice is -1 in every unison
    // case.
    std::vector<uint64_t> owners;  // voices 1 ... polyphony, kFree when free
    int lastNoteVoice;
  };
  // Two worked steals. Key 61 is one key from both 60 (voice 1) and 62 (voice 2), so the tie goes
  // to voice 1. Key 66 is nearest 67, so it takes voice 4. In the "one time" case the sort puts
  // the note on ahead of the note off at time 5, so the key ends released.
  const Case cases[] = {
      {"three notes take voices in order",
       4,
       false,
       {{on(60), on(62, 1), on(64, 2)}},
       {60, 62, 64, kFree},
       3},
      {"nearest key is stolen, ties to the lower voice",
       4,
       false,
       {{on(60), on(62, 1), on(64, 2), on(67, 3)}, {on(61)}},
       {61, 62, 64, 67},
       1},
      {"steal picks the nearest key",
       4,
       false,
       {{on(60), on(62, 1), on(64, 2), on(67, 3)}, {on(66)}},
       {60, 62, 64, 66},
       4},
      {"a freed voice waits for its turn",
       4,
       false,
       {{on(60), on(62, 1)}, {off(60)}, {on(64)}},
       {kFree, 62, 64, kFree},
       3},
      {"rotation wraps to the first free voice",
       3,
       false,
       {{on(60), on(62, 1), on(64, 2)}, {off(62)}, {on(65)}},
       {60, 65, 64},
       2},
      {"the same key twice sounds twice",
       4,
       false,
       {{on(60), on(60, 3)}},
       {60, 60, kFree, kFree},
       2},
      {"its note off releases both",
       4,
       false,
       {{on(60), on(60, 3)}, {off(60)}},
       {kFree, kFree, kFree, kFree},
       2},
      {"note on and off at one time: released",
       2,
       false,
       {{off(60, 5), on(60, 5)}},
       {kFree, kFree},
       1},
      {"key 0 is held like any other", 2, false, {{on(0), on(5, 1)}, {on(7)}}, {0, 7}, 2},
      {"a note off for key 0 frees its voice",
       2,
       false,
       {{on(0)}, {off(0)}, {on(9)}},
       {kFree, 9},
       2},
      {"one voice: the last note plays", 1, false, {{on(60)}, {on(64)}}, {64}, 1},
      {"unison: all voices on the key", 3, true, {{on(60)}}, {60, 60, 60}, -1},
      {"unison: the newest key takes all", 3, true, {{on(60)}, {on(67)}}, {67, 67, 67}, -1},
      {"unison: back to the held key", 3, true, {{on(60)}, {on(67)}, {off(67)}}, {60, 60, 60}, -1},
      {"unison: releasing an older key changes nothing",
       3,
       true,
       {{on(60)}, {on(67)}, {off(60)}},
       {67, 67, 67},
       -1},
      {"unison: last key up releases",
       3,
       true,
       {{on(60)}, {on(67)}, {off(67)}, {off(60)}},
       {kFree, kFree, kFree},
       -1},
      {"unison: the pedal does not hold",
       2,
       true,
       {{pedal(1.f), on(60)}, {off(60)}},
       {kFree, kFree},
       -1},
      {"sustain holds a released key", 2, false, {{pedal(1.f), on(60)}, {off(60)}}, {60, kFree}, 1},
      {"pedal up releases sustained keys",
       2,
       false,
       {{pedal(1.f), on(60), on(62, 1)}, {off(60)}, {pedal(0.f)}},
       {kFree, 62},
       2},
      {"a replayed sustained key is held again",
       2,
       false,
       {{pedal(1.f), on(60)}, {off(60)}, {on(60)}, {pedal(0.f)}},
       {60, 60},
       2},
      {"all notes off with 0 releases",
       3,
       false,
       {{on(60), on(62, 1)}, {cc(123, 0.f)}},
       {kFree, kFree, kFree},
       2},
      {"all notes off with another value only smooths",
       3,
       false,
       {{on(60), on(62, 1)}, {cc(123, 0.5f)}},
       {60, 62, kFree},
       2},
      {"all sound off with 0 resets",
       3,
       false,
       {{on(60), on(62, 1)}, {cc(120, 0.f)}},
       {kFree, kFree, kFree},
       2},
      {"all sound off drops the rest of the block",
       3,
       false,
       {{on(60), cc(120, 0.f, 1), on(64, 2)}},
       {kFree, kFree, kFree},
       1},
      {"keys above 127 are dropped", 2, false, {{on(128), on(60)}, {off(300)}}, {60, kFree}, 1},
  };
  // Each case gets a fresh fixture and repeats the fixture's vector steps inline for each inner
  // list.
  for (const Case& k : cases)
  {
    // Names the failing case in gtest's output.
    SCOPED_TRACE(k.name);
    ConverterFixture f(k.polyphony, k.unison);
    for (const auto& v : k.vectors)
    {
      for (const NoteEvent& e : v)
        f.c.addEvent(e);
      f.c.processVector(0);
      f.c.clearEvents();
    }
    EXPECT_EQ(f.owners(), k.owners);
    EXPECT_EQ(f.c.lastNoteVoice, k.lastNoteVoice);
  }
}

// The buffer is sorted by time. At equal times note on comes ahead of note off, which comes ahead
// of controller. An event whose time and type match one already queued goes in front of it, which
// is why key 64 lands ahead of key 60.
TEST(NoteConverter, EventsAreOrderedByTimeThenType)
{
  NoteConverter c;
  c.addEvent(cc(1, 0.5f, 10));
  c.addEvent(off(60, 10));
  c.addEvent(on(60, 10));
  c.addEvent(on(62, 3));
  c.addEvent(on(64, 10));  // same time and type: goes in front of the earlier one
  const auto& e = c.bufferedEvents();
  ASSERT_EQ(e.size(), 5u);
  EXPECT_EQ(e[0].key, 62);
  EXPECT_EQ(e[1].key, 64);
  EXPECT_EQ(e[2].key, 60);
  EXPECT_EQ(e[2].type, NoteEvent::kNoteOn);
  EXPECT_EQ(e[3].type, NoteEvent::kNoteOff);
  EXPECT_EQ(e[4].type, NoteEvent::kController);
  // Channels outside 1 ... 16 never enter the buffer.
  EXPECT_FALSE(c.addEvent(on(60, 0, 0.5f, 0)));
  EXPECT_FALSE(c.addEvent(on(60, 0, 0.5f, 17)));
  EXPECT_EQ(c.pendingEvents(), 5u);
}

// With no event yet, one vector leaves these initial values in place: voice 3's vox[0] at 2, voice
// 0's vox[63] at -1, and pitch and time at 0.
TEST(NoteConverter, NothingHappensBeforeTheFirstEvent)
{
  NoteConverter c;
  c.setSampleRate(48000);
  c.setPolyphony(4);
  c.processVector(0);
  EXPECT_EQ(c.voices[3].vox[0], 2.f);
  EXPECT_EQ(c.voices[0].vox[63], -1.f);
  EXPECT_EQ(c.voices[1].pitch[0], 0.f);
  EXPECT_EQ(c.voices[1].time[63], 0.f);
}

TEST(NoteConverter, SustainReleaseActsAtTheStartOfTheVector)
{
  ConverterFixture f(2);
  f.vector({pedal(1.f), on(60)});
  f.vector({off(60, 5)});
  // The note off at time 5 is held by the pedal, so velocity stays 0.8 to the end of the vector.
  EXPECT_EQ(f.c.voices[1].vel[63], 0.8f);
  // The pedal lifts at time 40, yet velocity is already 0 at sample 0 of this vector.
  f.vector({pedal(0.f, 40)});
  EXPECT_EQ(f.c.voices[1].vel[0], 0.f);
  EXPECT_EQ(f.c.voices[1].vel[63], 0.f);
}

TEST(NoteConverter, UnisonRestartsTimeOnlyForTheFirstKey)
{
  ConverterFixture f(4, true);
  f.vector({on(60)});
  f.idle(3);
  // After the first key and three idle vectors, voice 2's note time is measured for comparison
  // with the legato note.
  const float before = f.c.voices[2].time[63];
  f.vector({on(64, 10)});
  // Legato: time goes on for every voice.
  for (int v = 1; v <= 4; ++v)
  {
    EXPECT_GT(f.c.voices[size_t(v)].time[63], before);
    EXPECT_EQ(f.c.voices[size_t(v)].notePitch, (64 - 69) / 12.f);
  }
  f.vector({off(64), off(60)});
  f.vector({on(62, 0)});
  // A key played after every key is up starts time again: sample 63 shows less than 65 samples'
  // worth of time at 48 kHz.
  EXPECT_LT(f.c.voices[3].time[63], 65.f / 48000.f);
}

// In the MIDI cases, cc73 drives x, cc74 drives y and the chosen modController drives mod. When
// modController is 73, the same event sets both x and mod. In MPE only a controller on the voice's
// own channel, here 3, reaches it. Twenty idle vectors let every glide land.
TEST(NoteConverter, ControllersReachTheirTargets)
{
  struct Case
  {
    const char* name;
    bool mpe;
    int modNumber;
    NoteEvent event;
    float x, y, mod;  // voice 1's smoothed values once the glides have landed
  };
  const Case cases[] = {
      {"cc73 is x", false, 1, cc(73, 0.25f), 0.25f, 0.f, 0.f},
      {"cc74 is y", false, 1, cc(74, 0.5f), 0.f, 0.5f, 0.f},
      {"the mod controller", false, 1, cc(1, 0.75f), 0.f, 0.f, 0.75f},
      {"cc73 as mod controller sets both", false, 73, cc(73, 0.3f), 0.3f, 0.f, 0.3f},
      {"other controllers only smooth", false, 1, cc(7, 1.f), 0.f, 0.f, 0.f},
      {"mpe: the voice's own channel", true, 1, cc(74, 0.5f, 0, 3), 0.f, 0.5f, 0.f},
      {"mpe: another channel", true, 1, cc(74, 0.5f, 0, 4), 0.f, 0.f, 0.f},
  };
  for (const Case& k : cases)
  {
    SCOPED_TRACE(k.name);
    ConverterFixture f(2, false, k.mpe);
    f.c.modController = k.modNumber;
    // The note goes out on channel 3, so in MPE voice 1 belongs to channel 3.
    f.vector({on(60, 0, 0.8f, 3)});
    f.vector({k.event});
    f.idle(20);
    EXPECT_FLOAT_EQ(f.c.voices[1].x[63], k.x);
    EXPECT_FLOAT_EQ(f.c.voices[1].y[63], k.y);
    EXPECT_FLOAT_EQ(f.c.voices[1].mod[63], k.mod);
  }
}

// With drift at 0 the pitches are exact. A bend of 0.5 on channel 3 times the MPE range of 24
// gives 12 semitones, so +1 octave. A bend of 0.5 on the main channel times the plain range of 2
// gives 1 semitone, which is 1/12 on every voice. Pressure 0.5 on channel 5 sets voice 2's z. The
// main channel's 0.25 then adds to both voices, giving 0.25 and 0.75.
TEST(NoteConverter, MpeChannelsOwnTheirVoices)
{
  ConverterFixture f(4, false, true);
  f.c.setBendRange(2.f);
  f.c.setMpeBendRange(24.f);
  f.c.setDriftAmount(0.f);
  f.vector({on(60, 0, 0.8f, 3), on(64, 1, 0.8f, 5)});
  EXPECT_EQ(f.owners(), (std::vector<uint64_t>{3, 5, kFree, kFree}));

  // Bend on channel 3 moves only its voice, by value x the MPE bend range.
  f.vector({bend(0.5f, 3)});
  f.idle(20);
  EXPECT_NEAR(f.c.voices[1].pitch[63], (60 - 69) / 12.f + 1.f, 1e-5);
  EXPECT_NEAR(f.c.voices[2].pitch[63], (64 - 69) / 12.f, 1e-5);

  // Bend on the main channel moves every voice, by value x the plain bend range.
  f.vector({bend(0.5f, 1)});
  f.idle(20);
  EXPECT_NEAR(f.c.voices[1].pitch[63], (60 - 69) / 12.f + 1.f + 1.f / 12.f, 1e-5);
  EXPECT_NEAR(f.c.voices[2].pitch[63], (64 - 69) / 12.f + 1.f / 12.f, 1e-5);

  // Channel pressure drives its own voice's z; the main channel adds to all.
  f.vector({pressure(0.5f, 5)});
  f.idle(20);
  EXPECT_FLOAT_EQ(f.c.voices[1].z[63], 0.f);
  EXPECT_FLOAT_EQ(f.c.voices[2].z[63], 0.5f);
  f.vector({pressure(0.25f, 1)});
  f.idle(20);
  EXPECT_FLOAT_EQ(f.c.voices[1].z[63], 0.25f);
  EXPECT_FLOAT_EQ(f.c.voices[2].z[63], 0.75f);

  // With every voice held, the voice whose note began longest ago is taken.
  f.vector({on(67, 0, 0.8f, 6), on(69, 1, 0.8f, 7)});
  f.vector({on(71, 0, 0.8f, 8)});
  EXPECT_EQ(f.owners(), (std::vector<uint64_t>{8, 5, 6, 7}));
}

TEST(NoteConverter, MidiChannelPressureAddsToEveryVoice)
{
  ConverterFixture f(2);
  f.vector({on(60), on(62, 1)});
  // Channel pressure 0.5 reaches both voices. Note pressure 0.25 on key 62 adds only to that key's
  // voice, making 0.75.
  f.vector({pressure(0.5f, 1), ev(NoteEvent::kNotePressure, 62, 0, 0.25f)});
  f.idle(20);
  EXPECT_FLOAT_EQ(f.c.voices[1].z[63], 0.5f);
  EXPECT_FLOAT_EQ(f.c.voices[2].z[63], 0.75f);
}

TEST(NoteConverter, ChangingPolyphonyFreesEveryVoiceAndDropsEvents)
{
  ConverterFixture f(4);
  f.vector({on(60), on(62, 1)});
  f.c.addEvent(on(64, 70));
  // Changing polyphony drops the queued note at time 70, and the next vector finds every voice
  // free.
  f.c.setPolyphony(3);
  EXPECT_EQ(f.c.pendingEvents(), 0u);
  f.idle(1);
  EXPECT_EQ(f.owners(), (std::vector<uint64_t>{kFree, kFree, kFree}));
  // Polyphony is capped: asking for 40 gives 16.
  f.c.setPolyphony(40);
  EXPECT_EQ(f.c.getPolyphony(), 16);
}

TEST(NoteConverter, DumpListsTheVoicesInUse)
{
  ConverterFixture f(2, false, true);
  f.vector({on(60, 0, 0.8f, 3)});
  ::testing::internal::CaptureStdout();
  f.c.dump();
  const std::string text = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(
      text.rfind("\n\npolyphony: 2\nMPE main voice:\n    0: [key: 0] off x:0 y:0 z:0 pitch:", 0),
      0u)
      << text;
  EXPECT_NE(text.find("channel voices:\n    1: [key: 3]  on x:0 y:0 z:0 pitch:"), std::string::npos)
      << text;
  EXPECT_NE(text.find("\n    2: [key: 0] off x:0"), std::string::npos) << text;
  EXPECT_EQ(text.substr(text.size() - 2), "\n\n");
}

TEST(NoteConverter, SmootherCountsFollowTheSampleRate)
{
  struct Case
  {
    double rate;
    int converter;  // the converter's controller smoothers
    int voice;      // the voice records' own controller glides
  };
  // Counts per rate, as checked: 44100 gives 13 for both; 48000 gives 14 for the converter and 15
  // for the voice; 96000 gives 29 and 30.
  const Case cases[] = {{44100, 13, 13}, {48000, 14, 15}, {96000, 29, 30}};
  for (const Case& k : cases)
  {
    SCOPED_TRACE(k.rate);
    NoteConverter c;
    c.setSampleRate(k.rate);
    c.setPolyphony(2);
    c.addEvent(cc(7, 1.f));
    c.processVector(0);
    EXPECT_EQ(c.controllers[7].glide.getCount(), k.converter);
    EXPECT_EQ(c.voices[1].bendGlide.getCount(), k.voice);
    EXPECT_EQ(c.voices[1].zGlide.getCount(), k.voice);
    // The smoother ramps over its count of vectors, then sits exactly on the target.
    for (int v = 1; v < k.converter; ++v)
      c.processVector(0);
    // One vector short of the count, controller 7 is still under its target of 1.
    EXPECT_LT(c.controllers[7].output[0], 1.f);
    c.processVector(0);
    EXPECT_EQ(c.controllers[7].output[0], 1.f);
  }
}

}  // namespace
}  // namespace ko
