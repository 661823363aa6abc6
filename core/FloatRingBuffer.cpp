/*
 * Keeps floats in a power-of-two vector with read and write indices that run from 0 to twice the
 * size minus one. Masking an index with size - 1 gives its slot, and the difference of the two
 * indices gives the count held, so a full ring and an empty one differ. Each transfer copies in at
 * most two pieces: up to the end of storage, then from its start.
 */
#include "core/FloatRingBuffer.h"

#include "core/RingLength.h"

#include <algorithm>
#include <cstring>

namespace ko
{

FloatRingBuffer::FloatRingBuffer(size_t capacity)
    : storage_(ringLength(capacity, 64, size_t(1) << 40), 0.f)
{
  data_ = storage_.data();
  size_ = storage_.size();
  mask_ = size_ - 1;
  wrapMask_ = 2 * size_ - 1;
}

FloatRingBuffer::FloatRingBuffer(const FloatRingBuffer& other)
{
  _copyFrom(other);
}

FloatRingBuffer& FloatRingBuffer::operator=(const FloatRingBuffer& other)
{
  if (this != &other)
    _copyFrom(other);
  return *this;
}

void FloatRingBuffer::_copyFrom(const FloatRingBuffer& other)
{
  storage_ = other.storage_;
  // data_ must point at this object's own vector; a member-wise copy would leave it in other's
  // storage.
  data_ = storage_.data();
  size_ = other.size_;
  mask_ = other.mask_;
  wrapMask_ = other.wrapMask_;
  writeIndex_ = other.writeIndex_;
  readIndex_ = other.readIndex_;
}

size_t FloatRingBuffer::held() const
{
  // Example with size 64: writeIndex 5 and readIndex 120 give (5 - 120) & 127 = 13 floats held.
  return (writeIndex_ - readIndex_) & wrapMask_;
}

void FloatRingBuffer::write(const float* src, size_t n)
{
  if (!src || n == 0)
    return;
  if (n > size_)
  {
    // Size 64 and n = 100: the first 36 floats are skipped and only the last 64 are written.
    src += n - size_;
    n = size_;
  }
  const size_t w = writeIndex_;
  // Taken before the indices move; it decides below whether unread floats were overwritten.
  const size_t room = freeRoom();
  const size_t pos = w & mask_;
  // Size 64, pos 60, n = 10: four floats go to slots 60-63 and six to slots 0-5.
  const size_t first = std::min(n, size_ - pos);
  std::memcpy(data_ + pos, src, first * sizeof(float));
  if (first < n)
    std::memcpy(data_, src + first, (n - first) * sizeof(float));
  const size_t newWrite = (w + n) & wrapMask_;
  writeIndex_ = newWrite;
  if (room < n)
    readIndex_ = (newWrite - size_) & wrapMask_;
}

size_t FloatRingBuffer::read(float* dst, size_t n)
{
  if (!dst)
    return 0;
  const size_t m = std::min(n, held());
  if (m == 0)
    return 0;
  const size_t r = readIndex_;
  const size_t pos = r & mask_;
  const size_t first = std::min(m, size_ - pos);
  std::memcpy(dst, data_ + pos, first * sizeof(float));
  if (first < m)
    std::memcpy(dst + first, data_, (m - first) * sizeof(float));
  readIndex_ = (r + m) & wrapMask_;
  return m;
}

size_t FloatRingBuffer::discard(size_t n)
{
  const size_t m = std::min(n, held());
  if (m == 0)
    return 0;
  const size_t r = readIndex_;
  readIndex_ = (r + m) & wrapMask_;
  return m;
}

bool FloatRingBuffer::peekNewest(float* dst, size_t n) const
{
  if (!dst || n > held())
    return false;
  if (n == 0)
    return true;
  const size_t w = writeIndex_;
  // Unsigned wrap-around of w - n does no harm, because only the bits kept by the mask are used.
  const size_t pos = (w - n) & mask_;
  const size_t first = std::min(n, size_ - pos);
  std::memcpy(dst, data_ + pos, first * sizeof(float));
  if (first < n)
    std::memcpy(dst + first, data_, (n - first) * sizeof(float));
  return true;
}

void FloatRingBuffer::clear()
{
  readIndex_ = writeIndex_;
}

}  // namespace ko
