#pragma once
// Per-vector smoothers of control values.
//
// A glide ramps toward its target over a whole number of 64-sample vectors;
// it is fed exactly one target per vector and a NaN target is ignored.
// LinearGlide delivers each vector as a SignalBlock on a straight line that
// reaches the step's value at the last sample; ScalarGlide delivers one float
// per vector and starts moving one vector after the target changes. Both
// share one countdown (Glide) and differ only in how a step is taken (the
// ramp policy).
// Audio thread; nothing allocates.

#include <cmath>
#include <cstdint>

#include "processor/dsp/SignalBlock.h"

namespace ko
{

// Whole vectors for a glide time: max(1, trunc(sampleRate * seconds / 64)),
// bounded so that odd inputs (NaN, infinite, negative) cannot overflow.
int32_t glideVectorCount(float seconds, float sampleRate);

// The ramp of a LinearGlide: a block of 64 samples.
struct BlockRamp
{
  using Output = SignalBlock;
  SignalBlock current;
  SignalBlock increment;

  // From the last sample toward target in steps of 1 / count of the way.
  void start(float target, float inverseCount);
  void step();
  void settle(float target);
  void clear();
};

// The ramp of a ScalarGlide: one value, which stays put in the vector the
// ramp starts.
struct ScalarRamp
{
  using Output = float;
  float current = 0.f;
  float increment = 0.f;

  void start(float target, float inverseCount) { increment = (target - current) * inverseCount; }
  void step() { current += increment; }
  void settle(float target)
  {
    current = target;
    increment = 0.f;
  }
  void clear()
  {
    current = 0.f;
    increment = 0.f;
  }
};

template <typename Ramp>
class Glide
{
 public:
  using Output = typename Ramp::Output;

  Output operator()(float t)
  {
    // NaN on either side counts as equal.
    if (t < target_ || t > target_)
    {
      target_ = t;
      remaining_ = remaining_ == kJumpNext ? 0 : count_;
    }
    const int32_t r = remaining_;
    if (r == 0)
    {
      ramp_.settle(target_);
      remaining_ = -1;
    }
    else if (r == count_)
    {
      ramp_.start(target_, inverseCount_);
      remaining_ = r - 1;
    }
    else if (r > 0)
    {
      ramp_.step();
      remaining_ = r - 1;
    }
    else if (r == kJumpNext)
    {
      remaining_ = -1;
    }
    return ramp_.current;
  }

  // Where calls with the present target would have left the glide after
  // `vectors` vectors that were skipped (its ramp runs on and settles, as
  // those calls would have done it); when the ramp had time to end, a
  // target that changed meanwhile is taken at once by the next call, as it
  // would have been reached by then.
  void skip(uint64_t vectors)
  {
    if (vectors == 0)
      return;
    for (uint64_t i = 0; i < vectors && remaining_ >= 0; ++i)
      (*this)(target_);
    if (remaining_ < 0 && vectors >= static_cast<uint64_t>(count_))
      remaining_ = kJumpNext;
  }

  void setGlideTime(float seconds, float sampleRate)
  {
    setCount(glideVectorCount(seconds, sampleRate));
  }
  // Sets the ramp length in vectors directly (at least 1); a running ramp goes on.
  void setCount(int32_t vectors)
  {
    count_ = vectors < 1 ? 1 : vectors;
    inverseCount_ = 1.f / float(count_);
  }
  void clear()
  {
    ramp_.clear();
    target_ = 0.f;
    remaining_ = -1;
  }
  // Stores the target with nothing left to ramp: the next call returns the
  // target (in every sample) and the glide goes idle. A NaN is ignored.
  void setTargetNow(float t)
  {
    if (std::isnan(t))
      return;
    target_ = t;
    remaining_ = 0;
  }

  int32_t getCount() const { return count_; }
  int32_t getRemaining() const { return remaining_; }
  float getTarget() const { return target_; }
  const Output& getCurrent() const { return ramp_.current; }

 private:
  // What every call reads first, ahead of the ramp: an idle glide is
  // checked without touching its block.
  float target_ = 0.f;
  float inverseCount_ = 1.f / 32.f;
  int32_t count_ = 32;
  int32_t remaining_ = -1;
  Ramp ramp_;
  // Idle, and the next change of target is taken at once (see skip).
  static constexpr int32_t kJumpNext = -2;
};

using LinearGlide = Glide<BlockRamp>;
using ScalarGlide = Glide<ScalarRamp>;

}  // namespace ko
