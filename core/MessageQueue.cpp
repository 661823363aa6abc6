/*
 * Push fills the write slot before publishing it with a release store of the write index; pop
 * copies the read slot before handing it back the same way; _release destroys only the slots built
 * so far.
 */
#include "core/MessageQueue.h"

#include <memory>
#include <new>

MessageQueue::~MessageQueue()
{
  _release();
}

void MessageQueue::_release()
{
  std::destroy_n(slots_, built_);
  if (slots_)
    std::allocator<Message>().deallocate(slots_, slotCount_);
  slots_ = nullptr;
  slotCount_ = 0;
  built_ = 0;
}

void MessageQueue::resize(std::size_t slots)
{
  // Rounds up to a power of two, at least 2: 5 gives 8, so mask_ is 7.
  std::size_t n = 2;
  while (n < slots)
  {
    n *= 2;
  }
  _release();
  slots_ = std::allocator<Message>().allocate(n);
  slotCount_ = n;
  mask_ = n - 1;
  writeIndex_.store(0, std::memory_order_relaxed);
  readIndex_.store(0, std::memory_order_release);
}

bool MessageQueue::push(const Message& message)
{
  if (slotCount_ == 0)
  {
    return false;
  }
  const std::size_t w = writeIndex_.load(std::memory_order_relaxed);
  const std::size_t next = (w + 1) & mask_;
  if (next == readIndex_.load(std::memory_order_acquire))
  {
    return false;
  }
  // After the first lap w is below built_ and the slot already holds a message, so it is assigned;
  // otherwise it is raw memory and must be built in place.
  if (w < built_)
  {
    slots_[w] = message;
  }
  else
  {
    ::new (static_cast<void*>(slots_ + w)) Message(message);
    built_ = w + 1;
  }
  writeIndex_.store(next, std::memory_order_release);
  return true;
}

Message MessageQueue::pop()
{
  const std::size_t r = readIndex_.load(std::memory_order_relaxed);
  if (slotCount_ == 0 || r == writeIndex_.load(std::memory_order_acquire))
  {
    return Message();
  }
  Message m = slots_[r];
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
  // Unsigned subtraction masked by the slot count stays right across wrap-around: write 1 and read
  // 6 with 8 slots give 3.
  return (writeIndex_.load(std::memory_order_acquire) -
          readIndex_.load(std::memory_order_acquire)) &
         mask_;
}
