/*
 * Tests how the processor handles commands sent through its connection point's notify, as the
 * controller sends them. Each test brings a processor up, sends messages with notifyProcessor and
 * then checks the processor's state through probe(), what it printed to stdout, or what it sent
 * back to the fake peer. Reports queued by the audio thread reach the peer only when tick() runs
 * the timer. Tests clear peer.messages before the step under test so that counts cover only that
 * step. A partials set goes out as four header messages, five track messages per partial and one
 * closing message.
 */
#include "ProcStateFixture.h"

#include <cmath>
#include <sstream>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace ko
{
namespace test
{
namespace
{

using MessagesTest = ProcStateFixture;

// The cases share one processor and run in order, so each sees the effects of those before it. For
// example, learn mode is refused twice between two successful turns, and the pause set by
// "do/pause" is still pending when the loop ends.
TEST_F(MessagesTest, NotifyTurnsEachCommandIntoItsEffect)
{
  bringUp();
  // Whether a move of controller 7 is reported to the controller: learn mode
  // is on.
  auto learning = [&]
  {
    peer.messages.clear();
    // Ids from automatableCount() upward stand for MIDI controllers, so offset 7 is controller 7
    // on the first channel; a change there is reported only while learn mode is on.
    driver->changes.add(probe(p()).automatableCount() + 7, 0, 0.5);
    driver->process(64);
    // The report is sent by the timer, not by process, so the peer is checked only after tick().
    tick();
    const bool reported = !peer.startingWith("set_prop/midi_learn_source").empty();
    // Clears the report so that it cannot be counted by the next case's check.
    peer.messages.clear();
    return reported;
  };

  struct Case
  {
    const char* what;
    std::string id;
    Value value;
    uint32_t flags;
    std::function<void()> check;
  };
  // The "a changed float" case sends 0.5 and expects a stored real of 1 for input/drift.
  const std::vector<Case> cases = {
      {"a changed float", "set_param/input/drift", Value(0.5f), 16,
       [&] { EXPECT_FLOAT_EQ(stateReal("input/drift"), 1.f); }},
      {"a changed text", "set_param/scale_file", Value("other.scl"), 0,
       [&] {
         EXPECT_EQ(probe(p()).stateValues().getRealValue(ko::Path("scale_file")),
                   Value("other.scl"));
       }},
      {"learn mode on", "learn_mode", Value("osc/ratio"), 0, [&] { EXPECT_TRUE(learning()); }},
      {"learn mode with no parameter of that name", "learn_mode", Value("osc/no_such"), 0,
       [&]
       {
         // An unknown name must not start learn mode, and it must add neither a description nor a
         // value under that name.
         EXPECT_FALSE(learning());
         EXPECT_EQ(probe(p()).stateValues().getDescription(ko::Path("osc/no_such")), nullptr);
         EXPECT_FALSE(probe(p()).stateValues().hasValue(ko::Path("osc/no_such")));
       }},
      {"learn mode for a parameter that cannot be learned", "learn_mode", Value("input/mod_num"), 0,
       [&] { EXPECT_FALSE(learning()); }},
      {"learn mode on again", "learn_mode", Value("osc/ratio"), 0,
       [&] { EXPECT_TRUE(learning()); }},
      {"learn mode off", "learn_mode", Value(""), 0, [&] { EXPECT_FALSE(learning()); }},
      {"learn source", "set_param/osc/ratio/learn/source", Value(7ul), 0,
       [&] { EXPECT_EQ(probe(p()).learn().controllerOf(position("osc/ratio/learn/input")), 7); }},
      {"pause", "do/pause", Value(1.f), 0, [&] { EXPECT_TRUE(probe(p()).pauseRequested()); }},
      {"an unknown verb", "do/dance", Value(1.f), 0, [] {}},
      {"an unknown parameter", "set_param/no/such/thing", Value(0.5f), 16,
       [&] { EXPECT_FALSE(probe(p()).stateValues().hasValue(ko::Path("no/such/thing"))); }},
      {"a text for a float parameter", "set_param/input/drift", Value("loud"), 16,
       [&] {
         // The text is not stored: the parameter keeps its float type.
         EXPECT_EQ(probe(p()).stateValues().getRealValueType(ko::Path("input/drift")),
                   Value::kFloat);
       }},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    // Output is captured around each notify, so any "uncaught" print can be found and shown in the
    // failure message.
    testing::internal::CaptureStdout();
    EXPECT_EQ(notifyProcessor(cp(), c.id, c.value, c.flags), kResultOk);
    const std::string printed = testing::internal::GetCapturedStdout();
    // Only the scale loader speaks (the file is missing); no command is uncaught.
    EXPECT_EQ(printed.find("uncaught"), std::string::npos) << printed;
    c.check();
  }
  // The pause is taken by the next vector.
  driver->process(64);
  EXPECT_FALSE(probe(p()).pauseRequested());
}

TEST_F(MessagesTest, MessagesWithoutAUsableValueAreIgnored)
{
  bringUp();
  const float drift = stateReal("input/drift");
  // A null message is the only case here refused with an error. Every message below returns
  // kResultOk even when it is ignored.
  EXPECT_EQ(cp()->notify(nullptr), kInvalidArgument);
  EXPECT_EQ(notifyProcessor(cp(), "set_param/input/drift", Value(), 16, false), kResultOk);
  EXPECT_EQ(stateReal("input/drift"), drift);
  // An undefined value: nothing, not even the learn step.
  EXPECT_EQ(notifyProcessor(cp(), "set_param/osc/ratio/learn/source", Value(), 16), kResultOk);
  EXPECT_EQ(probe(p()).learn().controllerOf(position("osc/ratio/learn/input")), -1);
  // A record claiming more bytes than "b" holds.
  auto record = valueToBinary(Value(0.9f));
  // Dropping the last byte leaves a record whose length claims one byte more than it holds, so the
  // processor must neither apply it nor answer it.
  std::vector<uint8_t> cut(record->begin(), record->end() - 1);
  EXPECT_EQ(notifyProcessorRaw(cp(), "set_param/input/drift", cut), kResultOk);
  EXPECT_EQ(stateReal("input/drift"), drift);
  EXPECT_TRUE(peer.messages.empty());
}

TEST_F(MessagesTest, UnchangedValuesApplyOnlyWithFlag16)
{
  bringUp();
  ASSERT_TRUE(writePartialsFile("test/tone", *makePartials(3, 10)));
  ASSERT_EQ(notifyProcessor(cp(), "set_param/partials_file", Value("test/tone.ziru"), 16),
            kResultOk);
  // Three partials times five tracks gives 15 data messages, which shows that the file was loaded
  // and sent.
  EXPECT_EQ(peer.startingWith("data/partials/").size(), 15u);

  // The same text again without flag 16 loads nothing.
  peer.messages.clear();
  ASSERT_EQ(notifyProcessor(cp(), "set_param/partials_file", Value("test/tone.ziru"), 0),
            kResultOk);
  EXPECT_TRUE(peer.messages.empty());
  // With flag 16 the file is loaded and sent again.
  ASSERT_EQ(notifyProcessor(cp(), "set_param/partials_file", Value("test/tone.ziru"), 16),
            kResultOk);
  EXPECT_EQ(peer.startingWith("data/partials/").size(), 15u);
}

TEST_F(MessagesTest, PartialsFileNamesStayInsideTheirFolder)
{
  bringUp();
  ASSERT_TRUE(writePartialsFile("test/tone", *makePartials(2, 4)));
  // Names that step out with ".." or contain "." segments are refused, even where they would lead
  // back to the same file. No message is sent for them, and the printed complaint is captured and
  // discarded.
  for (const char* name :
       {"../Partials/test/tone.ziru", "test/../test/tone.ziru", "/test/./tone.ziru"})
  {
    SCOPED_TRACE(name);
    peer.messages.clear();
    testing::internal::CaptureStdout();
    ASSERT_EQ(notifyProcessor(cp(), "set_param/partials_file", Value(name), 16), kResultOk);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(peer.messages.empty());
  }
  // An absolute name is read relative to the folder: "/test/tone" is "test/tone".
  peer.messages.clear();
  ASSERT_EQ(notifyProcessor(cp(), "set_param/partials_file", Value("/test/tone.ziru"), 16),
            kResultOk);
  // Two partials times five tracks gives 10 messages, so the file loaded.
  EXPECT_EQ(peer.startingWith("data/partials/").size(), 10u);
}

TEST_F(MessagesTest, UncaughtMessagesArePrinted)
{
  bringUp();
  testing::internal::CaptureStdout();
  EXPECT_EQ(notifyProcessor(cp(), "editor/resize", Value(2.5f)), kResultOk);
  const std::string printed = testing::internal::GetCapturedStdout();
  std::ostringstream value;
  value << Value(2.5f);
  // The exact print: a leading space, the id and the value's stream form inside brackets, then "!
  // " and a newline.
  EXPECT_EQ(printed, " PluginProcessor: uncaught message [editor/resize: " + value.str() + "]! \n");
}

TEST_F(MessagesTest, ClearResetsTheVoicesAtTheNextVector)
{
  bringUp();
  ASSERT_TRUE(writePartialsFile("test/tone", *makePartials(8, 400)));
  ASSERT_EQ(notifyProcessor(cp(), "set_param/partials_file", Value("test/tone.ziru"), 16),
            kResultOk);
  // The first block settles the voice count, which frees every voice.
  driver->process(64);
  // The note goes into the same event list that the next process takes. clear() after the first
  // block keeps it from being sent again.
  driver->events.noteOn(0, 60, 1.f);
  for (int i = 0; i < 20; ++i)
  {
    driver->process(256);
    driver->events.clear();
  }
  float loud = 0.f;
  for (float s : driver->left)
    loud = std::max(loud, std::fabs(s));
  ASSERT_GT(loud, 1e-4f) << "the note should sound before the clear";

  // The clear is only requested here. It takes effect in the next vector, and two blocks later the
  // peak must be below 1% of the note's.
  ASSERT_EQ(notifyProcessor(cp(), "do/clear", Value(1.f)), kResultOk);
  driver->process(256);
  driver->process(256);
  float after = 0.f;
  for (float s : driver->left)
    after = std::max(after, std::fabs(s));
  EXPECT_LT(after, loud * 0.01f);

  // A note in the first block after a clear is played, not cleared with it.
  ASSERT_EQ(notifyProcessor(cp(), "do/clear", Value(1.f)), kResultOk);
  // This note-on is queued after the clear request but in the same block. It must still sound at
  // over 10% of the first note's peak, so the clear cannot swallow it.
  driver->events.noteOn(0, 67, 1.f);
  float again = 0.f;
  for (int i = 0; i < 20; ++i)
  {
    driver->process(256);
    for (float s : driver->left)
      again = std::max(again, std::fabs(s));
  }
  EXPECT_GT(again, loud * 0.1f);
}

TEST_F(MessagesTest, ResetSpacePartialsSendsVoicesHome)
{
  bringUp();
  ko::Voice& v = probe(p()).engine().voices[0];
  // Moves partial 0 of voice 0 far away. After the reset and one 64-sample block, it must lie
  // within 10 of homeScale times its home position.
  v.spacePositions.set(0, {500.f, 500.f, 500.f});
  ASSERT_EQ(notifyProcessor(cp(), "do/reset_space_partials", Value(1.f)), kResultOk);
  driver->process(64);
  const float dx = v.spacePositions.x[0] - v.homeScale * v.homePositions[0].x;
  EXPECT_LT(std::fabs(dx), 10.f);
}

// ---- partials transfer --------------------------------------------------

TEST_F(MessagesTest, SendPartialsWithoutASetSendsOneMessage)
{
  bringUp();
  ASSERT_EQ(notifyProcessor(cp(), "do/send_partials", Value(1.f)), kResultOk);
  // With no set loaded, the reply is the single "not found" message with value 0.
  ASSERT_EQ(peer.messages.size(), 1u);
  EXPECT_EQ(peer.messages[0].id, "set_prop/partials_found");
  EXPECT_EQ(peer.messages[0].value(), Value(0.f));
}

TEST_F(MessagesTest, A64PartialSetGoesOutInTheFixedOrder)
{
  bringUp();
  auto set = makePartials(64, 100);
  probe(p()).sendPartialsToController(set.get());

  // 325 messages is 4 header messages, plus 64 partials times 5 tracks, plus 1 end message. The
  // header's duration 0.99 matches 100 frames spaced 0.01 apart.
  ASSERT_EQ(peer.messages.size(), 325u);
  EXPECT_EQ(peer.messages[0].id, "set_prop/partials_found");
  EXPECT_EQ(peer.messages[0].value(), Value(1.f));
  EXPECT_EQ(peer.messages[1].id, "do/clear_partials");
  EXPECT_EQ(peer.messages[1].value().getType(), Value::kUndefined);
  EXPECT_EQ(peer.messages[2].id, "do/resize_partials");
  EXPECT_EQ(peer.messages[2].value(), Value(64.f));
  EXPECT_EQ(peer.messages[3].id, "view/partials/do/set_partials_duration");
  EXPECT_FLOAT_EQ(peer.messages[3].value().getFloatValue(), 0.99f);
  const char* tracks[5] = {"time", "amp", "freq", "bandwidth", "phase"};
  for (int i = 0; i < 64; ++i)
  {
    for (int t = 0; t < 5; ++t)
    {
      const SentMessage& m = peer.messages[static_cast<size_t>(4 + 5 * i + t)];
      ASSERT_EQ(m.id, std::string("data/partials/") + tracks[t]) << i;
      ASSERT_EQ(m.ints.at("n"), i);
      // Each track has 100 float frames, which is 400 bytes in b. The int "n" carries the
      // partial's index.
      ASSERT_EQ(m.b.size(), 400u);
    }
    const std::vector<float> freq = peer.messages[static_cast<size_t>(4 + 5 * i + 2)].floats();
    // makePartials sets partial i's frequency at frame 99 to i/64, which confirms that the
    // partials keep their order.
    EXPECT_EQ(freq[99], static_cast<float>(i) / 64.f);
    const std::vector<float> time = peer.messages[static_cast<size_t>(4 + 5 * i)].floats();
    EXPECT_EQ(time[1], 0.01f);
  }
  EXPECT_EQ(peer.messages[324].id, "do/end_partials");
  EXPECT_EQ(peer.messages[324].value().getType(), Value::kUndefined);
  // Ordinary messages carry no flags.
  EXPECT_EQ(peer.messages[0].ints.count("f"), 0u);
}

TEST_F(MessagesTest, AnEmptySetSendsFiveMessages)
{
  bringUp();
  // An empty set still sends the header and the end message, with a size and duration of 0.
  auto set = makePartials(0, 0);
  probe(p()).sendPartialsToController(set.get());
  std::vector<std::string> ids;
  for (const SentMessage& m : peer.messages)
    ids.push_back(m.id);
  EXPECT_EQ(ids, (std::vector<std::string>{
                     "set_prop/partials_found", "do/clear_partials", "do/resize_partials",
                     "view/partials/do/set_partials_duration", "do/end_partials"}));
  EXPECT_EQ(peer.messages[2].value(), Value(0.f));
  EXPECT_EQ(peer.messages[3].value(), Value(0.f));
}

TEST_F(MessagesTest, ALoadedSetPlaysAndIsSentOnRequest)
{
  bringUp();
  ASSERT_TRUE(writePartialsFile("test/tone", *makePartials(4, 20)));
  ASSERT_EQ(notifyProcessor(cp(), "set_param/partials_file", Value("test/tone.ziru"), 16),
            kResultOk);
  // Setting the file leaves the set pending, and only process puts it in place. 25 messages
  // follow: 4 + 4×5 + 1.
  driver->process(64);  // the audio thread puts the set in place
  ASSERT_NE(probe(p()).engine().getCurrentPartials(), nullptr);
  EXPECT_EQ(probe(p()).engine().getCurrentPartials()->partials.size(), 4u);

  peer.messages.clear();
  ASSERT_EQ(notifyProcessor(cp(), "do/send_partials", Value(1.f)), kResultOk);
  ASSERT_EQ(peer.messages.size(), 4u + 4u * 5u + 1u);
  EXPECT_EQ(peer.messages[2].value(), Value(4.f));
}

TEST_F(MessagesTest, AFailedLoadSendsTheSetThatWillPlay)
{
  bringUp();
  ASSERT_TRUE(writePartialsFile("test/tone", *makePartials(3, 20)));
  ASSERT_EQ(notifyProcessor(cp(), "set_param/partials_file", Value("test/tone.ziru"), 16),
            kResultOk);
  // Not played yet: the set waits for the audio thread, and a request gets it.
  ASSERT_EQ(probe(p()).engine().getCurrentPartials(), nullptr);
  // The set is still pending, and a request sends that pending set: 4 + 3×5 + 1 = 20 messages.
  peer.messages.clear();
  ASSERT_EQ(notifyProcessor(cp(), "do/send_partials", Value(1.f)), kResultOk);
  ASSERT_EQ(peer.messages.size(), 4u + 3u * 5u + 1u);

  // A file that cannot be read keeps the set and sends it again.
  peer.messages.clear();
  testing::internal::CaptureStdout();
  // Failing to read the missing file keeps the pending set of three and sends it again. The next
  // process still installs it.
  ASSERT_EQ(notifyProcessor(cp(), "set_param/partials_file", Value("missing.ziru"), 16), kResultOk);
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(peer.messages.size(), 4u + 3u * 5u + 1u);
  EXPECT_EQ(peer.messages[2].value(), Value(3.f));
  driver->process(64);
  ASSERT_NE(probe(p()).engine().getCurrentPartials(), nullptr);
  EXPECT_EQ(probe(p()).engine().getCurrentPartials()->partials.size(), 3u);
}

TEST_F(MessagesTest, InstanceMessageNeedsAPeer)
{
  // initialize sends "instance": before any peer is connected nothing arrives.
  bringUp();
  EXPECT_TRUE(peer.startingWith("instance").empty());

  // A peer connected before initialize gets the instance's number.
  ProcessorInstance other;
  FakePeer otherPeer;
  // This peer connects before bringUp, so it receives the "instance" message, whose "n" equals
  // this instance's number. That number differs from the number of the fixture's processor, which
  // is alive at the same time.
  ASSERT_EQ(other.raw->connect(&otherPeer), kResultOk);
  ASSERT_TRUE(other.driver->bringUp(48000.0, 16384));
  const auto sent = otherPeer.startingWith("instance");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].ints.at("n"), static_cast<int64_t>(probe(other.p()).instanceNumber()));
  EXPECT_NE(probe(other.p()).instanceNumber(), probe(p()).instanceNumber());
  other.raw->disconnect(&otherPeer);
}

}  // namespace
}  // namespace test
}  // namespace ko
