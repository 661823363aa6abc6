#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "params/ParameterLayout.h"
#include "params/ParameterList.h"
#include "params/StateRecords.h"
#include "public.sdk/source/common/memorystream.h"

using namespace ko;
using Steinberg::IBStreamer;
using Steinberg::MemoryStream;

namespace
{
// Writes state records the way the processor saves them.
class StateWriter
{
 public:
  StateWriter() : streamer(&stream, kLittleEndian) {}

  void string(const std::string& text)
  {
    std::vector<char32_t> codePoints = codePointsFromText(TextFragment(text.c_str(), text.size()));
    length(int32_t(codePoints.size()));
    for (char32_t c : codePoints)
      streamer.writeInt32u(uint32_t(c));
  }
  void length(int32_t n) { streamer.writeInt32(n); }
  void floatValue(float f) { streamer.writeFloat(f); }
  void bytes(const void* data, size_t n) { streamer.writeRaw(data, Steinberg::TSize(n)); }
  void end() { length(0); }

  // The record of one parameter of the tree, by the type of its real value.
  void record(const ParameterTree& tree, Path name)
  {
    const TextFragment t = pathToText(name, '/');
    string(std::string(t.getText(), t.byteLength()));
    const Value v = tree.getRealValue(name);
    switch (v.getType())
    {
      case Value::kFloat:
        floatValue(v.getFloatValue());
        break;
      case Value::kText:
      {
        const TextFragment text = v.getTextValue();
        string(std::string(text.getText(), text.byteLength()));
        break;
      }
      case Value::kBlob:
        length(int32_t(v.getBlobSize()));
        bytes(v.getBlobData(), v.getBlobSize());
        break;
      default:
        break;
    }
  }

  // Back to the start, ready for reading.
  MemoryStream* rewound()
  {
    stream.seek(0, Steinberg::IBStream::kIBSeekSet, nullptr);
    return &stream;
  }

  MemoryStream stream;
  IBStreamer streamer;
};

// A stream that hands out at most 7 bytes per read, as a stream may
// deliver less than asked before its end.
class TricklingStream : public MemoryStream
{
 public:
  explicit TricklingStream(const MemoryStream& from)
  {
    MemoryStream& source = const_cast<MemoryStream&>(from);
    write(source.getData(), static_cast<Steinberg::int32>(source.getSize()), nullptr);
    seek(0, Steinberg::IBStream::kIBSeekSet, nullptr);
  }
  Steinberg::tresult PLUGIN_API read(void* buffer, Steinberg::int32 numBytes,
                                     Steinberg::int32* numBytesRead) override
  {
    return MemoryStream::read(buffer, numBytes < 7 ? numBytes : 7, numBytesRead);
  }
};

int64_t positionOf(Steinberg::IBStream* s)
{
  Steinberg::int64 pos = -1;
  s->tell(&pos);
  return pos;
}

class StateRecords : public testing::Test
{
 protected:
  void SetUp() override
  {
    buildParameterDescriptions(list_);
    addParametersToTree(list_, tree_);
    tree_.setAllToDefaults();
    processorState_ = getParamNamesInGroup(list_, Symbol("processor_state"));
  }

  ParameterDescriptionList list_;
  ParameterTree tree_;
  std::vector<Path> processorState_;
};
}  // namespace

TEST_F(StateRecords, SavedRecordsReadBackIntoAFreshTree)
{
  ParameterTree saved;
  addParametersToTree(list_, saved);
  saved.setAllToDefaults();
  saved.setRealValue("env/attack", Value(2.5f));
  saved.setRealValue("input/voices", Value(6.f));
  saved.setNormalizedValue("res/freq", Value(0.8f));
  saved.setRealValue("space/reverb", Value(2.f));
  const std::string longPath = "/home/someone/Music/" + std::string(400, 'x') + "/scale.scl";
  saved.setRealValue("scale_file", Value(longPath.c_str()));
  std::vector<uint8_t> routing(128, 0);
  routing[0] = 0xff;
  routing[127] = 0x80;
  saved.setRealValue("patcher_matrix", Value(routing));

  StateWriter w;
  for (const Path& name : processorState_)
    w.record(saved, name);
  w.end();

  // Into a tree with descriptions of its own and into one on the shared
  // layout, whose names are found without parsing them again.
  ParameterTree shared;
  shared.useLayout(instrumentParameterLayout());
  shared.setAllToDefaults();
  for (ParameterTree* target : {&tree_, &shared})
  {
    SCOPED_TRACE(target == &tree_ ? "own descriptions" : "shared layout");
    MemoryStream* stream = w.rewound();
    EXPECT_FALSE(stateHoldsPlainFloats(stream));
    EXPECT_EQ(positionOf(stream), 0);
    EXPECT_EQ(readStateStream(stream, *target), Symbol("end"));
    EXPECT_EQ(positionOf(stream), int64_t(w.stream.getSize()));

    for (const Path& name : processorState_)
    {
      EXPECT_EQ(target->getRealValue(name), saved.getRealValue(name)) << name;
      const Value normalized = saved.getNormalizedValue(name);
      if (normalized.getType() == Value::kFloat)  // through the projection and back
        EXPECT_NEAR(target->getNormalizedFloatValue(name), normalized.getFloatValue(), 1e-6f)
            << name;
      else
        EXPECT_EQ(target->getNormalizedValue(name), normalized) << name;
    }
    EXPECT_EQ(target->getRealValue("final_param"), Value(0.f));
    EXPECT_EQ(target->getNormalizedValue("input/voices"), Value(5.f / 6.f));
  }
}

TEST_F(StateRecords, ShortAndEndingStreams)
{
  MemoryStream empty;
  EXPECT_FALSE(stateHoldsPlainFloats(&empty));
  EXPECT_EQ(readStateStream(&empty, tree_), Symbol("early_end"));

  StateWriter zeros;
  zeros.end();
  EXPECT_EQ(readStateStream(zeros.rewound(), tree_), Symbol("end"));

  // A 256-character name is read (an unknown name: the float 0 after it
  // reads as the end); 257 and 300 are too long, and nothing after them is
  // read.
  for (const auto& [length, status] :
       {std::pair<int, const char*>{256, "end"}, {257, "name_too_long"}, {300, "name_too_long"}})
  {
    StateWriter w;
    w.string(std::string(size_t(length), 'n'));
    w.floatValue(0.f);
    w.end();
    TextFragment text("unchanged");
    IBStreamer streamer(w.rewound(), kLittleEndian);
    const Symbol first = readStateString(streamer, text);
    EXPECT_EQ(first, Symbol(length <= 256 ? "ok" : "name_too_long")) << length;
    EXPECT_EQ(text.byteLength(), length <= 256 ? size_t(length) : 9u) << length;
    EXPECT_EQ(readStateStream(w.rewound(), tree_), Symbol(status)) << length;
  }
  ParameterTree fresh;
  addParametersToTree(list_, fresh);
  fresh.setAllToDefaults();
  for (const Path& name : processorState_)
    EXPECT_EQ(tree_.getRealValue(name), fresh.getRealValue(name)) << name;
}

TEST_F(StateRecords, PlainFloatProbe)
{
  struct Case
  {
    float first, second;
    bool plain;
  };
  const Case cases[] = {{1.f, 4.f, true},   {1.f, 2e9f, false},         {1.f, -2e9f, false},
                        {1.f, -1e9f, true}, {1.f, 1e9f, false},         {0.f, 0.5f, true},
                        {-1.f, 0.5f, true}, {1.f, std::nanf(""), false}};
  for (const Case& c : cases)
  {
    StateWriter w;
    w.floatValue(c.first);
    w.floatValue(c.second);
    EXPECT_EQ(stateHoldsPlainFloats(w.rewound()), c.plain) << c.first << " " << c.second;
    EXPECT_EQ(positionOf(&w.stream), 0);
  }

  // The probe leaves the stream where it found it, not at 0.
  for (bool plain : {true, false})
  {
    StateWriter w;
    w.length(12345);  // something the host placed before our state
    if (plain)
    {
      w.floatValue(1.f);
      w.floatValue(4.f);
    }
    else
    {
      w.record(tree_, "bypass");
      w.end();
    }
    MemoryStream* stream = w.rewound();
    stream->seek(4, Steinberg::IBStream::kIBSeekSet, nullptr);
    EXPECT_EQ(stateHoldsPlainFloats(stream), plain);
    EXPECT_EQ(positionOf(stream), 4);
  }
}

// The plain-float form holds at most one float per name: a stream with a
// float or a byte more is not that form and changes nothing (a damaged
// record stream is often taken for floats); a shorter one loads the floats
// it holds. Through the component-state reader too, on a stream that hands
// out a few bytes at a time.
TEST_F(StateRecords, PlainFloatsNoLongerThanTheNamesLoad)
{
  const std::vector<Path> names = {"bypass", "out/level", "input/voices"};
  struct Case
  {
    const char* label;
    std::vector<float> floats;
    size_t extraBytes;
    bool loads;
  };
  const Case cases[] = {{"one float per name", {1.f, 5.f, 2.f}, 0, true},
                        {"fewer floats than names", {1.f, 5.f}, 0, true},
                        {"a float and a part of one", {1.f, 5.f}, 3, true},
                        {"a byte more", {1.f, 5.f, 2.f}, 1, false},
                        {"a float more", {1.f, 5.f, 2.f, 3.f}, 0, false}};
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.label);
    StateWriter w;
    for (float f : c.floats)
      w.floatValue(f);
    const uint8_t extra[4] = {1, 2, 3, 4};
    w.bytes(extra, c.extraBytes);
    for (bool throughComponentReader : {false, true})
    {
      ParameterTree tree;
      addParametersToTree(list_, tree);
      tree.setAllToDefaults();
      const std::vector<Value> before = {tree.getRealValue(names[0]), tree.getRealValue(names[1]),
                                         tree.getRealValue(names[2])};
      TricklingStream stream(w.stream);
      ASSERT_TRUE(stateHoldsPlainFloats(&stream));
      EXPECT_EQ(throughComponentReader ? readComponentState(&stream, names, tree)
                                       : readPlainFloatState(&stream, names, tree),
                c.loads);
      for (size_t i = 0; i < names.size(); ++i)
      {
        const bool takes = c.loads && i < c.floats.size();
        EXPECT_EQ(tree.getRealValue(names[i]), takes ? Value(c.floats[i]) : before[i]) << names[i];
      }
    }
  }
}

TEST_F(StateRecords, PlainFloatsAreCheckedAndClamped)
{
  const std::vector<Path> names = {"bypass", "env/attack", "out/level", "input/voices",
                                   "osc/pitch"};
  StateWriter w;
  w.floatValue(1.f);
  w.floatValue(std::numeric_limits<float>::quiet_NaN());
  w.floatValue(50.f);   // above the range [0, 10]
  w.floatValue(100.f);  // above the largest voice count
  // "osc/pitch" has no float: it keeps its value.
  const Value pitch = tree_.getRealValue("osc/pitch");
  const Value attack = tree_.getRealValue("env/attack");
  EXPECT_TRUE(readPlainFloatState(w.rewound(), names, tree_));
  EXPECT_EQ(tree_.getRealValue("bypass"), Value(1.f));
  EXPECT_EQ(tree_.getRealValue("env/attack"), attack);
  EXPECT_EQ(tree_.getRealValue("out/level"), Value(10.f));
  EXPECT_EQ(tree_.getRealValue("input/voices"), Value(8.f));
  EXPECT_EQ(tree_.getNormalizedValue("input/voices"), Value(1.f));
  EXPECT_EQ(tree_.getRealValue("osc/pitch"), pitch);
}

TEST_F(StateRecords, DamagedValuesLeaveTheirParametersAlone)
{
  const Value attack = tree_.getRealValue("env/attack");
  const Value level = tree_.getRealValue("out/level");
  const Value scale = tree_.getRealValue("scale_file");
  const Value matrix = tree_.getRealValue("patcher_matrix");

  StateWriter w;
  w.string("env/attack");
  w.floatValue(std::numeric_limits<float>::infinity());
  w.string("out/level");
  w.floatValue(-3.f);  // below the range: clamped to 0
  w.string("res/freq");
  w.floatValue(1e9f);  // above the range: clamped to 8800
  w.string("scale_file");
  w.length(0);  // an empty text keeps the current one, and reading goes on
  w.string("space/far");
  w.floatValue(2.f);
  w.string("patcher_matrix");
  w.length(0);               // an empty blob
  w.string("unknown/name");  // no value bytes follow an unknown name
  w.string("bypass");
  w.floatValue(1.f);
  w.end();

  testing::internal::CaptureStdout();
  EXPECT_EQ(readStateStream(w.rewound(), tree_), Symbol("end"));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "empty blob!\n");
  EXPECT_EQ(tree_.getRealValue("env/attack"), attack);
  EXPECT_NE(tree_.getRealValue("out/level"), level);
  EXPECT_EQ(tree_.getRealValue("out/level"), Value(0.f));
  EXPECT_NEAR(tree_.getRealFloatValue("res/freq"), 8800.f, 0.01f);
  EXPECT_EQ(tree_.getRealValue("scale_file"), scale);
  EXPECT_EQ(tree_.getRealValue("space/far"), Value(2.f));
  EXPECT_EQ(tree_.getRealValue("patcher_matrix"), matrix);
  EXPECT_EQ(tree_.getRealValue("bypass"), Value(1.f));
}

TEST_F(StateRecords, ShortBlobsLeaveTheParameterAndEndReading)
{
  const Value matrix = tree_.getRealValue("patcher_matrix");
  struct Case
  {
    const char* label;
    int32_t count;
    size_t present;
    const char* status;
  };
  const Case cases[] = {
      {"128 announced, 10 present", 128, 10, "cut"},
      {"the largest count, 10 present", std::numeric_limits<int32_t>::max(), 10, "cut"},
      {"negative count", -5, 10, "bad_length"},
  };
  for (const Case& c : cases)
  {
    StateWriter w;
    w.string("patcher_matrix");
    w.length(c.count);
    std::vector<uint8_t> some(c.present, 0xab);
    w.bytes(some.data(), some.size());
    EXPECT_EQ(readStateStream(w.rewound(), tree_), Symbol(c.status)) << c.label;
    EXPECT_EQ(tree_.getRealValue("patcher_matrix"), matrix) << c.label;
  }
}

TEST_F(StateRecords, LongTextsAreReadOrSkippedWhole)
{
  const std::string longPath = "/data/" + std::string(1000, 'p') + "/tuning.scl";
  StateWriter w;
  w.string("scale_file");
  w.string(longPath);
  w.string("partials_file");
  w.length(kMaxStateTextLength + 1);  // too long to keep: skipped whole
  for (int i = 0; i <= kMaxStateTextLength; ++i)
    w.streamer.writeInt32u('q');
  w.string("out/level");
  w.floatValue(7.f);
  w.end();
  const Value partials = tree_.getRealValue("partials_file");
  EXPECT_EQ(readStateStream(w.rewound(), tree_), Symbol("end"));
  EXPECT_EQ(tree_.getRealValue("scale_file"), Value(longPath.c_str()));
  EXPECT_EQ(tree_.getRealValue("partials_file"), partials);
  EXPECT_EQ(tree_.getRealValue("out/level"), Value(7.f));

  // A negative text length stops reading and changes nothing, not even what
  // came before it.
  StateWriter bad;
  bad.string("out/level");
  bad.floatValue(3.f);
  bad.string("scale_file");
  bad.length(-1);
  bad.string("bypass");
  bad.floatValue(1.f);
  bad.end();
  EXPECT_EQ(readStateStream(bad.rewound(), tree_), Symbol("bad_length"));
  EXPECT_EQ(tree_.getRealValue("out/level"), Value(7.f));
  EXPECT_EQ(tree_.getRealValue("bypass"), Value(0.f));

  // A text cut short by the end of the stream leaves the parameter alone.
  StateWriter cut;
  cut.string("scale_file");
  cut.length(20);
  cut.streamer.writeInt32u('a');
  EXPECT_EQ(readStateStream(cut.rewound(), tree_), Symbol("cut"));
  EXPECT_EQ(tree_.getRealValue("scale_file"), Value(longPath.c_str()));
}

// A state is taken whole or not at all: a stream that breaks off inside a
// record, or at a record that cannot be read, leaves every value as it was;
// one that ends on a record boundary without the end mark (as older states
// may) loads. Names the tree does not have are skipped and never interned.
TEST_F(StateRecords, AStreamThatBreaksOffChangesNothing)
{
  struct Case
  {
    const char* label;
    void (*tail)(StateWriter&);
    const char* status;
  };
  const Case cases[] = {
      {"the end mark", [](StateWriter& w) { w.end(); }, "end"},
      {"the end of the stream on a record boundary", [](StateWriter&) {}, "early_end"},
      {"unknown names on the way",
       [](StateWriter& w)
       {
         w.string("no/such/parameter");
         w.string("nor/this");
         w.end();
       },
       "end"},
      {"inside a name's length", [](StateWriter& w) { w.bytes("\x05\x00", 2); }, "cut"},
      {"inside a name",
       [](StateWriter& w)
       {
         w.length(10);
         w.bytes("e\0\0\0n\0\0\0", 8);
       },
       "cut"},
      {"inside a float",
       [](StateWriter& w)
       {
         w.string("env/attack");
         w.bytes("\x01\x02", 2);
       },
       "cut"},
      {"inside a text",
       [](StateWriter& w)
       {
         w.string("scale_file");
         w.length(20);
         w.bytes("a\0\0\0", 4);
       },
       "cut"},
      {"a name too long", [](StateWriter& w) { w.length(kMaxStateNameLength + 1); },
       "name_too_long"},
      {"a negative blob size",
       [](StateWriter& w)
       {
         w.string("patcher_matrix");
         w.length(-4);
       },
       "bad_length"},
  };
  // The reader names its outcomes ("ok", "cut", ...) on its first read: a
  // fixed set. What a stream names must add nothing after that.
  {
    ParameterTree warmUp;
    warmUp.useLayout(instrumentParameterLayout());
    StateWriter w;
    readStateStream(w.rewound(), warmUp);
  }
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.label);
    ParameterTree shared;
    shared.useLayout(instrumentParameterLayout());
    shared.setAllToDefaults();
    const Value level = shared.getRealValue("out/level");
    const Value bypass = shared.getRealValue("bypass");
    StateWriter w;
    w.string("out/level");
    w.floatValue(7.f);
    w.string("bypass");
    w.floatValue(1.f);
    c.tail(w);
    const uint64_t symbols = globalSymbolTable().getSize();
    const Symbol status = readStateStream(w.rewound(), shared);
    EXPECT_EQ(globalSymbolTable().getSize(), symbols);
    EXPECT_EQ(status, Symbol(c.status));
    const bool loads = stateStatusLoads(status);
    EXPECT_EQ(loads, std::string(c.status) == "end" || std::string(c.status) == "early_end");
    EXPECT_EQ(shared.getRealValue("out/level"), loads ? Value(7.f) : level);
    EXPECT_EQ(shared.getRealValue("bypass"), loads ? Value(1.f) : bypass);
  }
}

TEST_F(StateRecords, ShortReadsAreReadOn)
{
  // Texts and blobs arrive whole from a stream that delivers a few bytes
  // per read.
  const std::string path = "/data/" + std::string(300, 'r') + "/tuning.scl";
  std::vector<uint8_t> routing(128, 0x5a);
  routing[3] = 0x01;
  StateWriter w;
  w.string("scale_file");
  w.string(path);
  w.string("patcher_matrix");
  w.length(int32_t(routing.size()));
  w.bytes(routing.data(), routing.size());
  w.string("out/level");
  w.floatValue(6.f);
  w.end();
  TricklingStream trickle(w.stream);
  EXPECT_EQ(readStateStream(&trickle, tree_), Symbol("end"));
  EXPECT_EQ(tree_.getRealValue("scale_file"), Value(path.c_str()));
  EXPECT_EQ(tree_.getRealValue("patcher_matrix"), Value(routing));
  EXPECT_EQ(tree_.getRealValue("out/level"), Value(6.f));
}
