/*
 * Keeps the process-wide name-to-actor table behind one mutex; the free functions reach the shared
 * registry through a SharedInstanceRef held for one call. Removing an actor empties its entries
 * instead of erasing them, so lookups and sends treat a null entry like a missing name.
 */
#include "core/ActorRegistry.h"
#include "core/Log.h"

void ActorRegistry::addActor(ko::Path name, ko::Actor* actor)
{
  std::lock_guard<std::mutex> lock(mutex_);
  actors_.add(name, actor);
}

ko::Actor* ActorRegistry::getActor(ko::Path name) const
{
  std::lock_guard<std::mutex> lock(mutex_);
  const ko::Actor* const* value = actors_.getValuePtr(name);
  return value != nullptr ? const_cast<ko::Actor*>(*value) : nullptr;
}

bool ActorRegistry::sendToActor(ko::Path name, const Message& message)
{
  std::lock_guard<std::mutex> lock(mutex_);
  ko::Actor* const* value = actors_.getValuePtr(name);
  // A name emptied by removeActor still has an entry, holding null, so it gives false just as an
  // unknown name does.
  if (value == nullptr || *value == nullptr)
    return false;
  (*value)->enqueueMessage(message);
  return true;
}

void ActorRegistry::removeActor(ko::Actor* actor)
{
  std::lock_guard<std::mutex> lock(mutex_);
  // Every entry is visited, since one actor may be filed under several names; emptied names stay
  // in the tree.
  for (Tree<ko::Actor*>::iterator it(&actors_); !it.atEnd(); it.advance())
  {
    if (*it == actor)
    {
      *it = nullptr;
    }
  }
}

void ActorRegistry::dump() const
{
  std::lock_guard<std::mutex> lock(mutex_);
  for (Tree<ko::Actor*>::const_iterator it(&actors_); !it.atEnd(); it.advance())
  {
    ko::logLine(it.getCurrentPath(), " [", static_cast<const void*>(*it), "] ");
  }
}

void registerActor(ko::Path name, ko::Actor* actor)
{
  SharedInstanceRef<ActorRegistry> registry;
  registry->addActor(name, actor);
}

void sendMessageToActor(ko::Path name, Message message)
{
  SharedInstanceRef<ActorRegistry> registry;
  registry->sendToActor(name, message);
}

void unregisterActor(ko::Actor* actor)
{
  SharedInstanceRef<ActorRegistry> registry;
  registry->removeActor(actor);
}
