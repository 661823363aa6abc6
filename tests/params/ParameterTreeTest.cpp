/*
 * Checks ParameterTree on a small description list built afresh for each test. It covers default
 * values of each kind, list items used as integers, and list indices held on an item for any
 * input. It also covers whole-number rounding, names without descriptions, re-adding a
 * description, and the priority among default keys. Descriptions are pushed into the list first;
 * addParametersToTree and setAllToDefaults then run in that order.
 */
#include <cmath>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "params/ParameterList.h"
#include "params/ParameterTree.h"

using namespace ko;

namespace
{
// A tree holding a handful of descriptions like those of the instrument.
class SmallTree : public testing::Test
{
 protected:
  // Runs before each test, so every test starts from defaults whatever earlier tests set.
  void SetUp() override
  {
    // With use_list_values_as_int the real value is the item itself. plaindefault 4 is item index
    // 3 of 7, so the normalized default is 3 / 6 = 0.5.
    add({{"name", "input/voices"},
         {"plaindefault", 4.f},
         {"units", "list"},
         {"listitems", "1/2/3/4/5/6/8"},
         {"use_list_values_as_int", 1.f}});
    // A normalized default of 0.5 picks index 2 of 5, the item 24.
    add({{"name", "input/mpe_bend_range"},
         {"controller_param", 1.f},
         {"default", 0.5f},
         {"units", "list"},
         {"use_list_values_as_int", 1.f},
         {"listitems", "0/12/24/48/96"}});
    // With integer_values, real values are rounded to whole numbers.
    add({{"name", "input/bend"},
         {"range", {0.f, 24.f}},
         {"plaindefault", 7.f},
         {"integer_values", 1.f}});
    add({{"name", "env/scale"},
         {"plaindefault", 0.f},
         {"units", "list"},
         {"listitems", "off/vel/pitch/both"}});
    // A default of 0.5 is normalized and projects through the log range to 440.
    add({{"name", "res/freq"}, {"range", {22.f, 8800.f}}, {"default", 0.5f}, {"log", 1.f}});
    add({{"name", "only_range"}, {"range", {0.f, 1.f}}});
    add({{"name", "no_default"}, {"units", "ms"}});
    add({{"name", "matrix_blob"}, {"default", "!BLOB!AAECAw=="}});
    add({{"name", "zero_blob"}, {"default", "blob"}});
    add({{"name", "plain_text"}, {"default", "default"}});
    add({{"name", "size"}, {"default", {1040.f, 560.f}}});
    // Must run after every add, since it copies the list's descriptions into the tree.
    addParametersToTree(list_, tree_);
    tree_.setAllToDefaults();
  }

  // Wraps the keys in a new description owned by the list.
  void add(std::initializer_list<NamedValue> keys)
  {
    list_.push_back(std::make_unique<ParameterDescription>(keys));
  }

  ParameterDescriptionList list_;
  ParameterTree tree_;
};
}  // namespace

TEST_F(SmallTree, DefaultsOfEveryKind)
{
  EXPECT_EQ(tree_.getNormalizedValue("input/voices"), Value(0.5f));
  EXPECT_EQ(tree_.getRealValue("input/voices"), Value(4.f));
  EXPECT_EQ(tree_.getRealValue("input/mpe_bend_range"), Value(24.f));
  EXPECT_EQ(tree_.getRealValue("input/bend"), Value(7.f));
  EXPECT_NEAR(tree_.getRealFloatValue("res/freq"), 440.f, 1e-3f);
  // With only a range, the normalized default is the middle, 0.5.
  EXPECT_EQ(tree_.getNormalizedValue("only_range"), Value(0.5f));
  // A description with no default key and no range leaves its value undefined.
  EXPECT_EQ(tree_.getRealValueType("no_default"), Value::kUndefined);
  EXPECT_EQ(tree_.getNormalizedValue("no_default").getType(), Value::kUndefined);

  const uint8_t bytes[] = {0, 1, 2, 3};
  // The text default is read as a blob; real and normalized forms hold the same bytes.
  EXPECT_EQ(tree_.getRealValue("matrix_blob"), Value(bytes, 4));
  EXPECT_EQ(tree_.getNormalizedValue("matrix_blob"), Value(bytes, 4));
  const uint8_t zeros[] = {0, 0, 0, 0};
  EXPECT_EQ(tree_.getRealValue("zero_blob"), Value(zeros, 4));
  EXPECT_EQ(tree_.getRealValue("plain_text"), Value("default"));
  EXPECT_EQ(tree_.getRealValue("size"), Value({1040.f, 560.f}));
  EXPECT_EQ(tree_.getNormalizedValue("size"), Value({1040.f, 560.f}));
}

// 0.99 lands on index 5, the item 6, not on the last item 8, so the index is not rounded up to the
// nearest item.
TEST_F(SmallTree, ListValuesAsIntegers)
{
  struct Case
  {
    float normalized;
    float real;
  };
  for (const Case& c : {Case{0.f, 1.f}, Case{0.5f, 4.f}, Case{1.f, 8.f}, Case{0.99f, 6.f}})
  {
    tree_.setNormalizedValue("input/voices", Value(c.normalized));
    EXPECT_EQ(tree_.getRealFloatValue("input/voices"), c.real) << c.normalized;
  }
  // The inverse finds the item's index: 4 is index 3 of 7, so 3 / 6 = 0.5.
  EXPECT_EQ(tree_.realToNormalized(Value(4.f), "input/voices"), 0.5f);
  EXPECT_EQ(tree_.realToNormalized(Value(8.f), "input/voices"), 1.f);
  EXPECT_EQ(tree_.realToNormalized(Value(7.f), "input/voices"), 0.f);  // no item holds 7
}

TEST_F(SmallTree, ListIndexStaysOnAnItemForAnyNormalizedValue)
{
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case
  {
    float normalized;
    float voices;  // the number of the item chosen
    float scale;   // the index of the item chosen
  };
  // Below 0, NaN and -inf select the first item; above 1, +inf and 1e30 select the last (voices 8,
  // scale index 3).
  const Case cases[] = {{-0.5f, 1.f, 0.f}, {1.5f, 8.f, 3.f}, {nan, 1.f, 0.f},
                        {inf, 8.f, 3.f},   {-inf, 1.f, 0.f}, {1e30f, 8.f, 3.f}};
  for (const Case& c : cases)
  {
    EXPECT_EQ(tree_.normalizedToReal(Value(c.normalized), "input/voices"), c.voices)
        << c.normalized;
    EXPECT_EQ(tree_.normalizedToReal(Value(c.normalized), "env/scale"), c.scale) << c.normalized;
  }
  // Inside 0..1 the list projection is used unchanged.
  EXPECT_EQ(tree_.normalizedToReal(Value(1.f / 3.f), "env/scale"), 1.f);
}

TEST_F(SmallTree, IntegerValuesTakeTheNearestWholeNumber)
{
  // 0.29 * 24 = 6.96, rounded to 7.
  tree_.setNormalizedValue("input/bend", Value(0.29f));
  EXPECT_EQ(tree_.getRealValue("input/bend"), Value(7.f));  // 6.96
  tree_.setNormalizedValue("input/bend", Value(std::nanf("")));
  // A NaN input gives 0 instead of a NaN value.
  EXPECT_EQ(tree_.getRealValue("input/bend"), Value(0.f));
  // Every whole value's normalized form, and the host's step k / 24, comes
  // back as itself.
  for (int k = 0; k <= 24; ++k)
  {
    // k / 24 is the host's step for whole value k and must come back exactly.
    tree_.setNormalizedValue("input/bend", Value(static_cast<float>(k) / 24.f));
    EXPECT_EQ(tree_.getRealValue("input/bend"), Value(static_cast<float>(k))) << k;
    tree_.setRealValue("input/bend", Value(static_cast<float>(k)));
    // Re-sets the stored normalized form, checking that the real-to-normalized-to-real round trip
    // keeps k.
    tree_.setNormalizedValue("input/bend", tree_.getNormalizedValue("input/bend"));
    EXPECT_EQ(tree_.getRealValue("input/bend"), Value(static_cast<float>(k))) << k;
  }
}

TEST_F(SmallTree, UnknownNamesAndOtherTypes)
{
  // A float set on a name without a description reads back as 0.
  tree_.setNormalizedValue("unknown", Value(0.3f));
  EXPECT_EQ(tree_.getRealValue("unknown"), Value(0.f));
  tree_.setRealValue("unknown2", Value(0.3f));
  EXPECT_EQ(tree_.getNormalizedValue("unknown2"), Value(0.f));
  tree_.setRealValue("unknown3", Value("text"));
  // A text value passes through unchanged in both forms.
  EXPECT_EQ(tree_.getNormalizedValue("unknown3"), Value("text"));
  EXPECT_EQ(tree_.getRealValueType("nothing/here"), Value::kUndefined);
  EXPECT_EQ(tree_.getRealFloatValue("nothing/here"), 0.f);

  // getProjection adds nothing; projections[] adds an identity pair.
  EXPECT_EQ(tree_.getProjection("nothing/here").normToReal(0.25f), 0.25f);
  // Proves that getProjection above left no node behind.
  EXPECT_EQ(tree_.projections.getNode("nothing/here"), nullptr);
  EXPECT_EQ(tree_.projections["nothing/here"].realToNorm(0.25f), 0.25f);
  EXPECT_NE(tree_.projections.getNode("nothing/here"), nullptr);
}

// Re-adding keeps the stored real 12 but uses the new range. 12 in 0..48 normalizes to 12 / 48 =
// 0.25.
TEST_F(SmallTree, AddingTwiceReplacesDescriptionButKeepsValues)
{
  tree_.setRealValue("input/bend", Value(12.f));
  tree_.addParameter(ParameterDescription{{"name", "input/bend"}, {"range", {0.f, 48.f}}},
                     "input/bend");
  EXPECT_EQ(tree_.getRealValue("input/bend"), Value(12.f));
  EXPECT_EQ(tree_.realToNormalized(Value(12.f), "input/bend"), 0.25f);
  EXPECT_EQ(tree_.getDescription("input/bend")->getProperty("range"), Value({0.f, 48.f}));
}

// Each name tests one level of the priority. "b" has plaindefault 8 in range 0..10, giving 0.8.
// "d" is not in the list and stays undefined.
TEST(ParameterTreeDefaults, OrderOfDefaultKeys)
{
  // "default" wins over "plaindefault", which wins over "range".
  ParameterDescriptionList list;
  list.push_back(std::make_unique<ParameterDescription>(ParameterDescription{
      {"name", "a"}, {"range", {0.f, 10.f}}, {"default", 0.1f}, {"plaindefault", 8.f}}));
  list.push_back(std::make_unique<ParameterDescription>(
      ParameterDescription{{"name", "b"}, {"range", {0.f, 10.f}}, {"plaindefault", 8.f}}));
  list.push_back(std::make_unique<ParameterDescription>(
      ParameterDescription{{"name", "c"}, {"range", {0.f, 10.f}}, {"plaindefault", uint32_t(3)}}));
  ParameterTree tree;
  addParametersToTree(list, tree);
  EXPECT_EQ(tree.getDefaultNormalizedValue("a"), Value(0.1f));
  EXPECT_EQ(tree.getDefaultNormalizedValue("b"), Value(0.8f));
  EXPECT_EQ(tree.getDefaultNormalizedValue("c"), Value(0.f));  // an unsigned plaindefault reads 0
  EXPECT_EQ(tree.getDefaultNormalizedValue("d").getType(), Value::kUndefined);
}
