#pragma once
// The partial bank: each of a voice's 64 partials is a carrier sine plus a
// modulator sine that frequency- or amplitude-modulates it and is also heard
// at its own level. Runs once per 64-sample vector per voice and leaves one
// SignalBlock of 64 samples per partial. Both oscillators move from one
// vector's frequency to the next along the same straight line, so that a
// carrier and a modulator at one frequency stay in phase through any change
// of pitch (a retriggered note, a bend).
//
// The work runs on groups of partials with SIMD: 4 lanes (SSE2) everywhere,
// 8 lanes (AVX2) when the CPU offers them, chosen once at start-up. Both
// paths do the same operations in the same order (no fused multiply-add), so
// their results are identical bit for bit; phases therefore never drift
// apart between the two, even under frequency modulation.
// Audio thread; nothing allocates.

#include <cstdint>

#include "processor/dsp/Random.h"
#include "processor/dsp/SignalBlock.h"
#include "processor/dsp/simd/Cpu.h"

namespace ko
{

constexpr size_t kPartials = 64;

// 64 x 64 floats: row r is sample r of a vector, column p is partial p.
struct alignas(32) PartialMatrix
{
  float data[kFloatsPerVector][kPartials] = {};
  float* operator[](size_t r) { return data[r]; }
  const float* operator[](size_t r) const { return data[r]; }
};

// Approximately -cos(2 pi phase / 2^32): -1 at phase 0, +1 at half a cycle.
float sineApprox(uint32_t phase);

// A cycles-per-sample increment as a signed 32-bit phase step: truncation of
// f * 2^32 toward zero; NaN and values out of the 32-bit range give -2^31
// (half a cycle), as the vector conversion does.
int32_t phaseIncrement(float cyclesPerSample);

// 64 oscillators with integer phases (2^32 is one cycle).
struct SineBank
{
  PartialMatrix outputs;
  alignas(16) uint32_t phases[kPartials] = {};

  // Per oscillator constant increments and gains for the whole vector.
  void processFixed(const float* increments, const float* gains);
  // Increments and amplitudes per sample and oscillator.
  void processMatrix(const PartialMatrix& increments, const PartialMatrix& amps);
};

// 64 uniform values in [-1, 1) per call, one generator step each.
struct NoiseGen
{
  uint32_t state = 0;
  SignalBlock values;
  const SignalBlock& operator()();
  // The state `calls` calls would leave (values are left as they are).
  void skip(uint64_t calls) { state = randomJumpBy(uint64_t(kFloatsPerVector) * calls)(state); }
};

// The fields of a voice that the partial bank reads, keeps and writes. The
// oscillators and gates stages fill the inputs before each vector.
struct PartialBankVoice
{
  // Inputs of this vector (modFreqs is jittered in place).
  bool fmMode = false;
  SignalBlock modFreqs;      // cycles per sample
  SignalBlock carrierFreqs;  // cycles per sample
  SignalBlock amDepths;
  SignalBlock fmDepths;  // cycles per sample per unit of modulator
  SignalBlock modNoiseAmounts;
  SignalBlock partialAmps;
  SignalBlock carrierNoiseAmounts;
  SignalBlock partialGates;
  float carrierLevel = 0.f;
  float modLevel = 0.f;

  // State kept from vector to vector.
  SignalBlock prevCarrierFreqs;
  SignalBlock prevModFreqs;  // as jittered
  SignalBlock prevCarrierAmps;
  SignalBlock prevModAmps;
  SignalBlock prevAmDepths;
  NoiseGen modNoise;
  NoiseGen carrierNoise;
  SignalBlock prevCarrierNoise;
  alignas(32) uint32_t modPhases[kPartials] = {};
  alignas(32) uint32_t carrierPhases[kPartials] = {};

  // Output: the sum per sample (row) and partial (column), then block p
  // holding the 64 samples of partial p.
  PartialMatrix partialSums;
  SignalBlock partialSignals[kPartials];
};

// One vector for one voice on the CPU's widest path (cpuSimdLevel).
void processPartialBank(PartialBankVoice& voice);

// True when this vector's output is certain to be silence (every sample a
// zero): no partial has a level this vector or the last, and the AM depths
// are small enough that the AM step cannot make a zero into a NaN.
bool partialBankIsSilent(const PartialBankVoice& voice);
// A vector of a bank that partialBankIsSilent found silent, without the
// audio-rate work: the state the next vectors depend on (noise generators,
// ramps' starting points, phases) ends as processPartialBank leaves it.
// clearOutputs: write the zero outputs (the first of a run of silent
// vectors; later ones still hold them).
void skipPartialBank(PartialBankVoice& voice, bool clearOutputs);
// The same on a given path; a path the CPU lacks falls back to a narrower one.
void processPartialBank(PartialBankVoice& voice, SimdLevel level);

}  // namespace ko
