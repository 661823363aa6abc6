/*
 * Finds an embedded resource by exact name by scanning the build-order table; a null name or no
 * match returns null.
 */
#include "resources/EmbeddedResources.h"

#include <cstring>

namespace ko
{
const EmbeddedResource* findEmbeddedResource(const char* name)
{
  if (name == nullptr)
    return nullptr;
  size_t count = 0;
  const EmbeddedResource* table = embeddedResources(&count);
  for (size_t i = 0; i < count; ++i)
    if (std::strcmp(table[i].name, name) == 0)
      return &table[i];
  return nullptr;
}
}  // namespace ko
