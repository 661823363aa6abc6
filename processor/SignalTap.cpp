#include "processor/SignalTap.h"

#include "processor/dsp/RingLength.h"

#include <algorithm>

namespace ko
{

namespace
{

size_t positive(int n)
{
  return n > 0 ? static_cast<size_t>(n) : 1;
}

}  // namespace

SignalTap::SignalTap(int frameCount, int blocks, int channelCount, int shift)
    : frames(positive(frameCount)), channels(positive(channelCount)),
      decimationShift(static_cast<uint32_t>(std::clamp(shift, 0, 16)))
{
  // One writeFrames call covers at most 64 samples and keeps one frame in
  // 2^shift of them: at most ceil(64 / 2^shift) frames.
  const size_t period = size_t(1) << decimationShift;
  frameBuffer.assign((kFloatsPerVector + period - 1) / period * channels, 0.f);
  size = ringLength(frames * positive(blocks) * channels, 64, size_t(1) << 30);
  mask = size - 1;
  ring.reset(new std::atomic<float>[size]);
  for (size_t i = 0; i < size; ++i)
    ring[i].store(0.f, std::memory_order_relaxed);
}

void SignalTap::writeToRing(const float* src, size_t n)
{
  if (n > size)
  {
    src += n - size;
    n = size;
  }
  const uint64_t w = writeIndex.load(std::memory_order_relaxed);
  for (size_t i = 0; i < n; ++i)
    ring[(w + i) & mask].store(src[i], std::memory_order_relaxed);
  writeIndex.store(w + n, std::memory_order_release);
}

void SignalTap::writeFrame(const float* frame)
{
  writeFrame(frame, channels);
}

void SignalTap::writeFrame(const float* values, size_t count)
{
  if (!values)
    return;
  if (++decimationCounter < (1u << decimationShift))
    return;
  decimationCounter = 0;
  writeToRing(values, count);
}

template <typename FillFrame>
void SignalTap::writeDecimatedFrames(int samples, FillFrame fill)
{
  const int n = std::clamp(samples, 0, static_cast<int>(kFloatsPerVector));
  const uint32_t period = 1u << decimationShift;
  size_t collected = 0;
  const size_t capacity = frameBuffer.size() / channels;
  for (int i = 0; i < n; ++i)
  {
    if (++decimationCounter < period)
      continue;
    decimationCounter = 0;
    if (collected == capacity)
      break;
    fill(static_cast<size_t>(i), frameBuffer.data() + collected * channels);
    ++collected;
  }
  if (collected > 0)
    writeToRing(frameBuffer.data(), collected * channels);
}

void SignalTap::writeFrames(const SignalBlock* blocks, int samples)
{
  if (!blocks)
    return;
  writeDecimatedFrames(samples,
                       [this, blocks](size_t i, float* out)
                       {
                         for (size_t c = 0; c < channels; ++c)
                           out[c] = blocks[c][i];
                       });
}

void SignalTap::writeRepeatedFrame(const float* frame, int samples)
{
  if (!frame)
    return;
  writeDecimatedFrames(samples, [this, frame](size_t, float* out)
                       { std::copy(frame, frame + channels, out); });
}

size_t SignalTap::held() const
{
  const uint64_t w = writeIndex.load(std::memory_order_acquire);
  const uint64_t r = readIndex.load(std::memory_order_relaxed);
  return static_cast<size_t>(std::min<uint64_t>(w - r, size));
}

size_t SignalTap::readNewest(float* destination, size_t frameCount)
{
  if (!destination)
    return 0;
  const uint64_t wanted = static_cast<uint64_t>(frameCount) * channels;
  // The writer never waits, so a copy it overtook is made again from the
  // newer write position; after a few tries the newest floats are taken
  // whatever happens.
  for (int attempt = 0;; ++attempt)
  {
    const uint64_t w = writeIndex.load(std::memory_order_acquire);
    const uint64_t r = readIndex.load(std::memory_order_relaxed);
    const uint64_t held = std::min<uint64_t>(w - r, size);
    const uint64_t count = std::min(held, wanted);
    const uint64_t start = w - count;
    for (uint64_t i = 0; i < count; ++i)
      destination[i] = ring[(start + i) & mask].load(std::memory_order_relaxed);
    const uint64_t after = writeIndex.load(std::memory_order_acquire);
    if (after - start <= size || attempt >= 3)
    {
      readIndex.store(w, std::memory_order_relaxed);
      return static_cast<size_t>(count);
    }
  }
}

}  // namespace ko
