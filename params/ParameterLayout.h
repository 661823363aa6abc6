// What every parameter tree of one parameter list shares: the descriptions,
// their names as paths, their positions, projections and default values.
#pragma once

#include <cstddef>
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
  Tree<Value> defaultNormalizedValues;
  Tree<Value> defaultRealValues;
  // The names of the groups a plug-in side needs, in list order.
  std::vector<Path> automatableNames;
  std::vector<Path> processorStateNames;
  std::vector<Path> controllerStateNames;

  // Name texts ("env/attack") to positions, so that a name read as text
  // (a state record) is found without being parsed again.
  std::map<std::string, size_t, std::less<>> positionsByText;

  // The position of the name, or null.
  const size_t* findPosition(Path name) const { return positions.getValuePtr(name); }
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
