#pragma once
// What the patch and partials operations ask of the edit controller: the
// ways out to the processor and the editor, and the lock of its parameter
// tree. The controller implements it; tests give their own recorder.

#include "core/FileTree.h"
#include "core/Message.h"
#include "core/Path.h"
#include "core/TextFragment.h"
#include "core/Tree.h"

#include <memory>
#include <mutex>
#include <vector>

namespace ko
{

// The controller's file collections by name ("patches", "partials", "scales",
// "import_partials").
using FileCollections = Tree<std::unique_ptr<FileTree>>;

class ControllerLink
{
 public:
  virtual ~ControllerLink() = default;

  // "do/pause", "do/clear", then every processor-state parameter.
  virtual void pauseAndClearProcessor() = 0;
  // One parameter to the editor ("set_param/<name>", flags 4).
  virtual void sendParamToView(Path name) = 0;
  // The listed parameters to the editor, in order.
  virtual void sendAllParamsToView(const std::vector<Path>& names) = 0;
  // Any other message to the editor's actor.
  virtual void sendMessageToView(const Message& message) = 0;
  // A message to the processor; true when it was delivered.
  virtual bool sendMessageToProcessor(const Message& message) = 0;
  // The lock of the parameter tree, for hosts that may read or write the
  // state from another thread; held only around uses of the tree (never
  // while a dialog is open).
  virtual std::unique_lock<std::recursive_mutex> lockParams() const = 0;
};

// The collection of that name rescanned; null when there is none (an absent
// name is added with an empty entry). The FileTree object itself is kept, so
// pointers that pickers hold stay valid across rescans.
FileTree* updateCollection(FileCollections& collections, Path kind);

// Puts a collection under a name. When one is already there, that same
// FileTree object takes the new root and extension (and the old files until
// it is next scanned) instead of being freed, so pointers to it stay valid.
FileTree& replaceCollection(FileCollections& collections, Path kind, Path root, Symbol extension);

// Shows a text in the editor's message box ("message_popup"), opening it
// when it is not on screen: "editor/do/show_message", which the editor hands
// to the box alone, whichever popup is on screen when it arrives. Main thread.
void showMessageOnPanel(ControllerLink& link, const TextFragment& text);

}  // namespace ko
