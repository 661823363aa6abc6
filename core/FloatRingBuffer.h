#pragma once
// A ring of floats. Indices run modulo twice the size, so a full ring and an
// empty one differ. When a write does not fit, the oldest floats are dropped
// and the newest `size` floats remain.
// One thread only: a write that overflows moves the reader's index, so writer
// and reader must be the same thread (the host adapter's rings on the audio
// thread, the displays' rings on the main thread). Allocates only when
// constructed or copied.

#include <cstddef>
#include <vector>

namespace ko
{

class FloatRingBuffer
{
 public:
  // size = the smallest power of two >= capacity, and at least 64.
  explicit FloatRingBuffer(size_t capacity = 64);
  FloatRingBuffer(const FloatRingBuffer& other);
  FloatRingBuffer& operator=(const FloatRingBuffer& other);

  size_t capacity() const { return size_; }
  size_t held() const;
  size_t freeRoom() const { return size_ - held(); }

  // Writes n floats (at most the capacity: of a longer source only the last capacity
  // floats are kept). Drops the oldest floats when there is not enough room.
  void write(const float* src, size_t n);
  // Reads up to n floats; returns how many were read.
  size_t read(float* dst, size_t n);
  // Drops up to n of the oldest floats, as read would without copying them;
  // the reader's call, like read. Returns how many were dropped.
  size_t discard(size_t n);
  // Copies the newest n floats, oldest first, without consuming them; copies
  // nothing and returns false when fewer than n are held.
  bool peekNewest(float* dst, size_t n) const;
  // Forgets every float held.
  void clear();

 private:
  void _copyFrom(const FloatRingBuffer& other);

  std::vector<float> storage_;
  float* data_ = nullptr;
  size_t size_ = 0;
  size_t mask_ = 0;
  size_t wrapMask_ = 0;
  size_t writeIndex_ = 0;
  size_t readIndex_ = 0;
};

}  // namespace ko
