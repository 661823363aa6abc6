// The editor's resource files, embedded at build time: the two faces of the
// panel font, the paper background, the two colour ramps and the icons.
// Constant data: any thread; nothing allocates.
#pragma once

#include <cstddef>

namespace ko
{
struct EmbeddedResource
{
  const char* name;
  const unsigned char* data;  // followed by one zero byte that size leaves out
  size_t size;
};

// Every resource, in build order.
const EmbeddedResource* embeddedResources(size_t* count);
// The resource of that name, or null.
const EmbeddedResource* findEmbeddedResource(const char* name);
}  // namespace ko
