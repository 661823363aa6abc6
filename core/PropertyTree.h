// Named properties: a Tree<Value> keyed by paths, with typed getters that fall
// back to a default when a property is missing or holds another type.
// One thread per tree; adding a property allocates, reading one does not.
#pragma once

#include <initializer_list>

#include "core/Matrix.h"
#include "core/Path.h"
#include "core/TextFragment.h"
#include "core/Tree.h"
#include "core/Value.h"

namespace ko
{
// The element of the initializer lists that build property trees.
struct NamedValue
{
  Path name;
  Value value;
};

class PropertyTree
{
 public:
  PropertyTree() = default;
  // Each element added in list order; a name given twice keeps the later value.
  PropertyTree(std::initializer_list<NamedValue> values);

  // Sets the property, creating missing nodes.
  void setProperty(Path p, const Value& v) { properties.add(p, v); }

  // True when a node exists at the path (whatever it holds).
  bool hasProperty(Path p) const { return properties.getNode(p) != nullptr; }

  // A copy of the Value at the path; undefined when absent.
  Value getProperty(Path p) const;
  // The Value at the path, or a shared undefined Value; no copy is made.
  const Value& getPropertyRef(Path p) const;

  TextFragment getTextProperty(Path p) const;
  TextFragment getTextPropertyWithDefault(Path p, const TextFragment& defaultText) const;
  // The float member whatever the type; 0 when absent.
  float getFloatProperty(Path p) const;
  float getFloatPropertyWithDefault(Path p, float defaultValue) const;
  // The float member truncated toward zero (NaN gives 0, out-of-range floats the
  // int limits); 0 when absent.
  int getIntProperty(Path p) const;
  int getIntPropertyWithDefault(Path p, int defaultValue) const;
  // True when the float member is non-zero and not NaN; false when absent.
  bool getBoolProperty(Path p) const;
  // For a float Value: non-zero and not NaN; otherwise the default.
  bool getBoolPropertyWithDefault(Path p, bool defaultValue) const;
  Matrix getMatrixProperty(Path p) const;
  Matrix getMatrixPropertyWithDefault(Path p, const Matrix& defaultMatrix) const;

  Tree<Value> properties;
};
}  // namespace ko
