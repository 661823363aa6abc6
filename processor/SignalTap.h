#pragma once
// A published signal: frames of floats that the audio thread writes and the
// main thread reads for the displays. One writer, one reader.
//
// The ring is never moved by the writer: a write that does not fit simply
// overwrites the oldest floats, and the reader finds out from the write index
// how much of what it wants is still there. Samples are relaxed atomics so a
// read that overlaps a write copies whole floats; a reader whose copy was
// overtaken by the writer copies again.

#include "processor/dsp/SignalBlock.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace ko
{

class SignalTap
{
 public:
  // frames: frames per voice that one message may carry; blocks: how many of
  // those the ring keeps; channels: floats per frame; a frame is taken every
  // 2^decimationShift samples (or calls).
  SignalTap(int frames, int blocks, int channels, int decimationShift);
  SignalTap(const SignalTap&) = delete;
  SignalTap& operator=(const SignalTap&) = delete;

  // --- writer (audio thread) ----------------------------------------------
  // One frame of `channels` floats, or of `count` floats for writers that
  // publish fewer values per call, every 2^shift calls.
  void writeFrame(const float* frame);
  void writeFrame(const float* values, size_t count);
  // Frames {blocks[0][i], ..., blocks[channels - 1][i]} for i < samples,
  // decimated, written to the ring in one piece. samples is at most 64.
  void writeFrames(const SignalBlock* blocks, int samples);
  // As writeFrames for blocks whose sample i is frame[channel] for every i:
  // the same frame, decimated over `samples` samples.
  void writeRepeatedFrame(const float* frame, int samples);

  // --- reader (main thread) -----------------------------------------------
  // Floats held, at most the ring size.
  size_t held() const;
  // Copies the newest min(held, frameCount * channels) floats to destination
  // (older ones are dropped unread) and returns how many were copied.
  size_t readNewest(float* destination, size_t frameCount);

  size_t getFrames() const { return frames_; }
  size_t getChannels() const { return channels_; }
  uint32_t getDecimationShift() const { return decimationShift_; }
  size_t ringSize() const { return size_; }

 private:
  void _writeToRing(const float* src, size_t n);
  // Keeps every 2^decimationShift-th of `samples` frames; fill(i, out) writes
  // frame i's channels to out.
  template <typename FillFrame>
  void _writeDecimatedFrames(int samples, FillFrame fill);

  std::vector<float> frameBuffer_;
  std::unique_ptr<std::atomic<float>[]> ring_;
  size_t size_ = 64;
  size_t mask_ = 63;
  std::atomic<uint64_t> writeIndex_{0};
  std::atomic<uint64_t> readIndex_{0};
  size_t frames_ = 1;
  size_t channels_ = 1;
  uint32_t decimationShift_ = 0;
  uint32_t decimationCounter_ = 0;
};

}  // namespace ko
