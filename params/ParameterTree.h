// The parameters of one owner: descriptions, projections, normalized and
// real values, addressed by parameter name ("env/attack"). Descriptions and
// projections either belong to the tree (addParameter) or come from a layout
// that many trees share (useLayout); the values always belong to the tree.
// A name of the layout keeps its values in the slot at its position, so
// that a tree of the instrument's few hundred parameters costs a few
// kilobytes (most values are floats, held as floats).
// One thread at a time uses a tree; trees on several threads may share a
// layout, which they only read. Reading or setting a value that the tree
// already holds allocates nothing.
#pragma once

#include <cstdint>
#include <memory>

#include "core/Path.h"
#include "core/Tree.h"
#include "core/Value.h"
#include "params/ParameterDescription.h"
#include "params/ParameterLayout.h"
#include "params/ParameterProjection.h"

namespace ko
{

class ParameterTree
{
 public:
  ParameterTree() = default;
  ~ParameterTree();
  ParameterTree(const ParameterTree&) = delete;
  ParameterTree& operator=(const ParameterTree&) = delete;
  ParameterTree(ParameterTree&&) = default;
  ParameterTree& operator=(ParameterTree&&) = default;

  // Builds the projection and stores a copy of the description; a
  // description already at that name is replaced. Values are not touched.
  void addParameter(const ParameterDescription& description, Path name);

  // Describes the tree's parameters by the shared layout, without copying
  // it. A description added with addParameter comes first for its name.
  // Values are kept. Call it before handing out value addresses
  // (findRealFloat): the values move.
  void useLayout(std::shared_ptr<const ParameterLayout> layout);
  // The shared layout, or null.
  const ParameterLayout* getLayout() const { return layout_.get(); }

  // Gives every described parameter its default.
  void setAllToDefaults();

  // The default normalized value: "default" (a float, a text, a matrix; the
  // text "blob" and "!BLOB!" + Base64 give blobs), else "plaindefault"
  // converted to normalized, else 0.5 when there is a "range", else undefined.
  Value getDefaultNormalizedValue(Path name);

  // Stores the value as both normalized and real value.
  void setValueUnprojected(Path name, const Value& value);
  void setRealValue(Path name, const Value& value);
  void setNormalizedValue(Path name, const Value& value);

  Value getRealValue(Path name) const;
  Value getNormalizedValue(Path name) const;
  Value::Type getRealValueType(Path name) const;
  float getNormalizedFloatValue(Path name) const;
  float getRealFloatValue(Path name) const;
  // Whether the name holds a value (not undefined).
  bool hasValue(Path name) const;
  // Where the float part (Value::getFloatValue) of the name's value lives,
  // or null while the name holds no value. The address stays the same for
  // the tree's lifetime (useLayout aside), whatever the name is set to later.
  const float* findRealFloat(Path name) const;
  const float* findNormalizedFloat(Path name) const;
  // Forgets every value; addresses handed out read 0.
  void clearValues();
  // Counts the calls that stored or dropped values (any setter, setAllToDefaults,
  // clearValues, useLayout): while it stands still no value has changed, so
  // readers may keep what they read last.
  uint64_t getChangeCount() const { return changeCount_; }

  Value normalizedToRealValue(const Value& value, Path name) const;
  // The interval of real values of a described parameter (normalized 0 and 1
  // taken to real values), or false when they are not finite numbers.
  bool realRange(Path name, float& lo, float& hi) const;
  float normalizedToReal(const Value& value, Path name) const;
  float realToNormalized(const Value& value, Path name) const;

  // The projection of the name; the identity pair when the name has none.
  const ParameterProjection& getProjection(Path name) const;

  // The description of the name, or null. Adds nothing.
  const ParameterDescription* getDescription(Path name) const;

  // The tree's own descriptions and projections (not those of the layout).
  Tree<std::unique_ptr<ParameterDescription>> descriptions;
  Tree<ParameterProjection> projections;

 private:
  // The layout works its defaults out in a tree of its own and keeps them.
  friend std::shared_ptr<const ParameterLayout> makeParameterLayout(ParameterDescriptionList list);

  static constexpr size_t kNoSlot = size_t(-1);

  const ParameterDescription* _ownDescription(Path name) const;
  size_t _findSlot(Path name) const;
  // The value of one form (the float slots and the other values of it).
  Value _valueIn(Path name, const std::deque<float>& floats, const Tree<Value>& others) const;
  size_t _addSlot(Path name);
  // Stores both forms of one value (normalized and real have one type but
  // for floats and undefined).
  void _store(Path name, const Value& normalized, const Value& real);
  // Drops the values of a slot that held no float.
  void _dropOther(Path name, size_t slot);

  std::shared_ptr<const ParameterLayout> layout_;
  ParameterValues values_;
  // Names outside the layout: slot + 1.
  Tree<size_t> extraSlots_;
  uint64_t changeCount_ = 0;
};

// Adds every description of the list, in list order, under its name.
void addParametersToTree(const ParameterDescriptionList& list, ParameterTree& tree);

}  // namespace ko
