#pragma once
// The resonant filter of a voice channel: a four-stage saturating transistor
// ladder run at four times the sample rate between polyphase half-band
// converters. Modes: 0 low-pass, 1 band-pass, 2 high-pass, 3 through.

#include <cstdint>
#include <vector>

#include "processor/dsp/SignalBlock.h"
#include "processor/dsp/simd/Cpu.h"

namespace ko
{

// Two first-order allpass sections per path, paths A and B.
struct HalfbandStage
{
  float xA = 0.f, y1A = 0.f, a0 = 0.079866424f, y1AIn = 0.f, y2A = 0.f, a1 = 0.54535365f;
  float xB = 0.f, z1B = 0.f, a2 = 0.28382933f, z1BIn = 0.f, z2B = 0.f, a3 = 0.83441192f;
  float zd = 0.f;

  // n inputs into 2n outputs.
  void upsample(const float* in, size_t n, float* out);
  // 2n inputs into n outputs.
  void downsample(const float* in, size_t n, float* out);
  void clear();

 private:
  // One sample through both allpass branches, a and b; returns each output.
  void _step(float a, float b, float& outA, float& outB);
};

class ResonatorFilter;

class HalfbandUpsampler
{
 public:
  HalfbandUpsampler();
  // One block in; four blocks at four times the rate into the buffer.
  void process(const SignalBlock& in);
  // The next of the four blocks, in time order.
  const SignalBlock& next();
  void clear();

 private:
  std::vector<HalfbandStage> stages_;
  std::vector<SignalBlock> buffer_;
  int32_t stageCount_ = 2;
  int32_t bufferBlocks_ = 4;
  int32_t readPosition_ = 0;
  friend class ResonatorFilter;
};

class HalfbandDownsampler
{
 public:
  HalfbandDownsampler();
  // One block at four times the rate; after every fourth, output() holds the
  // next block at the base rate.
  void process(const SignalBlock& in);
  const SignalBlock& output() const { return buffer_[4]; }
  void clear();

 private:
  std::vector<HalfbandStage> stages_;
  std::vector<SignalBlock> buffer_;
  int32_t stageCount_ = 2;
  int32_t bufferBlocks_ = 5;
  int32_t blockCounter_ = 0;
  friend class ResonatorFilter;
};

// True when no sample's magnitude exceeds 1e8 (a NaN does not). Prints nothing.
bool validateBlock(const SignalBlock& block);

// One filter's work in a group: its input, cutoff and q blocks and where its
// output goes.
struct ResonatorJob
{
  ResonatorFilter* filter = nullptr;
  const SignalBlock* input = nullptr;
  const SignalBlock* cutoff = nullptr;
  const SignalBlock* q = nullptr;
  SignalBlock* output = nullptr;
};

// The filter's modes, in the order of the items of "res/mode". Through
// leaves the voice unfiltered (the engine runs no filter for it).
enum ResonatorMode : int
{
  kResonatorLowpass,
  kResonatorBandpass,
  kResonatorHighpass,
  kResonatorThrough,
  kResonatorModes
};

class ResonatorFilter
{
 public:
  // cutoff in Hz per sample (the first, clamped to [1, sr / 4], is used for
  // the vector); q per sample (the first is used).
  SignalBlock process(SignalBlock input, SignalBlock cutoff, SignalBlock q, int mode,
                      float sampleRate);
  // Two filters with the same cutoff, q and mode (a voice's left and right
  // channel) in one pass, the two ladders side by side in vector lanes; the
  // results equal two process calls exactly.
  static void processPair(ResonatorFilter& first, ResonatorFilter& second,
                          const SignalBlock& firstInput, const SignalBlock& secondInput,
                          const SignalBlock& cutoff, const SignalBlock& q, int mode,
                          float sampleRate, SignalBlock& firstOutput, SignalBlock& secondOutput);
  // Any number of filters, each with its own input, cutoff and q, in one mode:
  // the filters run side by side in vector lanes, up to 16 per pass, on the
  // widest path of the CPU (SSE2 everywhere, AVX2 and AVX-512 where the CPU
  // has them); every filter's output and state equal those of
  // its own process call exactly.
  static void processGroup(const ResonatorJob* jobs, int count, int mode, float sampleRate);
  // The same on a given path; a path the CPU lacks falls back to a narrower one.
  static void processGroup(const ResonatorJob* jobs, int count, int mode, float sampleRate,
                           SimdLevel path);
  // Zeroes the converters' and the ladder's state; the dither generators keep theirs.
  void reset();
  // True when no value of the state the next vector starts from (converters
  // and ladder) exceeds limit in magnitude, the ladder's derivatives counted
  // by what they add to a stage in one step at the rate the filter runs for;
  // with a limit of 0 the filter is at rest and, fed silence without dither,
  // gives silence.
  bool isQuiet(float limit, float sampleRate) const;
  // The dither is on unless switched off (tests that compare renders sample
  // for sample switch it off). Main thread, or between vectors.
  void setDither(bool on) { dither_ = on; }

  // Blocks that have run away (a sample above 1e8 after upsampling) since
  // construction. Counted on the audio thread for the main thread to report;
  // the filter keeps running on them.
  uint32_t badBlockCount() const { return badBlocks_; }

 private:
  struct Coefficients
  {
    float G, h, K, noiseScale;
  };
  static Coefficients _coefficients(const SignalBlock& cutoff, const SignalBlock& q,
                                    float sampleRate);
  void _upsampleHalf(const SignalBlock& input);
  const SignalBlock& _nextValidatedBlock();
  void _makeDither(float scale, float* noise);
  SignalBlock _output() const;
  static void _gatherStage(const HalfbandStage& stage, float (&rows)[13][16], int lane);
  static void _scatterStage(const float (&rows)[13][16], int lane, HalfbandStage& stage);

  HalfbandUpsampler upsampler_;
  HalfbandDownsampler downsampler_;
  uint32_t noiseStates_[4] = {49858u, 99716u, 149574u, 199432u};
  float v_[4] = {};  // stage outputs
  float d_[4] = {};  // last derivatives
  float t_[4] = {};  // saturated stage outputs
  uint32_t badBlocks_ = 0;
  bool dither_ = true;
};

}  // namespace ko
