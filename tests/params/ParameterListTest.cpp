/*
 * Checks the full instrument parameter list against fixed expectations: its size, the names at the
 * edges of each run, group sizes, and the positions that serve as host ids and state indices. It
 * also checks per-key property counts, tree projections and defaults, the default patcher blob,
 * list item bytes, a golden printout, and allocation-free host access. The fixture builds one
 * description list and one tree, set to defaults, once for the whole suite. Every fixture test
 * reads that shared tree, so a test that changes values must end with setAllToDefaults. The
 * golden-file test uses no fixture.
 */
#include <cmath>
#include <cstdint>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "support/CountingAllocator.h"
#include "ParamTablePrinter.h"
#include "params/ParameterList.h"
#include "params/ParameterTree.h"

using namespace ko;

namespace
{
class ParameterList : public testing::Test
{
 protected:
  // Runs once before the suite's first test. The list must be filled before addParametersToTree
  // reads it, and values exist only after setAllToDefaults.
  static void SetUpTestSuite()
  {
    list = new ParameterDescriptionList;
    buildParameterDescriptions(*list);
    tree = new ParameterTree;
    addParametersToTree(*list, *tree);
    tree->setAllToDefaults();
  }
  // Frees in the reverse order of creation.
  static void TearDownTestSuite()
  {
    delete tree;
    delete list;
  }

  // Copies the name by its byte length from the i-th description's "name" property; i must be
  // below list->size().
  static std::string nameAt(size_t i)
  {
    const TextFragment t = (*list)[i]->getTextProperty("name");
    return std::string(t.getText(), t.byteLength());
  }

  // Shared by every test of the suite; null until SetUpTestSuite runs.
  static ParameterDescriptionList* list;
  static ParameterTree* tree;
};
ParameterDescriptionList* ParameterList::list = nullptr;
ParameterTree* ParameterList::tree = nullptr;

// Linear search by Path equality; returns size_t(-1) when the name is not in the group, which the
// id table below uses to mean "not a member".
size_t indexOf(const std::vector<Path>& names, const char* name)
{
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] == Path(name))
      return i;
  return size_t(-1);
}
}  // namespace

TEST_F(ParameterList, RunsAndLandmarks)
{
  // ASSERT rather than EXPECT, so that no landmark or later index reads past the end of a list of
  // another size.
  ASSERT_EQ(list->size(), 461u);
  // The landmarks fix the run boundaries. The per-lfo entries run from 122 to 326, which is 205 =
  // 41 lfoable parameters times 5. The learn entries run from 327 to 452, which is 126 = 42
  // learnable parameters times 3; 327 and 330 are two consecutive learn sources three apart.
  const std::pair<size_t, const char*> landmarks[] = {
      {0, "bypass"},
      {10, "partials_file"},
      {59, "patcher_matrix"},
      {121, "out/reserved1"},
      {122, "partials/time/lfo/shape"},
      {326, "out/level/lfo/amount"},
      {327, "partials/time/learn/source"},
      {330, "partials/loop/learn/source"},
      {452, "out/level/learn/input"},
      {453, "view_size"},
      {459, "input/mpe_bend_range"},
      {460, "final_param"},
  };
  for (const auto& [position, name] : landmarks)
    EXPECT_EQ(nameAt(position), name);

  // insert().second is false on a repeated name, and the failing name is streamed into the
  // message.
  std::set<std::string> unique;
  for (size_t i = 0; i < list->size(); ++i)
  {
    const std::string name = nameAt(i);
    EXPECT_TRUE(unique.insert(name).second) << name;
    // Every name survives the trip through a path.
    const TextFragment back = pathToText(Path(name.c_str()), '/');
    // Compared by bytes, so a name that a path would split or merge differently fails here.
    EXPECT_EQ(std::string(back.getText(), back.byteLength()), name);
  }
}

TEST_F(ParameterList, GroupSizesAndIds)
{
  const std::vector<Path> automatable = getParamNamesInGroup(*list, Symbol("automatable"));
  const std::vector<Path> processor = getParamNamesInGroup(*list, Symbol("processor_state"));
  const std::vector<Path> controller = getParamNamesInGroup(*list, Symbol("controller_state"));
  // Group sizes add up differently from the list size because one description can belong to
  // several groups or to none.
  EXPECT_EQ(automatable.size(), 325u);
  EXPECT_EQ(processor.size(), 328u);
  EXPECT_EQ(controller.size(), 91u);
  EXPECT_EQ(getParamNamesInGroup(*list, Symbol("lfoable")).size(), 41u);
  EXPECT_EQ(getParamNamesInGroup(*list, Symbol("learnable")).size(), 42u);
  // Same names in the same order, not just the same count.
  EXPECT_EQ(getParamNamesInGroup(*list, Symbol("utils_compatible")),
            getParamNamesInGroup(*list, Symbol("learnable")));

  // hostId is a name's position in the automatable group and stateIndex its position in
  // processor_state; size_t(-1) means the name is absent from that group.
  struct Id
  {
    const char* name;
    size_t hostId;
    size_t stateIndex;
  };
  // Each non-automatable processor state entry widens the gap between the two positions. After
  // scale_file the host id trails by one ("input/voices" 1 vs 2), after partials_file by two, and
  // after patcher_matrix by three ("out/reserved1" 118 vs 121, "final_param" 324 vs 327).
  const Id ids[] = {
      {"bypass", 0, 0},
      {"scale_file", size_t(-1), 1},
      {"input/voices", 1, 2},
      {"input/reserved2", 8, 9},
      {"partials_file", size_t(-1), 10},
      {"partials/time", 9, 11},
      {"env/delay", 19, 21},
      {"patcher_matrix", size_t(-1), 59},
      {"scope/level_p", 57, 60},
      {"out/reserved1", 118, 121},
      {"partials/time/lfo/shape", 119, 122},
      {"out/level/lfo/amount", 323, 326},
      {"final_param", 324, 327},
      {"view_size", size_t(-1), size_t(-1)},
      {"env/attack/learn/input", size_t(-1), size_t(-1)},
  };
  for (const Id& id : ids)
  {
    EXPECT_EQ(indexOf(automatable, id.name), id.hostId) << id.name;
    EXPECT_EQ(indexOf(processor, id.name), id.stateIndex) << id.name;
  }
  // The controller group opens with 84 learn entries, a source and an amount for each of the 42
  // learnables (0..83). Seven more follow from view_size, for 91 in all; learn inputs are in
  // neither group.
  EXPECT_EQ(controller.front(), Path("partials/time/learn/source"));
  EXPECT_EQ(controller[1], Path("partials/time/learn/amount"));
  EXPECT_EQ(controller[83], Path("out/level/learn/amount"));
  EXPECT_EQ(controller[84], Path("view_size"));
  EXPECT_EQ(controller.back(), Path("input/mpe_bend_range"));
}

TEST_F(ParameterList, KeyCountsAndValueTypes)
{
  const std::map<std::string, size_t> expected = {
      {"name", 461},
      {"range", 263},
      {"plaindefault", 228},
      {"units", 193},
      {"listitems", 109},
      {"log", 96},
      {"controller_param", 91},
      {"learnable", 42},
      {"num_items", 42},
      {"persistent", 42},
      {"lfoable", 41},
      {"default", 25},
      {"automatable", 3},
      {"bisquare", 3},
      {"integer_values", 3},
      {"bipolar", 2},
      {"offset", 2},
      {"use_list_values_as_int", 2},
  };
  std::map<std::string, size_t> counts;
  size_t unsignedValues = 0, neither = 0;
  // For each description, counts which of the expected keys it has and checks the default rules.
  for (const auto& d : *list)
  {
    for (const auto& [key, count] : expected)
    {
      if (d->hasProperty(key.c_str()))
        ++counts[key];
    }
    // A description without either default key must carry a range to derive its default from.
    if (!d->hasProperty("default") && !d->hasProperty("plaindefault"))
    {
      ++neither;
      EXPECT_TRUE(d->hasProperty("range"));
    }
    // Never both default keys on one description.
    EXPECT_FALSE(d->hasProperty("default") && d->hasProperty("plaindefault"));
    if (d->getProperty("plaindefault").getType() == Value::kUnsigned)
      ++unsignedValues;
  }
  for (const auto& [key, count] : expected)
    EXPECT_EQ(counts[key], count) << key;
  // 461 descriptions minus 228 with plaindefault and 25 with default leaves 208.
  EXPECT_EQ(neither, 208u);
  EXPECT_EQ(unsignedValues, 42u);                                  // the learn sources only
  // Checks presence with a value of zero, which a truthiness test would treat as absent.
  EXPECT_EQ((*list)[5]->getProperty("plaindefault"), Value(0.f));  // "input/glide": present, 0
  EXPECT_EQ((*list)[21]->getProperty("log"), Value(0.f));          // "env/delay": present, 0
}

TEST_F(ParameterList, ProjectionsAndDefaultsOfTheTable)
{
  struct Case
  {
    const char* name;
    float normalized;
    float real;
    float tolerance;
  };
  // res/freq is a log range 22..8800, so 0.5 gives the geometric mean sqrt(22 * 8800) = 440. List
  // cases give exact item values (zero tolerance). Examples: voices at 0.5 gives 4 and
  // mpe_bend_range at 0.5 gives 24. input/bend at 0.29 gives 24 * 0.29 = 6.96, which becomes the
  // whole number 7.
  const Case cases[] = {
      {"res/freq", 0.5f, 440.f, 1e-3f},
      {"res/freq", 0.f, 22.f, 1e-4f},
      {"res/freq", 1.f, 8800.f, 1e-2f},
      {"input/voices", 0.5f, 4.f, 0.f},
      {"input/voices", 1.f, 8.f, 0.f},
      {"input/voices", 0.f, 1.f, 0.f},
      {"input/mpe_bend_range", 0.5f, 24.f, 0.f},
      {"input/mpe_bend_range", 1.f, 96.f, 0.f},
      {"input/glide", 1.f, 500.f, 0.f},
      {"input/glide", 0.f, 0.f, 0.f},
      {"input/bend", 0.29f, 7.f, 0.f},
      {"osc/mod_index", 1.f, 5.f, 1e-5f},
      {"osc/mod_index", 0.f, 0.f, 1e-6f},
      {"partials/time_p", 0.f, -2.f, 1e-6f},
      {"partials/time_p", 1.f, 2.f, 1e-6f},
      {"space/speed", 1.f, 10.f, 1e-5f},
      {"space/speed", 0.5f, 0.f, 0.f},
      {"pulses/rate", 0.25f, 120.f, 0.f},
      {"pulses/quant", 1.f, 4.f, 0.f},
      {"env/scale", 1.f, 3.f, 0.f},
      {"partials/time/lfo/rate", 0.5f, 0.5f, 1e-6f},
      {"partials/time/lfo/ratio", 0.5f, 1.f, 1e-6f},
  };
  for (const Case& c : cases)
  {
    // Converts by name only; no stored value in the shared tree changes.
    const Value real = tree->normalizedToRealValue(Value(c.normalized), c.name);
    EXPECT_NEAR(real.getFloatValue(), c.real, c.tolerance) << c.name << " at " << c.normalized;
  }

  struct Default
  {
    const char* name;
    Value normalized;
    Value real;
  };
  // For text, blob and vector values the normalized and real forms are expected to be equal, as no
  // projection applies to them.
  const Default defaults[] = {
      {"input/voices", Value(0.5f), Value(4.f)},
      {"input/mpe_bend_range", Value(0.5f), Value(24.f)},
      {"input/glide", Value(0.f), Value(0.f)},
      {"osc/mod_index", Value(0.f), Value(0.f)},
      {"env/curve", Value(1.f), Value(1.f)},
      {"gui/numbers", Value(1.f), Value(1.f)},
      {"final_param", Value(0.f), Value(0.f)},
      {"scale_file", Value("12-equal.scl"), Value("12-equal.scl")},
      {"partials_file", Value("synthetic/tones/saw.ziru"), Value("synthetic/tones/saw.ziru")},
      {"current_patch", Value("default"), Value("default")},
      {"view_size", Value({1040.f, 560.f}), Value({1040.f, 560.f})},
  };
  for (const Default& d : defaults)
  {
    EXPECT_EQ(tree->getNormalizedValue(d.name), d.normalized) << d.name;
    EXPECT_EQ(tree->getRealValue(d.name), d.real) << d.name;
  }
  // The default normalized 0.5 goes through the log projection to 440.
  EXPECT_NEAR(tree->getRealFloatValue("res/freq"), 440.f, 1e-3f);
}

TEST_F(ParameterList, DefaultPatcherRouting)
{
  const Value matrix = tree->getRealValue("patcher_matrix");
  // Both asserts guard the 128 byte reads below, 32 rows of 4 bytes.
  ASSERT_EQ(matrix.getType(), Value::kBlob);
  ASSERT_EQ(matrix.getBlobSize(), 128u);
  const auto* bytes = static_cast<const uint8_t*>(matrix.getBlobData());
  // Maps a row to the bit positions set in its 32-bit word; rows not listed must be zero.
  const std::map<int, std::vector<int>> cords = {{0, {2, 18, 28}}, {1, {3, 4}}, {7, {1}},
                                                 {8, {16}},        {9, {17}},   {10, {11, 19}},
                                                 {12, {20, 29}}};
  for (int row = 0; row < 32; ++row)
  {
    // Built little-endian from the bytes, so the result does not depend on the host's byte order.
    // Row 0, bits 2, 18 and 28, gives 0x10040004.
    const uint32_t word = uint32_t(bytes[4 * row]) | uint32_t(bytes[4 * row + 1]) << 8 |
                          uint32_t(bytes[4 * row + 2]) << 16 | uint32_t(bytes[4 * row + 3]) << 24;
    uint32_t expected = 0;
    auto it = cords.find(row);
    if (it != cords.end())
      for (int c : it->second)
        expected |= 1u << c;
    EXPECT_EQ(word, expected) << "row " << row;
  }
}

// Compares exact bytes, so a change of encoding or of the "/" separators fails.
TEST_F(ParameterList, ListItemsKeepTheirCharacters)
{
  // U+00D7 and U+2022 in their UTF-8 forms.
  EXPECT_EQ((*list)[46]->getProperty("listitems"), Value("full/\xC3\x97 prob./+ rand./prob."));
  EXPECT_EQ((*list)[45]->getProperty("listitems"),
            Value("\xE2\x80\xA2/\xE2\x80\xA2\xE2\x80\xA2/\xE2\x80\xA2-/"
                  "\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2/\xE2\x80\xA2\xE2\x80\xA2-/\xE2\x80\xA2--/"
                  "\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2/"
                  "\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2-/\xE2\x80\xA2\xE2\x80\xA2--/"
                  "\xE2\x80\xA2-\xE2\x80\xA2-/\xE2\x80\xA2---"));
  EXPECT_EQ((*list)[106]->getProperty("listitems"),
            Value("anechoic/small room/medium room/large room"));
}

// Compares line by line to report the first differing line, then checks that both sides end
// together.
TEST(ParameterTable, MatchesTheCheckedGoldenFile)
{
  std::ostringstream printed;
  printParameterTable(printed);
  // The path comes from the PARAMS_GOLDEN_FILE macro; a missing file fails before any comparison.
  std::ifstream file(PARAMS_GOLDEN_FILE);
  ASSERT_TRUE(file) << PARAMS_GOLDEN_FILE;
  std::istringstream actual(printed.str());
  std::string expectedLine, actualLine;
  int line = 0;
  while (std::getline(file, expectedLine))
  {
    ++line;
    // Output shorter than the golden file stops at the first line it lacks.
    ASSERT_TRUE(std::getline(actual, actualLine)) << "output ends before line " << line;
    ASSERT_EQ(actualLine, expectedLine) << "line " << line;
  }
  EXPECT_FALSE(std::getline(actual, actualLine)) << "output has more lines than the golden file";
  // One line more than the 461 descriptions.
  EXPECT_EQ(line, 462);
}

TEST_F(ParameterList, HostChangesAndReadsDoNotAllocate)
{
  // Built before the counter exists, so this vector's allocations are not counted.
  const std::vector<Path> automatable = getParamNamesInGroup(*list, Symbol("automatable"));
  // Warm up once, as the processor does before it plays.
  for (const Path& name : automatable)
    tree->setNormalizedValue(name, Value(0.37f));

  // The sum gives the reads an observable result and carries the NaN inputs into a checkable
  // value.
  float sum = 0.f;
  // emplace destroys any earlier counter and starts a fresh one, which is how counting is
  // restarted below.
  std::optional<ko::test::AllocationCounter> counter;
  counter.emplace();
  // Includes 1.5, outside 0..1, and NaN, so out-of-range input must not allocate either.
  for (float x : {0.f, 0.5f, 1.f, 1.5f, std::nanf("")})
  {
    for (const Path& name : automatable)
    {
      tree->setNormalizedValue(name, Value(x));
      sum += tree->getRealFloatValue(name) + tree->getNormalizedFloatValue(name);
    }
  }
  EXPECT_EQ(counter->count(), 0u);
  EXPECT_TRUE(std::isnan(sum));  // the NaN inputs went through

  // The counter does see allocations: a new name makes new nodes.
  counter.emplace();
  // A path the tree lacks, proving the counter registers allocations at all.
  tree->setNormalizedValue("not/yet/there", Value(0.5f));
  EXPECT_GT(counter->count(), 0u);

  // The tree is shared by the suite, so every value changed here is put back.
  tree->setAllToDefaults();
}
