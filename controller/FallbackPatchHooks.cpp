// Stand-ins for the patch operations while they are not built: nothing is
// saved or loaded, and the values the host hands over count as saved.

#include "controller/PluginController.h"

#include "core/ValueTreeBinary.h"

namespace Steinberg {
namespace Vst {
namespace ziru {

std::vector<uint8_t> PluginController::getPatchAsBinary() { return {}; }

ko::TextFragment PluginController::getPatchHeaderText(uint32_t) { return ko::TextFragment(); }

bool PluginController::setPatchFromBinary(const std::vector<uint8_t>&) { return false; }

bool PluginController::loadPatchFromFile(const ko::TextFragment&) { return false; }

void PluginController::updateUnsavedChanges()
{
  {
    auto lock = lockParams();
    savedPatch.clear();
    for (const ko::Path& name : processorStateParamNames)
    {
      const Value v = paramTree.getNormalizedValue(name);
      if (v.getType() != Value::kUndefined)
        savedPatch[name] = v;
    }
    paramTree.setValueUnprojected(ko::Path("unsaved_changes"), Value(0.f));
  }
  sendParamToView(ko::Path("unsaved_changes"));
}

ko::Path PluginController::incrementPathVersion(ko::Path name) { return name; }

FileTree* PluginController::updateCollection(ko::Path) { return nullptr; }

void PluginController::handlePatchVerb(Symbol) {}

}  // namespace ziru
}  // namespace Vst
}  // namespace Steinberg
