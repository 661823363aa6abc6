// The file browser list of the file-tree popup: the entries of one folder of
// a file collection, one per line, folders marked with a chevron at both ends
// of their line. A click on a folder opens it in the list and answers
// "do/go_in" with its path; a click on a file answers one complete edit of
// the bound parameter ("editor/set_param/<param>", flags 3) with the file's
// path relative to the collection's root. The wheel scrolls the list.
// Main thread only, as every widget; a new collection or folder allocates its
// list.
#pragma once

#include <vector>

#include "core/FileTree.h"
#include "gui/Widget.h"

namespace ko
{
struct CollectionEntry
{
  Path path;  // relative to the collection's root
  bool isFolder{false};
};

class CollectionPicker : public Widget
{
 public:
  using Widget::Widget;
  ~CollectionPicker() override = default;

  // "do/set_dir" with a folder path text shows that folder; "set_param" for
  // the bound parameter with a file path text shows the file's folder; other
  // first words than "do", "set_param" and "set_prop" are copied into the
  // replies. Then the base handling in every case.
  void handleMessage(Message m, MessageList* replies) override;
  // "file_tree": the collection (not owned). The list is rebuilt by setupParams.
  void receiveNamedPointer(void* p, Path name) override;
  // Lists the current folder.
  void setupParams() override;
  MessageList processGUIEvent(const GUICoordinates& coords, GUIEvent e) override;
  // Takes the style's "reverse_scroll".
  MessageList animate(int elapsedMs, DrawContext dc) override;
  void draw(DrawContext dc) override;

  // The children of folder F of the collection, in the collection's order;
  // empty without a collection, for a path that names nothing, and for a path
  // that names a file.
  std::vector<CollectionEntry> listFolder(Path folder) const;
  void drawEntry(DrawContext dc, const CollectionEntry& entry, float x, float y, float fontSize,
                 float lineHeight, float width, int fontHandle);

  Path currentFolder;
  FileTree* fileTree{nullptr};
  std::vector<CollectionEntry> entries;
  Vec2 scrollOffset;  // grid units; y is 0 or negative
  bool reverseScroll{false};
  bool pressed{false};
  int pressedRow{-1};

 private:
  void _showFolder(Path folder);
};
}  // namespace ko
