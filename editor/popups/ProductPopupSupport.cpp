#include "editor/popups/ProductPopupSupport.h"

#include "gui/widgets/ScrollingPickers.h"

namespace ko
{
namespace detail
{
void placeChild(const PopupMenu& popup, Path key, const Rect& bounds)
{
  if (Widget* w = popup.findChild(key))
    w->setBounds(bounds);
}

void placeCaption(const PopupMenu& popup, Path caption, Path item)
{
  const Widget* w = popup.findChild(item);
  const Rect r = w != nullptr ? w->getBounds() : Rect();
  const Vec2 c = r.bottomCenter();
  placeChild(popup, caption, Rect(c.x - 0.5f, c.y - 0.25f, 1.f, 0.25f));
}

void placeTitle(const PopupMenu& popup, float w)
{
  placeChild(popup, "title", Rect(0.f, 0.f, w, 0.375f));
  placeChild(popup, "title/back", Rect(0.f, 0.f, 0.375f, 0.375f));
  placeChild(popup, "title/close", Rect(w - 0.375f, 0.f, 0.375f, 0.375f));
}

void addPicker(WidgetCollection& children, Path key, const char* param)
{
  children.addWidget<ScrollingItemPicker>(key, {{"param", Value(param)},
                                                {"text_size", Value(0.28305f)},
                                                {"stroke_width", Value(0.03125f)},
                                                {"subtract_margin", Value(true)}});
}
}  // namespace detail
}  // namespace ko
