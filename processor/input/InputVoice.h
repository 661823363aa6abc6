#pragma once
// One voice record of the note converter: where a voice's note and controller
// events become per-sample signals (gate, pitch with glide, bend and drift,
// smoothed controllers, time since the note began).
// Audio thread; nothing allocates.

#include "processor/input/NoteEvent.h"
#include "processor/dsp/Glide.h"
#include "processor/dsp/SignalBlock.h"

#include <cstdint>

namespace ko
{

// Sets a glide's ramp length to a whole number of vectors.
void setGlideCount(LinearGlide& glide, int32_t count);

class InputVoice
{
 public:
  InputVoice();

  void setSampleRate(double rate);
  void setGlideTime(float seconds);
  void setDriftAmount(float amount);

  void reset();
  void beginVector();
  // One event of type note on, steal or note off; its time is relative to the
  // vector (0 ... 63). owner: the key (MIDI) or channel (MPE) taking the voice.
  void handleEvent(const NoteEvent& event, int owner, bool glide, bool restartTime);
  void endVector(float bendRange);

  // True from a note on or steal until the next note off or reset. Unlike
  // `owner == 0`, this also holds for a voice playing key 0.
  bool isHeld() const { return held; }

  // Output blocks, read directly by the engine.
  SignalBlock pitch;
  SignalBlock vel;
  SignalBlock vox;
  SignalBlock z;
  SignalBlock x;
  SignalBlock y;
  SignalBlock mod;
  SignalBlock time;

  int32_t position = 0;
  float gate = 0.f;
  float notePitch = 0.f;
  float bendTarget = 0.f;
  float modTarget = 0.f;
  float xTarget = 0.f;
  float yTarget = 0.f;
  float zTarget = 0.f;
  uint64_t owner = 0;
  uint32_t timeCounter = 0;
  uint32_t timeStep = 0;

  // The per-sample pitch glide.
  struct PitchGlide
  {
    float value = 0.f;
    float step = 0.f;
    float target = 0.f;
    int32_t count = 32;
    float inverseCount = 1.f / 32.f;
    int32_t remaining = -1;

    void setCount(int32_t c);
    float next(float notePitch);
  };
  PitchGlide pitchGlide;

  LinearGlide bendGlide;
  LinearGlide modGlide;
  LinearGlide xGlide;
  LinearGlide yGlide;
  LinearGlide zGlide;

  float glideSeconds = 0.f;
  int32_t glideSamples = 0;
  bool glideOff = false;
  uint32_t seed = 0;
  LinearGlide driftGlide;
  int32_t driftCounter = 0;
  float driftTarget = 0.f;
  float driftAmount = 0.f;
  int32_t driftPeriod = 0;
  double sampleRate = 0.0;
  double inverseSampleRate = 0.0;
  uint32_t index = 0;
  bool rateChanged = false;
  bool held = false;

  // Counts derived from a sample rate, as the voice computes them.
  static int32_t controllerGlideCount(double rate);
  static int32_t driftGlideCount(double rate);

 private:
  void _fill(int32_t from, int32_t to);
};

}  // namespace ko
