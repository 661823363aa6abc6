#pragma once
// The form in which every note and controller event reaches the note converter.
// A value type: any thread.

#include <cstdint>

namespace ko
{

struct NoteEvent
{
  enum Type : uint8_t
  {
    kNoteOn = 1,
    kSteal = 2,  // internal: a note on that takes over a sounding voice
    kNoteOff = 4,
    kSustain = 5,
    kController = 6,
    kPitchBend = 7,
    kNotePressure = 8,
    kChannelPressure = 9,
  };

  uint8_t type = 0;
  uint8_t channel = 0;  // 1 ... 16; MPE channel 1 is the main channel
  uint16_t key = 0;     // note number, or controller number
  int32_t time = 0;     // sample offset in the current host block
  float value =
      0.f;  // notes: pitch in octaves relative to 440 Hz; controllers 0 ... 1; bend -1 ... 1
  float velocity = 0.f;  // note on: 0 ... 1
};

}  // namespace ko
