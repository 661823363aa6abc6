#pragma once
// The ways out of the edit controller that the patch and partials
// operations use, bound to one controller.

#include "controller/PatchHooks.h"

namespace Steinberg
{
namespace Vst
{
namespace ziru
{

class PluginController;

ko::ControllerHooks controllerHooks(PluginController& controller);

}  // namespace ziru
}  // namespace Vst
}  // namespace Steinberg
