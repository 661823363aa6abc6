// Reading the analysis program's JSON partials files.
#include <gtest/gtest.h>

#include <cjson/cJSON.h>

#include <cfloat>
#include <fstream>
#include <sstream>
#include <string>

#include "PartialsTestUtils.h"
#include "core/Path.h"
#include "partials/KefoPartials.h"

using partials_test::dataPath;

namespace
{

// Loads a partials file through loadKefoPartialsFile while stdout is captured, so a test can
// compare exactly what the loader printed. The output string is overwritten on each call, not
// appended to.
std::unique_ptr<KefoPartials> loadCapturing(const std::string& file, std::string& out)
{
  testing::internal::CaptureStdout();
  std::unique_ptr<KefoPartials> set = loadKefoPartialsFile(ko::Path(file.c_str()));
  out = testing::internal::GetCapturedStdout();
  return set;
}

// Parses the text with cJSON and hands the root to kefoPartialsFromJSON with stdout captured. The
// cJSON document is deleted before returning, so the returned set is used after the tree it was
// built from is gone.
std::unique_ptr<KefoPartials> fromText(const char* json, std::string& out)
{
  cJSON* doc = cJSON_Parse(json);
  EXPECT_NE(doc, nullptr);
  testing::internal::CaptureStdout();
  std::unique_ptr<KefoPartials> set = kefoPartialsFromJSON(*doc);
  out = testing::internal::GetCapturedStdout();
  cJSON_Delete(doc);
  return set;
}

// Counts the occurrences of what in text. The next search starts at pos + 1, so overlapping
// matches count: "aaa" in "aaaa" is found at 0 and 1, giving 2.
size_t count(const std::string& text, const std::string& what)
{
  size_t n = 0;
  for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1))
    ++n;
  return n;
}

}  // namespace

// A file with one three-frame partial. Every track and header field is checked, and the printed
// output must match exactly, so any extra line the loader prints fails the test.
TEST(KefoReading, OnePartialFile)
{
  std::string out;
  auto set = loadCapturing(dataPath("one_partial.kfo"), out);
  ASSERT_NE(set, nullptr);
  ASSERT_EQ(set->partials.size(), 1u);
  const KefoPartial& p = set->partials[0];
  EXPECT_EQ(p.time, (std::vector<float>{0.f, 0.5f, 1.f}));
  EXPECT_EQ(p.amp, (std::vector<float>{0.1f, 0.2f, 0.1f}));
  EXPECT_EQ(p.freq, (std::vector<float>{440.f, 441.f, 442.f}));
  EXPECT_EQ(p.bw, (std::vector<float>{0.f, 0.f, 0.f}));
  EXPECT_EQ(p.phase, (std::vector<float>{0.f, 1.f, 2.f}));
  EXPECT_EQ(set->fundamental, 220.f);
  EXPECT_EQ(set->sourceDuration, 1.f);
  EXPECT_EQ(set->type, Symbol("KefoPartials"));
  EXPECT_EQ(set->source, ko::TextFragment("test tone"));
  EXPECT_EQ(set->nPartials, 1u);
  // One partial is active from its first frame, so the maximum is reached at time 0.
  EXPECT_EQ(set->maxActivePartials, 1u);
  // The frequency range spans the freq track, 440 to 442.
  EXPECT_FLOAT_EQ(set->freqRange.first, 440.f);
  EXPECT_FLOAT_EQ(set->freqRange.second, 442.f);
  EXPECT_EQ(out, " loaded JSON fundamental : 220\n"
                 " loaded JSON source_duration : 1\n"
                 "max active partials: 1 at time: 0\n");
}

// Without a source_duration member the loader takes the duration from the partials' time range. It
// prints the range [0 - 1] and keeps its upper end, 1, as the duration.
TEST(KefoReading, MissingDurationTakesTheTimeRange)
{
  std::string out;
  auto set = loadCapturing(dataPath("no_duration.kfo"), out);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->sourceDuration, 1.f);
  // A find rather than an equality, so other lines may be printed around the warning.
  EXPECT_NE(out.find("No duration found! using partials range [0 - 1]\n"), std::string::npos)
      << out;
}

// A file with members that are not partials, an element that is not a number, an unknown member
// inside a partial, and a fractional version.
TEST(KefoReading, OddMembers)
{
  std::string out;
  auto set = loadCapturing(dataPath("odd_members.kfo"), out);
  ASSERT_NE(set, nullptr);
  // q0 is not a partial; p1 and p0 come in document order
  ASSERT_EQ(set->partials.size(), 2u);
  EXPECT_EQ(set->partials[0].freq, (std::vector<float>{100.f, 100.f}));
  EXPECT_EQ(set->partials[1].freq, (std::vector<float>{200.f, 200.f}));
  // a non-number element appends 0; the unknown member keeps the tracks
  EXPECT_EQ(set->partials[0].amp, (std::vector<float>{0.5f, 0.f}));
  EXPECT_EQ(count(out, "warning: unknown data in partial!\n"), 1u);
  // version is the integer part, printed as read
  EXPECT_EQ(set->version, 2);
  EXPECT_NE(out.find(" loaded JSON version : 2.7\n"), std::string::npos);
  // "i" shares its key hash with "window_width"
  EXPECT_EQ(set->windowWidth, 0.25f);
  EXPECT_NE(out.find(" loaded JSON i : 0.25\n"), std::string::npos);
  // Only three members are reported as loaded, so the other members of the file are read without a
  // "loaded JSON" line.
  EXPECT_EQ(count(out, " loaded JSON "), 3u);
  EXPECT_EQ(set->sourceDuration, 2.f);
}

// Text that cjson cannot parse still yields a set, not null. Its time range stays at the starting
// interval FLT_MAX..FLT_MIN, and the duration falls back to the range's upper end, FLT_MIN,
// printed as 1.17549e-38.
TEST(KefoReading, TextThatIsNotJSON)
{
  std::string out;
  auto set = loadCapturing(dataPath("not_json.kfo"), out);
  ASSERT_NE(set, nullptr);
  EXPECT_TRUE(set->partials.empty());
  EXPECT_EQ(set->nPartials, 0u);
  EXPECT_EQ(set->timeRange.first, FLT_MAX);
  EXPECT_EQ(set->timeRange.second, FLT_MIN);
  EXPECT_EQ(set->sourceDuration, FLT_MIN);
  EXPECT_EQ(out, "max active partials: 0 at time: 0\n"
                 "No duration found! using partials range [3.40282e+38 - 1.17549e-38]\n");
}

// Only files ending in .kfo are read. Since out is overwritten by each call, the final check
// covers the missing-file call only.
TEST(KefoReading, WrongExtensionOrMissingFile)
{
  std::string out;
  EXPECT_EQ(loadCapturing(dataPath("one_partial.json"), out), nullptr);
  EXPECT_EQ(loadCapturing(dataPath("one_partial"), out), nullptr);
  EXPECT_EQ(loadCapturing(dataPath("does_not_exist.kfo"), out), nullptr);
  EXPECT_EQ(out, "");
}

// Roots that are not objects give a set with no partials; the object inside the array is not read
// as a partial. out is reused, so only the array case's output is compared.
TEST(KefoReading, RootsThatAreNotObjects)
{
  std::string out;
  auto fromArray = fromText("[1, {\"time\": [1, 2]}, \"x\"]", out);
  EXPECT_TRUE(fromArray->partials.empty());
  EXPECT_EQ(out, "max active partials: 0 at time: 0\n");
  auto fromNumber = fromText("42", out);
  EXPECT_TRUE(fromNumber->partials.empty());
  // a track that is not an array adds nothing; a huge version saturates
  auto odd = fromText("{\"version\": 1e300, \"p\": {\"time\": 5, \"amp\": {\"a\": 1}}}", out);
  ASSERT_EQ(odd->partials.size(), 1u);
  EXPECT_TRUE(odd->partials[0].time.empty());
  EXPECT_TRUE(odd->partials[0].amp.empty());
  // 1e300 is stored as the largest int32, 2147483647.
  EXPECT_EQ(odd->version, 2147483647);
}
