// The stages' binding tables against the parameter list: a path that names
// no parameter, or a block binding on a parameter no modulator writes, would
// leave a stage reading zeros without a word.

#include "processor/engine/Engine.h"

#include "core/Path.h"
#include "params/ParameterDescription.h"
#include "params/ParameterList.h"
#include "params/ParameterTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace ko
{
namespace
{

struct Named
{
  std::string path;
  BindingKind kind;
};

template <typename Record, size_t N>
void collect(const ParamBinding<Record> (&table)[N], std::vector<Named>& out)
{
  for (const ParamBinding<Record>& b : table)
    out.push_back({b.path, b.kind});
}

TEST(ParamBindingTest, EveryBindingNamesAParameterOfTheRightKind)
{
  std::vector<Named> all;
  collect(kEngineBindings, all);
  VoiceStages::forEach([&](auto stage) { collect(decltype(stage)::Type::kBindings, all); });

  ParameterDescriptionList descriptions;
  buildParameterDescriptions(descriptions);
  ParameterTree tree;
  addParametersToTree(descriptions, tree);
  tree.setAllToDefaults();
  std::set<std::string> modulated;
  for (const Path& p : getParamNamesInGroup(descriptions, Symbol("utils_compatible")))
    modulated.insert(pathToText(p).getText());

  std::set<std::string> seen;
  for (const Named& n : all)
  {
    SCOPED_TRACE(n.path);
    EXPECT_TRUE(seen.insert(n.path).second) << "bound twice";
    EXPECT_TRUE(tree.hasValue(Path(n.path.c_str())));
    if (n.kind != BindingKind::kReal)
    {
      EXPECT_EQ(modulated.count(n.path), 1u) << "a block no modulator writes";
    }
  }
}

// The stages read these list parameters as item numbers: each enum names as
// many items as its parameter has, so an item added to the list without a
// name in the stage fails here.
TEST(ParamBindingTest, ListEnumsNameEveryItemOfTheirParameter)
{
  ParameterDescriptionList descriptions;
  buildParameterDescriptions(descriptions);
  ParameterTree tree;
  addParametersToTree(descriptions, tree);
  const struct
  {
    const char* path;
    int count;
  } cases[] = {
      {"res/mode", kResonatorModes},   {"pulses/amp1", kPulseAmpModes},
      {"pulses/amp2", kPulseAmpModes}, {"env/scale", kEnvScales},
      {"pulses/shape", kPulseWindows}, {"space/home", kSpaceHomes},
      {"space/plane", kSpacePlanes},   {"space/field", kSpaceFields},
      {"space/far", kSpaceFars},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.path);
    const ParameterDescription* d = tree.getDescription(Path(c.path));
    ASSERT_NE(d, nullptr);
    const std::string items = d->getTextProperty("listitems").getText();
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(std::count(items.begin(), items.end(), '/') + 1, c.count) << items;
  }
}

// The copy before each vector brings the tree's values and the blocks' first
// samples into the records, and a block binding points at the block itself.
TEST(ParamBindingTest, CopyFillsTheRecordsFromTreeAndBlocks)
{
  struct Record
  {
    float real = -1.f;
    float start = -1.f;
    float missing = -1.f;
    const SignalBlock* block = nullptr;
  };
  static constexpr ParamBinding<Record> kTable[] = {
      bindReal("gates/lopass", &Record::real),
      bindBlockStart("gates/level", &Record::start),
      bindReal("no/such_parameter", &Record::missing),
      bindBlock("gates/decay", &Record::block),
  };
  ParameterDescriptionList descriptions;
  buildParameterDescriptions(descriptions);
  ParameterTree tree;
  addParametersToTree(descriptions, tree);
  tree.setAllToDefaults();
  Tree<SignalBlock> blocks;
  Record record;
  ResolvedBindings bindings(tree, blocks);
  bindings.add(kTable, record);
  SignalBlock& level = blocks.findOrAddNode(Path("gates/level")).value;
  EXPECT_EQ(record.block, &blocks.findOrAddNode(Path("gates/decay")).value);

  tree.setRealValue(Path("gates/lopass"), Value(1.f));
  level[0] = 0.25f;
  level[1] = 0.5f;
  bindings.copy();
  EXPECT_EQ(record.real, 1.f);
  EXPECT_EQ(record.start, 0.25f);
  EXPECT_EQ(record.missing, 0.f);
}

}  // namespace
}  // namespace ko
