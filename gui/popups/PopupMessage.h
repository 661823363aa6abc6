// The message box: one text under a title bar with a close button. It is the
// popup frame cut down: one page ("menu/home" with the label
// "menu/home/message"), no back button, no page changes, no flash, a target
// dot of constant size, no "*" replacement, and only visible children marked
// dirty. "set_prop/message" and "set_prop/text_color" (texts) go to the
// label; a value that is not text gives the empty text. Content 5.5 x 1.75
// grid units. Class in the global namespace.
// Main thread only, as every widget.
#pragma once

#include "gui/popups/PopupMenu.h"

class PopupMessage : public ko::PopupMenu
{
 public:
  PopupMessage(WidgetCollection children, std::initializer_list<ko::NamedValue> properties);
  ~PopupMessage() override;

  static ko::PopupMenu::Traits messageBoxTraits();

 protected:
  void layoutPopupMenu(const ko::Rect& content) override;
  bool handlePopupMessage(const Message& m, MessageList* replies) override;
};
