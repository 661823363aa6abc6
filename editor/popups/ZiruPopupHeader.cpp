/*
 * Builds a two-page display menu: a home page with two stacked buttons, and a gui page with two
 * captioned pickers side by side. The constructor creates each widget under a path.
 * layoutPopupMenu finds those paths again and sets their bounds in content-local coordinates.
 * handlePopupMessage turns a do/gui message into a page change. The paths must match in both
 * places, since placement skips a path that has no widget.
 */
#include "editor/popups/ZiruPopupHeader.h"

#include "editor/popups/ProductPopupSupport.h"
#include "gui/popups/PopupItemLayout.h"
#include "gui/widgets/Buttons.h"
#include "gui/widgets/LinesAndIndicators.h"

namespace Steinberg
{
namespace Vst
{
namespace ziru
{
ZiruPopupHeader::ZiruPopupHeader(WidgetCollection childCollection,
                                 std::initializer_list<ko::NamedValue> properties)
    : ko::PopupMenu(childCollection, properties, Traits())
{
  setContentSize(2.25f, 2.25f);
  addFrameTitleAndMenu(true);
  children.addWidget<ko::TextButton>("menu/home/gui", {{"text", Value("GUI")},
                                                       {"action", Value("gui")},
                                                       {"text_size", Value(0.255f)},
                                                       {"enabled", Value(true)}});
  // This button is added disabled, and no case in handlePopupMessage answers do/unused, so such a
  // message returns false.
  children.addWidget<ko::TextButton>("menu/home/unused", {{"text", Value("unused")},
                                                          {"action", Value("unused")},
                                                          {"text_size", Value(0.255f)},
                                                          {"enabled", Value(false)}});
  children.addWidget<ko::MenuSeparator>("menu/home/separator",
                                        {{"items", Value(2.f)}, {"horiz", Value(false)}});
  // This is the second page, and the layout gives it the same full rectangle as menu/home.
  children.addWidget<ko::View>("menu/gui", {{"z", Value(-2.f)}, {"draw_background", Value(false)}});
  detail::addPicker(children, "menu/gui/numbers", "gui/numbers");
  addItemLabel("menu/gui/numbers_label", "numbers", ko::Vec2(0.f, 0.f));
  detail::addPicker(children, "menu/gui/scroll", "gui/scroll");
  addItemLabel("menu/gui/scroll_label", "scroll", ko::Vec2(0.f, 0.f));
  children.addWidget<ko::MenuSeparator>("menu/gui/separator",
                                        {{"items", Value(2.f)}, {"horiz", Value(true)}});
  addFlashPanel();
}

ZiruPopupHeader::~ZiruPopupHeader() = default;

void ZiruPopupHeader::layoutPopupMenu(const ko::Rect& content)
{
  // Children are placed in content-local coordinates. M insets the area by 0.125 for the item
  // slots and the separators.
  const ko::Rect R(0.f, 0.f, content.width, content.height);
  const ko::Rect M = R.shrink(0.125f);
  detail::placeChild(*this, "menu", R);
  detail::placeChild(*this, "menu/home", R);
  detail::placeChild(*this, "menu/home/gui", getItemRect(0, 2, M, "vert"));
  detail::placeChild(*this, "menu/home/unused", getItemRect(1, 2, M, "vert"));
  detail::placeChild(*this, "menu/home/separator", M);
  detail::placeChild(*this, "menu/gui", R);
  // The gui page splits M horizontally, so its pickers sit side by side.
  detail::placeChild(*this, "menu/gui/numbers", getItemRect(0, 2, M, "horiz"));
  detail::placeChild(*this, "menu/gui/scroll", getItemRect(1, 2, M, "horiz"));
  detail::placeChild(*this, "menu/gui/separator", M);
  // Captions are placed after their pickers, because placeCaption works from the bounds of the
  // widget at its second path.
  detail::placeCaption(*this, "menu/gui/numbers_label", "menu/gui/numbers");
  detail::placeCaption(*this, "menu/gui/scroll_label", "menu/gui/scroll");
  detail::placeTitle(*this, R.width);
  layoutChanged_ = true;
}

// Only an address of exactly the two symbols do and gui is handled. An address such as do/gui/x,
// and every other message, returns false.
bool ZiruPopupHeader::handlePopupMessage(const Message& m, MessageList*)
{
  if (firstSymbol(m.address) == Symbol("do") && secondSymbol(m.address) == Symbol("gui") &&
      m.address.getSize() == 2)
  {
    changeMenuPage("gui");
    return true;
  }
  return false;
}
}  // namespace ziru
}  // namespace Vst
}  // namespace Steinberg
