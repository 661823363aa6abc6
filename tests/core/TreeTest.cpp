// Trees, their walk, and property trees.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "support/CountingAllocator.h"
#include "core/PropertyTree.h"
#include "core/Tree.h"

namespace
{
// Collects the slash-joined path of each node the iterator stops at, in walk order; the root never
// appears.
std::vector<std::string> walkPaths(const Tree<Value>& t)
{
  std::vector<std::string> out;
  for (Tree<Value>::const_iterator it(&t); !it.atEnd(); ++it)
    out.push_back(ko::pathToText(it.getCurrentPath(), '/').getText());
  return out;
}

// A block of floats like the processor's signal blocks.
struct Block
{
  // The 16-byte alignment makes Block an over-aligned value type for the tree to hold.
  alignas(16) float samples[64];
};

// Counts destructions through a shared counter, so a test can see when a tree replaces or frees an
// owned object.
struct Tracked
{
  explicit Tracked(int* c) : counter(c) {}
  ~Tracked() { ++*counter; }
  int* counter;
};
}  // namespace

TEST(Tree, ChildrenFollowInterningOrderNotAddingOrder)
{
  // Interned b before a: the children come out b, a.
  const Symbol b("tree_order_b"), a("tree_order_a");
  Tree<Value> t;
  // a is added before b, yet the walk yields b first.
  t.add(ko::Path(a), Value(1.f));
  t.add(ko::Path(b), Value(2.f));
  EXPECT_EQ(walkPaths(t), (std::vector<std::string>{"tree_order_b", "tree_order_a"}));
}

TEST(Tree, AddCreatesIntermediateNodesAndWalkSkipsUndefined)
{
  Tree<Value> t;
  // add returns the node at the full path and creates walk_a on the way with an undefined value.
  Tree<Value>& node = t.add("walk_a/walk_b", Value(1.f));
  EXPECT_EQ(node.value, Value(1.f));
  ASSERT_NE(t.getNode("walk_a"), nullptr);
  EXPECT_EQ(t.getNode("walk_a")->value.getType(), Value::kUndefined);
  EXPECT_EQ(walkPaths(t), (std::vector<std::string>{"walk_a/walk_b"}));

  // A deeper tree: pre-order, undefined nodes skipped but their children walked.
  t.add("walk_a/walk_c/walk_d", Value(2.f));
  t.add("walk_e", Value(3.f));
  // Setting walk_c to an undefined value keeps the node in place, so walk_d below it is still
  // reached.
  t.add("walk_a/walk_c", Value());
  EXPECT_EQ(walkPaths(t),
            (std::vector<std::string>{"walk_a/walk_b", "walk_a/walk_c/walk_d", "walk_e"}));
  Tree<Value>::const_iterator it(&t);
  // A new iterator already stands on the first defined node, walk_a/walk_b, at depth 2, not on the
  // root.
  EXPECT_EQ(it.getDepth(), 2);
  EXPECT_EQ(*it, Value(1.f));

  // Adding twice keeps one node with the later value.
  t.add("walk_e", Value(4.f));
  EXPECT_EQ(walkPaths(t).size(), 3u);
  EXPECT_EQ(t.getNode("walk_e")->value, Value(4.f));
  EXPECT_EQ(t.getNode("walk_missing"), nullptr);
  EXPECT_EQ(t.getNode("walk_a/walk_missing"), nullptr);
}

TEST(Tree, RootValueIsNeverWalked)
{
  Tree<Value> t;
  // An empty path addresses the root itself, so add returns the tree; its value is readable
  // through [] yet the iterator starts at its end.
  Tree<Value>& root = t.add(ko::Path(), Value(7.f));
  EXPECT_EQ(&root, &t);
  EXPECT_EQ(t[ko::Path()], Value(7.f));
  EXPECT_TRUE(Tree<Value>::const_iterator(&t).atEnd());
  const Tree<Value> empty;
  EXPECT_TRUE(Tree<Value>::const_iterator(&empty).atEnd());
}

TEST(Tree, RawStepsVisitEveryPosition)
{
  Tree<Value> t;
  t.add("raw_x/raw_y", Value(1.f));
  Tree<Value>::const_iterator it(&t);
  int steps = 0;
  // Counts the next() calls that return true; the call that returns false leaves the iterator at
  // its end.
  while (it.next())
    ++steps;
  // The walk starts at raw_x/raw_y; then: pass raw_y, leave raw_x, and the
  // step at the end of the root level reports the end.
  EXPECT_EQ(steps, 2);
  EXPECT_TRUE(it.atEnd());
}

TEST(Tree, OtherValueTypes)
{
  // Unique pointers: replacing destroys the old object; null nodes are not walked.
  int destroyed = 0;
  {
    Tree<std::unique_ptr<Tracked>> owners;
    owners.add("own_a/own_b", std::make_unique<Tracked>(&destroyed));
    owners.add("own_a/own_b", std::make_unique<Tracked>(&destroyed));
    EXPECT_EQ(destroyed, 1);
    int visited = 0;
    for (Tree<std::unique_ptr<Tracked>>::const_iterator it(&owners); !it.atEnd(); ++it)
      ++visited;
    EXPECT_EQ(visited, 1);
    EXPECT_EQ(owners["own_c"], nullptr);  // operator[] adds an empty slot
    EXPECT_NE(owners.getNode("own_c"), nullptr);
  }
  // Leaving the scope frees the remaining Tracked together with the tree, bringing the count to 2.
  EXPECT_EQ(destroyed, 2);

  // Positions: findOrAddNode keeps an existing value.
  Tree<size_t> positions;
  // The first call creates the node and its value is then set to 3; the second call finds it and
  // ignores the 9.
  positions.findOrAddNode("pos_a/pos_b", 3).value = 3;
  EXPECT_EQ(positions.findOrAddNode("pos_a/pos_b", 9).value, 3u);
  EXPECT_EQ(positions["pos_a/pos_b"], 3u);

  // Blocks of floats: value-initialised to zeros, walked when not all zero.
  Tree<Block> blocks;
  Block b{};
  b.samples[0] = 0.25f;
  blocks.add("blk_env/blk_attack", b);
  const Tree<Block>* node = blocks.getNode("blk_env/blk_attack");
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->value.samples[0], 0.25f);
  // The intermediate blk_env node holds a zero-filled Block, and the walk counts only the one
  // non-zero block.
  EXPECT_EQ(blocks.getNode("blk_env")->value.samples[0], 0.f);
  int visited = 0;
  for (Tree<Block>::const_iterator it(&blocks); !it.atEnd(); ++it)
    ++visited;
  EXPECT_EQ(visited, 1);
}

// Lookups of present and missing paths, including property getters with defaults, must make no
// heap allocations.
TEST(Tree, LookupsDoNotAllocate)
{
  Tree<Block> blocks;
  Block zero{};
  const ko::Path present("noalloc_env/noalloc_attack"), missing("noalloc_env/noalloc_none");
  blocks.add(present, zero);
  Tree<Value> values;
  values.add(present, Value(1.f));
  const ko::PropertyTree props{{present, Value(2.f)}};

  // The meter is created only after all the trees are built, so it counts nothing but the lookups
  // below.
  ko::test::ThreadAllocationCounter meter;
  EXPECT_NE(blocks.getNode(present), nullptr);
  EXPECT_EQ(blocks.getNode(missing), nullptr);
  EXPECT_NE(values.getValuePtr(present), nullptr);
  EXPECT_EQ(props.getFloatProperty(present), 2.f);
  EXPECT_TRUE(props.getBoolPropertyWithDefault(missing, true));
  EXPECT_EQ(meter.figures().calls, 0u);
}

TEST(Tree, CopiesAreDeep)
{
  Tree<Value> a;
  a.add("deep_a/deep_b", Value("x"));
  // Changing b's value leaves a's untouched, so the copy owns separate nodes.
  Tree<Value> b = a;
  b.add("deep_a/deep_b", Value("y"));
  EXPECT_EQ(a.getNode("deep_a/deep_b")->value, Value("x"));
  EXPECT_EQ(b.getNode("deep_a/deep_b")->value, Value("y"));
}

TEST(PropertyTree, ListAndGetters)
{
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const ko::PropertyTree p{{"prop_x", 1.f},
                           {"prop_x", 2.f},
                           {"prop_text", "hello"},
                           {"prop_zero", 0.f},
                           {"prop_nan", nan},
                           {"prop_neg", -2.f},
                           {"prop_big", 3e9f},
                           {"prop_rect", {1.f, 2.f, 3.f, 4.f}},
                           {"prop_u", Value(uint32_t(5))},
                           {"prop_group/prop_inner", 7.9f}};

  EXPECT_EQ(p.getProperty("prop_x"), Value(2.f));  // a name given twice keeps the later value
  EXPECT_EQ(p.getProperty("prop_absent").getType(), Value::kUndefined);
  EXPECT_EQ(p.getProperty(ko::Path()).getType(), Value::kUndefined);
  // hasProperty is true for prop_group, a node that only holds a child.
  EXPECT_TRUE(p.hasProperty("prop_group"));
  EXPECT_FALSE(p.hasProperty("prop_absent"));

  EXPECT_EQ(p.getTextProperty("prop_text"), ko::TextFragment("hello"));
  // A value of another type gives an empty text from the plain getter and the default from the
  // WithDefault form.
  EXPECT_EQ(p.getTextProperty("prop_x").byteLength(), 0u);
  EXPECT_EQ(p.getTextPropertyWithDefault("prop_x", "d"), ko::TextFragment("d"));
  EXPECT_EQ(p.getTextPropertyWithDefault("prop_text", "d"), ko::TextFragment("hello"));

  struct BoolCase
  {
    const char* path;
    bool withDefaultTrue, withDefaultFalse, plain;
  };
  // A negative float reads true, while zero and NaN read false whatever the default. Text, an
  // unsigned integer and a missing path give the default, or false from the plain getter.
  const std::vector<BoolCase> bools = {
      {"prop_absent", true, false, false}, {"prop_text", true, false, false},
      {"prop_zero", false, false, false},  {"prop_nan", false, false, false},
      {"prop_neg", true, true, true},      {"prop_u", true, false, false},
  };
  for (const BoolCase& c : bools)
  {
    EXPECT_EQ(p.getBoolPropertyWithDefault(c.path, true), c.withDefaultTrue) << c.path;
    EXPECT_EQ(p.getBoolPropertyWithDefault(c.path, false), c.withDefaultFalse) << c.path;
    EXPECT_EQ(p.getBoolProperty(c.path), c.plain) << c.path;
  }

  EXPECT_EQ(p.getFloatProperty("prop_absent"), 0.f);
  EXPECT_EQ(p.getFloatPropertyWithDefault("prop_text", 0.5f), 0.5f);
  // Float to int truncates 7.9 to 7, turns NaN into 0 and clamps 3e9 to the largest int.
  EXPECT_EQ(p.getIntProperty("prop_group/prop_inner"), 7);
  EXPECT_EQ(p.getIntProperty("prop_nan"), 0);
  EXPECT_EQ(p.getIntProperty("prop_big"), std::numeric_limits<int>::max());
  EXPECT_EQ(p.getIntPropertyWithDefault("prop_text", 3), 3);
  EXPECT_EQ(p.getIntPropertyWithDefault("prop_neg", 3), -2);

  // A matrix property gives its matrix; a value of another type gives kNullMatrix, or the given
  // default.
  EXPECT_EQ(p.getMatrixProperty("prop_rect"), (Matrix{1, 2, 3, 4}));
  EXPECT_EQ(p.getMatrixProperty("prop_x"), kNullMatrix);
  EXPECT_EQ(p.getMatrixPropertyWithDefault("prop_x", Matrix{9, 9}), (Matrix{9, 9}));

  ko::PropertyTree q;
  // setProperty creates the intermediate prop_set node, and an empty path sets the root's own
  // value.
  q.setProperty("prop_set/prop_deep", Value("v"));
  EXPECT_EQ(q.getTextProperty("prop_set/prop_deep"), ko::TextFragment("v"));
  q.setProperty(ko::Path(), Value(1.f));
  EXPECT_EQ(q.getProperty(ko::Path()), Value(1.f));
}
