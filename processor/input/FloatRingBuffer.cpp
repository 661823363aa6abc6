/*
 * A ring of floats whose read and write indices run over twice its length, so a full ring
 * (difference equal to size) and an empty one (difference 0) differ. A write that does not fit
 * pushes the read index forward and drops the oldest samples. Reads, discards and peeks take only
 * what is held. The masks treat size as a power of two, which ringLength's result must be.
 */
#include "processor/input/FloatRingBuffer.h"

#include "processor/dsp/RingLength.h"

#include <algorithm>
#include <cstring>

namespace ko
{

FloatRingBuffer::FloatRingBuffer(size_t capacity)
    : storage(ringLength(capacity, 64, size_t(1) << 40), 0.f)
{
  data = storage.data();
  size = storage.size();
  mask = size - 1;
  wrapMask = 2 * size - 1;
}

FloatRingBuffer::FloatRingBuffer(const FloatRingBuffer& other)
{
  copyFrom(other);
}

FloatRingBuffer& FloatRingBuffer::operator=(const FloatRingBuffer& other)
{
  if (this != &other)
    copyFrom(other);
  return *this;
}

// data is pointed at this object's own storage; taking other's pointer would share its buffer.
void FloatRingBuffer::copyFrom(const FloatRingBuffer& other)
{
  storage = other.storage;
  data = storage.data();
  size = other.size;
  mask = other.mask;
  wrapMask = other.wrapMask;
  writeIndex.store(other.writeIndex.load(std::memory_order_acquire), std::memory_order_relaxed);
  readIndex.store(other.readIndex.load(std::memory_order_acquire), std::memory_order_relaxed);
}

size_t FloatRingBuffer::held() const
{
  // Wraps within twice the size: with size 64, write 10 and read 100 give (10 - 100) & 127 = 38.
  return (writeIndex.load(std::memory_order_acquire) - readIndex.load(std::memory_order_acquire)) &
         wrapMask;
}

void FloatRingBuffer::write(const float* src, size_t n)
{
  if (!src || n == 0)
    return;
  // Only the newest size samples of a longer write can survive, so the rest is skipped.
  if (n > size)
  {
    src += n - size;
    n = size;
  }
  const size_t w = writeIndex.load(std::memory_order_relaxed);
  const size_t room = freeRoom();
  const size_t pos = w & mask;
  const size_t first = std::min(n, size - pos);
  std::memcpy(data + pos, src, first * sizeof(float));
  if (first < n)
    std::memcpy(data, src + first, (n - first) * sizeof(float));
  const size_t newWrite = (w + n) & wrapMask;
  writeIndex.store(newWrite, std::memory_order_release);
  // The ring overflowed: the read index goes to exactly size behind the write index, which drops
  // the oldest samples.
  if (room < n)
    readIndex.store((newWrite - size) & wrapMask, std::memory_order_release);
}

size_t FloatRingBuffer::read(float* dst, size_t n)
{
  if (!dst)
    return 0;
  const size_t m = std::min(n, held());
  if (m == 0)
    return 0;
  const size_t r = readIndex.load(std::memory_order_relaxed);
  const size_t pos = r & mask;
  const size_t first = std::min(m, size - pos);
  std::memcpy(dst, data + pos, first * sizeof(float));
  if (first < m)
    std::memcpy(dst + first, data, (m - first) * sizeof(float));
  readIndex.store((r + m) & wrapMask, std::memory_order_release);
  return m;
}

size_t FloatRingBuffer::discard(size_t n)
{
  const size_t m = std::min(n, held());
  if (m == 0)
    return 0;
  const size_t r = readIndex.load(std::memory_order_relaxed);
  readIndex.store((r + m) & wrapMask, std::memory_order_release);
  return m;
}

// Leaves the read index where it is, and fails when fewer than n samples are held.
bool FloatRingBuffer::peekNewest(float* dst, size_t n) const
{
  if (!dst || n > held())
    return false;
  if (n == 0)
    return true;
  const size_t w = writeIndex.load(std::memory_order_acquire);
  const size_t pos = (w - n) & mask;
  const size_t first = std::min(n, size - pos);
  std::memcpy(dst, data + pos, first * sizeof(float));
  if (first < n)
    std::memcpy(dst + first, data, (n - first) * sizeof(float));
  return true;
}

void FloatRingBuffer::clear()
{
  // Empties the ring by moving the read index; the stored samples stay as they are.
  readIndex.store(writeIndex.load(std::memory_order_acquire), std::memory_order_release);
}

}  // namespace ko
