// Shared pieces of the product popups' layouts.
// Main thread, while popups are built or drawn.
#pragma once

#include "gui/popups/PopupMenu.h"

namespace Steinberg
{
namespace Vst
{
namespace ziru
{
namespace detail
{
// Sets the bounds of the widget at key, when there is one.
void placeChild(const ko::PopupMenu& popup, ko::Path key, const ko::Rect& bounds);
// A caption strip 1 wide and 0.25 high along the inside of the bottom edge
// of the widget at item, centred on it.
void placeCaption(const ko::PopupMenu& popup, ko::Path caption, ko::Path item);
// The title bar of a content w wide: the bar, back and close.
void placeTitle(const ko::PopupMenu& popup, float w);
// A picker with the product popups' look, bound to param.
void addPicker(WidgetCollection& children, ko::Path key, const char* param);
}  // namespace detail
}  // namespace ziru
}  // namespace Vst
}  // namespace Steinberg
