#pragma once
// Actors: objects that receive messages through their own queue, drained on
// the main thread every 16 ms by a Timer once started.

#include "core/Message.h"
#include "core/MessageQueue.h"
#include "core/Timers.h"

#include <cstddef>
#include <vector>

namespace ko
{

class Actor
{
 public:
  static constexpr std::size_t kDefaultQueueSize = 256;

  Actor();
  // Stops the queue timer and removes this actor from the actor registry
  // under every name, so that no message can reach it afterwards.
  virtual ~Actor();
  Actor(const Actor&) = delete;
  Actor& operator=(const Actor&) = delete;

  // Called when a message does not fit into the queue. The message is queued
  // when the handler made room, and lost otherwise.
  virtual void onFullQueue() {}
  virtual void handleMessage(Message message) = 0;

  // Discards queued messages; the editor uses 2048.
  void resizeQueue(std::size_t size);
  void enqueueMessage(const Message& message);

  // Hands queued messages to handleMessage in order. Messages queued by the
  // handlers themselves are handled in the same pass, but one pass handles at
  // most what was queued when it began plus one queue's worth, so a handler
  // that keeps queueing to itself cannot hang the host. A message with an
  // empty address is removed without being handled and ends the pass.
  void dispatchQueuedMessages();

  void start(unsigned long intervalMs);
  void stop();

 protected:
  // The most slots a queue that grows (rather than lose a message) takes.
  static constexpr std::size_t kMaxQueueSize = 65536;

  // Rebuilds the queue with `slots` slots, keeping in order the queued
  // messages for which keep(message) holds. Only where every sender runs on
  // the main thread, the queue's reader (as in onFullQueue); allocates.
  template <typename Keep>
  void _rewriteQueue(std::size_t slots, Keep keep)
  {
    std::vector<Message> kept;
    kept.reserve(messageQueue_.size());
    while (!messageQueue_.empty())
    {
      Message m = messageQueue_.pop();
      if (keep(m))
        kept.push_back(std::move(m));
    }
    if (slots != messageQueue_.slotCount())
      messageQueue_.resize(slots);
    for (const Message& m : kept)
      messageQueue_.push(m);
  }

  MessageQueue messageQueue_;
  Timer queueTimer_;  // destroyed before the queue
};

}  // namespace ko
