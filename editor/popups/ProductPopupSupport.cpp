/*
 * Lays out a product popup's title bar, pickers and captions by setting child bounds found by key.
 * A key the popup lacks is skipped, and addPicker gives every picker the same text size and stroke
 * style.
 */
#include "editor/popups/ProductPopupSupport.h"

#include "gui/widgets/ScrollingPickers.h"

namespace Steinberg
{
namespace Vst
{
namespace ziru
{
namespace detail
{
void placeChild(const ko::PopupMenu& popup, ko::Path key, const ko::Rect& bounds)
{
  if (ko::Widget* w = popup.findChild(key))
    w->setBounds(bounds);
}

void placeCaption(const ko::PopupMenu& popup, ko::Path caption, ko::Path item)
{
  const ko::Widget* w = popup.findChild(item);
  // If the item is missing, the caption is placed from a default-constructed rectangle.
  const ko::Rect r = w != nullptr ? w->getBounds() : ko::Rect();
  const ko::Vec2 c = r.bottomCenter();
  // The caption is 1 wide and 0.25 high, centred on the item's bottom edge and rising above it, so
  // it overlaps the item's lower part.
  placeChild(popup, caption, ko::Rect(c.x - 0.5f, c.y - 0.25f, 1.f, 0.25f));
}

void placeTitle(const ko::PopupMenu& popup, float w)
{
  // The title bar is 0.375 high across the width w, with square back and close buttons at its two
  // ends.
  placeChild(popup, "title", ko::Rect(0.f, 0.f, w, 0.375f));
  placeChild(popup, "title/back", ko::Rect(0.f, 0.f, 0.375f, 0.375f));
  placeChild(popup, "title/close", ko::Rect(w - 0.375f, 0.f, 0.375f, 0.375f));
}

void addPicker(WidgetCollection& children, ko::Path key, const char* param)
{
  children.addWidget<ko::ScrollingItemPicker>(key, {{"param", Value(param)},
                                                    {"text_size", Value(0.28305f)},
                                                    {"stroke_width", Value(0.03125f)},
                                                    {"subtract_margin", Value(true)}});
}
}  // namespace detail
}  // namespace ziru
}  // namespace Vst
}  // namespace Steinberg
