// Controller state and component state, and host calls from other threads.

#include "ControllerFixture.h"

#include "core/ValueTreeBinary.h"

#include "base/source/fstreamer.h"

#include <cmath>
#include <thread>

namespace ctltest
{
namespace
{

MemoryStream streamOf(const std::vector<uint8_t>& bytes)
{
  MemoryStream stream;
  writeBytes(stream, bytes);
  return stream;
}

// Builds a controller state in the layout that ControllerStateRoundTripsByteForByte checks in
// saved states: a four-byte little-endian length, then the binary value tree. A body of 120 bytes
// gives 124 bytes whose first four read 120.
std::vector<uint8_t> controllerState(const Tree<Value>& tree)
{
  const std::vector<uint8_t> body = valueTreeToBinary(tree);
  std::vector<uint8_t> bytes;
  ko::appendU32LE(bytes, static_cast<uint32_t>(body.size()));
  bytes.insert(bytes.end(), body.begin(), body.end());
  return bytes;
}

TEST_F(ControllerTest, ControllerStateRoundTripsByteForByte)
{
  connectPeer();
  controller_->handleMessage(Message(ko::Path("set_param/gui/scroll"), Value(1.f), 3));
  probe(controller_).paramTree().setRealValue(ko::Path("view_size"), Value({800.f, 600.f}));
  // The state is taken after the edits above, so the copy has more than defaults to carry.
  const std::vector<uint8_t> saved = controllerStateBytes();
  ASSERT_GT(saved.size(), 20u);
  // The length word counts only the body, not its own four bytes.
  EXPECT_EQ(ko::readU32LE(saved.data()), saved.size() - 4);

  // A second controller reads the state, so nothing already in the first one's tree can make the
  // comparison pass; it is terminated and released by hand at the end.
  PluginController* other = new PluginController();
  ProcessorPeer otherPeer;
  ASSERT_EQ(other->initialize(&host_), kResultOk);
  other->connect(&otherPeer);
  // Drops what the connection itself sent, so only messages caused by setState are counted below.
  otherPeer.messages.clear();
  MemoryStream in = streamOf(saved);
  EXPECT_EQ(other->setState(&in), kResultOk);
  MemoryStream out;
  EXPECT_EQ(other->getState(&out), kResultOk);
  // Writing back what was read must give the same bytes, which also shows that no setting was lost
  // or retyped on the way in.
  EXPECT_EQ(streamBytes(out), saved);
  EXPECT_EQ(probe(other).paramTree().getRealValue(ko::Path("view_size")), Value({800.f, 600.f}));

  // Each controller-state parameter goes to the processor once, in order, as a complete edit.
  ASSERT_EQ(otherPeer.messages.size(), probe(other).controllerStateParamNames().size());
  // Message i must name the i-th controller-state parameter, so the order of the name list is the
  // order of sending.
  for (std::size_t i = 0; i < otherPeer.messages.size(); ++i)
  {
    EXPECT_EQ(otherPeer.messages[i].id,
              std::string("set_param/") +
                  ko::pathToText(probe(other).controllerStateParamNames()[i]).getText());
    EXPECT_EQ(otherPeer.messages[i].flags, 19);
  }
  other->terminate();
  other->release();
}

TEST_F(ControllerTest, ControllerStateLengthLimit)
{
  connectPeer();
  peer_.messages.clear();
  struct Case
  {
    uint32_t length;
    tresult result;
  };
  // A length at the limit or above is refused before anything is read; one
  // below it is refused when the bytes it names are missing.
  for (const Case& k : {Case{10000000, kResultFalse}, Case{0xFFFFFFFFu, kResultFalse},
                        Case{9999999, kResultFalse}, Case{0, kResultOk}})
  {
    // Each stream holds the length word alone. A length of 0 names an empty body, which is taken
    // and still sends every controller-state parameter.
    std::vector<uint8_t> bytes;
    ko::appendU32LE(bytes, k.length);
    MemoryStream stream = streamOf(bytes);
    peer_.messages.clear();
    EXPECT_EQ(controller_->setState(&stream), k.result) << k.length;
    EXPECT_EQ(peer_.messages.size(),
              k.result == kResultOk ? probe(controller_).controllerStateParamNames().size() : 0u)
        << k.length;
  }
  // A stream with no bytes at all is taken; a null stream is refused by both setState and
  // getState.
  MemoryStream empty;
  EXPECT_EQ(controller_->setState(&empty), kResultOk);
  EXPECT_EQ(controller_->setState(nullptr), kResultFalse);
  EXPECT_EQ(controller_->getState(nullptr), kResultFalse);
}

// A controller state that breaks off is refused whole: every cut of a saved
// state but the empty stream (which holds no state) is answered kResultFalse
// and leaves every setting as it was, and nothing goes to the processor.
// The empty stream is taken and changes nothing either.
TEST_F(ControllerTest, ACutControllerStateIsRefusedAndChangesNothing)
{
  connectPeer();
  ko::ParameterTree& tree = probe(controller_).paramTree();
  tree.setRealValue(ko::Path("view_size"), Value({900.f, 700.f}));
  tree.setRealValue(ko::Path("current_patch"), Value("strings/warm"));
  tree.setRealValue(ko::Path("gui/scroll"), Value(1.f));
  tree.setRealValue(ko::Path("input_protocol"), Value(1.f));
  // Non-default values are set first, so a partial read that reset or changed any of them would
  // show in the bytes compared below.
  const std::vector<uint8_t> saved = controllerStateBytes();
  ASSERT_GT(saved.size(), 100u);
  // Cuts run from 0 bytes to one short of the whole, so every prefix of the state is tried, and
  // cut 0 is the empty stream.
  for (size_t cut = 0; cut < saved.size(); ++cut)
  {
    SCOPED_TRACE(cut);
    MemoryStream in = streamOf(std::vector<uint8_t>(saved.begin(), saved.begin() + long(cut)));
    peer_.messages.clear();
    const tresult result = controller_->setState(&in);
    EXPECT_EQ(result, cut == 0 ? kResultOk : kResultFalse);
    if (result != kResultOk)
    {
      EXPECT_TRUE(peer_.messages.empty());
    }
    // Saving again and comparing with the original checks every setting at once, including for the
    // accepted empty stream; ASSERT stops at the first cut that fails.
    ASSERT_EQ(controllerStateBytes(), saved) << "a setting changed";
  }
}

// A stream that takes at most a few bytes, as a full disk would.
struct ShortStream : public MemoryStream
{
  // Room is six bytes minus what the stream already holds, never below zero. With 4 bytes stored,
  // a 10-byte write stores 2 and reports kResultFalse, because fewer bytes went in than were asked
  // for.
  tresult PLUGIN_API write(void* buffer, int32 numBytes, int32* numBytesWritten) override
  {
    const int32 room = std::max<int32>(0, 6 - static_cast<int32>(getSize()));
    const int32 n = std::min(room, numBytes);
    return MemoryStream::write(buffer, n, numBytesWritten) == kResultOk && n == numBytes
               ? kResultOk
               : kResultFalse;
  }
};

// An edit through the hub raises unsaved_changes; a getState that fails must leave it raised,
// since the state was not saved.
TEST_F(ControllerTest, FailedStateWriteIsReportedAndKeepsUnsavedChanges)
{
  controller_->handleMessage(Message(ko::Path("set_param/partials/tilt"), Value(0.9f), 3));
  ASSERT_EQ(probe(controller_).paramTree().getRealFloatValue(ko::Path("unsaved_changes")), 1.f);
  ShortStream stream;
  EXPECT_EQ(controller_->getState(&stream), kResultFalse);
  EXPECT_EQ(probe(controller_).paramTree().getRealFloatValue(ko::Path("unsaved_changes")), 1.f);
}

// Each entry of the tree below breaks one rule; only input_protocol, a known controller-state
// setting with the right type, is taken, and setState still answers kResultOk.
TEST_F(ControllerTest, ControllerStateTakesOnlyItsOwnSettingsWithTheirTypes)
{
  probe(controller_).paramTree().setRealValue(ko::Path("view_size"), Value({900.f, 500.f}));
  const Value tilt = probe(controller_).paramTree().getRealValue(ko::Path("partials/tilt"));
  const Value patch = probe(controller_).paramTree().getRealValue(ko::Path("current_patch"));

  Tree<Value> hostile;
  hostile[ko::Path("partials/tilt")] = Value(0.75f);        // a sound parameter
  hostile[ko::Path("no/such/thing")] = Value(1.f);          // unknown
  hostile[ko::Path("current_patch")] = Value(3.f);          // wrong type
  hostile[ko::Path("gui/scroll")] = Value("reverse");       // wrong type
  hostile[ko::Path("gui/numbers")] = Value(std::nanf(""));  // not finite
  hostile[ko::Path("input_protocol")] = Value(1.f);         // fine
  MemoryStream stream = streamOf(controllerState(hostile));
  EXPECT_EQ(controller_->setState(&stream), kResultOk);

  EXPECT_EQ(probe(controller_).paramTree().getRealValue(ko::Path("partials/tilt")), tilt);
  // The unknown path must gain neither a description nor a value.
  EXPECT_EQ(probe(controller_).paramTree().getDescription(ko::Path("no/such/thing")), nullptr);
  EXPECT_FALSE(probe(controller_).paramTree().hasValue(ko::Path("no/such/thing")));
  EXPECT_EQ(probe(controller_).paramTree().getRealValue(ko::Path("current_patch")), patch);
  EXPECT_EQ(probe(controller_).paramTree().getRealValueType(ko::Path("gui/scroll")), Value::kFloat);
  EXPECT_TRUE(
      std::isfinite(probe(controller_).paramTree().getRealFloatValue(ko::Path("gui/numbers"))));
  EXPECT_EQ(probe(controller_).paramTree().getRealFloatValue(ko::Path("input_protocol")), 1.f);
  EXPECT_EQ(probe(controller_).paramTree().getRealValue(ko::Path("view_size")),
            Value({900.f, 500.f}));

  // A window size that is not two finite numbers falls back to the default size.
  const Value badSizes[] = {Value({std::nanf(""), 300.f}), Value({1.f, 2.f, 3.f}),
                            Value({INFINITY, 5.f})};
  // Each bad size, whether NaN, three numbers or infinite, replaces the size set earlier with 1040
  // by 560.
  for (const Value& bad : badSizes)
  {
    Tree<Value> tree;
    tree[ko::Path("view_size")] = bad;
    MemoryStream s = streamOf(controllerState(tree));
    EXPECT_EQ(controller_->setState(&s), kResultOk);
    EXPECT_EQ(probe(controller_).paramTree().getRealValue(ko::Path("view_size")),
              Value({1040.f, 560.f}))
        << bad;
  }
}

TEST_F(ControllerTest, PlainFloatComponentStateSetsFloatParametersOnly)
{
  const Value scale = probe(controller_).paramTree().getRealValue(ko::Path("scale_file"));
  const Value bend = probe(controller_).paramTree().getRealValue(ko::Path("input/bend"));
  // These checks pin the parameter order that the four floats below are matched against.
  ASSERT_EQ(probe(controller_).processorStateParamNames()[0], ko::Path("bypass"));
  ASSERT_EQ(probe(controller_).processorStateParamNames()[1], ko::Path("scale_file"));
  ASSERT_EQ(probe(controller_).processorStateParamNames()[3], ko::Path("input/unison"));

  MemoryStream stream;
  IBStreamer writer(&stream, kLittleEndian);
  for (float f : {1.f, 5.f, 2.f, 1.f})
    writer.writeFloat(f);
  // The writer leaves the position at the end, so the stream is rewound before setComponentState
  // reads it.
  stream.seek(0, IBStream::kIBSeekSet, nullptr);
  EXPECT_EQ(controller_->setComponentState(&stream), kResultOk);

  EXPECT_EQ(probe(controller_).paramTree().getRealFloatValue(ko::Path("bypass")), 1.f);
  // The second float, 5, meets scale_file, which holds text, so it is skipped.
  EXPECT_EQ(probe(controller_).paramTree().getRealValue(ko::Path("scale_file")), scale)
      << "a text never turns into a float";
  EXPECT_EQ(probe(controller_).paramTree().getRealFloatValue(ko::Path("input/unison")), 1.f);
  EXPECT_EQ(probe(controller_).paramTree().getRealValue(ko::Path("input/bend")), bend)
      << "fewer floats than parameters";
  // Taking the processor's state does not count as an unsaved edit.
  EXPECT_EQ(probe(controller_).paramTree().getRealFloatValue(ko::Path("unsaved_changes")), 0.f);
  EXPECT_EQ(controller_->setComponentState(nullptr), kResultFalse);
}

TEST_F(ControllerTest, RecordComponentStateIsRead)
{
  // One record: the name as a state string (length, then code points), then a float.
  MemoryStream stream;
  IBStreamer writer(&stream, kLittleEndian);
  const std::string name = "partials/tilt";
  // The name's length, 13 for "partials/tilt", comes first, then each character as an unsigned
  // 32-bit code point.
  writer.writeInt32(static_cast<int32>(name.size()));
  for (char c : name)
    writer.writeInt32u(static_cast<uint32>(c));
  writer.writeFloat(0.5f);
  // A zero is written after the one record, where the next record's length would start.
  writer.writeInt32(0);
  stream.seek(0, IBStream::kIBSeekSet, nullptr);
  EXPECT_EQ(controller_->setComponentState(&stream), kResultOk);
  EXPECT_EQ(probe(controller_).paramTree().getRealFloatValue(ko::Path("partials/tilt")), 0.5f);
}

TEST_F(ControllerTest, HostCallsFromOtherThreadsLeaveTheQueuesToTheMainThread)
{
  connectPeer();
  peer_.messages.clear();
  view_->drain();
  std::size_t tilt = 0;
  // The index of tilt among the automatable parameters is what the host uses as its ParamID.
  ASSERT_TRUE(controller_->findAutomatableIndex(ko::Path("partials/tilt"), tilt));

  // From a thread other than the main one, the tree changes at once, but nothing is queued for the
  // editor.
  std::thread([&] { controller_->setParamNormalized(static_cast<ParamID>(tilt), 0.3); }).join();
  EXPECT_NEAR(probe(controller_).paramTree().getNormalizedFloatValue(ko::Path("partials/tilt")),
              0.3f, 1e-6);
  EXPECT_TRUE(view_->drain().empty()) << "nothing is queued from the other thread";

  const std::vector<uint8_t> state = controllerStateBytes();
  std::thread(
      [&]
      {
        MemoryStream in = streamOf(state);
        // setState from another thread updates the tree but sends nothing to the processor until
        // the main thread runs deferred work.
        controller_->setState(&in);
      })
      .join();
  EXPECT_TRUE(peer_.messages.empty()) << "nothing is sent to the processor from the other thread";

  // The deferred work sends one tilt update to the editor and one message per controller-state
  // parameter to the processor.
  controller_->runDeferredWork();
  int tiltMessages = 0;
  for (const auto& m : view_->drain())
    if (m.address == ko::Path("set_param/partials/tilt"))
      ++tiltMessages;
  EXPECT_EQ(tiltMessages, 1);
  EXPECT_EQ(peer_.messages.size(), probe(controller_).controllerStateParamNames().size());
}

TEST_F(ControllerTest, ConcurrentHostCallsAndEditorMessages)
{
  connectPeer();
  std::size_t tilt = 0;
  ASSERT_TRUE(controller_->findAutomatableIndex(ko::Path("partials/tilt"), tilt));
  std::atomic<bool> done{false};
  std::thread host(
      [&]
      {
        // The host thread sets tilt to values from 0.0 to 0.9 and round-trips the state, three
        // hundred times, while the main thread keeps editing.
        for (int i = 0; i < 300; ++i)
        {
          controller_->setParamNormalized(static_cast<ParamID>(tilt), (i % 10) / 10.0);
          MemoryStream out;
          controller_->getState(&out);
          // getState leaves the position at the end, so the stream is rewound before it is read
          // back.
          out.seek(0, IBStream::kIBSeekSet, nullptr);
          controller_->setState(&out);
        }
        done = true;
      });
  int rounds = 0;
  // The main loop runs at least ten rounds and keeps going until the host thread is done, so the
  // two always overlap.
  while (!done || rounds < 10)
  {
    controller_->handleMessage(Message(ko::Path("set_param/partials/tilt"), Value(0.5f), 3));
    controller_->handleMessage(Message(ko::Path("set_param/scale_file"), Value("x.scl"), 3));
    controller_->runDeferredWork();
    view_->drain();
    ++rounds;
  }
  host.join();
  controller_->runDeferredWork();
  view_->drain();
  // The first save clears unsaved_changes, so the two saves after it must match byte for byte once
  // the threads are quiet.
  controllerStateBytes();  // saving clears "unsaved_changes"
  const std::vector<uint8_t> a = controllerStateBytes();
  EXPECT_EQ(a, controllerStateBytes());
}

}  // namespace
}  // namespace ctltest
