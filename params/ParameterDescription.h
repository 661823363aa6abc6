// Parameter descriptions, description lists and parameter groups.
// One thread per list or description; building them allocates.
#pragma once

#include <memory>
#include <vector>

#include "core/Path.h"
#include "core/PropertyTree.h"
#include "core/Symbol.h"

namespace ko
{

// The description of one parameter: named properties such as "name",
// "range", "default", "plaindefault", "units", "listitems" and the flags
// "automatable", "persistent", "controller_param", "lfoable", "learnable".
class ParameterDescription : public PropertyTree
{
 public:
  using PropertyTree::PropertyTree;
  ParameterDescription() = default;
  explicit ParameterDescription(const PropertyTree& p) : PropertyTree(p) {}
};

// The ordered list of descriptions. Its order is the order of host parameter
// ids (positions in the "automatable" group) and of the component state.
using ParameterDescriptionList = std::vector<std::unique_ptr<ParameterDescription>>;

// True when the description belongs to the group: "automatable",
// "processor_state", "controller_state", "learnable", "lfoable" or
// "utils_compatible". Any other group writes a message and gives false.
bool paramIsInGroup(const ParameterDescription& description, Symbol group);

// The names of the members of a group, in list order.
std::vector<Path> getParamNamesInGroup(const ParameterDescriptionList& list, Symbol group);

// The parameter's name as a path, made from its "name" text.
Path getParameterName(const ParameterDescription& description);

}  // namespace ko
