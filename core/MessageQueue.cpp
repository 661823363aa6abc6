#include "core/MessageQueue.h"

void MessageQueue::resize(std::size_t slots)
{
  std::size_t n = 2;
  while (n < slots)
  {
    n *= 2;
  }
  buffer_.clear();
  buffer_.resize(n);
  mask_ = n - 1;
  writeIndex_.store(0, std::memory_order_relaxed);
  readIndex_.store(0, std::memory_order_release);
}

bool MessageQueue::push(const Message& message)
{
  if (buffer_.empty())
  {
    return false;
  }
  const std::size_t w = writeIndex_.load(std::memory_order_relaxed);
  const std::size_t next = (w + 1) & mask_;
  if (next == readIndex_.load(std::memory_order_acquire))
  {
    return false;
  }
  buffer_[w] = message;
  writeIndex_.store(next, std::memory_order_release);
  return true;
}

Message MessageQueue::pop()
{
  const std::size_t r = readIndex_.load(std::memory_order_relaxed);
  if (buffer_.empty() || r == writeIndex_.load(std::memory_order_acquire))
  {
    return Message();
  }
  Message m = buffer_[r];
  readIndex_.store((r + 1) & mask_, std::memory_order_release);
  return m;
}

void MessageQueue::clear()
{
  while (size() != 0)
  {
    const std::size_t r = readIndex_.load(std::memory_order_relaxed);
    readIndex_.store((r + 1) & mask_, std::memory_order_release);
  }
}

std::size_t MessageQueue::size() const
{
  return (writeIndex_.load(std::memory_order_acquire) -
          readIndex_.load(std::memory_order_acquire)) &
         mask_;
}
