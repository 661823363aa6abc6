/*
 * Sorts parameter descriptions into named groups by their boolean flags. paramIsInGroup reads five
 * flags with their defaults and chooses the group's rule by switching on the hash of the group
 * symbol, with groupHash producing the case labels at compile time. getParamNamesInGroup applies
 * this to a whole list and collects the names in list order.
 */
#include "params/ParameterDescription.h"
#include "core/Log.h"

#include <cstdint>

namespace ko
{

namespace
{
// The 12-bit dispatch hash of a literal name, the same function as
// symbolHash, for use in switch labels.
constexpr int groupHash(const char* text)
{
  // The hash runs from the last character to the first: for "ab", h = 98 × 31 = 3038, then (3038 +
  // 97) × 31 = 97185, and 97185 & 0xfff = 2977.
  size_t n = 0;
  while (text[n])
    ++n;
  uint32_t h = 0;
  while (n > 0)
  {
    --n;
    // Bytes above 127 are sign-extended and then wrap when added as unsigned values.
    int32_t c = static_cast<int8_t>(text[n]);
    h = (h + static_cast<uint32_t>(c)) * 31u;
  }
  // Only 12 bits are kept, so the switch matches on the hash alone. Another name with the same
  // hash is handled as the group it collides with, and two case labels with equal hashes would not
  // compile.
  return static_cast<int>(h & 0xfffu);
}

struct FlagKeys
{
  Path controllerParam{"controller_param"};
  Path automatable{"automatable"};
  Path persistent{"persistent"};
  Path lfoable{"lfoable"};
  Path learnable{"learnable"};
  Path name{"name"};
};

const FlagKeys& keys()
{
  // The function-local static is built once on the first call, so the Paths are not rebuilt on
  // every lookup.
  static const FlagKeys k;
  return k;
}
}  // namespace

bool paramIsInGroup(const ParameterDescription& d, Symbol group)
{
  const FlagKeys& k = keys();
  const bool controllerParam = d.getBoolPropertyWithDefault(k.controllerParam, false);
  // Only automatable and persistent default to true. A description with no flags therefore belongs
  // to automatable and processor_state only.
  const bool automatable = d.getBoolPropertyWithDefault(k.automatable, true);
  const bool persistent = d.getBoolPropertyWithDefault(k.persistent, true);
  const bool lfoable = d.getBoolPropertyWithDefault(k.lfoable, false);
  const bool learnable = d.getBoolPropertyWithDefault(k.learnable, false);

  switch (static_cast<int>(symbolHash(group)))
  {
    case groupHash("automatable"):
      return automatable && persistent && !controllerParam;
    case groupHash("processor_state"):
      return persistent && !controllerParam;
    case groupHash("controller_state"):
      return persistent && controllerParam;
    case groupHash("learnable"):
      return learnable;
    case groupHash("lfoable"):
      return lfoable;
    case groupHash("utils_compatible"):
      return learnable || lfoable;
    default:
      // An unknown group is logged and matches no parameter.
      ko::logLine("paramIsInGroup: unknown mode! ");
      return false;
  }
}

Path getParameterName(const ParameterDescription& d)
{
  return Path(d.getTextProperty(keys().name));
}

std::vector<Path> getParamNamesInGroup(const ParameterDescriptionList& list, Symbol group)
{
  std::vector<Path> names;
  for (const auto& d : list)
  {
    // Null entries in the list are skipped rather than dereferenced.
    if (!d)
      continue;
    if (paramIsInGroup(*d, group))
      names.push_back(getParameterName(*d));
  }
  return names;
}

}  // namespace ko
