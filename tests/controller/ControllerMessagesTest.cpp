// The processor link and the message hub: connect, parameter edits from the
// editor, MIDI learn, forwarding, and the processor's messages in notify.

#include "ControllerFixture.h"

#include <cstring>
#include <string>

namespace ctltest
{
namespace
{

// Maps a parameter path to its host ParamID, which is its index among the automatable parameters;
// a failed lookup records a test failure and returns index 0.
ParamID idOf(PluginController* c, const char* name)
{
  std::size_t index = 0;
  EXPECT_TRUE(c->findAutomatableIndex(ko::Path(name), index)) << name;
  return static_cast<ParamID>(index);
}

// A processor message as the processor sends it.
struct ProcessorMessage
{
  // The message ID is fixed here, and each builder below adds one attribute and returns the
  // builder, so calls can be chained.
  explicit ProcessorMessage(const char* id) { message.setMessageID(id); }
  ProcessorMessage& record(const Value& v)
  {
    // Serializes the Value into attribute "b", the same key that bytes() fills with raw data.
    // Tests use bytes() when they need a payload of a chosen size or a damaged one.
    auto bytes = valueToBinary(v);
    message.getAttributes()->setBinary("b", bytes->data(), static_cast<uint32>(bytes->size()));
    return *this;
  }
  ProcessorMessage& bytes(const void* data, uint32 size)
  {
    message.getAttributes()->setBinary("b", data, size);
    return *this;
  }
  // Integer attributes carry the counts and indexes the controller reads, such as "n", "c" and
  // "f".
  ProcessorMessage& integer(const char* name, int64 v)
  {
    message.getAttributes()->setInt(name, v);
    return *this;
  }
  // The host message handed to notify; it lives as long as this builder does.
  HostMessage message;
};

// Connecting makes the controller publish its whole processor state. Automatable parameters go to
// the host as edits, bracketed by the last automatable parameter set to 0 and then to 1. Every
// other parameter goes to the peer as a message.
TEST_F(ControllerTest, ConnectPublishesTheProcessorStateFramedByTheMarker)
{
  connectPeer();
  // The marker is the last automatable parameter, so its id is the count minus one.
  const ParamID finalParam = controller_->automatableCount() - 1;

  // Six edits are the two marker triples, the least needed before the front and back are indexed.
  ASSERT_GE(handler_.edits.size(), 6u);
  // First the marker at 0, as one complete edit.
  EXPECT_EQ(handler_.edits[0].kind, 'b');
  EXPECT_EQ(handler_.edits[0].id, finalParam);
  EXPECT_EQ(handler_.edits[1].kind, 'p');
  EXPECT_EQ(handler_.edits[1].value, 0.0);
  EXPECT_EQ(handler_.edits[2].kind, 'e');
  // Last the marker at 1.
  const std::size_t last = handler_.edits.size();
  EXPECT_EQ(handler_.edits[last - 2].kind, 'p');
  EXPECT_EQ(handler_.edits[last - 2].id, finalParam);
  EXPECT_EQ(handler_.edits[last - 2].value, 1.0);
  EXPECT_EQ(handler_.edits[last - 1].kind, 'e');
  // Every edit comes as a begin, perform, end triple.
  ASSERT_EQ(handler_.edits.size() % 3, 0u);
  // Walks the edits in triples; the begin and end of each triple must name the same parameter.
  for (std::size_t i = 0; i < handler_.edits.size(); i += 3)
  {
    EXPECT_EQ(handler_.edits[i].kind, 'b');
    EXPECT_EQ(handler_.edits[i + 1].kind, 'p');
    EXPECT_EQ(handler_.edits[i + 2].kind, 'e');
    EXPECT_EQ(handler_.edits[i].id, handler_.edits[i + 2].id);
  }
  // The automatable ones once each, plus the marker at 0.
  EXPECT_EQ(handler_.edits.size() / 3, controller_->automatableCount() + 1);

  // The others go to the processor as messages: text and blob values too.
  const auto scale = peer_.withPrefix("set_param/scale_file");
  // scale_file holds text, which a host edit cannot carry, so it goes to the peer as one message.
  ASSERT_EQ(scale.size(), 1u);
  EXPECT_EQ(scale[0].value.getType(), Value::kText);
  EXPECT_EQ(scale[0].flags, 19);
  const auto matrix = peer_.withPrefix("set_param/patcher_matrix");
  ASSERT_EQ(matrix.size(), 1u);
  EXPECT_EQ(matrix[0].value.getType(), Value::kBlob);
  EXPECT_EQ(matrix[0].value.getBlobSize(), 128u);
  // Each processor-state parameter that is not automatable yields exactly one message. For
  // example, 10 processor-state names with 7 automatable ones give 3 messages.
  const std::size_t nonAutomatable = probe(controller_).processorStateParamNames().size() -
                                     probe(controller_).automatableParamNames().size();
  EXPECT_EQ(peer_.messages.size(), nonAutomatable);
}

// With no peer, connect returns kInvalidArgument, yet it still tries every message and prints one
// failure line for each non-automatable parameter.
TEST_F(ControllerTest, ConnectWithoutPeerLogsEachMessageThatCannotGo)
{
  testing::internal::CaptureStdout();
  EXPECT_EQ(controller_->connect(nullptr), kInvalidArgument);
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string line = "\n\n PluginController: message to processor failed!\n\n";
  std::size_t count = 0;
  // Counts the occurrences of the failure line by restarting the search one character past each
  // hit.
  for (std::size_t at = out.find(line); at != std::string::npos; at = out.find(line, at + 1))
    ++count;
  EXPECT_EQ(count, probe(controller_).processorStateParamNames().size() -
                       probe(controller_).automatableParamNames().size());
}

// Gesture flags 1, 0, 0, 2 on an automatable parameter fold into one host edit. The same flags on
// a text parameter become four separate messages to the processor.
TEST_F(ControllerTest, EditorGesturesBecomeHostEditsOrProcessorMessages)
{
  connectPeer();
  handler_.edits.clear();
  peer_.messages.clear();
  // Clears the edits, peer messages and queued editor output left by connect, so each check below
  // sees only this test's effects.
  view_->drain();
  const ParamID tilt = idOf(controller_, "partials/tilt");
  const uint32 flags[] = {1, 0, 0, 2};
  const float values[] = {0.6f, 0.7f, 0.8f, 0.9f};
  for (int i = 0; i < 4; ++i)
    controller_->handleMessage(
        Message(ko::Path("set_param/partials/tilt"), Value(values[i]), flags[i]));
  // Six edits are one begin, four performs and one end, so the gestures with flag 0 open no new
  // edit.
  ASSERT_EQ(handler_.edits.size(), 6u);
  EXPECT_EQ(handler_.edits[0].kind, 'b');
  for (int i = 0; i < 4; ++i)
  {
    EXPECT_EQ(handler_.edits[1 + i].kind, 'p');
    EXPECT_EQ(handler_.edits[1 + i].id, tilt);
    EXPECT_NEAR(handler_.edits[1 + i].value, values[i], 1e-6);
  }
  EXPECT_EQ(handler_.edits[5].kind, 'e');

  for (int i = 0; i < 4; ++i)
    controller_->handleMessage(
        Message(ko::Path("set_param/scale_file"), Value(i % 2 ? "a.scl" : "b.scl"), flags[i]));
  ASSERT_EQ(peer_.messages.size(), 4u);
  // Expected flags for gesture flags 1, 0, 0, 2; each is the gesture flag plus 16, as the table
  // reads.
  const int64 expected[] = {17, 16, 16, 18};
  for (int i = 0; i < 4; ++i)
  {
    EXPECT_EQ(peer_.messages[static_cast<std::size_t>(i)].id, "set_param/scale_file");
    EXPECT_EQ(peer_.messages[static_cast<std::size_t>(i)].flags, expected[i]);
  }

  // Unsaved changes: marked for every message that changes the value.
  probe(controller_).paramTree().setValueUnprojected(ko::Path("unsaved_changes"), Value(0.f));
  view_->drain();
  // 0.9 equals tilt's value after the last gesture, so nothing changes and unsaved_changes stays 0
  // with no editor message.
  controller_->handleMessage(Message(ko::Path("set_param/partials/tilt"), Value(0.9f), 3));
  for (const auto& m : view_->drain())
    EXPECT_NE(m.address, ko::Path("set_param/unsaved_changes"));
  EXPECT_EQ(probe(controller_).paramTree().getRealFloatValue(ko::Path("unsaved_changes")), 0.f);
  // A real change sets unsaved_changes to 1 and tells the editor exactly once.
  controller_->handleMessage(Message(ko::Path("set_param/partials/tilt"), Value(0.1f), 3));
  int marked = 0;
  for (const auto& m : view_->drain())
    if (m.address == ko::Path("set_param/unsaved_changes"))
      ++marked;
  EXPECT_EQ(marked, 1);
  EXPECT_EQ(probe(controller_).paramTree().getRealFloatValue(ko::Path("unsaved_changes")), 1.f);
}

// Learn requests reach the processor as learn_mode carrying the path of the chosen parameter. The
// value is an empty text when no parameter is chosen yet or when learning stops.
TEST_F(ControllerTest, MidiLearnRelaysBetweenEditorAndProcessor)
{
  connectPeer();
  peer_.messages.clear();
  view_->drain();

  // This start comes before learn_param is set, hence the empty value in the first message.
  // set_prop/learn_param sends nothing itself, so four calls yield three messages.
  controller_->handleMessage(Message(ko::Path("do/start_learn")));
  controller_->handleMessage(Message(ko::Path("set_prop/learn_param"), Value("partials/tilt")));
  controller_->handleMessage(Message(ko::Path("do/start_learn")));
  controller_->handleMessage(Message(ko::Path("do/stop_learn")));
  ASSERT_EQ(peer_.messages.size(), 3u);
  EXPECT_EQ(peer_.messages[0].id, "learn_mode");
  EXPECT_EQ(peer_.messages[0].value, Value(""));
  EXPECT_EQ(peer_.messages[1].value, Value("partials/tilt"));
  EXPECT_EQ(peer_.messages[1].flags, 0);
  EXPECT_EQ(peer_.messages[2].value, Value(""));

  // Each learn source is passed to the editor's source menu as an add_item message carrying the
  // source value.
  controller_->handleMessage(Message(ko::Path("set_prop/midi_learn_source"), Value(74u)));
  controller_->handleMessage(Message(ko::Path("set_prop/midi_learn_source"), Value(204u)));
  const auto received = view_->drain();
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[0].address, ko::Path("popup/learn_source_menu/do/add_item/cc74"));
  EXPECT_EQ(received[0].value, Value(74u));
  EXPECT_EQ(received[1].address, ko::Path("popup/learn_source_menu/do/add_item/cc74"));
  EXPECT_EQ(received[1].value, Value(204u));

  // The learned source goes to the parameter's own source, never marks unsaved.
  peer_.messages.clear();
  probe(controller_).paramTree().setValueUnprojected(ko::Path("unsaved_changes"), Value(0.f));
  const Value before =
      probe(controller_).paramTree().getNormalizedValue(ko::Path("partials/tilt/learn/source"));
  // The * stands for the parameter being learned, partials/tilt here, as the message id checked
  // below shows. Changing the amount sends nothing to the processor.
  controller_->handleMessage(Message(ko::Path("set_param/*/learn/amount"), Value(0.5f), 3));
  EXPECT_TRUE(peer_.messages.empty());
  // The source is stored under the learned parameter's own learn/source and forwarded with flags
  // 19, but unsaved_changes stays 0.
  controller_->handleMessage(Message(ko::Path("set_param/*/learn/source"), Value(0.25f), 3));
  EXPECT_NE(
      probe(controller_).paramTree().getNormalizedValue(ko::Path("partials/tilt/learn/source")),
      before);
  ASSERT_EQ(peer_.messages.size(), 1u);
  EXPECT_EQ(peer_.messages[0].id, "set_param/partials/tilt/learn/source");
  EXPECT_EQ(peer_.messages[0].flags, 19);
  EXPECT_EQ(probe(controller_).paramTree().getRealFloatValue(ko::Path("unsaved_changes")), 0.f);
}

// Messages under view/ reach the editor with that head stripped and their flags reset to 0. A bare
// "view" with nothing after it is dropped.
TEST_F(ControllerTest, ForwardsProcessorViewMessagesAndLogsUnknownHeads)
{
  view_->drain();
  controller_->handleMessage(
      Message(ko::Path("view/partials/do/set_partials_duration"), Value(2.5f), 7));
  controller_->handleMessage(Message(ko::Path("view")));
  const auto received = view_->drain();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].address, ko::Path("partials/do/set_partials_duration"));
  EXPECT_EQ(received[0].flags, 0u);
  EXPECT_EQ(received[0].value, Value(2.5f));

  // Only the unknown head is logged. The unknown verb and the unknown property are dropped without
  // output, so exactly one line is expected.
  testing::internal::CaptureStdout();
  controller_->handleMessage(Message(ko::Path("bogus/thing"), Value(3.f)));
  controller_->handleMessage(Message(ko::Path("do/unknown_verb")));
  controller_->handleMessage(Message(ko::Path("set_prop/unknown_prop"), Value(1.f)));
  const std::string out = testing::internal::GetCapturedStdout();
  std::stringstream expected;
  expected << "PluginController: unhandled message: [" << ko::Path("bogus/thing") << ": "
           << Value(3.f) << "] \n";
  EXPECT_EQ(out, expected.str());
}

// Attaching an editor sends it three collection updates and every processor-state and
// controller-state parameter with flags 4, and it ends with the partials update. The processor is
// then asked for partials and told to publish signals.
TEST_F(ControllerTest, AttachedEditorGetsCollectionsParametersAndPartials)
{
  connectPeer();
  peer_.messages.clear();
  view_->drain();
  controller_->handleMessage(Message(ko::Path("do/attach_view")));
  const auto received = view_->drain();
  int collections = 0, params = 0;
  for (const auto& m : received)
  {
    if (m.address == ko::Path("editor/do/update_collection"))
      ++collections;
    else if (ko::firstSymbol(m.address) == Symbol("set_param"))
    {
      ++params;
      EXPECT_EQ(m.flags, 4u);
    }
  }
  EXPECT_EQ(collections, 3);
  // Both parameter sets are summed, so each parameter must be sent to the editor exactly once.
  EXPECT_EQ(static_cast<std::size_t>(params),
            probe(controller_).processorStateParamNames().size() +
                probe(controller_).controllerStateParamNames().size());
  EXPECT_EQ(received.back().address, ko::Path("editor/do/update_partials"));
  ASSERT_EQ(peer_.messages.size(), 2u);
  EXPECT_EQ(peer_.messages[0].id, "do/send_partials");
  // The processor publishes its signals while an editor shows them.
  EXPECT_EQ(peer_.messages[1].id, "publish_signals");
  EXPECT_EQ(peer_.messages[1].value, Value(1.f));

  // A matrix value is sent as it is, a float as its normalized value.
  for (const auto& m : received)
  {
    // view_size keeps its matrix type, while tilt at its default is sent as the normalized 0.5.
    if (m.address == ko::Path("set_param/view_size"))
    {
      EXPECT_EQ(m.value.getType(), Value::kMatrix);
    }
    if (m.address == ko::Path("set_param/partials/tilt"))
    {
      EXPECT_NEAR(m.value.getFloatValue(), 0.5f, 1e-6);
    }
  }
}

// Publishing follows the number of open editors. It starts with the first attach, or on connect if
// an editor is already open, and it stops when the count drops to zero.
TEST_F(ControllerTest, TheProcessorPublishesSignalsWhileAnEditorIsOpen)
{
  // An editor opened before the processor was connected: connecting asks
  // for the signals.
  controller_->handleMessage(Message(ko::Path("do/attach_view")));
  connectPeer();
  ASSERT_FALSE(peer_.withPrefix("publish_signals").empty());
  EXPECT_EQ(peer_.withPrefix("publish_signals").back().value, Value(1.f));

  // Returns the latest publish_signals value sent since the last clear, or an undefined Value if
  // none was sent.
  auto wanted = [&]
  {
    const auto sent = peer_.withPrefix("publish_signals");
    return sent.empty() ? Value() : sent.back().value;
  };
  // Two editors: the signals stop once neither is left.
  controller_->handleMessage(Message(ko::Path("do/attach_view")));
  peer_.messages.clear();
  // Detaching one of two editors leaves one open, so no publish request is sent.
  controller_->handleMessage(Message(ko::Path("do/detach_view")));
  EXPECT_TRUE(peer_.withPrefix("publish_signals").empty());
  controller_->handleMessage(Message(ko::Path("do/detach_view")));
  EXPECT_EQ(wanted(), Value(0.f));

  // A detach without an editor changes nothing, and a reconnect asks for
  // nothing while no editor is open.
  peer_.messages.clear();
  // A detach when no editor is open sends nothing and the count does not go below zero.
  controller_->handleMessage(Message(ko::Path("do/detach_view")));
  EXPECT_TRUE(peer_.withPrefix("publish_signals").empty());
  // After disconnecting, a reconnect with no editor open must not ask for signals.
  ASSERT_EQ(controller_->disconnect(&peer_), kResultOk);
  connectPeer();
  EXPECT_TRUE(peer_.withPrefix("publish_signals").empty());
}

// notify writes track data into partial n only when n lies inside the announced set and the
// payload is a whole number of floats.
TEST_F(ControllerTest, PartialsDataIsCheckedAgainstTheAnnouncedSet)
{
  probe(controller_).partials() = std::make_unique<ZiruPartials>();
  probe(controller_).partials()->partials.resize(3);
  // Ten floats make a 40-byte payload.
  float frames[10];
  for (int i = 0; i < 10; ++i)
    frames[i] = static_cast<float>(i);

  auto send = [&](const char* id, int64 n, const void* data, uint32 size)
  {
    ProcessorMessage m(id);
    m.integer("n", n).bytes(data, size);
    EXPECT_EQ(controller_->notify(&m.message), kResultOk);
  };
  // Index 2 is the last slot of a set of 3; the 40 bytes become 10 amp values.
  send("data/partials/amp", 2, frames, 40);
  ASSERT_EQ(probe(controller_).partials()->partials[2].amp.size(), 10u);
  EXPECT_EQ(probe(controller_).partials()->partials[2].amp[9], 9.f);

  // Refused: index outside the set, negative, a part of a float, an unknown
  // track, data that is not about partials.
  send("data/partials/freq", 3, frames, 40);
  send("data/partials/freq", -1, frames, 40);
  // 39 bytes is not a multiple of 4, which would leave part of a float.
  send("data/partials/freq", 1, frames, 39);
  send("data/partials/colour", 1, frames, 40);
  send("data/other/freq", 1, frames, 40);
  for (const auto& p : probe(controller_).partials()->partials)
    EXPECT_TRUE(p.freq.empty());

  // Without an "n" attribute nothing is written, but notify still returns kResultOk.
  ProcessorMessage noIndex("data/partials/bandwidth");
  noIndex.bytes(frames, 40);
  EXPECT_EQ(controller_->notify(&noIndex.message), kResultOk);
  EXPECT_TRUE(probe(controller_).partials()->partials[0].bw.empty());

  // Before any set exists nothing is written and nothing breaks.
  probe(controller_).partials().reset();
  send("data/partials/amp", 0, frames, 40);
  EXPECT_EQ(probe(controller_).partials(), nullptr);
  // A null message is rejected with kInvalidArgument.
  EXPECT_EQ(controller_->notify(nullptr), kInvalidArgument);
}

// Signal blocks reach the editor only after subscribe_to_signal names them, and only when c*f
// floats fit in the payload. The forwarded blob holds exactly c*f floats.
TEST_F(ControllerTest, SignalsReachTheEditorOnlyWhenSubscribedAndWhole)
{
  float samples[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  auto send = [&](int64 c, int64 f, uint32 bytes)
  {
    ProcessorMessage m("signal/scope");
    m.bytes(samples, bytes).integer("c", c).integer("f", f);
    controller_->notify(&m.message);
  };
  view_->drain();
  // Not subscribed yet, so the block is dropped.
  send(2, 4, 32);
  EXPECT_TRUE(view_->drain().empty());

  controller_->handleMessage(Message(ko::Path("do/subscribe_to_signal"), Value("scope")));
  send(2, 4, 32);
  // c=2, f=3 needs 6 floats, which is 24 of the 32 bytes, so the blob is cut to 24 bytes and holds
  // the first six samples.
  send(2, 3, 32);
  auto received = view_->drain();
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[0].address, ko::Path("set_signal/scope"));
  EXPECT_EQ(received[0].value.getBlobSize(), 32u);
  EXPECT_EQ(received[1].value.getBlobSize(), 24u);
  EXPECT_EQ(std::memcmp(received[1].value.getBlobData(), samples, 24), 0);

  // More than the block holds, empty counts, counts whose product overflows.
  send(2, 5, 32);
  // Zero channels describe an empty block, which is not forwarded.
  send(0, 4, 32);
  send(4, -1, 32);
  // 2^33 * 2^33 = 2^66 exceeds 64 bits; the wrapped product must not pass as a small count that
  // fits.
  send(int64(1) << 33, int64(1) << 33, 32);
  // 2^62 * 4 floats is 2^64 floats; taken as bytes it is 2^66, and either product wraps in 64-bit
  // arithmetic. The block must still be refused.
  send(int64(1) << 62, 4, 32);
  EXPECT_TRUE(view_->drain().empty());
}

// Subscriptions belong to the open editors: they end when the last one
// closes, and the next editor's own subscriptions start them again.
TEST_F(ControllerTest, SignalSubscriptionsEndWhenTheLastEditorCloses)
{
  // One block of 4 floats, c=1 and f=4. The helper returns how many editor messages that single
  // block produced.
  float samples[4] = {1, 2, 3, 4};
  auto forwarded = [&]
  {
    view_->drain();
    ProcessorMessage m("signal/scope");
    m.bytes(samples, sizeof(samples)).integer("c", 1).integer("f", 4);
    controller_->notify(&m.message);
    return view_->drain().size();
  };
  auto message = [&](const char* address, const Value& v = Value())
  { controller_->handleMessage(Message(ko::Path(address), v)); };

  // Two editors open (a host may open the next before it closes the last).
  message("do/attach_view");
  // A second attach before any detach, so the count of open editors is 2.
  message("do/attach_view");
  message("do/subscribe_to_signal", Value("scope"));
  EXPECT_EQ(forwarded(), 1u);
  message("do/detach_view");
  EXPECT_EQ(forwarded(), 1u) << "one editor is still open";
  message("do/detach_view");
  EXPECT_EQ(forwarded(), 0u) << "no editor is open";
  // Detaching at a count of zero keeps the count at zero, so the later attach starts again from
  // one.
  message("do/detach_view");  // one too many changes nothing
  EXPECT_EQ(forwarded(), 0u);

  // A subscription made while no editor is open takes effect once an editor attaches.
  message("do/subscribe_to_signal", Value("scope"));
  message("do/attach_view");
  EXPECT_EQ(forwarded(), 1u);
}

// What the editors subscribed to lives as long as one is attached, hidden or
// not; the processor publishes while one is shown. Each order is what a
// host's editors send, step by step, with what holds after each step: the
// processor was last told to publish, and a subscribed signal still reaches
// the editor. An editor subscribes as it attaches, and says "do/hide_view"
// before it detaches while shown.
TEST_F(ControllerTest, SubscriptionsAndPublishingFollowTheEditorsInEveryOrder)
{
  // Each Verb is the index of its address in verbs, so the two lists must keep the same order.
  enum Verb
  {
    kAttach,
    kHide,
    kShow,
    kDetach
  };
  const char* const verbs[] = {"do/attach_view", "do/hide_view", "do/show_view", "do/detach_view"};
  // publishing means the last publish_signals value sent was 1; forwarded means a scope block
  // reaches the editor after the step.
  struct Step
  {
    Verb verb;
    bool publishing;
    bool forwarded;
  };
  struct Order
  {
    const char* what;
    std::vector<Step> steps;
  };
  // A hidden editor still keeps the subscriptions alive, but publishing needs at least one editor
  // that is shown. This is why "two editors, one hidden" publishes until the second hide.
  const Order orders[] = {
      {"attached to an unmapped window, then mapped",
       {{kAttach, true, true},
        {kHide, false, true},
        {kShow, true, true},
        {kHide, false, true},
        {kDetach, false, false}}},
      {"attached while shown, then removed",
       {{kAttach, true, true}, {kHide, false, true}, {kDetach, false, false}}},
      {"hidden and shown three times",
       {{kAttach, true, true},
        {kHide, false, true},
        {kShow, true, true},
        {kHide, false, true},
        {kShow, true, true},
        {kHide, false, true},
        {kShow, true, true}}},
      {"two editors, one hidden",
       {{kAttach, true, true},
        {kAttach, true, true},
        {kHide, true, true},    // the second one
        {kHide, false, true},   // the first one
        {kShow, true, true},    // the second one
        {kDetach, true, true},  // the first one, hidden
        {kHide, false, true},   // the second one leaves
        {kDetach, false, false}}},
      {"removed while hidden, then a show from no editor",
       {{kAttach, true, true},
        {kHide, false, true},
        {kDetach, false, false},
        {kShow, false, false}}},
      {"attached again after its removal",
       {{kAttach, true, true},
        {kHide, false, true},
        {kDetach, false, false},
        {kAttach, true, true},
        {kHide, false, true},
        {kShow, true, true}}},
      {"shown editors detached without hiding first",
       {{kAttach, true, true},
        {kAttach, true, true},
        {kDetach, true, true},
        {kDetach, false, false},
        {kDetach, false, false}}},
      {"shown and hidden once too often",
       {{kAttach, true, true},
        {kShow, true, true},
        {kHide, false, true},
        {kHide, false, true},
        {kShow, true, true}}},
      {"before any editor",
       {{kHide, false, false},
        {kShow, false, false},
        {kDetach, false, false},
        {kAttach, true, true}}},
  };
  float samples[4] = {1, 2, 3, 4};
  for (const Order& order : orders)
  {
    SCOPED_TRACE(order.what);
    // A controller of its own for each order, connected to the processor.
    view_.reset();
    controller_->terminate();
    controller_->release();
    controller_ = nullptr;
    ASSERT_NO_FATAL_FAILURE(makeController());
    connectPeer();
    peer_.messages.clear();
    for (std::size_t i = 0; i < order.steps.size(); ++i)
    {
      const Step& step = order.steps[i];
      SCOPED_TRACE("step " + std::to_string(i + 1) + ", " + verbs[step.verb]);
      // Each attach subscribes first, as an attaching editor does.
      if (step.verb == kAttach)
        controller_->handleMessage(Message(ko::Path("do/subscribe_to_signal"), Value("scope")));
      controller_->handleMessage(Message(ko::Path(verbs[step.verb])));
      const auto told = peer_.withPrefix("publish_signals");
      // Publishing counts as on only when a publish_signals message was sent and the last one
      // carried 1.
      EXPECT_EQ(!told.empty() && told.back().value == Value(1.f), step.publishing);
      view_->drain();
      ProcessorMessage m("signal/scope");
      m.bytes(samples, sizeof(samples)).integer("c", 1).integer("f", 4);
      controller_->notify(&m.message);
      EXPECT_EQ(view_->drain().size(), step.forwarded ? 1u : 0u);
    }
  }
}

// Processor messages other than data and signals are handled as soon as they arrive.
// partials_found updates the count and reaches the editor as partials/set_prop/found.
TEST_F(ControllerTest, OtherProcessorMessagesGoToTheHandlerAtOnce)
{
  view_->drain();
  ProcessorMessage found("set_prop/partials_found");
  found.record(Value(1.f));
  controller_->notify(&found.message);
  EXPECT_EQ(probe(controller_).partialsFound(), 1);
  auto received = view_->drain();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].address, ko::Path("partials/set_prop/found"));
  EXPECT_EQ(received[0].value, Value(1.f));

  // A message with no value and one with a truncated record both give an undefined value, which
  // truncates the count to 0.
  ProcessorMessage withoutValue("set_prop/partials_found");
  controller_->notify(&withoutValue.message);
  const uint8_t broken[] = {'F', 8, 0, 0, 1};  // a float record cut short
  ProcessorMessage damaged("set_prop/partials_found");
  damaged.bytes(broken, sizeof(broken));
  controller_->notify(&damaged.message);
  EXPECT_EQ(probe(controller_).partialsFound(), 0) << "an undefined value truncates to 0";
  // A message the controller does not act on is still answered with kResultOk.
  ProcessorMessage instance("instance");
  instance.integer("n", 3);
  EXPECT_EQ(controller_->notify(&instance.message), kResultOk);
}

// Reset sends one message with value 1 and flags 4. Pause and clear send do/pause and then
// do/clear, the first with no value, and they also produce host edits.
TEST_F(ControllerTest, ResetSpacePartialsAndPauseReachTheProcessor)
{
  connectPeer();
  peer_.messages.clear();
  controller_->handleMessage(Message(ko::Path("do/reset_space_partials")));
  ASSERT_EQ(peer_.messages.size(), 1u);
  EXPECT_EQ(peer_.messages[0].id, "do/reset_space_partials");
  EXPECT_EQ(peer_.messages[0].value, Value(1.f));
  EXPECT_EQ(peer_.messages[0].flags, 4);

  peer_.messages.clear();
  handler_.edits.clear();
  probe(controller_).pauseAndClearProcessor();
  ASSERT_GE(peer_.messages.size(), 2u);
  EXPECT_EQ(peer_.messages[0].id, "do/pause");
  EXPECT_EQ(peer_.messages[1].id, "do/clear");
  EXPECT_EQ(peer_.messages[0].value.getType(), Value::kUndefined);
  EXPECT_FALSE(handler_.edits.empty());
}

}  // namespace
}  // namespace ctltest
