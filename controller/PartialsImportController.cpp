// The edit controller's partials import and the partials transfer from the
// processor, run by ko::PartialsImport on the controller's members.

#include "controller/PartialsImport.h"
#include "controller/PatchesOfController.h"
#include "controller/PluginController.h"

namespace Steinberg
{
namespace Vst
{
namespace ziru
{

namespace
{

ko::PartialsImport partialsImportOf(PluginController& c)
{
  return ko::PartialsImport(c.partials, c.partialsFound, c.fileCollections, controllerHooks(c));
}

}  // namespace

void PluginController::importPartials()
{
  partialsImportOf(*this).importPartials();
}

void PluginController::handlePartialsTransfer(Symbol verb, const Value& value)
{
  partialsImportOf(*this).handleMessage(Message(ko::Path(ko::Path("do"), ko::Path(verb)), value));
}

}  // namespace ziru
}  // namespace Vst
}  // namespace Steinberg
