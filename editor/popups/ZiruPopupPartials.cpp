/*
 * Builds a one-item menu whose button, on a do/import message, flashes, closes the popup and sends
 * an import request to the controller. The constructor adds the button. layoutPopupMenu gives it
 * the whole inset content as its single slot, and handlePopupMessage produces the request.
 */
#include "editor/popups/ZiruPopupPartials.h"

#include "editor/popups/ProductPopupSupport.h"
#include "gui/popups/PopupItemLayout.h"
#include "gui/widgets/Buttons.h"

namespace Steinberg
{
namespace Vst
{
namespace ziru
{
// Returns the default traits, the same value the other popups pass to PopupMenu directly.
ko::PopupMenu::Traits ZiruPopupPartials::partialsTraits()
{
  return Traits();
}

ZiruPopupPartials::ZiruPopupPartials(WidgetCollection childCollection,
                                     std::initializer_list<ko::NamedValue> properties)
    : ko::PopupMenu(childCollection, properties, partialsTraits())
{
  setContentSize(4.f, 1.f);
  addFrameTitleAndMenu(true);
  children.addWidget<ko::TextButton>("menu/home/import", {{"text", Value("import folder...")},
                                                          {"text_size", Value(0.255f)},
                                                          {"action", Value("import")}});
  addFlashPanel();
}

ZiruPopupPartials::~ZiruPopupPartials() = default;

void ZiruPopupPartials::layoutPopupMenu(const ko::Rect& content)
{
  // No layout-changed mark: nothing here keeps pixel geometry to bring up
  // to date, so the frame never resizes the children.
  const ko::Rect R(0.f, 0.f, content.width, content.height);
  detail::placeChild(*this, "menu", R);
  detail::placeChild(*this, "menu/home", R);
  detail::placeChild(*this, "menu/home/import", getItemRect(0, 1, R.shrink(0.125f), "vert"));
  detail::placeTitle(*this, R.width);
}

bool ZiruPopupPartials::handlePopupMessage(const Message& m, MessageList* replies)
{
  if (firstSymbol(m.address) == Symbol("do") && secondSymbol(m.address) == Symbol("import") &&
      m.address.getSize() == 2)
  {
    flashButtonAndClose("menu/home/import");
    // With a null replies list the button still flashes, the popup still closes and the method
    // returns true, but no request reaches the controller. The request itself carries an empty
    // value.
    if (replies != nullptr)
      replies->push_back(Message(ko::Path("controller/do/import_partials"), Value(), 0));
    return true;
  }
  return false;
}
}  // namespace ziru
}  // namespace Vst
}  // namespace Steinberg
