/*
 * Advances one animation by a frame's milliseconds and reports progress to its update callback.
 * Elapsed time saturates at INT_MAX. A one-shot animation stops at its duration, reports 1 and
 * calls done, while a looping one wraps its time back by one period.
 */
#include "gui/Animation.h"

#include <climits>

bool Animation::step(int dt)
{
  if (!running)
    return false;
  // Saturating, so a long pause cannot wrap the count around.
  elapsedMs = (dt > 0 && elapsedMs > INT_MAX - dt) ? INT_MAX : elapsedMs + dt;

  if (!loop)
  {
    if (elapsedMs >= durationMs)
    {
      running = false;
      elapsedMs = durationMs;
      if (update)
        update(1.f);
      // The callback may replace this very animation: call a copy.
      if (done)
      {
        const std::function<void()> finish = done;
        finish();
      }
      return false;
    }
    if (update)
      update(static_cast<float>(elapsedMs) / static_cast<float>(durationMs));
    return running;
  }

  // A looping animation with zero or negative duration reports 1 on every step rather than
  // dividing by the duration.
  if (durationMs <= 0)
  {
    if (update)
      update(1.f);
    return running;
  }
  // The time wraps back by one period: with a duration of 100, 90 + 30 = 120 becomes 20, giving a
  // progress of 0.2.
  if (elapsedMs >= durationMs)
    elapsedMs -= durationMs;
  if (update)
    update(static_cast<float>(elapsedMs) / static_cast<float>(durationMs));
  return running;
}

void stepAnimations(AnimationTree& animations, int dt)
{
  for (AnimationTree::iterator it(&animations); !it.atEnd(); it.advance())
  {
    Animation* a = it->get();
    if (a != nullptr && a->running)
      a->step(dt);
  }
}
