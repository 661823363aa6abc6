#pragma once
// What the patch and partials operations ask of the edit controller: the
// ways out to the processor and the editor. Empty functions do nothing, so
// the operations also run without a controller (in tests, say).

#include "core/FileTree.h"
#include "core/Message.h"
#include "core/Path.h"
#include "core/Tree.h"

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace ko
{

// The controller's file collections by name ("patches", "partials", "scales",
// "import_partials").
using FileCollections = Tree<std::unique_ptr<FileTree>>;

struct ControllerHooks
{
  // "do/pause", "do/clear", then every processor-state parameter.
  std::function<void()> pauseAndClearProcessor;
  // One parameter to the editor ("set_param/<name>", flags 4).
  std::function<void(Path)> sendParamToView;
  // The listed parameters to the editor, in order.
  std::function<void(const std::vector<Path>&)> sendAllParamsToView;
  // Any other message to the editor's actor.
  std::function<void(const Message&)> sendMessageToView;
  // A message to the processor; true when it was delivered.
  std::function<bool(const Message&)> sendMessageToProcessor;
  // The lock of the parameter tree, for hosts that may read or write the
  // state from another thread; held only around uses of the tree (never
  // while a dialog is open).
  std::function<std::unique_lock<std::recursive_mutex>()> lockParams;
};

// The collection of that name rescanned; null when there is none (an absent
// name is added with an empty entry). The FileTree object itself is kept, so
// pointers that pickers hold stay valid across rescans.
FileTree* updateCollection(FileCollections& collections, Path kind);

// Puts a collection under a name. When one is already there, that same
// FileTree object takes the new root and extension (and the old files until
// it is next scanned) instead of being freed, so pointers to it stay valid.
FileTree& replaceCollection(FileCollections& collections, Path kind, Path root, Symbol extension);

}  // namespace ko
