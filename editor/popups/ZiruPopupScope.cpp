/*
 * Builds a one-picker menu and lays it out in content-local coordinates, with traits that change
 * when the base popup asks for layout. The picker fills the single inset slot, and its caption is
 * placed after it.
 */
#include "editor/popups/ZiruPopupScope.h"

#include "editor/popups/ProductPopupSupport.h"
#include "gui/popups/PopupItemLayout.h"

namespace Steinberg
{
namespace Vst
{
namespace ziru
{
ko::PopupMenu::Traits ZiruPopupScope::scopeTraits()
{
  Traits t;
  // Only these two flags differ from the default Traits that the other popups pass.
  t.layoutOnContentBounds = false;
  t.layoutOnlyWhenMoved = true;
  return t;
}

ZiruPopupScope::ZiruPopupScope(WidgetCollection childCollection,
                               std::initializer_list<ko::NamedValue> properties)
    : ko::PopupMenu(childCollection, properties, scopeTraits())
{
  setContentSize(2.f, 2.f);
  addFrameTitleAndMenu(true);
  detail::addPicker(children, "menu/home/mode", "scope/mode");
  addItemLabel("menu/home/mode_label", "mode", ko::Vec2(0.f, 0.f));
  addFlashPanel();
}

ZiruPopupScope::~ZiruPopupScope() = default;

void ZiruPopupScope::layoutPopupMenu(const ko::Rect& content)
{
  const ko::Rect R(0.f, 0.f, content.width, content.height);
  detail::placeChild(*this, "menu", R);
  detail::placeChild(*this, "menu/home", R);
  detail::placeChild(*this, "menu/home/mode", getItemRect(0, 1, R.shrink(0.125f), "vert"));
  detail::placeCaption(*this, "menu/home/mode_label", "menu/home/mode");
  detail::placeTitle(*this, R.width);
  layoutChanged_ = true;
}
}  // namespace ziru
}  // namespace Vst
}  // namespace Steinberg
