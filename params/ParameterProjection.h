// The pair of mappings between a parameter's normalized and real values.
// Read-only once made: any thread; mapping a value allocates nothing.
#pragma once

#include "core/PropertyTree.h"
#include "params/Projections.h"

namespace ko
{

struct ParameterProjection
{
  Projection normToReal{projections::identity};
  Projection realToNorm{projections::identity};
};

// Builds the mappings from a description's "units", "listitems", "log",
// "bisquare", "range" and "offset". Every description, also an empty one,
// gives a projection whose two mappings are callable.
ParameterProjection createParameterProjection(const PropertyTree& description);

}  // namespace ko
