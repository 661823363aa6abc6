/*
 * Tests the fixed-slot message queue, the actor's dispatch pass, timer-driven draining and the
 * actor registry. A queue with N slots holds N-1 messages, pops in push order, and hands back a
 * default message when empty. RecordingActor logs what each pass handles, so the tests can check
 * that a full queue drops the message and calls onFullQueue once, and that an empty address ends a
 * pass. The registry tests check that registerActor, sendMessageToActor and getActor find actors
 * by name and that unregistering or destroying an actor removes it from the registry.
 */
#include "core/Actor.h"
#include "core/ActorRegistry.h"
#include "core/MessageQueue.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

using ko::Path;

namespace
{

// Joins the path's symbols with '/', so tests can compare addresses as plain strings such as
// "set_param/x".
std::string text(Path p)
{
  const ko::TextFragment t = pathToText(p, '/');
  return std::string(t.getText(), t.byteLength());
}

// Records the address text and flags of every handled message in order and counts onFullQueue
// calls. onHandle lets a test queue more messages from inside a handler, and messageQueue_ is made
// public so tests can read its size.
class RecordingActor : public ko::Actor
{
 public:
  void handleMessage(Message m) override
  {
    handled.push_back(text(m.address));
    flags.push_back(m.flags);
    if (onHandle)
    {
      onHandle(m);
    }
  }
  void onFullQueue() override { fullCalls++; }

  std::vector<std::string> handled;
  std::vector<std::uint32_t> flags;
  int fullCalls{0};
  std::function<void(const Message&)> onHandle;
  using ko::Actor::messageQueue_;
};

// For each slot count, exactly slots-1 pushes succeed. For example, 2 slots hold one message. One
// pop frees room for exactly one more push. A default-constructed queue has no slots, so its first
// push fails and its pop returns a message with an empty address.
TEST(MessageQueueTest, HoldsOneMessageFewerThanItsSlots)
{
  for (std::size_t slots : {std::size_t(2), std::size_t(256), std::size_t(2048)})
  {
    MessageQueue q(slots);
    std::size_t stored = 0;
    // Each value carries its push index, so the first pop returning 0 shows that messages come out
    // in push order.
    while (q.push(Message(Path("m"), Value(float(stored)))))
    {
      stored++;
    }
    EXPECT_EQ(stored, slots - 1);
    EXPECT_EQ(q.size(), slots - 1);
    EXPECT_EQ(q.pop().value.getFloatValue(), 0.f);
    EXPECT_TRUE(q.push(Message(Path("m"))));
    EXPECT_FALSE(q.push(Message(Path("m"))));
    q.clear();
    EXPECT_TRUE(q.empty());
  }
  MessageQueue unsized;
  EXPECT_FALSE(unsized.push(Message(Path("m"))));
  EXPECT_EQ(unsized.pop().address.getSize(), 0);
}

// Slots are built on first use and reused on later laps: messages that own
// heap blocks (long text, large blobs) must come out whole and in order over
// several laps, and a resize must free what the built slots hold.
TEST(MessageQueueTest, LapsAndResizeKeepMessagesThatOwnHeapBlocks)
{
  // Each lap pushes 4 messages and then pops 4. Over 4 laps that is 16 pushes through 8 slots, so
  // every slot is reused after its first fill.
  MessageQueue q(8);
  const std::string longText(200, 't');
  int next = 0;
  for (int lap = 0; lap < 4; ++lap)
  {
    for (int i = 0; i < 2; ++i, ++next)
    {
      // The blob's size and fill byte both come from next, and so do the flags, so a popped
      // message shows which push it came from.
      const std::vector<uint8_t> blob(300 + static_cast<std::size_t>(next), uint8_t(next));
      ASSERT_TRUE(q.push(Message(Path("b"), Value(blob), static_cast<std::uint32_t>(next))));
      ASSERT_TRUE(q.push(Message(Path("t"), Value((longText + std::to_string(next)).c_str()))));
    }
    // Pops alternate blob then text for the same index, matching the order of the pushes above.
    for (int i = next - 2; i < next; ++i)
    {
      const Message b = q.pop();
      EXPECT_EQ(b.flags, static_cast<std::uint32_t>(i));
      ASSERT_EQ(b.value.getBlobSize(), 300u + static_cast<std::size_t>(i));
      EXPECT_EQ(b.value.getBlobData()[299], uint8_t(i));
      EXPECT_EQ(std::string(q.pop().value.getTextValue().getText()), longText + std::to_string(i));
    }
    EXPECT_TRUE(q.empty());
  }
  // A message that owns a large blob is left queued, so the resize must discard a slot that holds
  // data.
  q.push(Message(Path("b"), Value(std::vector<uint8_t>(1000, 1))));
  q.resize(16);
  EXPECT_TRUE(q.empty());
  EXPECT_EQ(q.slotCount(), 16u);
  EXPECT_TRUE(q.push(Message(Path("m"), Value(2.f))));
  EXPECT_EQ(q.pop().value.getFloatValue(), 2.f);
}

// After the single message is popped the queue is empty, so the next pop returns an empty address,
// an undefined value and zero flags.
TEST(MessageQueueTest, PopOfAnEmptyQueueIsTheDefaultMessage)
{
  MessageQueue q(4);
  q.push(Message(Path("a/b"), Value("x"), 7));
  q.pop();
  Message m = q.pop();
  EXPECT_EQ(m.address.getSize(), 0);
  EXPECT_EQ(m.value.getType(), Value::kUndefined);
  EXPECT_EQ(m.flags, 0u);
}

// A new actor's queue takes 255 messages. The 256th calls onFullQueue and is dropped, which is why
// the last handled address is still "set_param/x" and not "lost".
TEST(ActorTest, FullQueueCallsTheHandlerOnceAndDropsTheMessage)
{
  RecordingActor actor;
  for (int i = 0; i < 255; ++i)
  {
    actor.enqueueMessage(
        Message(Path("set_param/x"), Value(float(i)), static_cast<std::uint32_t>(i)));
  }
  EXPECT_EQ(actor.fullCalls, 0);
  actor.enqueueMessage(Message(Path("lost")));
  EXPECT_EQ(actor.fullCalls, 1);
  actor.dispatchQueuedMessages();
  ASSERT_EQ(actor.handled.size(), 255u);
  EXPECT_EQ(actor.handled.back(), "set_param/x");
  EXPECT_EQ(actor.flags[200], 200u);

  // After the resize, 2048 enqueues store 2047 messages, and the last one raises the full-queue
  // count from 1 to 2.
  actor.resizeQueue(2048);
  for (int i = 0; i < 2048; ++i)
  {
    actor.enqueueMessage(Message(Path("m")));
  }
  EXPECT_EQ(actor.messageQueue_.size(), 2047u);
  EXPECT_EQ(actor.fullCalls, 2);
  // Resizing to the size the queue already has still empties it.
  actor.resizeQueue(2048);
  EXPECT_TRUE(actor.messageQueue_.empty());
}

// The empty-address message is consumed without being handled and ends the pass, so "b" waits for
// the next dispatch. The top flag bit passes through unchanged.
TEST(ActorTest, DispatchStopsAtAnEmptyAddress)
{
  RecordingActor actor;
  actor.enqueueMessage(Message(Path("a"), Value(), 1u << 31));
  actor.enqueueMessage(Message());
  actor.enqueueMessage(Message(Path("b")));
  actor.dispatchQueuedMessages();
  EXPECT_EQ(actor.handled, (std::vector<std::string>{"a"}));
  EXPECT_EQ(actor.flags[0], 1u << 31);
  actor.dispatchQueuedMessages();
  EXPECT_EQ(actor.handled, (std::vector<std::string>{"a", "b"}));
}

// "reply" is queued while "first" is handled and comes out after "second" within the same pass, in
// FIFO order.
TEST(ActorTest, MessagesQueuedByAHandlerAreHandledInTheSamePass)
{
  RecordingActor actor;
  actor.onHandle = [&](const Message& m)
  {
    if (text(m.address) == "first")
    {
      actor.enqueueMessage(Message(Path("reply")));
    }
  };
  actor.enqueueMessage(Message(Path("first")));
  actor.enqueueMessage(Message(Path("second")));
  actor.dispatchQueuedMessages();
  EXPECT_EQ(actor.handled, (std::vector<std::string>{"first", "second", "reply"}));
}

// Each handled "again" queues another one, so the queue never empties. The pass stops after a
// bounded number of messages instead of looping forever.
TEST(ActorTest, AHandlerQueueingToItselfForeverEndsThePass)
{
  RecordingActor actor;
  actor.onHandle = [&](const Message&) { actor.enqueueMessage(Message(Path("again"))); };
  actor.enqueueMessage(Message(Path("again")));
  actor.enqueueMessage(Message(Path("again")));
  actor.dispatchQueuedMessages();
  // What was queued at the start, plus one queue's worth.
  EXPECT_EQ(actor.handled.size(), 2u + 255u);
  // The queue stays at 2 throughout, because each handled message is replaced by one new one.
  EXPECT_EQ(actor.messageQueue_.size(), 2u);
}

// The shared Timers instance reads the injected clock. A tick at 15000 leaves the actor's queue
// alone and the tick at 16000 drains it. After stop, later ticks no longer dispatch, so "waits"
// stays queued.
TEST(ActorTest, StartedActorDrainsFromItsTimer)
{
  std::int64_t now = 0;
  SharedInstanceRef<Timers> timers;
  timers->setClock([&] { return now; });
  timers->start();
  {
    RecordingActor actor;
    actor.enqueueMessage(Message(Path("early")));
    actor.start(16);
    now = 15000;
    timers->tick();
    EXPECT_TRUE(actor.handled.empty());
    now = 16000;
    timers->tick();
    EXPECT_EQ(actor.handled, (std::vector<std::string>{"early"}));
    actor.stop();
    actor.enqueueMessage(Message(Path("waits")));
    now = 100000;
    timers->tick();
    EXPECT_EQ(actor.handled.size(), 1u);
  }
  // Clears the injected clock before now goes out of scope, since the lambda captured it by
  // reference.
  timers->setClock({});
}

// registry_ gives the tests direct access to getActor and dump on the registry that the free
// functions fill.
class Registry : public ::testing::Test
{
 protected:
  SharedInstanceRef<ActorRegistry> registry_;  // held like the edit controller does
};

// Only view2 receives its message. A send to an unregistered name is dropped, and getActor returns
// nullptr for that name.
TEST_F(Registry, SendsReachOnlyTheNamedActor)
{
  RecordingActor controller1, view1, controller2, view2;
  registerActor(Path("Zirucontroller1"), &controller1);
  registerActor(Path("Ziruview1"), &view1);
  registerActor(Path("Zirucontroller2"), &controller2);
  registerActor(Path("Ziruview2"), &view2);

  sendMessageToActor(Path("Ziruview2"), Message(Path("set_param/env/attack"), Value(0.5f), 3));
  sendMessageToActor(Path("Ziruview3"), Message(Path("lost")));
  view1.dispatchQueuedMessages();
  view2.dispatchQueuedMessages();
  EXPECT_TRUE(view1.handled.empty());
  EXPECT_EQ(view2.handled, (std::vector<std::string>{"set_param/env/attack"}));
  EXPECT_EQ(view2.flags[0], 3u);
  EXPECT_EQ(registry_->getActor(Path("Ziruview3")), nullptr);
  EXPECT_EQ(registry_->getActor(Path("Zirucontroller1")), &controller1);

  // A second actor under a name replaces the first.
  RecordingActor replacement;
  registerActor(Path("Ziruview1"), &replacement);
  EXPECT_EQ(registry_->getActor(Path("Ziruview1")), &replacement);
  unregisterActor(&replacement);
}

// One actor can be filed under several names, including nested paths. Unregistering it clears
// every one of them and leaves other actors in place.
TEST_F(Registry, RemovalEmptiesEveryNameOfTheActor)
{
  RecordingActor actor, other;
  registerActor(Path("one"), &actor);
  registerActor(Path("two/deeper"), &actor);
  registerActor(Path("three"), &other);
  unregisterActor(&actor);
  EXPECT_EQ(registry_->getActor(Path("one")), nullptr);
  EXPECT_EQ(registry_->getActor(Path("two/deeper")), nullptr);
  EXPECT_EQ(registry_->getActor(Path("three")), &other);
  unregisterActor(&actor);  // not registered: nothing changes
  EXPECT_EQ(registry_->getActor(Path("three")), &other);

  ::testing::internal::CaptureStdout();
  registry_->dump();
  const std::string out = ::testing::internal::GetCapturedStdout();
  // rfind with position 0 tests whether the dump starts with the remaining entry.
  EXPECT_EQ(out.rfind("three [", 0), 0u) << out;
  EXPECT_EQ(out.find("one"), std::string::npos);
}

// Destroying the actor, even with a message still queued, removes it from the registry, so a later
// send finds no actor.
TEST_F(Registry, ADestroyedActorCannotBeReached)
{
  auto actor = std::make_unique<RecordingActor>();
  registerActor(Path("Ziruview1"), actor.get());
  actor->enqueueMessage(Message(Path("queued")));  // destroyed unhandled
  actor.reset();
  EXPECT_EQ(registry_->getActor(Path("Ziruview1")), nullptr);
  sendMessageToActor(Path("Ziruview1"), Message(Path("after")));  // must not touch freed memory
}

// Instances are made on several host threads at once, each filing its actors.
TEST_F(Registry, ActorsFiledFromSeveralThreadsAtOnceAreAllFound)
{
  // 8 threads each register 32 distinct names and look each one up right away. After the joins,
  // all 256 must still resolve to their own actors.
  constexpr int kThreads = 8, kEach = 32;
  std::vector<std::unique_ptr<RecordingActor>> actors;
  for (int i = 0; i < kThreads * kEach; ++i)
    actors.push_back(std::make_unique<RecordingActor>());
  const auto nameOf = [](int i) { return Path(("Ziruinstance" + std::to_string(i)).c_str()); };
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back(
        [&, t]
        {
          for (int i = t * kEach; i < (t + 1) * kEach; ++i)
          {
            registerActor(nameOf(i), actors[static_cast<size_t>(i)].get());
            EXPECT_EQ(registry_->getActor(nameOf(i)), actors[static_cast<size_t>(i)].get());
          }
        });
  for (std::thread& thread : threads)
    thread.join();
  for (int i = 0; i < kThreads * kEach; ++i)
    EXPECT_EQ(registry_->getActor(nameOf(i)), actors[static_cast<size_t>(i)].get());
}

}  // namespace
