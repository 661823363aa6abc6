// JSON documents read into trees of values.
#include <gtest/gtest.h>

#include <cjson/cJSON.h>

#include <cstring>
#include <limits>
#include <string>

#include "core/ValueTreeBinary.h"

namespace
{
// Passes the string's bytes with an explicit size, so the parser gets a length instead of relying
// on a terminating zero.
Tree<Value> fromJson(const std::string& text)
{
  return jsonTextToValueTree(text.data(), text.size());
}

// Returns a default Value when the path names no node, so a check on a missing path fails as a
// mismatch instead of dereferencing null.
Value at(const Tree<Value>& t, const char* path)
{
  const Tree<Value>* node = t.getNode(path);
  return node ? node->value : Value();
}
}  // namespace

TEST(JsonTree, ItemsBecomeValues)
{
  const Tree<Value> t = fromJson(
      R"({"a": 1.5, "b": "x", "c": [true, "y"], "d": "!BLOB!AAEC", "e": {"f/g": 2, "h": null},)"
      R"( "big": 1e300, "i": [[1, 2], [3]]})");
  EXPECT_EQ(at(t, "a"), Value(1.5f));
  EXPECT_EQ(at(t, "b"), Value("x"));
  EXPECT_EQ(at(t, "c/1"), Value("y"));
  EXPECT_EQ(t.getNode("c/0"), nullptr);  // true takes index 0 and adds nothing
  const uint8_t blob[] = {0, 1, 2};
  EXPECT_EQ(at(t, "d"), Value(blob, 3));
  EXPECT_EQ(at(t, "e/f/g"), Value(2.f));  // a key holding "/" gives levels
  // A JSON null produces no node at all.
  EXPECT_EQ(t.getNode("e/h"), nullptr);
  // 1e300 is beyond the float range, and the test expects it to come out as positive infinity.
  EXPECT_EQ(at(t, "big").getFloatValue(), std::numeric_limits<float>::infinity());
  EXPECT_EQ(at(t, "i/0/1"), Value(2.f));
  EXPECT_EQ(at(t, "i/1/0"), Value(3.f));
}

TEST(JsonTree, PrefixTargetAndBadDocuments)
{
  cJSON* doc = cJSON_Parse(R"({"k": 4})");
  ASSERT_NE(doc, nullptr);
  Tree<Value> target;
  target.add("json_kept", Value(1.f));
  // The items land in target, as the last check shows, and the returned tree also carries target's
  // earlier entry json_kept.
  const Tree<Value> copy = jsonItemsToValueTree(doc->child, target, false, ko::Path("json_pre"));
  // The document is deleted before the checks, and both trees still read 4 afterwards.
  cJSON_Delete(doc);
  EXPECT_EQ(at(copy, "json_pre/k"), Value(4.f));
  EXPECT_EQ(at(copy, "json_kept"), Value(1.f));
  EXPECT_EQ(at(target, "json_pre/k"), Value(4.f));

  // A truncated object, a top-level array, non-JSON text and empty text each give a tree with no
  // children.
  for (const char* bad : {"", "{", "[1, 2]", "nonsense", "{\"a\": }"})
  {
    const Tree<Value> t = fromJson(bad);
    EXPECT_TRUE(t.children.empty()) << bad;
  }
  // A null pointer with zero length also gives an empty tree.
  EXPECT_TRUE(jsonTextToValueTree(nullptr, 0).children.empty());
}
