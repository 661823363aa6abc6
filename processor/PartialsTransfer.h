#pragma once
// The partials set as the fixed message sequence from which the controller
// rebuilds its copy. Main thread; allocates host messages.

#include "processor/ControllerOutlet.h"

#include "partials/ZiruPartials.h"

namespace Steinberg
{
namespace Vst
{
namespace ziru
{

// The whole set; a null set sends "set_prop/partials_found" 0 only.
void sendPartials(ControllerOutlet& outlet, const ZiruPartials* set);

}  // namespace ziru
}  // namespace Vst
}  // namespace Steinberg
