#pragma once
// The process-wide registry of actors by name. It never owns an actor; every
// actor removes itself when it is destroyed. Any thread but the audio thread:
// every call takes the registry's lock (instances are made on several threads
// at once); adding may allocate.

#include "core/Actor.h"
#include "core/Message.h"
#include "core/Path.h"
#include "core/SharedInstance.h"
#include "core/Tree.h"

#include <mutex>

class ActorRegistry
{
 public:
  // Files the actor under the name, replacing any actor filed there.
  void addActor(ko::Path name, ko::Actor* actor);
  // The actor filed under the name, or null.
  ko::Actor* getActor(ko::Path name) const;
  // Queues the message with the actor filed under the name, under the lock,
  // so that the actor cannot remove itself and go in between; false when no
  // actor is filed there.
  bool sendToActor(ko::Path name, const Message& message);
  // Empties every entry that holds the actor.
  void removeActor(ko::Actor* actor);
  // One line per filed actor on standard output: "name [address] ".
  void dump() const;

 private:
  Tree<ko::Actor*> actors_;
  mutable std::mutex mutex_;
};

// Each takes a handle to the registry for its own duration.
void registerActor(ko::Path name, ko::Actor* actor);
// Queues a copy of the message with the actor filed under the name (its
// onFullQueue is called when its queue is full); nothing happens when no
// actor is filed there.
void sendMessageToActor(ko::Path name, Message message);
void unregisterActor(ko::Actor* actor);

namespace ko
{
using ::ActorRegistry;
using ::registerActor;
using ::sendMessageToActor;
using ::unregisterActor;
}  // namespace ko
