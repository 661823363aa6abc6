#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "params/ParameterLayout.h"
#include "params/ParameterList.h"
#include "params/ParameterTree.h"

using namespace ko;

namespace
{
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
  const Value defaultPitch = layout->defaultRealValue(pitch);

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
  EXPECT_EQ(layout->defaultRealValue(pitch), defaultPitch);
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
