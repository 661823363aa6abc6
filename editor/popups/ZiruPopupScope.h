// The scope menu: one picker of "scope/mode" ("waves" or "bar chart"). The
// popup lays itself out only from its animation, on frames whose rectangle
// moved. The edits leave the popup as "editor/set_param/scope/mode"; it stays
// open. Content 2 x 2 grid units.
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
class ZiruPopupScope : public ko::PopupMenu
{
 public:
  ZiruPopupScope(WidgetCollection children, std::initializer_list<ko::NamedValue> properties);
  ~ZiruPopupScope() override;

  static ko::PopupMenu::Traits scopeTraits();

 protected:
  void layoutPopupMenu(const ko::Rect& content) override;
};
}  // namespace ziru
}  // namespace Vst
}  // namespace Steinberg
