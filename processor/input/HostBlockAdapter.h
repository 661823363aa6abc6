#pragma once
// Cuts host blocks of any length into 64-sample vectors. One ring per channel
// holds the samples between the two, so leftovers of one host block open the
// next one and no latency is added.
// Audio thread; made while processing is stopped (it allocates its rings),
// and allocates nothing after.

#include "core/FloatRingBuffer.h"
#include "processor/input/AudioContext.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ko
{

class HostBlockAdapter
{
 public:
  using VectorCallback = void (*)(AudioContext& context, void* argument);

  // Output rings of at most this many floats: a longer block is handed out
  // in pieces as its vectors run.
  static constexpr size_t kOutputRingFloats = 1024;

  // Each input ring holds the longest host block plus one vector, so a
  // longest block that follows a partial one loses nothing; the output rings
  // hold that much or kOutputRingFloats, whichever is less.
  HostBlockAdapter(size_t inputCount, size_t outputCount, int maxFrames);

  // Runs the vectors of one host block. Returns the number of vectors run, or
  // -1 when the block was refused (no output rings or buffers, or more frames
  // than the maximum); a refused block touches nothing.
  int process(const float* const* inputs, float** outputs, int frames, AudioContext* context,
              VectorCallback callback, void* argument);

  int maxFrames() const { return maximumFrames_; }
  size_t heldOutput(size_t channel) const;

  std::vector<FloatRingBuffer> inputRings;
  std::vector<FloatRingBuffer> outputRings;

 private:
  int32_t maximumFrames_;
};

}  // namespace ko
