// The partials menu: its one item, "import folder...", flashes, closes the
// popup and asks the controller ("controller/do/import_partials") to import a
// folder of analysis files into the partials collection.
// Content 4 x 1 grid units.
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
class ZiruPopupPartials : public ko::PopupMenu
{
 public:
  ZiruPopupPartials(WidgetCollection children, std::initializer_list<ko::NamedValue> properties);
  ~ZiruPopupPartials() override;

  static ko::PopupMenu::Traits partialsTraits();

 protected:
  void layoutPopupMenu(const ko::Rect& content) override;
  bool handlePopupMessage(const Message& m, MessageList* replies) override;
};
}  // namespace ziru
}  // namespace Vst
}  // namespace Steinberg
