/*
 * Reads typed properties out of a Tree<Value> addressed by paths. Every getter goes through
 * getPropertyRef, which gives the node's Value or one shared undefined Value, so a missing path
 * costs no allocation. The plain getters convert whatever the Value holds, while the WithDefault
 * getters first check the type and return the default on any other type. Integer getters truncate
 * through floatToIntTowardZero, so NaN gives 0 and floats beyond int32 give the nearer int limit.
 */
#include "core/PropertyTree.h"

#include "core/Geometry.h"

namespace ko
{
namespace
{
// Function-local, so getters work during static initialisation of other files.
const Value& undefinedValue()
{
  static const Value v;
  return v;
}
}  // namespace

PropertyTree::PropertyTree(std::initializer_list<NamedValue> values)
{
  for (const NamedValue& nv : values)
    properties.add(nv.name, nv.value);
}

const Value& PropertyTree::getPropertyRef(Path p) const
{
  const Tree<Value>* node = properties.getNode(p);
  // getNode gives null when any element of the path has no node, and the shared undefined Value
  // then stands in.
  return node ? node->value : undefinedValue();
}

Value PropertyTree::getProperty(Path p) const
{
  return getPropertyRef(p);
}

TextFragment PropertyTree::getTextProperty(Path p) const
{
  return getPropertyRef(p).getTextValue();
}

TextFragment PropertyTree::getTextPropertyWithDefault(Path p, const TextFragment& defaultText) const
{
  const Value& v = getPropertyRef(p);
  return v.getType() == Value::kText ? v.getTextValue() : defaultText;
}

float PropertyTree::getFloatProperty(Path p) const
{
  return getPropertyRef(p).getFloatValue();
}

float PropertyTree::getFloatPropertyWithDefault(Path p, float defaultValue) const
{
  const Value& v = getPropertyRef(p);
  return v.getType() == Value::kFloat ? v.getFloatValue() : defaultValue;
}

int PropertyTree::getIntProperty(Path p) const
{
  return floatToIntTowardZero(getPropertyRef(p).getFloatValue());
}

int PropertyTree::getIntPropertyWithDefault(Path p, int defaultValue) const
{
  const Value& v = getPropertyRef(p);
  return v.getType() == Value::kFloat ? floatToIntTowardZero(v.getFloatValue()) : defaultValue;
}

bool PropertyTree::getBoolProperty(Path p) const
{
  const float f = getPropertyRef(p).getFloatValue();
  // Two comparisons rather than f != 0 so that NaN, for which both are false, reads as false.
  return f > 0.f || f < 0.f;
}

bool PropertyTree::getBoolPropertyWithDefault(Path p, bool defaultValue) const
{
  const Value& v = getPropertyRef(p);
  if (v.getType() != Value::kFloat)
    return defaultValue;
  const float f = v.getFloatValue();
  return f > 0.f || f < 0.f;
}

Matrix PropertyTree::getMatrixProperty(Path p) const
{
  return getPropertyRef(p).getMatrixValue();
}

Matrix PropertyTree::getMatrixPropertyWithDefault(Path p, const Matrix& defaultMatrix) const
{
  const Value& v = getPropertyRef(p);
  return v.getType() == Value::kMatrix ? v.getMatrixValue() : defaultMatrix;
}
}  // namespace ko
