// The note input menu: pickers of "input_protocol" (MIDI or MPE) and
// "input/mpe_bend_range" (0 to 96 semitones) side by side on its one page.
// The edits leave the popup as "editor/set_param/..."; it stays open.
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
class ZiruPopupInput : public ko::PopupMenu
{
 public:
  ZiruPopupInput(WidgetCollection children, std::initializer_list<ko::NamedValue> properties);
  ~ZiruPopupInput() override;

 protected:
  void layoutPopupMenu(const ko::Rect& content) override;
};
}  // namespace ziru
}  // namespace Vst
}  // namespace Steinberg
