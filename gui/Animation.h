// Timed callbacks for fades, slides, flashes and smooth scrolling. An owner
// keeps its animations by name and advances them from its animate with the
// frame's elapsed milliseconds; each step reports the progress (0 to 1), and
// the end reports exactly 1 and then calls done.
// Main thread only; starting an animation allocates.
#pragma once

#include <functional>
#include <memory>

#include "core/Tree.h"

struct Animation
{
  Animation() = default;
  Animation(int duration, std::function<void(float)> updateFn, std::function<void()> doneFn = {},
            bool looping = false)
      : durationMs(duration), update(std::move(updateFn)), done(std::move(doneFn)), loop(looping)
  {
  }

  // One step of dt milliseconds; whether the animation is still running.
  bool step(int dt);

  int durationMs{0};
  std::function<void(float)> update;
  std::function<void()> done;  // non-looping animations only; may be empty
  bool loop{false};
  bool running{true};
  int elapsedMs{0};
};

using AnimationTree = Tree<std::unique_ptr<Animation>>;

// Steps every running animation of the tree, depth first in key order.
// Finished animations stay, stopped.
void stepAnimations(AnimationTree& animations, int dt);

namespace ko
{
using ::Animation;
using ::AnimationTree;
using ::stepAnimations;
}  // namespace ko
