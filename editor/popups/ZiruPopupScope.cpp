#include "editor/popups/ZiruPopupScope.h"

#include "editor/popups/ProductPopupSupport.h"
#include "gui/popups/PopupItemLayout.h"

namespace ko
{
PopupMenu::Traits ZiruPopupScope::scopeTraits()
{
  Traits t;
  t.layoutOnContentBounds = false;
  t.layoutOnlyWhenMoved = true;
  return t;
}

ZiruPopupScope::ZiruPopupScope(WidgetCollection childCollection,
                               std::initializer_list<NamedValue> properties)
    : PopupMenu(childCollection, properties, scopeTraits())
{
  setContentSize(2.f, 2.f);
  addFrameTitleAndMenu(true);
  detail::addPicker(children, "menu/home/mode", "scope/mode");
  addItemLabel("menu/home/mode_label", "mode", Vec2(0.f, 0.f));
  addFlashPanel();
}

ZiruPopupScope::~ZiruPopupScope() = default;

void ZiruPopupScope::layoutPopupMenu(const Rect& content)
{
  const Rect R(0.f, 0.f, content.width, content.height);
  detail::placeChild(*this, "menu", R);
  detail::placeChild(*this, "menu/home", R);
  detail::placeChild(*this, "menu/home/mode", getItemRect(0, 1, R.shrink(0.125f), "vert"));
  detail::placeCaption(*this, "menu/home/mode_label", "menu/home/mode");
  detail::placeTitle(*this, R.width);
  layoutChanged_ = true;
}
}  // namespace ko
