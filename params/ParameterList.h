// The instrument's parameter list.
// Any thread, into a list of the caller's; allocates.
#pragma once

#include "params/ParameterDescription.h"

namespace ko
{

// Appends every parameter description of the instrument, in its fixed order,
// to the given list: the written-out sections from "bypass" to "out", the LFO
// parameters of every lfoable parameter, the learn parameters of every
// learnable parameter, the controller settings and the marker "final_param".
void buildParameterDescriptions(ParameterDescriptionList& list);

}  // namespace ko
