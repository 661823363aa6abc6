#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/TextUtils.h"
#include "params/ParameterLayout.h"
#include "params/ParameterList.h"
#include "params/ParameterTree.h"

using namespace ko;

namespace
{
// The real default the layout keeps for one of its float parameters;
// undefined for any other name.
Value layoutFloatDefault(const ParameterLayout& layout, Path name)
{
  const size_t i = layout.findExactPosition(name);
  return i < layout.defaults.kinds.size() && layout.defaults.kinds[i] == ParameterValues::kFloat
             ? Value(layout.defaults.real[i])
             : Value();
}

// Every value of two trees, compared by name: undefined, floats bit for bit
// (NaN matches NaN), and other types by their equality.
void expectSameValues(const ParameterTree& a, const ParameterTree& b,
                      const std::vector<Path>& names)
{
  for (const Path& name : names)
  {
    SCOPED_TRACE(pathToText(name).getText());
    for (const bool normalized : {true, false})
    {
      const Value x = normalized ? a.getNormalizedValue(name) : a.getRealValue(name);
      const Value y = normalized ? b.getNormalizedValue(name) : b.getRealValue(name);
      ASSERT_EQ(x.getType(), y.getType());
      if (x.getType() == Value::kFloat)
      {
        const float fx = x.getFloatValue(), fy = y.getFloatValue();
        EXPECT_TRUE(fx == fy || (fx != fx && fy != fy)) << fx << " " << fy;
      }
      else
      {
        EXPECT_TRUE(x == y);
      }
    }
  }
}
}  // namespace

// A tree that takes the instrument's shared layout behaves as one that holds
// its own copy of every description: same defaults, same conversions.
TEST(ParameterLayout, ATreeOnTheSharedLayoutMatchesOneWithItsOwnDescriptions)
{
  const std::shared_ptr<const ParameterLayout>& layout = instrumentParameterLayout();
  ParameterDescriptionList list;
  buildParameterDescriptions(list);
  ASSERT_EQ(layout->names.size(), list.size());

  ParameterTree own;
  addParametersToTree(list, own);
  own.setAllToDefaults();
  ParameterTree shared;
  shared.useLayout(layout);
  shared.setAllToDefaults();
  EXPECT_FALSE(shared.descriptions.hasChildren()) << "nothing copied into the tree";
  expectSameValues(own, shared, layout->names);

  for (size_t i = 0; i < list.size(); ++i)
  {
    const Path& name = layout->names[i];
    SCOPED_TRACE(pathToText(name).getText());
    EXPECT_EQ(name, getParameterName(*list[i]));
    ASSERT_NE(layout->findPosition(name), nullptr);
    EXPECT_EQ(*layout->findPosition(name), i);
    ASSERT_NE(shared.getDescription(name), nullptr);
    EXPECT_EQ(shared.getDescription(name)->getTextProperty(Path("name")),
              list[i]->getTextProperty(Path("name")));
    float sharedLo = -1.f, sharedHi = -1.f, ownLo = -1.f, ownHi = -1.f;
    EXPECT_EQ(shared.realRange(name, sharedLo, sharedHi), own.realRange(name, ownLo, ownHi));
    EXPECT_EQ(sharedLo, ownLo);
    EXPECT_EQ(sharedHi, ownHi);
    for (const float x : {0.f, 0.3f, 1.f})
    {
      EXPECT_EQ(shared.normalizedToReal(Value(x), name), own.normalizedToReal(Value(x), name));
      const float real = own.normalizedToReal(Value(x), name);
      EXPECT_EQ(shared.realToNormalized(Value(real), name),
                own.realToNormalized(Value(real), name));
    }
  }
  EXPECT_EQ(layout->automatableNames, getParamNamesInGroup(list, Symbol("automatable")));
  EXPECT_EQ(layout->processorStateNames, getParamNamesInGroup(list, Symbol("processor_state")));
  EXPECT_EQ(layout->controllerStateNames, getParamNamesInGroup(list, Symbol("controller_state")));

  // A tree that already holds values of its own keeps those the layout does
  // not describe and gets every described default again.
  ParameterTree used;
  used.useLayout(layout);
  used.setRealValue(Path("osc/pitch"), Value(440.f));
  used.setValueUnprojected(Path("not/described"), Value(3.f));
  used.setAllToDefaults();
  expectSameValues(own, used, layout->names);
  EXPECT_EQ(used.getRealValue(Path("not/described")), Value(3.f));
}

// Values belong to each tree: trees on one layout, also on other threads,
// never see each other's values, and the layout's defaults stay as made.
TEST(ParameterLayout, TreesOnOneLayoutKeepTheirValuesApart)
{
  const std::shared_ptr<const ParameterLayout>& layout = instrumentParameterLayout();
  const Path pitch("osc/pitch");
  const Value defaultPitch = layoutFloatDefault(*layout, pitch);
  ASSERT_EQ(defaultPitch.getType(), Value::kFloat);

  constexpr int kTrees = 4;
  std::vector<ParameterTree> trees(kTrees);
  std::vector<std::thread> threads;
  for (int i = 0; i < kTrees; ++i)
    threads.emplace_back(
        [&, i]
        {
          trees[i].useLayout(layout);
          trees[i].setAllToDefaults();
          for (int round = 0; round < 200; ++round)
            trees[i].setRealValue(pitch, Value(100.f * float(i + 1) + float(round)));
        });
  for (std::thread& t : threads)
    t.join();
  for (int i = 0; i < kTrees; ++i)
    EXPECT_EQ(trees[i].getRealFloatValue(pitch), 100.f * float(i + 1) + 199.f) << i;
  EXPECT_EQ(layoutFloatDefault(*layout, pitch), defaultPitch);
}

// A description the tree adds itself comes first for its name; the other
// names keep the layout's.
TEST(ParameterLayout, OwnDescriptionsComeBeforeTheLayouts)
{
  ParameterTree tree;
  tree.useLayout(instrumentParameterLayout());
  const Path level("out/level");
  const Path voices("input/voices");
  tree.addParameter(ParameterDescription({{"name", Value("out/level")},
                                          {"range", Value{0.f, 100.f}},
                                          {"plaindefault", Value(50.f)}}),
                    level);
  tree.setAllToDefaults();
  EXPECT_FLOAT_EQ(tree.getRealFloatValue(level), 50.f);
  EXPECT_FLOAT_EQ(tree.normalizedToReal(Value(1.f), level), 100.f);
  EXPECT_FLOAT_EQ(tree.getRealFloatValue(voices), 4.f);
  EXPECT_FLOAT_EQ(tree.normalizedToReal(Value(1.f), voices), 8.f);
}

// A tree on the layout keeps each name's value in one place whatever its
// type: the float address handed to the engine stays valid and follows the
// value, names outside the layout and groups above names get places of their
// own, and values set before the layout was chosen are kept.
TEST(ParameterLayout, ValuesOfEveryKindKeepTheirPlace)
{
  const std::shared_ptr<const ParameterLayout>& layout = instrumentParameterLayout();
  const Path pitch("osc/pitch");
  const Path extra("not/described");
  const Path group = Path(firstSymbol(pitch));

  ParameterTree tree;
  tree.setValueUnprojected(extra, Value(3.f));
  tree.setRealValue(pitch, Value(100.f));
  tree.useLayout(layout);
  EXPECT_EQ(tree.getRealValue(extra), Value(3.f));
  EXPECT_EQ(tree.getRealValue(pitch), Value(100.f));
  tree.setAllToDefaults();
  EXPECT_EQ(tree.getRealValue(pitch), layoutFloatDefault(*layout, pitch));
  EXPECT_EQ(tree.getRealValue(extra), Value(3.f));

  const float* real = tree.findRealFloat(pitch);
  const float* normalized = tree.findNormalizedFloat(pitch);
  const float* extraReal = tree.findRealFloat(extra);
  ASSERT_NE(real, nullptr);
  ASSERT_NE(normalized, nullptr);
  ASSERT_NE(extraReal, nullptr);

  struct Case
  {
    const char* what;
    Value value;
  };
  const Case cases[] = {{"a float", Value(220.f)},
                        {"a text", Value("two")},
                        {"a matrix", Value({1.f, 2.f})},
                        {"a blob", Value(std::vector<uint8_t>{1, 2, 3})},
                        {"a float again", Value(-5.f)}};
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    tree.setValueUnprojected(pitch, c.value);
    EXPECT_EQ(tree.getRealValue(pitch), c.value);
    EXPECT_EQ(tree.getNormalizedValue(pitch), c.value);
    EXPECT_EQ(tree.getRealValueType(pitch), c.value.getType());
    EXPECT_TRUE(tree.hasValue(pitch));
    EXPECT_EQ(tree.findRealFloat(pitch), real);
    EXPECT_EQ(*real, c.value.getFloatValue());
    EXPECT_EQ(*normalized, c.value.getFloatValue());
  }

  // Many more names outside the layout move no value.
  for (int i = 0; i < 2000; ++i)
    tree.setValueUnprojected(Path(TextFragment("more/", textUtils::unsignedToText(i))),
                             Value(float(i)));
  EXPECT_EQ(tree.findRealFloat(extra), extraReal);
  EXPECT_EQ(*extraReal, 3.f);
  EXPECT_EQ(tree.getRealValue(Path("more/1999")), Value(1999.f));

  // A group above names is not the first name of the layout.
  EXPECT_FALSE(tree.hasValue(group));
  const Value first = tree.getRealValue(layout->names[0]);
  tree.setValueUnprojected(group, Value(7.f));
  EXPECT_EQ(tree.getRealValue(group), Value(7.f));
  EXPECT_EQ(tree.getRealValue(layout->names[0]), first);

  // Undefined is no value; the address reads 0 and comes back with a value.
  tree.setValueUnprojected(pitch, Value());
  EXPECT_FALSE(tree.hasValue(pitch));
  EXPECT_EQ(tree.findRealFloat(pitch), nullptr);
  EXPECT_EQ(tree.getRealValueType(pitch), Value::kUndefined);
  EXPECT_EQ(*real, 0.f);
  tree.setRealValue(pitch, Value(330.f));
  EXPECT_EQ(tree.findRealFloat(pitch), real);
  EXPECT_EQ(*real, 330.f);

  tree.clearValues();
  for (const Path& name : {pitch, extra, group, layout->names[0]})
  {
    EXPECT_FALSE(tree.hasValue(name));
    EXPECT_EQ(tree.getRealValue(name).getType(), Value::kUndefined);
  }
  EXPECT_EQ(*real, 0.f);
  EXPECT_EQ(*extraReal, 0.f);
}
