#pragma once
// Actors: objects that receive messages through their own queue, drained on
// the main thread every 16 ms by a Timer once started.

#include "core/Message.h"
#include "core/MessageQueue.h"
#include "core/Timers.h"

#include <cstddef>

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
  MessageQueue messageQueue_;
  Timer queueTimer_;  // destroyed before the queue
};

}  // namespace ko
