/*
 * Tests how paramIsInGroup and getParamNamesInGroup place parameter descriptions in six named
 * groups. One table turns flag combinations into a string of 0s and 1s and compares it to the
 * expected membership. Another test pins the symbolHash of each group name. A third checks that an
 * unknown group prints one line per description. The last checks that names come back in list
 * order.
 */
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "params/ParameterDescription.h"

using namespace ko;

namespace
{
const char* const kGroups[] = {"automatable", "processor_state", "controller_state",
                               "learnable",   "lfoable",         "utils_compatible"};

// Membership of a description in the six groups, as a string of 0s and 1s.
std::string membership(const ParameterDescription& d)
{
  // Characters follow kGroups order, so "110000" reads as automatable and processor_state only.
  std::string s;
  for (const char* g : kGroups)
    s += paramIsInGroup(d, Symbol(g)) ? '1' : '0';
  return s;
}
}  // namespace

TEST(ParameterGroups, FlagsDecideMembership)
{
  struct Case
  {
    const char* label;
    ParameterDescription description;
    const char* expected;  // automatable, processor, controller, learnable, lfoable, utils
  };
  // In these rows, no flags gives automatable and processor_state. controller_param swaps both for
  // controller_state, and persistent false clears all three. lfoable and learnable each also set
  // utils_compatible. A text flag is ignored and a NaN flag reads as false.
  const Case cases[] = {
      {"empty", {}, "110000"},
      {"not automatable", {{"automatable", false}}, "010000"},
      {"controller parameter", {{"controller_param", true}}, "001000"},
      {"controller parameter, not persistent",
       {{"controller_param", true}, {"persistent", false}},
       "000000"},
      {"not persistent", {{"persistent", false}, {"lfoable", true}}, "000011"},
      {"lfoable only", {{"lfoable", true}}, "110011"},
      {"learnable only", {{"learnable", 1.f}}, "110101"},
      {"a text flag counts as absent", {{"controller_param", "true"}}, "110000"},
      {"NaN is off", {{"automatable", std::nanf("")}}, "010000"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(membership(c.description), c.expected) << c.label;
}

// These pin the hashes the group names are matched on, so a change to symbolHash or to a group
// name fails here first.
TEST(ParameterGroups, GroupNamesDispatchOnTheirHash)
{
  EXPECT_EQ(symbolHash(Symbol("automatable")), 2165u);
  EXPECT_EQ(symbolHash(Symbol("processor_state")), 2396u);
  EXPECT_EQ(symbolHash(Symbol("controller_state")), 494u);
  EXPECT_EQ(symbolHash(Symbol("learnable")), 674u);
  EXPECT_EQ(symbolHash(Symbol("lfoable")), 2385u);
  EXPECT_EQ(symbolHash(Symbol("utils_compatible")), 2274u);
}

TEST(ParameterGroups, UnknownGroupWritesOncePerDescription)
{
  ParameterDescriptionList empty;
  testing::internal::CaptureStdout();
  // An empty list never reaches the group check, so nothing is printed.
  EXPECT_TRUE(getParamNamesInGroup(empty, Symbol("no_such_group")).empty());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

  ParameterDescriptionList three;
  for (const char* n : {"a", "b/c", "d"})
    three.push_back(std::make_unique<ParameterDescription>(ParameterDescription{{"name", n}}));
  testing::internal::CaptureStdout();
  EXPECT_TRUE(getParamNamesInGroup(three, Symbol("no_such_group")).empty());
  const std::string line = "paramIsInGroup: unknown mode! \n";
  // The message comes once per description, three times here, even though no description matches.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), line + line + line);
}

TEST(ParameterGroups, NamesComeInListOrderNotSymbolOrder)
{
  // Intern the names in reverse first, so symbol order and list order differ.
  for (const char* n : {"zz/third", "mm/second", "aa/first"})
    (void)Path(n);
  ParameterDescriptionList list;
  for (const char* n : {"aa/first", "mm/second", "zz/third"})
    list.push_back(std::make_unique<ParameterDescription>(ParameterDescription{{"name", n}}));
  // Because of controller_param, "hidden" is left out of automatable, leaving four names.
  list.push_back(std::make_unique<ParameterDescription>(
      ParameterDescription{{"name", "hidden"}, {"controller_param", true}}));
  list.push_back(std::make_unique<ParameterDescription>());  // no name: the empty path

  const std::vector<Path> names = getParamNamesInGroup(list, Symbol("automatable"));
  ASSERT_EQ(names.size(), 4u);
  EXPECT_EQ(names[0], Path("aa/first"));
  EXPECT_EQ(names[1], Path("mm/second"));
  EXPECT_EQ(names[2], Path("zz/third"));
  // The unnamed description still counts and comes back as the empty Path, last as in the list.
  EXPECT_EQ(names[3], Path());
}
