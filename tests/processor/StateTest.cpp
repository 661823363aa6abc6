/*
 * Tests the processor's saved state in its record form, and how setState takes it back. A record
 * is an int32 name length, then each name character as a little-endian int32 code point, then the
 * value. A float value is its four bytes, a text is a length plus int32 code points, and a blob is
 * a byte count plus its bytes; a zero int32 ends the state. The helpers build these bytes by hand,
 * FullStream limits what getState may write, and recordEnds walks a state to find each record
 * boundary. The tests cover the fresh state's start and end, round trips between instances, the
 * plain-float form, truncated and malformed input, and how main-thread changes reach the audio
 * thread at the next block.
 */
#include "ProcStateFixture.h"

#include "params/ParameterDescription.h"
#include "params/ParameterList.h"

#include "public.sdk/source/common/memorystream.h"
#include "support/CountingAllocator.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace ko
{
namespace test
{
namespace
{

// Writes v as four little-endian bytes, the unit of every length, code point and end mark in a
// state.
void appendInt(std::vector<uint8_t>& out, int32_t v)
{
  uint8_t b[4];
  writeU32LE(b, static_cast<uint32_t>(v));
  out.insert(out.end(), b, b + 4);
}
void appendFloat(std::vector<uint8_t>& out, float f)
{
  // Writes the float's bit pattern as an int32; for example, 0.5f gives the bytes 00 00 00 3F.
  uint32_t u = 0;
  std::memcpy(&u, &f, 4);
  appendInt(out, static_cast<int32_t>(u));
}
void appendName(std::vector<uint8_t>& out, const std::string& ascii)
{
  // Writes a name or text as its length, then one int32 per character. So "bypass" takes 4 + 6 × 4
  // = 28 bytes.
  appendInt(out, static_cast<int32_t>(ascii.size()));
  // The cast through unsigned char keeps bytes above 0x7F from becoming negative code points.
  for (char c : ascii)
    appendInt(out, static_cast<unsigned char>(c));
}
std::vector<uint8_t> stateString(const std::string& ascii)
{
  std::vector<uint8_t> out;
  appendName(out, ascii);
  return out;
}
bool contains(const std::vector<uint8_t>& hay, const std::vector<uint8_t>& needle)
{
  // True when needle appears as a contiguous run anywhere in hay.
  return std::search(hay.begin(), hay.end(), needle.begin(), needle.end()) != hay.end();
}

// A stream that takes at most `capacity` bytes.
class FullStream : public IBStream
{
 public:
  explicit FullStream(size_t cap) : capacity(cap) {}
  tresult PLUGIN_API read(void*, int32, int32* numBytesRead) override
  {
    if (numBytesRead)
      *numBytesRead = 0;
    return kResultFalse;
  }
  tresult PLUGIN_API write(void* buffer, int32 numBytes, int32* numBytesWritten) override
  {
    // bytes never grows past capacity, so capacity − bytes.size() cannot wrap. A negative numBytes
    // counts as zero, and the write is then reported as failed because 0 differs from numBytes.
    const size_t n = std::min(static_cast<size_t>(std::max(numBytes, 0)), capacity - bytes.size());
    const auto* b = static_cast<const uint8_t*>(buffer);
    bytes.insert(bytes.end(), b, b + n);
    if (numBytesWritten)
      *numBytesWritten = static_cast<int32>(n);
    // A cut-short write returns kResultFalse, which lets getState see that the stream is full.
    return n == static_cast<size_t>(numBytes) ? kResultOk : kResultFalse;
  }
  tresult PLUGIN_API seek(int64, int32, int64*) override { return kResultFalse; }
  tresult PLUGIN_API tell(int64* pos) override
  {
    // Reports the number of bytes taken so far.
    if (pos)
      *pos = static_cast<int64>(bytes.size());
    return kResultOk;
  }
  tresult PLUGIN_API queryInterface(const TUID, void** obj) override
  {
    *obj = nullptr;
    return kNoInterface;
  }
  uint32 PLUGIN_API addRef() override { return 1; }
  uint32 PLUGIN_API release() override { return 1; }

  size_t capacity;
  std::vector<uint8_t> bytes;
};

std::vector<uint8_t> recordBytes(ko::ParameterTree& tree, const std::vector<ko::Path>& names)
{
  // One MiB, room for the records built in these tests.
  FullStream stream(1 << 20);
  Steinberg::Vst::ziru::ProcessorState::writeRecords(tree, names, &stream);
  return stream.bytes;
}

using StateTest = ProcStateFixture;

TEST_F(StateTest, RecordsHoldCodePointsFloatsTextsAndBlobs)
{
  // A tree of every parameter, as the processor's own.
  ko::ParameterDescriptionList descriptions;
  ko::buildParameterDescriptions(descriptions);
  ko::ParameterTree tree;
  ko::addParametersToTree(descriptions, tree);
  // Starts from defaults, so only the values set below matter.
  tree.setAllToDefaults();
  // With no names, only the four-byte zero end mark is written.
  EXPECT_EQ(recordBytes(tree, {}), (std::vector<uint8_t>{0, 0, 0, 0}));

  tree.setRealValue(ko::Path("env/attack"), Value(0.5f));
  std::vector<uint8_t> attack = stateString("env/attack");
  // 0.5f is 0x3F000000, written little-endian, then the end mark.
  attack.insert(attack.end(), {0x00, 0x00, 0x00, 0x3F, 0, 0, 0, 0});
  EXPECT_EQ(recordBytes(tree, {ko::Path("env/attack")}), attack);

  tree.setRealValue(ko::Path("patcher_matrix"), Value(std::vector<uint8_t>{}));
  std::vector<uint8_t> blob = stateString("patcher_matrix");
  // An empty blob is written as byte count 0, then the end mark.
  blob.insert(blob.end(), {0, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(recordBytes(tree, {ko::Path("patcher_matrix")}), blob);

  // The two UTF-8 bytes are stored as one code point, 0xE9, under length 1.
  tree.setRealValue(ko::Path("scale_file"), Value("\xC3\xA9"));
  std::vector<uint8_t> text = stateString("scale_file");
  appendInt(text, 1);
  appendInt(text, 0xE9);
  appendInt(text, 0);
  EXPECT_EQ(recordBytes(tree, {ko::Path("scale_file")}), text);
}

TEST_F(StateTest, AStreamThatCannotTakeTheStateIsReported)
{
  // 100 bytes is less than the state, so the short write must be reported.
  FullStream small(100);
  EXPECT_EQ(driver->component()->getState(&small), kResultFalse);
  FullStream big(1 << 20);
  EXPECT_EQ(driver->component()->getState(&big), kResultOk);
  // A stream large enough gets exactly the bytes that stateBytes returns.
  EXPECT_EQ(big.bytes, stateBytes(driver->component()));
}

TEST_F(StateTest, FreshStateIsPinnedAtItsStartAndEnd)
{
  tresult result = kResultFalse;
  const std::vector<uint8_t> bytes = stateBytes(driver->component(), &result);
  EXPECT_EQ(result, kResultOk);

  // "bypass" 0.0, then "scale_file" with its text "12-equal.scl".
  std::vector<uint8_t> start;
  appendName(start, "bypass");
  appendFloat(start, 0.f);
  appendName(start, "scale_file");
  appendName(start, "12-equal.scl");
  ASSERT_GE(bytes.size(), start.size());
  // The fresh state must begin with exactly these bytes.
  EXPECT_TRUE(std::equal(start.begin(), start.end(), bytes.begin()));

  // "final_param" 0.0, then the end mark.
  std::vector<uint8_t> end;
  appendName(end, "final_param");
  appendFloat(end, 0.f);
  appendInt(end, 0);
  ASSERT_GE(bytes.size(), end.size());
  // It must also end with these bytes, the zero mark last.
  EXPECT_TRUE(std::equal(end.begin(), end.end(), bytes.end() - static_cast<long>(end.size())));

  // The patcher's blob is written as its byte count and its 128 bytes.
  std::vector<uint8_t> patcher = stateString("patcher_matrix");
  appendInt(patcher, 128);
  // A 128-byte patcher blob must appear somewhere in the state.
  EXPECT_TRUE(contains(bytes, patcher));
}

TEST_F(StateTest, SetStateOfGetStateGivesTheSameBytes)
{
  // A state with changed floats, texts (one non-ASCII) and a patcher blob.
  ASSERT_EQ(notifyProcessor(cp(), "set_param/input/voices", Value(0.4f)), kResultOk);
  ASSERT_EQ(notifyProcessor(cp(), "set_param/scale_file", Value("\xC3\xA9t\xC3\xA9.scl")),
            kResultOk);
  // Setting bytes at both ends of the rows means the whole blob must survive the round trip.
  uint8_t rows[128] = {};
  rows[0] = 7;
  rows[127] = 1;
  ASSERT_EQ(notifyProcessor(cp(), "set_param/patcher_matrix", Value(rows, sizeof rows)), kResultOk);
  const std::vector<uint8_t> saved = stateBytes(driver->component());

  // The é is one int32 code point (0xE9), not two UTF-8 bytes.
  std::vector<uint8_t> text;
  // The text has 7 code points, beginning é, t, é; each non-ASCII character takes a single int32.
  appendInt(text, 7);
  appendInt(text, 0xE9);
  appendInt(text, 't');
  appendInt(text, 0xE9);
  EXPECT_TRUE(contains(saved, text));

  ProcessorInstance other;
  // A new instance given the saved bytes must write them back unchanged.
  ASSERT_EQ(setStateBytes(other.driver->component(), saved), kResultOk);
  EXPECT_EQ(stateBytes(other.driver->component()), saved);
  // The same instance reads its own state back unchanged as well.
  ASSERT_EQ(setStateBytes(driver->component(), saved), kResultOk);
  EXPECT_EQ(stateBytes(driver->component()), saved);
}

TEST_F(StateTest, NullStreamsAreRefused)
{
  // Both calls return kResultFalse for a null stream.
  EXPECT_EQ(driver->component()->setState(nullptr), kResultFalse);
  EXPECT_EQ(driver->component()->getState(nullptr), kResultFalse);
}

TEST_F(StateTest, PlainFloatStateRestoresFloatParametersOnlyAndClampsThem)
{
  bringUp();
  // Kept to show that a state of plain floats leaves the blob untouched.
  const Value patcher = probe(p()).stateValues().getRealValue(ko::Path("patcher_matrix"));

  // One float per state name: "bypass" 0 keeps the first name read from
  // succeeding; "input/voices" far outside its list, "input/bend" NaN.
  std::vector<uint8_t> plain;
  // No names are written. The floats follow the processor's state-name order, four bytes each.
  for (const ko::Path& name : probe(p()).stateNames())
  {
    float v = 1.f;
    if (name == ko::Path("bypass"))
      v = 0.f;
    else if (name == ko::Path("input/voices"))
      v = 9.f;
    else if (name == ko::Path("input/bend"))
      v = std::numeric_limits<float>::quiet_NaN();
    else if (name == ko::Path("input/drift"))
      v = 1.5f;
    appendFloat(plain, v);
  }
  // A NaN must leave the bend where it was.
  const float bendBefore = stateReal("input/bend");
  // The file parameters are applied after the floats: the partials file the
  // instance names is loaded and sent again.
  ASSERT_TRUE(writePartialsFile("test/tone", *makePartials(2, 10)));
  ASSERT_EQ(notifyProcessor(cp(), "set_param/partials_file", Value("test/tone.ziru"), 16),
            kResultOk);
  // Kept to compare sizes after the load.
  const std::vector<uint8_t> before = stateBytes(driver->component());
  peer.messages.clear();
  ASSERT_EQ(setStateBytes(driver->component(), plain), kResultOk);
  // Loading applies the named partials file again, so 10 data/partials/ messages are sent again.
  EXPECT_EQ(peer.startingWith("data/partials/").size(), 10u);

  // 1.5 is taken as it stands.
  EXPECT_FLOAT_EQ(stateReal("input/drift"), 1.5f);
  EXPECT_FLOAT_EQ(stateReal("input/bend"), bendBefore);
  const float voices = stateReal("input/voices");
  // The list "1/2/3/4/5/6/8": 9 becomes the last item, eight voices.
  EXPECT_FLOAT_EQ(voices, 8.f);
  // Text and blob parameters keep their values and their types.
  EXPECT_EQ(probe(p()).stateValues().getRealValue(ko::Path("scale_file")), Value("12-equal.scl"));
  EXPECT_EQ(probe(p()).stateValues().getRealValue(ko::Path("partials_file")),
            Value("test/tone.ziru"));
  EXPECT_EQ(probe(p()).stateValues().getRealValue(ko::Path("patcher_matrix")), patcher);

  // The audio thread's values follow at the next block.
  EXPECT_NE(audioReal("input/drift"), 1.5f);
  driver->process(64);
  // One block copies the main thread's values to the audio thread.
  EXPECT_FLOAT_EQ(audioReal("input/drift"), 1.5f);
  EXPECT_FLOAT_EQ(audioReal("input/voices"), voices);

  // A state written now still reads back as the record form.
  const std::vector<uint8_t> after = stateBytes(driver->component());
  // Saving again writes the record form. Its size matches the size before the load, because the
  // texts and blob are unchanged and only values differ.
  EXPECT_EQ(after.size(), before.size());
  ProcessorInstance other;
  ASSERT_EQ(setStateBytes(other.driver->component(), after), kResultOk);
  EXPECT_EQ(stateBytes(other.driver->component()), after);
}

// Where each record of a state in the record form ends, read with the
// value types of the processor's own parameters.
std::vector<size_t> recordEnds(const std::vector<uint8_t>& state, const ko::ParameterTree& values)
{
  std::vector<size_t> ends;
  size_t at = 0;
  // Reads the little-endian int32 at byte offset i.
  auto int32At = [&](size_t i) { return static_cast<int32_t>(readU32LE(state.data() + i)); };
  // Stops when fewer than four bytes remain.
  while (at + 4 <= state.size())
  {
    const int32_t length = int32At(at);
    // Zero is the end mark; a negative length also ends the walk.
    if (length <= 0)
      break;
    std::string name;
    for (int32_t i = 0; i < length; ++i)
      name += static_cast<char>(int32At(at + 4 + 4 * size_t(i)));
    at += 4 + 4 * size_t(length);
    // The value's size comes from the parameter's type: 4 for a float, 4 plus 4 per code point for
    // a text, 4 plus its bytes for a blob. An unknown type adds nothing.
    switch (values.getRealValueType(ko::Path(name.c_str())))
    {
      case Value::kFloat:
        at += 4;
        break;
      case Value::kText:
        at += 4 + 4 * size_t(int32At(at));
        break;
      case Value::kBlob:
        at += 4 + size_t(int32At(at));
        break;
      default:
        break;
    }
    // Each entry is the offset just past a record. For example, a first "bypass" float record ends
    // at 28 + 4 = 32.
    ends.push_back(at);
  }
  return ends;
}

// A state cut anywhere inside a record is refused and leaves every value as
// it was; cut on a record boundary (no end mark, as older states may be) it
// loads.
TEST_F(StateTest, ATruncatedStateChangesNothingAndTheInstanceKeepsWorking)
{
  bringUp();
  ASSERT_EQ(notifyProcessor(cp(), "set_param/input/drift", Value(0.5f)), kResultOk);
  // These changed values make full differ from the other instance's state.
  ASSERT_EQ(notifyProcessor(cp(), "set_param/out/level", Value(0.9f)), kResultOk);
  const std::vector<uint8_t> full = stateBytes(driver->component());
  const std::vector<size_t> ends = recordEnds(full, probe(p()).stateValues());
  // The state must hold more than 100 records, the last followed only by the four-byte end mark.
  ASSERT_GT(ends.size(), 100u);
  ASSERT_EQ(ends.back() + 4, full.size()) << "the end mark follows the last record";

  ProcessorInstance other;
  other.bringUp();
  // A different drift, so that any load shows up in the other instance's state.
  ASSERT_EQ(notifyProcessor(other.cp(), "set_param/input/drift", Value(0.25f)), kResultOk);
  const std::vector<uint8_t> before = stateBytes(other.driver->component());
  ASSERT_NE(before, full);
  size_t loaded = 0;
  // Every length up to 5 is tried. After each multiple of 5 the step is 3, giving 1, 2, 3, 4, 5,
  // 8, 9, 10, 13, and so on, which samples cuts at many offsets.
  for (size_t n = 1; n < full.size(); n += (n % 5 == 0 ? 3 : 1))
  {
    const bool boundary = std::find(ends.begin(), ends.end(), n) != ends.end();
    std::vector<uint8_t> cut(full.begin(), full.begin() + std::ptrdiff_t(n));
    const tresult result = setStateBytes(other.driver->component(), cut);
    // A cut at a record end reads as a shorter whole state and loads; any other cut is refused.
    ASSERT_EQ(result, boundary ? kResultOk : kResultFalse) << n << " bytes";
    if (boundary)
    {
      // Put back what the prefix loaded, for the next cut.
      ++loaded;
      // A prefix load changed some values, so before is loaded back ahead of the next cut.
      ASSERT_EQ(setStateBytes(other.driver->component(), before), kResultOk);
    }
    // Either way the state matches before, which shows that a refused cut changed nothing.
    ASSERT_EQ(stateBytes(other.driver->component()), before) << n << " bytes";
  }
  // At least 20 of the sampled cuts must fall on record boundaries.
  EXPECT_GT(loaded, 20u);
  // Without only its end mark, the whole state loads.
  std::vector<uint8_t> unmarked(full.begin(), full.end() - 4);
  ASSERT_EQ(setStateBytes(other.driver->component(), unmarked), kResultOk);
  // Saving writes the end mark again, so the full bytes come back.
  EXPECT_EQ(stateBytes(other.driver->component()), full);

  other.driver->events.noteOn(0, 60, 0.8f);
  for (int i = 0; i < 8; ++i)
  {
    ASSERT_EQ(other.driver->process(256), kResultOk);
    other.driver->events.clear();
    // The instance still renders finite samples after all those loads.
    for (float s : other.driver->left)
      ASSERT_TRUE(std::isfinite(s));
  }
}

struct HostileState
{
  const char* what;
  std::vector<uint8_t> bytes;
};

std::vector<HostileState> hostileStates()
{
  std::vector<HostileState> out;
  out.push_back({"empty", {}});
  out.push_back({"three bytes", {1, 2, 3}});
  {
    std::vector<uint8_t> b;
    // A name length far beyond the bytes that follow it.
    appendInt(b, 0x7FFFFFFF);
    out.push_back({"huge name length", b});
  }
  {
    std::vector<uint8_t> b;
    appendInt(b, -5);
    appendInt(b, 1);
    out.push_back({"negative name length", b});
  }
  {
    std::vector<uint8_t> b;
    appendName(b, "patcher_matrix");
    // A blob that claims a billion bytes when only four follow.
    appendInt(b, 1000000000);
    appendInt(b, 1);
    out.push_back({"blob longer than the stream", b});
  }
  {
    std::vector<uint8_t> b;
    appendName(b, "patcher_matrix");
    appendInt(b, -1);
    out.push_back({"negative blob size", b});
  }
  {
    std::vector<uint8_t> b;
    appendName(b, "scale_file");
    appendInt(b, 0x10000000);
    // A text that claims 0x10000000 code points when only one follows.
    appendInt(b, 'a');
    out.push_back({"text longer than the stream", b});
  }
  {
    std::vector<uint8_t> b;
    appendName(b, "partials_file");
    appendName(b, "../../../etc/passwd");
    appendName(b, "scale_file");
    appendName(b, "/etc/passwd");
    // Two file names that reach outside the data folders, then the end mark.
    appendInt(b, 0);
    out.push_back({"file names outside the data folders", b});
  }
  {
    std::vector<uint8_t> b;
    appendName(b, "no/such/param");
    appendFloat(b, 1.f);
    appendName(b, "input/voices");
    // An unknown name, then infinity for the voice list.
    appendFloat(b, std::numeric_limits<float>::infinity());
    appendInt(b, 0);
    out.push_back({"unknown name and an infinite value", b});
  }
  // The seed is fixed, so the 24 random states, each under 300 bytes, are the same on every run.
  std::mt19937 rng(1234);
  for (int i = 0; i < 24; ++i)
  {
    std::vector<uint8_t> b(static_cast<size_t>(rng() % 300));
    for (auto& x : b)
      x = static_cast<uint8_t>(rng());
    out.push_back({"random bytes", b});
  }
  return out;
}

TEST_F(StateTest, HostileStatesLeaveTheInstanceWorking)
{
  bringUp();
  const Value patcher = probe(p()).stateValues().getRealValue(ko::Path("patcher_matrix"));
  for (const HostileState& h : hostileStates())
  {
    SCOPED_TRACE(h.what);
    // A state that breaks off is refused whole; one that reads whole loads.
    const std::vector<uint8_t> before = stateBytes(driver->component());
    const tresult result = setStateBytes(driver->component(), h.bytes);
    // Either result is allowed, but no other.
    EXPECT_TRUE(result == kResultOk || result == kResultFalse);
    if (result != kResultOk)
    {
      // A refused state leaves every value as it was.
      EXPECT_EQ(stateBytes(driver->component()), before);
    }
    // Typed parameters keep their types, file names never leave their folders.
    EXPECT_EQ(probe(p()).stateValues().getRealValueType(ko::Path("patcher_matrix")), Value::kBlob);
    EXPECT_EQ(probe(p()).stateValues().getRealValue(ko::Path("patcher_matrix")).getBlobSize(),
              patcher.getBlobSize());
    EXPECT_EQ(probe(p()).stateValues().getRealValueType(ko::Path("scale_file")), Value::kText);
    const float voices = stateReal("input/voices");
    // Voices stay within 1 to 8 whatever was read, infinity included.
    EXPECT_TRUE(voices >= 1.f && voices <= 8.f) << voices;

    driver->events.noteOn(0, 64, 0.7f);
    ASSERT_EQ(driver->process(128), kResultOk);
    driver->events.clear();
    for (float s : driver->left)
      ASSERT_TRUE(std::isfinite(s));
    // The state can still be saved and read back whole.
    const std::vector<uint8_t> saved = stateBytes(driver->component());
    // Even after a malformed load, what is saved reads back whole.
    ASSERT_EQ(setStateBytes(driver->component(), saved), kResultOk);
    EXPECT_EQ(stateBytes(driver->component()), saved);
  }
}

TEST_F(StateTest, HostAutomationReachesTheSavedState)
{
  bringUp();
  // Normalized 0.75 at sample offset 0, as host automation would send it.
  driver->changes.add(idOf("input/drift"), 0, 0.75);
  driver->process(64);
  driver->changes.clear();
  const float automated = audioReal("input/drift");
  ProcessorInstance other;
  // The saved state must carry the value the audio thread took from automation.
  ASSERT_EQ(setStateBytes(other.driver->component(), stateBytes(driver->component())), kResultOk);
  EXPECT_FLOAT_EQ(other.stateReal("input/drift"), automated);
}

TEST_F(StateTest, PatcherBlobsReplaceOnlyTheirWholeWords)
{
  bringUp();
  uint8_t rows[128];
  // Byte i is i, so row r holds bytes 4r to 4r+3 little-endian; row 1 is 0x07060504.
  for (int i = 0; i < 128; ++i)
    rows[i] = static_cast<uint8_t>(i);
  ASSERT_EQ(notifyProcessor(cp(), "set_param/patcher_matrix", Value(rows, sizeof rows)), kResultOk);
  EXPECT_EQ(probe(p()).engine().getPatcherRow(1), 0x07060504u);

  // Six bytes: row 0 only.
  const uint8_t six[6] = {0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
  // Six bytes hold one whole four-byte word. Row 0 becomes 0xDDCCBBAA, the bytes 0xEE and 0xFF are
  // ignored, and row 1 stays as it was.
  ASSERT_EQ(notifyProcessor(cp(), "set_param/patcher_matrix", Value(six, sizeof six)), kResultOk);
  EXPECT_EQ(probe(p()).engine().getPatcherRow(0), 0xDDCCBBAAu);
  EXPECT_EQ(probe(p()).engine().getPatcherRow(1), 0x07060504u);
  // Fewer than four bytes change nothing.
  const uint8_t three[3] = {1, 2, 3};
  ASSERT_EQ(notifyProcessor(cp(), "set_param/patcher_matrix", Value(three, sizeof three)),
            kResultOk);
  EXPECT_EQ(probe(p()).engine().getPatcherRow(0), 0xDDCCBBAAu);
}

TEST_F(StateTest, TheAudioThreadTakesMainThreadChangesWithoutAllocating)
{
  bringUp();
  // The path of a one-degree scale in the scales data folder.
  const ko::Path scl = getDataFilePath("Orvane", "Ziru", Symbol("scales"), ko::Path("fifths"));
  std::error_code ec;
  // Errors from creating the folder are ignored; writeTextFile's result is checked instead.
  std::filesystem::create_directories(pathToFilesystemPath(scl).parent_path(), ec);
  ASSERT_TRUE(writeTextFile(scl, ko::TextFragment("! fifths.scl\nfifths\n1\n3/2\n")));
  ASSERT_TRUE(writePartialsFile("test/tone", *makePartials(8, 40)));
  // A first block runs before the counted one.
  driver->process(64);

  // Values, a tuning, a protocol, a partials set, a patcher row, resets.
  ASSERT_EQ(notifyProcessor(cp(), "set_param/input/drift", Value(0.25f)), kResultOk);
  ASSERT_EQ(notifyProcessor(cp(), "set_param/scale_file", Value("fifths.scl")), kResultOk);
  ASSERT_EQ(notifyProcessor(cp(), "set_param/input_protocol", Value(1.f)), kResultOk);
  ASSERT_EQ(notifyProcessor(cp(), "set_param/partials_file", Value("test/tone.ziru"), 16),
            kResultOk);
  ASSERT_EQ(notifyProcessor(cp(), "do/clear", Value(1.f)), kResultOk);
  ASSERT_EQ(notifyProcessor(cp(), "do/reset_space_partials", Value(1.f)), kResultOk);
  // The ratio at key 81, used to see the new tuning reach the audio thread.
  const double before = probe(p()).tuning().pitchRatios[81];
  // Two vectors: a cleared vector stays silent and the next one goes on.
  const uint64_t allocations = allocationCount();
  driver->process(128);
  EXPECT_EQ(allocationCount(), allocations);

  EXPECT_FLOAT_EQ(audioReal("input/drift"), stateReal("input/drift"));
  EXPECT_NE(probe(p()).tuning().pitchRatios[81], before);
  // Each change is now visible: the drift, a new ratio at key 81, MPE, and 8 partials.
  EXPECT_TRUE(probe(p()).converter().isMpe());
  ASSERT_NE(probe(p()).engine().getCurrentPartials(), nullptr);
  EXPECT_EQ(probe(p()).engine().getCurrentPartials()->partials.size(), 8u);
}

TEST_F(StateTest, InputProtocolReachesTheConverterAtTheNextBlock)
{
  bringUp();
  // "input_protocol" is a list "MIDI/MPE": normalized 1 is MPE.
  ASSERT_EQ(notifyProcessor(cp(), "set_param/input_protocol", Value(1.f)), kResultOk);
  // The value is set on the main thread, but the converter has not taken it yet.
  EXPECT_FALSE(probe(p()).converter().isMpe());
  driver->process(64);
  // The converter takes it at the next block.
  EXPECT_TRUE(probe(p()).converter().isMpe());
  ASSERT_EQ(notifyProcessor(cp(), "set_param/input_protocol", Value(0.f)), kResultOk);
  driver->process(64);
  EXPECT_FALSE(probe(p()).converter().isMpe());
}

TEST_F(StateTest, ScaleFilesLoadFromTheScalesFolderOnly)
{
  bringUp();
  const ko::Path scl = getDataFilePath("Orvane", "Ziru", Symbol("scales"), ko::Path("fifths"));
  std::error_code ec;
  std::filesystem::create_directories(pathToFilesystemPath(scl).parent_path(), ec);
  // A one-degree scale whose octave is a fifth.
  ASSERT_TRUE(writeTextFile(scl, ko::TextFragment("! fifths.scl\nfifths\n1\n3/2\n")));
  const double before = probe(p()).tuning().pitchRatios[81];

  testing::internal::CaptureStdout();
  // A relative path out of the scales folder is refused, like a missing file, and each refusal
  // prints one line.
  ASSERT_EQ(notifyProcessor(cp(), "set_param/scale_file", Value("../Scales/fifths.scl")),
            kResultOk);
  ASSERT_EQ(notifyProcessor(cp(), "set_param/scale_file", Value("missing.scl")), kResultOk);
  const std::string refused = testing::internal::GetCapturedStdout();
  EXPECT_EQ(refused, "PluginProcessor: couldn't read scale file! \n"
                     "PluginProcessor: couldn't read scale file! \n");
  driver->process(64);
  // Neither refused name changed the tuning.
  EXPECT_EQ(probe(p()).tuning().pitchRatios[81], before);

  ASSERT_EQ(notifyProcessor(cp(), "set_param/scale_file", Value("fifths.scl")), kResultOk);
  driver->process(64);
  // A name inside the folder loads and changes key 81's ratio.
  EXPECT_NE(probe(p()).tuning().pitchRatios[81], before);
}

}  // namespace
}  // namespace test
}  // namespace ko
