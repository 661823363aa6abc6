// Stand-ins for the partials import and transfer while they are not built.

#include "controller/PluginController.h"

namespace Steinberg {
namespace Vst {
namespace ziru {

void PluginController::importPartials() {}

void PluginController::handlePartialsTransfer(Symbol, const Value&) {}

}  // namespace ziru
}  // namespace Vst
}  // namespace Steinberg
