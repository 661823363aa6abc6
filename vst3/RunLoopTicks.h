#pragma once
// The host's run loop (Linux::IRunLoop) as the timer service's tick source:
// it calls the service every 16 ms on the main thread through a timer
// handler of ours. Main thread only.

#include "core/Timers.h"

namespace Steinberg
{
class FUnknown;
namespace Linux
{
class IRunLoop;
}
namespace Vst
{
namespace ziru
{

// Attaches the run loop to the service; the run loop is referenced (addRef)
// while attached. Several views may attach theirs: see
// Timers::attachTickSource.
void attachRunLoop(Timers& service, Linux::IRunLoop* runLoop);
void detachRunLoop(Timers& service, Linux::IRunLoop* runLoop);
// Attaches the run loop that an IPlugFrame or a host context offers, if any;
// returns it (for detachRunLoop) or null.
Linux::IRunLoop* attachRunLoopOf(Timers& service, FUnknown* frameOrContext);

}  // namespace ziru
}  // namespace Vst
}  // namespace Steinberg
