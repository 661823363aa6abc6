// The header menu of display options: "GUI" leads to the page "gui" with the
// pickers of "gui/numbers" (dial numbers off or on) and "gui/scroll" (wheel
// direction); "unused" is a dimmed entry that does nothing. The pickers'
// edits leave the popup as "editor/set_param/..."; it stays open.
// Content 2.25 x 2.25 grid units.
//
// Main thread only.
#pragma once

#include "gui/popups/PopupMenu.h"

namespace Steinberg
{
namespace Vst
{
namespace ziru
{
class ZiruPopupHeader : public ko::PopupMenu
{
 public:
  ZiruPopupHeader(WidgetCollection children, std::initializer_list<ko::NamedValue> properties);
  ~ZiruPopupHeader() override;

 protected:
  void layoutPopupMenu(const ko::Rect& content) override;
  bool handlePopupMessage(const Message& m, MessageList* replies) override;
};
}  // namespace ziru
}  // namespace Vst
}  // namespace Steinberg
