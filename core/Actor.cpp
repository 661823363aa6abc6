/*
 * Gives each actor a message queue that grows on request, a timer that drains it at a fixed
 * interval, and removal from the registry when the actor is destroyed.
 */
#include "core/Actor.h"

#include "core/ActorRegistry.h"

namespace ko
{

Actor::Actor()
{
  messageQueue_.resize(kDefaultQueueSize);
}

Actor::~Actor()
{
  // The timer is stopped first so that no dispatch can run while the actor is being torn down.
  queueTimer_.stop();
  if (SharedInstanceRef<ActorRegistry>::exists())
  {
    unregisterActor(this);
  }
}

void Actor::resizeQueue(std::size_t size)
{
  messageQueue_.resize(size);
}

void Actor::enqueueMessage(const Message& message)
{
  if (!messageQueue_.push(message))
  {
    // The handler may make room (the editor drops stale signals): then the
    // message is queued after all.
    onFullQueue();
    messageQueue_.push(message);
  }
}

void Actor::dispatchQueuedMessages()
{
  // This limit bounds one pass, so handlers that queue more messages cannot keep it running
  // forever. A popped message with an empty address ends the pass early.
  const std::size_t limit = messageQueue_.size() + messageQueue_.slotCount() - 1;
  for (std::size_t handled = 0; handled < limit; ++handled)
  {
    Message m = messageQueue_.pop();
    if (m.address.getSize() == 0)
    {
      return;
    }
    handleMessage(std::move(m));
  }
}

void Actor::start(unsigned long intervalMs)
{
  queueTimer_.start([this] { dispatchQueuedMessages(); }, static_cast<std::int64_t>(intervalMs));
}

void Actor::stop()
{
  queueTimer_.stop();
}

}  // namespace ko
