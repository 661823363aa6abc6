/*
 * Keeps a signal's newest frames in a ring of relaxed float atomics that one audio-thread writer
 * fills and one main-thread reader drains. The writers decimate by counting samples or calls
 * against 2^shift, with one counter that carries across calls. They pass the kept floats to
 * _writeToRing, which overwrites the oldest and publishes the new write index with release.
 * readNewest reads that index with acquire, copies the newest floats and copies again when the
 * writer lapped the copy. held and readNewest count what is held as floats written since the last
 * read, capped at the ring size.
 */
#include "processor/SignalTap.h"

#include "core/RingLength.h"

#include <algorithm>

namespace ko
{

namespace
{

// Zero or negative counts become 1, so no buffer is sized zero and held() / channels never divides
// by zero.
size_t positive(int n)
{
  return n > 0 ? static_cast<size_t>(n) : 1;
}

}  // namespace

SignalTap::SignalTap(int frameCount, int blocks, int channelCount, int shift)
    : frames_(positive(frameCount)), channels_(positive(channelCount)),
      decimationShift_(static_cast<uint32_t>(std::clamp(shift, 0, 16)))
{
  // One writeFrames call covers at most 64 samples and keeps one frame in
  // 2^shift of them: at most ceil(64 / 2^shift) frames.
  const size_t period = size_t(1) << decimationShift_;
  // With shift 2 the period is 4, so (64 + 3) / 4 = 16 frames. With shift 9, (64 + 511) / 512 = 1
  // frame.
  frameBuffer_.assign((kFloatsPerVector + period - 1) / period * channels_, 0.f);
  size_ = ringLength(frames_ * positive(blocks) * channels_, 64, size_t(1) << 30);
  // The ring is indexed by masking the ever-growing write index with size_ - 1.
  mask_ = size_ - 1;
  ring_.reset(new std::atomic<float>[size_]);
  for (size_t i = 0; i < size_; ++i)
    ring_[i].store(0.f, std::memory_order_relaxed);
}

void SignalTap::_writeToRing(const float* src, size_t n)
{
  // Only the last size_ floats of an oversized write can survive. For example, 300 floats into a
  // ring of 256 skip the first 44.
  if (n > size_)
  {
    src += n - size_;
    n = size_;
  }
  // Relaxed, because only this writer stores the index. The release store below makes the sample
  // stores visible to a reader's acquire load.
  const uint64_t w = writeIndex_.load(std::memory_order_relaxed);
  for (size_t i = 0; i < n; ++i)
    ring_[(w + i) & mask_].store(src[i], std::memory_order_relaxed);
  writeIndex_.store(w + n, std::memory_order_release);
}

void SignalTap::writeFrame(const float* frame)
{
  writeFrame(frame, channels_);
}

void SignalTap::writeFrame(const float* values, size_t count)
{
  if (!values)
    return;
  // With shift 0 every call writes. With shift 2 only every fourth call does.
  if (++decimationCounter_ < (1u << decimationShift_))
    return;
  decimationCounter_ = 0;
  _writeToRing(values, count);
}

template <typename FillFrame>
void SignalTap::_writeDecimatedFrames(int samples, FillFrame fill)
{
  const int n = std::clamp(samples, 0, static_cast<int>(kFloatsPerVector));
  const uint32_t period = 1u << decimationShift_;
  size_t collected = 0;
  const size_t capacity = frameBuffer_.size() / channels_;
  for (int i = 0; i < n; ++i)
  {
    // The counter persists across calls, so with shift 9 a 64-sample call keeps a frame only on
    // every eighth call.
    if (++decimationCounter_ < period)
      continue;
    decimationCounter_ = 0;
    // Stops once frameBuffer_ is full, even when later samples would have been kept.
    if (collected == capacity)
      break;
    fill(static_cast<size_t>(i), frameBuffer_.data() + collected * channels_);
    ++collected;
  }
  if (collected > 0)
    _writeToRing(frameBuffer_.data(), collected * channels_);
}

void SignalTap::writeFrames(const SignalBlock* blocks, int samples)
{
  if (!blocks)
    return;
  _writeDecimatedFrames(samples,
                        [this, blocks](size_t i, float* out)
                        {
                          for (size_t c = 0; c < channels_; ++c)
                            out[c] = blocks[c][i];
                        });
}

void SignalTap::writeRepeatedFrame(const float* frame, int samples)
{
  if (!frame)
    return;
  _writeDecimatedFrames(samples, [this, frame](size_t, float* out)
                        { std::copy(frame, frame + channels_, out); });
}

size_t SignalTap::held() const
{
  const uint64_t w = writeIndex_.load(std::memory_order_acquire);
  const uint64_t r = readIndex_.load(std::memory_order_relaxed);
  // The read index is the write index at the last read, so w - r is what was written since, capped
  // at the ring size.
  return static_cast<size_t>(std::min<uint64_t>(w - r, size_));
}

size_t SignalTap::readNewest(float* destination, size_t frameCount)
{
  if (!destination)
    return 0;
  const uint64_t wanted = static_cast<uint64_t>(frameCount) * channels_;
  // The writer never waits, so a copy it overtook is made again from the
  // newer write position; after a few tries the newest floats are taken
  // whatever happens.
  for (int attempt = 0;; ++attempt)
  {
    const uint64_t w = writeIndex_.load(std::memory_order_acquire);
    const uint64_t r = readIndex_.load(std::memory_order_relaxed);
    const uint64_t held = std::min<uint64_t>(w - r, size_);
    const uint64_t count = std::min(held, wanted);
    // The copy takes the newest count floats, ending at w.
    const uint64_t start = w - count;
    for (uint64_t i = 0; i < count; ++i)
      destination[i] = ring_[(start + i) & mask_].load(std::memory_order_relaxed);
    const uint64_t after = writeIndex_.load(std::memory_order_acquire);
    // When the writer has moved more than size_ past start, the oldest copied floats may have been
    // overwritten. The copy is then redone, up to four copies in all, and the read index is set to
    // the w of the copy that was kept.
    if (after - start <= size_ || attempt >= 3)
    {
      readIndex_.store(w, std::memory_order_relaxed);
      return static_cast<size_t>(count);
    }
  }
}

}  // namespace ko
