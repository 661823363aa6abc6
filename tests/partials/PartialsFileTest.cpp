// Partials files: writing, reading, and damaged input.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

#include "PartialsTestUtils.h"
#include "core/Files.h"
#include "core/ValueTreeBinary.h"
#include "partials/KefoToZiru.h"
#include "partials/ZiruPartialsFile.h"
#include "support/TempFolder.h"

using partials_test::dataPath;
using partials_test::makePartial;

namespace
{

// A set whose settings all differ and whose four partials have 3, 1, 0 and 7 frames. Its values
// are not round, so a round trip that loses any bit fails. The 1e-20 amplitude checks that tiny
// values survive.
ZiruPartials oddSet()
{
  ZiruPartials set;
  set.source = ko::TextFragment("odd sizes");
  set.resolution = 12.5f;
  set.windowWidth = 0.0433f;
  set.ampFloor = -87.f;
  set.freqDrift = 3.25f;
  set.loCut = 41.f;
  set.hiCut = 15999.5f;
  set.fundamental = 261.63f;
  // frame counts 3, 1, 0, 7: no two partials alike
  set.partials.push_back(makePartial({0.002f, 0.5f, 1.25f}, {0.f, 0.3f, 1e-20f}, {0.f, -0.5f, 3.3f},
                                     {0.1f, 0.2f, 0.3f}));
  set.partials.push_back(makePartial({0.75f}, {0.5f}, {1.f}));
  // A frameless partial, written as empty track blobs ("p2/time" holds 0 bytes).
  set.partials.push_back(ZiruPartial{});
  ZiruPartial p;
  for (int i = 0; i < 7; ++i)
  {
    p.time.push_back(0.1f * i);
    // 2^-i: 1, 0.5, 0.25, down to 1/64 at i = 6.
    p.amp.push_back(std::ldexp(1.f, -i));
    // log2(i + 2): 1 at i = 0, rising to 3 at i = 6.
    p.freq.push_back(std::log2(static_cast<float>(i + 2)));
    p.bw.push_back(i * 0.01f);
    p.phase.push_back(-3.14159f + i);
  }
  set.partials.push_back(p);
  return set;
}

// A little-endian 32-bit word at byte at; bytes 01 00 00 00 give 1. The caller must keep at + 3
// inside b.
uint32_t word32(const std::vector<uint8_t>& b, size_t at)
{
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
         uint32_t(b[at + 3]) << 24;
}
// A 64-bit word stored as two little-endian 32-bit halves, the low half first.
uint64_t word64(const std::vector<uint8_t>& b, size_t at)
{
  return uint64_t(word32(b, at)) | uint64_t(word32(b, at + 4)) << 32;
}

// One record of the binary form: its path, the type letter of its value header, and the payload
// bytes.
struct Record
{
  std::string path;
  char letter;
  std::vector<uint8_t> data;
};

// The records of a value-tree binary form, walked by hand.
std::vector<Record> records(const std::vector<uint8_t>& b)
{
  std::vector<Record> out;
  // Records start after a 16-byte header. The word at 0 is the record count and the word at 8 is
  // the total size, which InflatedLayout checks.
  size_t at = 16;
  for (uint64_t i = 0; i < word64(b, 0); ++i)
  {
    Record r;
    // Each header word packs a type letter in its low byte and a length in its upper 24 bits. A
    // path "version" has the header 'P' | 7 << 8.
    uint32_t h = word32(b, at);
    EXPECT_EQ(char(h & 0xff), 'P');
    r.path.assign(reinterpret_cast<const char*>(&b[at + 4]), h >> 8);
    at += 4 + (h >> 8);
    // The value header has the same layout. Its letter is 'F', 'T', 'L' or 'B', as InflatedLayout
    // reads them.
    h = word32(b, at);
    r.letter = char(h & 0xff);
    r.data.assign(b.begin() + at + 4, b.begin() + at + 4 + (h >> 8));
    at += 4 + (h >> 8);
    out.push_back(r);
  }
  // The walk must end exactly at the buffer's end, so a wrong length or trailing bytes fail here.
  EXPECT_EQ(at, b.size());
  return out;
}

// Converts bytes back with stdout captured. Callers dereference the result unchecked, relying on a
// set even for damaged input, as EmptySetAndMissingCount shows.
std::unique_ptr<ZiruPartials> readCapturing(const std::vector<uint8_t>& bytes, std::string& out)
{
  testing::internal::CaptureStdout();
  auto set = binaryToZiruPartials(bytes);
  out = testing::internal::GetCapturedStdout();
  return set;
}

// The floats' raw in-memory bytes, 4 per value. The copy is skipped for an empty list, whose
// data() may be null.
std::vector<uint8_t> floatBytes(std::vector<float> f)
{
  std::vector<uint8_t> b(f.size() * 4);
  if (!f.empty())
    std::memcpy(b.data(), f.data(), b.size());
  return b;
}

}  // namespace

// Writes oddSet and reads it back. Tracks are compared with exact equality, nothing may be
// printed, and each flag must be false.
TEST(ZiruPartialsFile, RoundTripIsExact)
{
  const ZiruPartials set = oddSet();
  const std::vector<uint8_t> bytes = ziruPartialsToBinary(set);
  ASSERT_FALSE(bytes.empty());
  std::string out;
  auto back = readCapturing(bytes, out);
  EXPECT_EQ(out, "");
  ASSERT_EQ(back->partials.size(), set.partials.size());
  for (size_t i = 0; i < set.partials.size(); ++i)
  {
    SCOPED_TRACE(i);
    EXPECT_EQ(back->partials[i].time, set.partials[i].time);
    EXPECT_EQ(back->partials[i].amp, set.partials[i].amp);
    EXPECT_EQ(back->partials[i].freq, set.partials[i].freq);
    EXPECT_EQ(back->partials[i].bw, set.partials[i].bw);
    EXPECT_EQ(back->partials[i].phase, set.partials[i].phase);
    EXPECT_FALSE(back->partials[i].flag);
  }
  // The writer stores version 1 even though oddSet never sets it.
  EXPECT_EQ(back->version, 1);
  EXPECT_EQ(back->resolution, set.resolution);
  EXPECT_EQ(back->windowWidth, set.windowWidth);
  EXPECT_EQ(back->ampFloor, set.ampFloor);
  EXPECT_EQ(back->freqDrift, set.freqDrift);
  EXPECT_EQ(back->loCut, set.loCut);
  EXPECT_EQ(back->hiCut, set.hiCut);
  EXPECT_EQ(back->fundamental, set.fundamental);
  EXPECT_EQ(back->source.byteLength(), 0u);  // the source is not read back
  // statistics and mean frequencies are computed
  EXPECT_EQ(back->nPartials, 4u);
  EXPECT_EQ(back->timeRange.first, 0.f);
  EXPECT_FLOAT_EQ(back->timeRange.second, 1.25f);
  EXPECT_FLOAT_EQ(back->partials[1].meanFrequency, 1.f);
  EXPECT_TRUE(std::isnan(back->partials[2].meanFrequency));
}

// Writes the set compressed, inflates it with zlib directly, and walks the records by hand to
// check the on-disk layout.
TEST(ZiruPartialsFile, InflatedLayout)
{
  ko::test::TempFolder folder;
  const std::string file = folder.str("odd.ziru");
  const ZiruPartials set = oddSet();
  ASSERT_TRUE(writeCompressedFile(ko::Path(file.c_str()), ziruPartialsToBinary(set)));

  // inflate the file ourselves
  std::ifstream in(file, std::ios::binary);
  std::vector<uint8_t> z((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GE(z.size(), 2u);
  // The low nibble of the zlib header's first byte is the compression method, and 8 is deflate.
  EXPECT_EQ(z[0] & 0x0f, 8);  // zlib header, deflate
  // A 64 KiB buffer is enough for oddSet; uncompress fails with Z_BUF_ERROR if the output does not
  // fit.
  std::vector<uint8_t> b(1 << 16);
  uLongf size = b.size();
  ASSERT_EQ(uncompress(b.data(), &size, z.data(), z.size()), Z_OK);
  b.resize(size);

  EXPECT_EQ(word64(b, 8), b.size());
  const std::vector<Record> rs = records(b);
  EXPECT_EQ(word64(b, 0), rs.size());
  // 11 header records (version, type, source, n_partials and seven settings) plus five tracks for
  // each of the four partials: 11 + 20 = 31.
  EXPECT_EQ(rs.size(), 11u + 5u * 4u);
  std::map<std::string, Record> byPath;
  for (const Record& r : rs)
    byPath[r.path] = r;
  // No two records share a path.
  ASSERT_EQ(byPath.size(), rs.size());

  ASSERT_TRUE(byPath.count("version"));
  EXPECT_EQ(byPath["version"].letter, 'F');
  // The version is stored as a float record, although it is read back into an integer field.
  float version;
  std::memcpy(&version, byPath["version"].data.data(), 4);
  EXPECT_EQ(version, 1.0f);
  EXPECT_EQ(byPath["type"].letter, 'T');
  EXPECT_EQ(std::string(byPath["type"].data.begin(), byPath["type"].data.end()), "ZiruPartials");
  EXPECT_EQ(std::string(byPath["source"].data.begin(), byPath["source"].data.end()), "odd sizes");
  EXPECT_EQ(byPath["n_partials"].letter, 'L');
  EXPECT_EQ(word32(byPath["n_partials"].data, 0), 4u);
  for (const char* name :
       {"resolution", "window_width", "amp_floor", "freq_drift", "lo_cut", "hi_cut", "fundamental"})
    EXPECT_EQ(byPath[name].letter, 'F') << name;
  float fundamental;
  std::memcpy(&fundamental, byPath["fundamental"].data.data(), 4);
  EXPECT_EQ(fundamental, 261.63f);

  // Tracks are 'B' blobs whose bytes equal floatBytes of the track. p1's one frame gives 4 bytes,
  // and frameless p2 gives an empty blob.
  EXPECT_EQ(byPath["p3/freq"].letter, 'B');
  EXPECT_EQ(byPath["p3/freq"].data, floatBytes(set.partials[3].freq));
  EXPECT_EQ(byPath["p0/phase"].data, floatBytes(set.partials[0].phase));
  EXPECT_EQ(byPath["p1/bw"].data.size(), 4u);
  EXPECT_EQ(byPath["p2/time"].letter, 'B');
  EXPECT_EQ(byPath["p2/time"].data.size(), 0u);

  // and the loader reads it back
  testing::internal::CaptureStdout();
  auto back = loadZiruPartialsFromFile(ko::Path(file.c_str()));
  testing::internal::GetCapturedStdout();
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->partials.size(), 4u);
  EXPECT_EQ(back->partials[3].amp, set.partials[3].amp);
}

// An empty set still writes the 11 header records. Reading it back prints nothing and gives
// version 0.
TEST(ZiruPartialsFile, EmptySetAndMissingCount)
{
  std::string out;
  const std::vector<uint8_t> bytes = ziruPartialsToBinary(ZiruPartials{});
  ASSERT_FALSE(bytes.empty());
  const std::vector<Record> rs = records(bytes);
  EXPECT_EQ(rs.size(), 11u);
  auto empty = readCapturing(bytes, out);
  EXPECT_EQ(out, "");
  EXPECT_TRUE(empty->partials.empty());
  EXPECT_EQ(empty->version, 0);

  // A tree without n_partials is reported as a bad tree. No partials are read, even though p0/time
  // is present, and the time range's upper end is 0.
  Tree<Value> tree;
  tree.add(ko::Path("version"), Value(1.0f));
  tree.add(ko::Path("p0/time"), Value(floatBytes({1.f, 2.f}).data(), 8));
  auto bad = readCapturing(valueTreeToBinary(tree), out);
  EXPECT_EQ(out, "binaryToZiruPartials: bad tree.\n");
  EXPECT_TRUE(bad->partials.empty());
  EXPECT_EQ(bad->timeRange.second, 0.f);

  // 100 bytes of 0xab do not form a tree, and they give the same message and an empty set.
  auto garbage = readCapturing(std::vector<uint8_t>(100, 0xab), out);
  EXPECT_EQ(out, "binaryToZiruPartials: bad tree.\n");
  EXPECT_TRUE(garbage->partials.empty());

  // A count stored as a float rather than as an integer record reads no partials.
  Tree<Value> floatCount;
  floatCount.add(ko::Path("n_partials"), Value(3.0f));
  floatCount.add(ko::Path("p0/time"), Value(floatBytes({1.f, 2.f}).data(), 8));
  auto asFloat = readCapturing(valueTreeToBinary(floatCount), out);
  EXPECT_TRUE(asFloat->partials.empty());
}

// Trees that the writer would never produce, built record by record.
TEST(ZiruPartialsFile, DamagedTrees)
{
  std::string out;
  // n_partials 3 with records only for p0 gives one partial; a 10-byte blob
  // reads as 2 frames
  {
    Tree<Value> tree;
    tree.add(ko::Path("n_partials"), Value(3ul));
    const std::vector<uint8_t> t = floatBytes({0.f, 1.f, 2.f});
    std::vector<uint8_t> a = floatBytes({0.5f, 0.5f, 0.5f});
    // 10 bytes hold two whole floats and two spare bytes, so the time track has 2 frames while the
    // others have 3.
    tree.add(ko::Path("p0/time"), Value(t.data(), 10));
    tree.add(ko::Path("p0/amp"), Value(a.data(), a.size()));
    tree.add(ko::Path("p0/freq"), Value(a.data(), a.size()));
    tree.add(ko::Path("p0/bw"), Value(a.data(), a.size()));
    tree.add(ko::Path("p0/phase"), Value(a.data(), a.size()));
    auto set = readCapturing(valueTreeToBinary(tree), out);
    ASSERT_EQ(set->partials.size(), 1u);
    EXPECT_EQ(out, "binaryToZiruPartials: n_partials 3 exceeds the 1 partials present.\n");
    // tracks cut to the shortest, the time track's two frames
    for (const auto* track : {&set->partials[0].time, &set->partials[0].amp, &set->partials[0].freq,
                              &set->partials[0].bw, &set->partials[0].phase})
      EXPECT_EQ(track->size(), 2u);
  }
  // a huge count is bounded by the highest partial present; partials in
  // between are empty
  {
    Tree<Value> tree;
    // The largest 32-bit count. Reading is bounded by the highest index present, p7, giving 8
    // partials. "q1" does not name a partial and is skipped.
    tree.add(ko::Path("n_partials"), Value(4294967295ul));
    tree.add(ko::Path("p0/time"), Value(floatBytes({0.f, 1.f}).data(), 8));
    tree.add(ko::Path("p7/amp"), Value(floatBytes({0.f, 1.f}).data(), 8));
    tree.add(ko::Path("q1/amp"), Value(floatBytes({0.f, 1.f}).data(), 8));
    auto set = readCapturing(valueTreeToBinary(tree), out);
    ASSERT_EQ(set->partials.size(), 8u);
    EXPECT_EQ(out, "binaryToZiruPartials: n_partials 4294967295 exceeds the 8 partials present.\n");
    // p0 has only a time track. The missing tracks count as empty, so cutting to the shortest
    // leaves no frames.
    EXPECT_EQ(set->partials[0].frameCount(), 0u);  // amp, freq, bw and phase are missing
    EXPECT_EQ(set->partials[3].frameCount(), 0u);
  }
  // unequal tracks, NaN amplitudes and a track that is not a blob
  {
    // Tracks of 4, 3, 5 and 3 frames with a string for phase. The string counts as an empty track,
    // so every track of p0 ends up empty.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Tree<Value> tree;
    tree.add(ko::Path("n_partials"), Value(1ul));
    tree.add(ko::Path("p0/time"), Value(floatBytes({0.f, 1.f, 2.f, 3.f}).data(), 16));
    tree.add(ko::Path("p0/amp"), Value(floatBytes({nan, nan, nan}).data(), 12));
    tree.add(ko::Path("p0/freq"), Value(floatBytes({0.f, 0.f, 0.f, 0.f, 0.f}).data(), 20));
    tree.add(ko::Path("p0/bw"), Value(floatBytes({0.f, 0.f, 0.f}).data(), 12));
    tree.add(ko::Path("p0/phase"), Value("not a blob"));
    auto set = readCapturing(valueTreeToBinary(tree), out);
    ASSERT_EQ(set->partials.size(), 1u);
    EXPECT_EQ(set->partials[0].time.size(), 0u);
    EXPECT_EQ(set->partials[0].amp.size(), 0u);
  }
  {
    // NaN values pass through the writer and binaryToZiruPartials unrefused, and the statistics
    // still count both partials. Refusing them is left to loadZiruPartialsFromFile, as
    // UnplayableSetsAreRefused shows.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    ZiruPartials set;
    set.partials.push_back(makePartial({0.f, 1.f, 2.f}, {nan, 0.5f, nan}));
    set.partials.push_back(makePartial({nan, 1.f}, {0.1f, 0.2f}));
    auto back = readCapturing(ziruPartialsToBinary(set), out);
    ASSERT_EQ(back->partials.size(), 2u);
    EXPECT_TRUE(std::isnan(back->partials[0].amp[0]));
    EXPECT_EQ(back->nPartials, 2u);
  }
}

// readPartialTrack finds "p12/freq" by index and track name. Another track, another index or a
// negative index each give an empty track.
TEST(ZiruPartialsFile, TrackPaths)
{
  Tree<Value> tree;
  tree.add(ko::Path("p12/freq"), Value(floatBytes({1.5f, 2.5f}).data(), 8));
  EXPECT_EQ(readPartialTrack(tree, 12, ko::Path("freq")), (std::vector<float>{1.5f, 2.5f}));
  EXPECT_TRUE(readPartialTrack(tree, 12, ko::Path("amp")).empty());
  EXPECT_TRUE(readPartialTrack(tree, 1, ko::Path("freq")).empty());
  EXPECT_TRUE(readPartialTrack(tree, -1, ko::Path("freq")).empty());
}

// The writer returns no bytes and prints one line when the set cannot be written.
TEST(ZiruPartialsFile, WriterRefusesWhatItCannotWrite)
{
  std::string out;
  ZiruPartials set;
  set.partials.push_back(makePartial({0.f, 1.f}));
  set.partials.push_back(makePartial({0.f, 1.f}));
  set.partials[1].phase.pop_back();
  testing::internal::CaptureStdout();
  EXPECT_TRUE(ziruPartialsToBinary(set).empty());
  out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "ziruPartialsToBinary: tracks of partial 1 differ in length!\n");

  ZiruPartials longTrack;
  // 4194304 = 2^22 frames in a single partial.
  longTrack.partials.push_back(makePartial(std::vector<float>(4194304, 0.f)));
  testing::internal::CaptureStdout();
  EXPECT_TRUE(ziruPartialsToBinary(longTrack).empty());
  out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "ziruPartialsToBinary: partial 0 has too many frames!\n");

  // Nothing is written that the loader would refuse: the floats alone, or
  // with the records around them, more than a partials file may inflate to.
  for (const size_t frames : {kMaxInflatedFileSize / 20 + 1, kMaxInflatedFileSize / 20})
  {
    ZiruPartials big;
    big.partials.push_back(makePartial(std::vector<float>(frames, 0.f)));
    testing::internal::CaptureStdout();
    EXPECT_TRUE(ziruPartialsToBinary(big).empty()) << frames;
    out = testing::internal::GetCapturedStdout();
    // rfind from position 0 tests that out starts with the message.
    EXPECT_EQ(out.rfind("ziruPartialsToBinary: the set is too large to load back (", 0), 0u) << out;
  }
}

// The most frames a set may hold, over 64 partials, is written into a file
// that loads back whole.
TEST(ZiruPartialsFile, TheLargestSetLoadsBack)
{
  ko::test::TempFolder folder;
  ZiruPartials set;
  for (size_t i = 0; i < 64; ++i)
  {
    // K / 64 frames each, and the first K % 64 partials get one extra, so the total is exactly K.
    // With K = 130 that is 3, 3 and 62 partials of 2 each, making 130.
    const size_t frames = kMaxPartialsFileFrames / 64 + (i < kMaxPartialsFileFrames % 64 ? 1 : 0);
    std::vector<float> time(frames);
    for (size_t k = 0; k < frames; ++k)
      time[k] = float(k) * 0.001f;
    set.partials.push_back(makePartial(time));
  }
  const std::vector<uint8_t> bytes = ziruPartialsToBinary(set);
  ASSERT_FALSE(bytes.empty());
  EXPECT_LE(bytes.size(), kMaxInflatedFileSize);
  const ko::Path file(folder.str("largest.ziru").c_str());
  ASSERT_TRUE(writeCompressedFile(file, bytes));
  testing::internal::CaptureStdout();
  std::unique_ptr<ZiruPartials> back = loadZiruPartialsFromFile(file);
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_NE(back, nullptr) << out;
  size_t frames = 0;
  for (const ZiruPartial& p : back->partials)
    frames += p.frameCount();
  // Every frame comes back: nothing is cut when loading the largest set allowed.
  EXPECT_EQ(frames, kMaxPartialsFileFrames);
}

// Sets that would play far too loud, fall silent or never recover are
// refused as a whole, with one line saying why; every number the conversion
// writes passes.
TEST(ZiruPartialsFile, UnplayableSetsAreRefused)
{
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case
  {
    const char* what;
    int track;  // 0 time, 1 amp, 2 freq, 3 bw, 4 phase
    float value;
    const char* reason;  // null: the set is accepted
  };
  const Case cases[] = {
      {"a good set", 1, 0.5f, nullptr},
      {"amplitude 1e9", 1, 1e9f, "an amplitude is out of range"},
      {"negative amplitude", 1, -0.1f, "an amplitude is out of range"},
      {"NaN amplitude", 1, nan, "a track holds a value that is not a number"},
      {"-inf time", 0, -inf, "a track holds a value that is not a number"},
      {"time going back", 0, -1.f, "a time track goes backwards"},
      {"NaN bandwidth", 3, nan, "a track holds a value that is not a number"},
      {"infinite phase", 4, inf, "a track holds a value that is not a number"},
      {"frequency 2^20 times the pitch", 2, 20.f, "a frequency is out of range"},
      {"frequency 2^-20 times the pitch", 2, -20.f, "a frequency is out of range"},
      {"the highest amplitude allowed", 1, kMaxPartialAmplitude, nullptr},
      {"ten octaves up", 2, 10.f, nullptr},
  };
  ko::test::TempFolder tmp;
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    ZiruPartials set;
    // As the case names read it, frequency values are octaves relative to the pitch. 10 is ten
    // octaves up and passes; 20 and -20 are refused.
    set.fundamental = 110.f;
    set.partials.push_back(
        makePartial({0.002f, 0.1f, 0.2f}, {0.f, 0.5f, 0.f}, {0.f, 0.f, 0.f}, {0.f, 0.f, 0.f}));
    set.partials.push_back(
        makePartial({0.002f, 0.1f, 0.2f}, {0.f, 0.5f, 0.f}, {1.f, 1.f, 1.f}, {0.f, 0.f, 0.f}));
    ZiruPartial& p = set.partials[1];
    std::vector<float>* tracks[5] = {&p.time, &p.amp, &p.freq, &p.bw, &p.phase};
    (*tracks[c.track])[1] = c.value;
    const std::string file = tmp.str("set.ziru");
    // The writer accepts every case, so each refusal comes from loading the file.
    ASSERT_TRUE(writeCompressedFile(ko::Path(file.c_str()), ziruPartialsToBinary(set)));

    testing::internal::CaptureStdout();
    auto loaded = loadZiruPartialsFromFile(ko::Path(file.c_str()));
    const std::string out = testing::internal::GetCapturedStdout();
    if (!c.reason)
    {
      ASSERT_NE(loaded, nullptr);
      EXPECT_EQ(out, "");
      continue;
    }
    EXPECT_EQ(loaded, nullptr);
    EXPECT_EQ(out, "loadZiruPartialsFromFile REFUSED: " + file + ": " + c.reason + "\n");
  }
  ZiruPartials badSetting;
  badSetting.hiCut = nan;
  // Settings are checked too. partialsSetFault can be called on a set directly, without a file.
  EXPECT_STREQ(partialsSetFault(badSetting), "a setting is not a number");
}

// Files from the test data folder. A file that does not load must print either a FAILED line at
// the very end or a REFUSED line anywhere.
TEST(ZiruPartialsFile, DamagedFiles)
{
  struct Case
  {
    const char* file;
    bool loads;
    size_t partials;     // when it loads
    size_t firstFrames;  // frames of partial 0
  };
  const Case cases[] = {
      {"truncated.ziru", false, 0, 0},  // a zlib stream cut short
      {"not_zlib.ziru", false, 0, 0},   // plain bytes
      {"empty.ziru", false, 0, 0},         {"does_not_exist.ziru", false, 0, 0},
      {"tiny.ziru", true, 1, 2},            // a good file for comparison
      {"huge_count.ziru", true, 2, 3},      // "n_partials" 4294967295 over two partials
      {"unequal_tracks.ziru", true, 1, 1},  // tracks of 3, 5, 2, 4 and 1 frames
      {"nan_values.ziru", false, 0, 0},     // NaN and infinite times, amplitudes, frequencies
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.file);
    const std::string path = dataPath(c.file);
    testing::internal::CaptureStdout();
    auto set = loadZiruPartialsFromFile(ko::Path(path.c_str()));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(set != nullptr, c.loads);
    if (!c.loads)
    {
      const std::string failed = "loadZiruPartialsFromFile FAILED: " + path + "\n";
      const std::string refused = "loadZiruPartialsFromFile REFUSED: " + path + ": ";
      const bool sayFailed =
          out.size() >= failed.size() && out.substr(out.size() - failed.size()) == failed;
      EXPECT_TRUE(sayFailed || out.find(refused) != std::string::npos) << out;
      continue;
    }
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->partials.size(), c.partials);
    // A loaded set's statistics agree with its partials, and each partial's five tracks have equal
    // lengths.
    EXPECT_EQ(set->nPartials, c.partials);
    EXPECT_EQ(set->partialTimeRanges.size(), c.partials);
    EXPECT_EQ(set->partials[0].time.size(), c.firstFrames);
    for (const ZiruPartial& p : set->partials)
    {
      const size_t n = p.time.size();
      EXPECT_TRUE(p.amp.size() == n && p.freq.size() == n && p.bw.size() == n &&
                  p.phase.size() == n);
    }
    // looking frames up anywhere stays inside the tracks
    for (size_t i = 0; i < c.partials + 1; ++i)
      for (float t : {-1.f, 0.f, 0.002f, 0.05f, 0.1f, 0.25f, 0.5f, 1.f, std::nanf("")})
        getPartialFrameAtTime(*set, i, t);
  }
}
