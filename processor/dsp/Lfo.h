#pragma once
// Low-frequency oscillators of the per-parameter modulation: a free-running
// integer phasor or a phase locked to the host tempo, read through four
// 512-entry shape tables (sine, saw, square, triangle) or as smoothed random
// steps (noise), then smoothed by a one-pole filter.
// Audio thread; nothing allocates.

#include <cstdint>

#include "processor/dsp/SignalBlock.h"

namespace ko
{

constexpr int kLfoTableSize = 512;
constexpr int kLfoNoiseShape = 4;

// Tables 0 sine, 1 saw, 2 square, 3 tri; built while the program starts.
const float* lfoShapeTable(int index);

struct Phasor
{
  uint32_t phase = 0;
  // Increments in cycles per sample; returns the phase after each sample, in [0, 1).
  SignalBlock operator()(const SignalBlock& cyclesPerSample);
  // The same for one increment in every sample.
  SignalBlock operator()(float cyclesPerSample);
};

struct LfoShaper
{
  float smoothed = 0.f;
  float inputGain = 0.f;
  float feedback = 0.f;
  uint32_t seed = 0;
  uint64_t holdCount = 0;
  // The noise shape's value, held for whole vectors: one value is the
  // whole state (the modulators copy and compare LFO states every vector).
  float held = 0.f;
  // The noise shape's hold in samples in the last vector it ran.
  uint64_t hold = 0;

  // The waveform of the phase block; the shape index is shape[0] truncated.
  // The output lies in [0, 1].
  SignalBlock operator()(const SignalBlock& phase, const SignalBlock& shape);
};

struct Lfo
{
  float syncPhase = -1.f;
  float lastTempoPhase = 0.f;
  Phasor phasor;
  LfoShaper shaper;

  // One vector. rate in Hz (free running), ratio in cycles per quarter note
  // (synchronized); tempoPhasor rises from 0 to 1 per quarter note and is -1
  // while the transport stands. Synchronized with the transport standing,
  // the free phase is read.
  SignalBlock process(float rate, float ratio, float shape, bool sync, float inverseSampleRate,
                      const SignalBlock& tempoPhasor);
  // Brings the LFO where `vectors` calls of process with these settings
  // would have left it, for a modulator that did not need its output: the
  // free phase moves on exactly, a synchronized one locks to the tempo again
  // in the next call, the noise draws what it would have drawn, and the
  // smoothing takes the value it would have settled on.
  void skip(uint64_t vectors, float rate, float shape, bool sync, float inverseSampleRate);
};

}  // namespace ko
