#pragma once
// A lock-free single-producer single-consumer ring of messages. A queue of N
// slots (N a power of two) holds at most N - 1 messages. A slot is built the
// first time a message is pushed into it, so the memory of slots that were
// never used is not touched (most queues of an instance stay nearly empty).
// One sending and one receiving thread, no lock; resize allocates (owner,
// before use), push and pop only where a message's value does.

#include "core/Message.h"

#include <atomic>
#include <cstddef>

class MessageQueue
{
 public:
  MessageQueue() = default;
  explicit MessageQueue(std::size_t slots) { resize(slots); }
  ~MessageQueue();
  MessageQueue(const MessageQueue&) = delete;
  MessageQueue& operator=(const MessageQueue&) = delete;

  // Owner side, before use: slots is rounded up to a power of two, at least 2.
  // Queued messages are discarded.
  void resize(std::size_t slots);

  // Sending side: stores a copy; false when the queue is full (nothing changes).
  bool push(const Message& message);
  // Receiving side: the oldest message, removed; a default Message when empty.
  Message pop();
  // Receiving side: pops and discards until empty.
  void clear();

  std::size_t size() const;  // queued messages
  bool empty() const { return size() == 0; }
  // Number of slots; the queue holds one message fewer.
  std::size_t slotCount() const { return slotCount_; }

 private:
  void _release();

  // Uninitialised storage for slotCount_ messages; the first built_ of them
  // are built. Only the sending side builds, and it fills slots in order.
  Message* slots_{nullptr};
  std::size_t slotCount_{0};
  std::size_t built_{0};
  std::size_t mask_{0};
  std::atomic<std::size_t> writeIndex_{0};
  std::atomic<std::size_t> readIndex_{0};
};

namespace ko
{
using ::MessageQueue;
}  // namespace ko
