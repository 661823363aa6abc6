#pragma once
// The processor's hub for what enters signal processing from the host apart
// from parameters: the input and output blocks exchanged with the engine, the
// tempo phasor locked to the host transport, and the note converter.
// Audio thread; made (it allocates its blocks) and given its sample rate
// while processing is stopped, and allocates nothing after.

#include "processor/input/NoteConverter.h"
#include "processor/input/NoteEvent.h"
#include "processor/dsp/SignalBlock.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ko
{

// Transport state and the tempo phasor: a per-sample ramp from 0 to 1 once per
// quarter note, -1 in every sample while the transport is not moving.
struct TempoClock
{
  SignalBlock phasor;
  float phase = 0.f;
  double increment = 0.0;
  bool wasPlaying = false;
  uint64_t samplesSinceTime = 0;
  double lastPosition = -1.0;
  double lastFraction = 0.0;

  void setTime(bool playing, double position, double bpm, double sampleRate);
  void processVector();
};

class AudioContext
{
 public:
  AudioContext(size_t inputCount, size_t outputCount);

  void setSampleRate(int sampleRate);
  void setTime(bool playing, double position, double bpm, double sampleRate);
  bool addInputEvent(const NoteEvent& event) { return converter.addEvent(event); }
  void processVector(int startOffset);
  void clear();

  std::vector<SignalBlock> inputs;
  std::vector<SignalBlock> outputs;
  TempoClock clock;
  NoteConverter converter;
};

}  // namespace ko
