// The edit controller's patch operations: each runs ko::Patches on the
// controller's parameter tree, saved snapshot and file collections.

#include "controller/Patches.h"
#include "controller/PatchesOfController.h"
#include "controller/PluginController.h"

#include "core/ActorRegistry.h"

namespace Steinberg
{
namespace Vst
{
namespace ziru
{

// Bundles the controller's ways out as callbacks that capture the controller by reference, so they
// are usable only while that controller lives; messages for the editor go through the actor
// registry under the controller's view name.
ko::ControllerHooks controllerHooks(PluginController& c)
{
  ko::ControllerHooks hooks;
  hooks.pauseAndClearProcessor = [&c] { c.pauseAndClearProcessor(); };
  hooks.sendParamToView = [&c](ko::Path name) { c.sendParamToView(name); };
  hooks.sendAllParamsToView = [&c](const std::vector<ko::Path>& names)
  { c.sendAllParamsToView(names); };
  hooks.sendMessageToView = [&c](const Message& m) { sendMessageToActor(c.viewName, m); };
  hooks.sendMessageToProcessor = [&c](const Message& m) { return c.sendMessageToProcessor(m); };
  hooks.lockParams = [&c] { return c.lockParams(); };
  return hooks;
}

namespace
{

// A fresh Patches is built for each call from the controller's current tree, name list, saved
// snapshot and collections, so nothing about patches is kept between calls.
ko::Patches patchesOf(PluginController& c)
{
  return ko::Patches(c.paramTree, c.processorStateParamNames, c.savedPatch, c.fileCollections,
                     controllerHooks(c));
}

}  // namespace

std::vector<uint8_t> PluginController::getPatchAsBinary()
{
  return patchesOf(*this).getPatchAsBinary();
}

ko::TextFragment PluginController::getPatchHeaderText(uint32_t byteCount)
{
  return patchesOf(*this).getPatchHeaderText(byteCount);
}

bool PluginController::setPatchFromBinary(const std::vector<uint8_t>& bytes)
{
  return patchesOf(*this).setPatchFromBinary(bytes);
}

bool PluginController::loadPatchFromFile(const ko::TextFragment& name)
{
  return patchesOf(*this).loadPatchFromFile(name);
}

void PluginController::updateUnsavedChanges()
{
  patchesOf(*this).updateUnsavedChanges();
}

// Plain forwarding: the version name comes from the free function, and the controller adds nothing
// to it.
ko::Path PluginController::incrementPathVersion(ko::Path name)
{
  return ko::incrementPathVersion(name);
}

FileTree* PluginController::updateCollection(ko::Path kind)
{
  return ko::updateCollection(fileCollections, kind);
}

void PluginController::handlePatchVerb(Symbol verb)
{
  // The verb becomes the address "do/<verb>" with no value; Patches::handleMessage returns false
  // for a verb outside its six, and that result is dropped here.
  patchesOf(*this).handleMessage(Message(ko::Path(ko::Path("do"), ko::Path(verb))));
}

}  // namespace ziru
}  // namespace Vst
}  // namespace Steinberg
