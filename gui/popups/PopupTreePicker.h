// The popup in which the user browses one file collection folder by folder
// and chooses a file for a text parameter (its "param"): a title bar with a
// back button ("go_out"), the directory shown and a close button, over a
// CollectionPicker of that directory. Choosing a file leaves the popup open.
//
// Each opening asks the editor to rescan the collection (its "collection")
// with "editor/do/update_collection", returned by the first frame after
// "pre_open". The directory follows the parameter whether the popup is open or
// closed; a value that names no folder (an element "." or "..") shows the
// collection's root.
//
// Content 4 x 6 grid units unless the editor sets "content_size" again.
// Main thread only.
#pragma once

#include "gui/popups/PopupMenu.h"

namespace ko
{
class PopupTreePicker : public PopupMenu
{
 public:
  PopupTreePicker(WidgetCollection children, std::initializer_list<NamedValue> properties);
  ~PopupTreePicker() override;

  static PopupMenu::Traits treePickerTraits();

  void receiveNamedPointer(void* p, Path name) override;
  // The frame's step; first, a picker that followed a value naming no folder
  // is shown the popup's directory again.
  MessageList animate(int elapsedMs, DrawContext dc) override;
  void setupParams() override;

  // The one place where the shown directory changes: the back button, the
  // picker and the title follow.
  void updatePickerDirectory(Path newDirectory);

  Path currentDirectory() const { return currentDirectory_; }
  Path collectionPath() const { return collectionPath_; }

 protected:
  void layoutPopupMenu(const Rect& content) override;
  bool handlePopupMessage(const Message& m, MessageList* replies) override;

 private:
  void _sendToChild(Path child, const char* address, Value v);
  void _keepPickerInDirectory();

  Path currentDirectory_{"_INVALID_PATH_"};
  Path collectionPath_;
};
}  // namespace ko
