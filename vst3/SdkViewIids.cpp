// The identifiers of the SDK's view interfaces, which its headers declare
// and none of its sources we build defines: once, in the SDK's own library,
// for the SDK's view classes, the editor and the hosts' tools alike.

#include "pluginterfaces/gui/iplugview.h"

namespace Steinberg
{
DEF_CLASS_IID(IPlugView)
DEF_CLASS_IID(IPlugFrame)
}  // namespace Steinberg
