// What every parameter tree of one parameter list shares: the descriptions,
// their names as paths, their positions, projections and default values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/Path.h"
#include "core/Tree.h"
#include "core/Value.h"
#include "params/ParameterDescription.h"
#include "params/ParameterProjection.h"

namespace ko
{

// Parameter values by slot. Slot i below the layout's size belongs to the
// layout's name i; names outside the layout take slots after those. A float
// is kept as a float; any other value sits in the trees beside, by name,
// with its float part (Value::getFloatValue) copied into the float slots.
// std::deque keeps every slot at its address while slots are added, so the
// audio thread may read through pointers to them.
struct ParameterValues
{
  enum Kind : uint8_t
  {
    kNone = 0,
    kFloat = 1,
    kOther = 2
  };
  std::deque<float> normalized;
  std::deque<float> real;
  std::deque<uint8_t> kinds;
  Tree<Value> otherNormalized;
  Tree<Value> otherReal;
};

// Immutable once made: trees and threads share one through a
// std::shared_ptr<const ParameterLayout> and only read it (const member
// functions of the trees, descriptions and projections read and never
// write), so any thread may use it without a lock.
struct ParameterLayout
{
  // In list order; a position is an index into descriptions and names.
  ParameterDescriptionList descriptions;
  std::vector<Path> names;
  // Name to position; of two descriptions with one name the later counts.
  Tree<size_t> positions;
  Tree<const ParameterDescription*> descriptionsByName;
  Tree<ParameterProjection> projections;
  // Every described parameter at its default, as setAllToDefaults sets it.
  ParameterValues defaults;
  // By position: the interval of real values (ParameterTree::realRange), or
  // lo > hi for none.
  std::vector<Interval> realRanges;
  // The names of the groups a plug-in side needs, in list order.
  std::vector<Path> automatableNames;
  // Name to position in automatableNames (the host's parameter id).
  Tree<size_t> automatableIndex;
  std::vector<Path> processorStateNames;
  std::vector<Path> controllerStateNames;

  // Name texts ("env/attack") to positions, so that a name read as text
  // (a state record) is found without being parsed again.
  std::map<std::string, size_t, std::less<>> positionsByText;

  // The position of the name, or null.
  const size_t* findPosition(Path name) const { return positions.getValuePtr(name); }
  // The position whose name is exactly this one (not a group above names),
  // or size_t(-1).
  size_t findExactPosition(Path name) const
  {
    const size_t* p = positions.getValuePtr(name);
    return p && *p < names.size() && names[*p] == name ? *p : size_t(-1);
  }
  // The name whose description has exactly this "name" text, or null.
  const Path* findName(std::string_view text) const
  {
    const auto it = positionsByText.find(text);
    return it != positionsByText.end() ? &names[it->second] : nullptr;
  }
};

// Makes the layout of a list: parses every name once, builds every
// projection and works out every default.
std::shared_ptr<const ParameterLayout> makeParameterLayout(ParameterDescriptionList list);

// The instrument's own layout (buildParameterDescriptions), made on first use
// from any thread and shared by every instance of the process.
const std::shared_ptr<const ParameterLayout>& instrumentParameterLayout();

}  // namespace ko
