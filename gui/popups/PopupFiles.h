// The file menu: the six patch commands (save, save as, save #, copy, paste,
// revert), three of them behind a confirmation page. The menu never touches a
// file: each command leaves it as a "controller/do/..." message in its
// replies, for the editor to forward to the edit controller. The one answer
// it relies on is "set_param/current_patch" (its "param"), from which the
// save page's question is built.
//
// Pages: "menu/home" (3 x 2 items), "menu/save", "menu/paste", "menu/revert"
// (a question, "cancel" and "ok"). Content 4 x 1.75 grid units.
// Main thread only, as every widget.
#pragma once

#include "gui/popups/PopupMenu.h"

namespace ko
{
class PopupFiles : public PopupMenu
{
 public:
  PopupFiles(WidgetCollection children, std::initializer_list<NamedValue> properties);
  ~PopupFiles() override;

  static PopupMenu::Traits fileMenuTraits();

 protected:
  void layoutPopupMenu(const Rect& content) override;
  bool handlePopupMessage(const Message& m, MessageList* replies) override;
};
}  // namespace ko
