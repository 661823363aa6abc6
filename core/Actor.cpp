#include "core/Actor.h"

#include "core/ActorRegistry.h"

namespace ko
{

Actor::Actor()
{
  messageQueue.resize(kDefaultQueueSize);
}

Actor::~Actor()
{
  queueTimer.stop();
  if (SharedInstanceRef<ActorRegistry>::exists())
  {
    unregisterActor(this);
  }
}

void Actor::resizeQueue(std::size_t size)
{
  messageQueue.resize(size);
}

void Actor::enqueueMessage(const Message& message)
{
  if (!messageQueue.push(message))
  {
    // The handler may make room (the editor drops stale signals): then the
    // message is queued after all.
    onFullQueue();
    messageQueue.push(message);
  }
}

void Actor::dispatchQueuedMessages()
{
  const std::size_t limit = messageQueue.size() + messageQueue.slotCount() - 1;
  for (std::size_t handled = 0; handled < limit; ++handled)
  {
    Message m = messageQueue.pop();
    if (m.address.getSize() == 0)
    {
      return;
    }
    handleMessage(std::move(m));
  }
}

void Actor::start(unsigned long intervalMs)
{
  queueTimer.start([this] { dispatchQueuedMessages(); }, static_cast<std::int64_t>(intervalMs));
}

void Actor::stop()
{
  queueTimer.stop();
}

}  // namespace ko
