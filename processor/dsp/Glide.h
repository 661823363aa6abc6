#pragma once
// Per-vector smoothers of control values.
//
// LinearGlide ramps a value over a whole number of 64-sample vectors and
// delivers each vector as a SignalBlock on a straight line; ScalarGlide does
// the same with one float per vector. Both are fed exactly one target per
// vector; a NaN target is ignored.

#include <cstdint>

#include "processor/dsp/SignalBlock.h"

namespace ko
{

// Whole vectors for a glide time: max(1, trunc(sampleRate * seconds / 64)),
// bounded so that odd inputs (NaN, infinite, negative) cannot overflow.
int32_t glideVectorCount(float seconds, float sampleRate);

class LinearGlide
{
 public:
  SignalBlock operator()(float target);
  void setGlideTime(float seconds, float sampleRate);
  // Sets the ramp length in vectors directly (at least 1); a running ramp goes on.
  void setCount(int32_t vectors);
  void clear();
  // Stores the target with nothing left to ramp: the next call returns the
  // target in every sample and the glide goes idle. A NaN is ignored.
  void setTargetNow(float target);

  int32_t getCount() const { return count; }
  int32_t getRemaining() const { return remaining; }
  float getTarget() const { return target; }
  const SignalBlock& getCurrent() const { return current; }

 private:
  SignalBlock current;
  SignalBlock increment;
  float target = 0.f;
  float inverseCount = 1.f / 32.f;
  int32_t count = 32;
  int32_t remaining = -1;
};

class ScalarGlide
{
 public:
  float operator()(float target);
  void setGlideTime(float seconds, float sampleRate);
  // Sets the ramp length directly (count >= 1).
  void setCount(int32_t vectors);
  void clear();
  // As LinearGlide::setTargetNow.
  void setTargetNow(float target);

  int32_t getCount() const { return count; }
  int32_t getRemaining() const { return remaining; }
  float getTarget() const { return target; }
  float getCurrent() const { return current; }

 private:
  float current = 0.f;
  float increment = 0.f;
  float target = 0.f;
  int32_t count = 32;
  float inverseCount = 1.f / 32.f;
  int32_t remaining = -1;
};

}  // namespace ko
