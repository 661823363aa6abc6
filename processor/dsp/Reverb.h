#pragma once
// The stereo room reverb after the voice mix: four diffusing allpasses in
// series, then two chains of three allpasses coupled in a figure eight
// through damping low-passes and delays. Every delay line reads with two
// crossfaded heads so that its length can change without clicks.

#include <cstdint>
#include <utility>
#include <vector>

#include "processor/dsp/Glide.h"
#include "processor/dsp/SignalBlock.h"

namespace ko
{

// One read head on a ring buffer of mask + 1 floats (owned elsewhere), with
// allpass interpolation for the fractional part of the delay. Each step
// writes its input into the ring, so heads that share a ring and step
// together write the same floats to the same places.
struct InterpolatedDelay
{
  float* ring = nullptr;
  int32_t delay = 0;
  uint64_t writePosition = 0;
  uint64_t mask = 0;
  float x1 = 0.f;
  float y1 = 0.f;
  float coefficient = 0.f;

  void setDelayTime(float samples);
  size_t ringLength() const { return ring ? size_t(mask) + 1 : 0; }
  // One sample in, one out.
  float step(float input)
  {
    ring[writePosition] = input;
    const float s = ring[(writePosition - uint64_t(int64_t(delay))) & mask];
    writePosition = (writePosition + 1) & mask;
    const float out = coefficient * (s - y1) + x1;
    x1 = s;
    y1 = out;
    return out;
  }
};

struct CrossfadedDelay;

// One crossfaded delay's vector for CrossfadedDelay::processGroup.
struct DelayJob
{
  CrossfadedDelay* delay;
  const SignalBlock* input;
  const SignalBlock* delayTime;
  SignalBlock* output;
};

// Both heads read one delay line: they write the same input at the same
// places, so one ring serves them both.
struct CrossfadedDelay
{
  InterpolatedDelay a;
  InterpolatedDelay b;
  std::vector<float> line;

  CrossfadedDelay() = default;
  // A copy's heads read its own line.
  CrossfadedDelay(const CrossfadedDelay& other);
  CrossfadedDelay& operator=(const CrossfadedDelay& other);
  CrossfadedDelay(CrossfadedDelay&&) noexcept = default;
  CrossfadedDelay& operator=(CrossfadedDelay&&) noexcept = default;

  // The heads take turns of kTurn samples: at the start of each turn one of
  // them takes a new delay while the other is heard alone, and over the turn
  // the crossfade moves from the one to the other. Head b takes the turns
  // from sample 0 of a vector (0, 32), head a those between (16, 48).
  static constexpr size_t kTurn = 16;
  static constexpr size_t kTurns = kFloatsPerVector / kTurn;
  static constexpr bool isHeadATurn(size_t turn) { return turn % 2 == 1; }
  // Where the last turn of each head starts: a vector's last delay times.
  static constexpr size_t kLastTurns = kFloatsPerVector - 2 * kTurn;

  // The line becomes the smallest power of two p >= floor(samples) + 64.
  void setMaxDelay(float samples);
  // delayTime gives the delay in samples for each sample; only those of the
  // turns' first samples are read. Delays longer than the buffer allows are
  // held at its length. Silence before setMaxDelay.
  SignalBlock process(SignalBlock input, SignalBlock delayTime);
  // process for several delays whose inputs are all known, with the same
  // results bit for bit. Each head's interpolator is a one-pole recursion
  // over the vector: one head waits on its previous sample, so the heads of
  // all the delays run side by side in SIMD lanes. A delay whose read could
  // reach a sample written later in the same vector (a delay within 64
  // samples of its ring's length) runs through process instead.
  static void processGroup(const DelayJob* jobs, int count);
  // The state process leaves when every value in the rings is 0 and the
  // input is silence: the heads take their last delays of the vector (those
  // of the samples from kLastTurns on), nothing
  // else changes (the output would be silence; where the rings' write
  // positions stand does not matter while they hold nothing but zeros).
  void skip(const SignalBlock& delayTime);
  // The interpolators of both heads hold 0.
  bool interpolatorsAtRest() const
  {
    return a.x1 == 0.f && a.y1 == 0.f && b.x1 == 0.f && b.y1 == 0.f;
  }
  void clear();
  size_t bufferLength() const { return line.size(); }
};

struct ReverbAllpass
{
  CrossfadedDelay delay;
  SignalBlock feedback;  // the delay's output of the previous vector
  float gain = 0.f;
};

struct OnePoleLowpass
{
  float y = 0.f;
  float b0 = 1.f;
  float a = 0.f;

  void setCoefficient(float pole)
  {
    a = pole;
    b0 = 1.f - pole;
  }
  SignalBlock process(SignalBlock x);
};

// What a value of "space/reverb" sets: size and decay (both the room's
// value), the damping cutoff stored as -2 pi f, and the input level.
struct ReverbRoom
{
  float size;
  float decay;
  float minusTwoPiCutoff;
  float inputLevel;
};
// Rooms 1 "small room", 2 "medium room", 3 "large room"; 0 and any other
// value "anechoic".
ReverbRoom reverbRoom(int room);

// The feedback gain of the loop for a size and decay (1 from decay 1 on).
float reverbLoopGain(float size, float decay);

class Reverb
{
 public:
  static constexpr int kAllpasses = 10;

  // Sizes the buffers for the sample rate (the lengths below 48 kHz; longer
  // ones in proportion above, so that no delay ever outgrows its ring) and
  // sets glide times and gains. Allocates: never on the audio thread.
  void setup(int sampleRate);
  // One vector; left then right. Returns silence before the first setup.
  std::pair<SignalBlock, SignalBlock> process(SignalBlock input);
  void reset();
  // With silence in, once nothing in the rings or carried over lies above
  // -130 dBFS (what is left is dropped) a vector leaves out the delay lines
  // (the glides and delay times still move): the output is silence. On
  // unless switched off (tests compare). Main thread, or between vectors.
  void setSkipSilence(bool on) { skipSilence_ = on; }
  // The last vector was skipped.
  bool isResting() const { return resting_; }

  // Both low-passes: a = exp(-2 pi f / sample rate).
  void setDamping(float minusTwoPiCutoff);
  // Size, decay and damping of a room.
  void setRoom(const ReverbRoom& room);

  bool isSetUp() const { return setUpDone_; }
  const CrossfadedDelay& allpassDelay(int i) const { return allpasses_[i].delay; }
  const CrossfadedDelay& loopDelay(int i) const { return i == 0 ? dl1_ : dl2_; }

  float size = 0.f;
  float decay = 0.f;

 private:
  // Allpass index's input to its delay (t) and the delay's times for the
  // vector; returns the allpass's output. The delay runs later, grouped.
  SignalBlock _allpass(int index, const SignalBlock& x, const SignalBlock& s, SignalBlock& t,
                       SignalBlock& delayTime);
  bool _atRest() const;
  // Zeroes the delay lines, feedback and low-passes (a reset, or a rest
  // dropping what _atRest found below the rest level).
  void _clearLines();
  void _skip(const SignalBlock& s);

  int32_t sampleRate_ = 0;
  LinearGlide gainGlide_;
  LinearGlide sizeGlide_;
  ReverbAllpass allpasses_[kAllpasses];
  CrossfadedDelay dl1_, dl2_;
  OnePoleLowpass lp1_, lp2_;
  SignalBlock feedbackLeft_;
  SignalBlock feedbackRight_;
  bool setUpDone_ = false;
  bool skipSilence_ = true;
  bool resting_ = false;
  // Samples in a row, up to now, in which every value written into any ring
  // lay below -130 dBFS; from the longest ring's length on, so does every
  // value the rings hold.
  uint64_t zeroWrites_ = 0;
  uint64_t longestRing_ = 0;
  // The blocks this vector wrote into rings were all zeros.
  bool wroteZeros_ = true;
};

}  // namespace ko
