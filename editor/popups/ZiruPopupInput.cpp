/*
 * Builds a one-page menu of two captioned pickers side by side and lays them out in content-local
 * coordinates. The constructor adds the widgets under menu/home paths, and layoutPopupMenu places
 * those same paths, each picker before its caption. It has no message handler of its own, so
 * messages reach the base PopupMenu's handler.
 */
#include "editor/popups/ZiruPopupInput.h"

#include "editor/popups/ProductPopupSupport.h"
#include "gui/popups/PopupItemLayout.h"
#include "gui/widgets/LinesAndIndicators.h"

namespace Steinberg
{
namespace Vst
{
namespace ziru
{
ZiruPopupInput::ZiruPopupInput(WidgetCollection childCollection,
                               std::initializer_list<ko::NamedValue> properties)
    : ko::PopupMenu(childCollection, properties, Traits())
{
  setContentSize(2.25f, 2.25f);
  addFrameTitleAndMenu(true);
  // One page: its depth changes nothing.
  if (ko::Widget* home = findChild("menu/home"))
    home->setProperty(ko::widgetKeys::kZ, Value(-2.f));
  // Each picker is followed by its caption, and layoutPopupMenu places both under the same paths
  // again.
  detail::addPicker(children, "menu/home/protocol", "input_protocol");
  addItemLabel("menu/home/protocol_label", "protocol", ko::Vec2(0.f, 0.f));
  detail::addPicker(children, "menu/home/mpe_bend_range", "input/mpe_bend_range");
  addItemLabel("menu/home/mpe_bend_range_label", "MPE bend", ko::Vec2(0.f, 0.f));
  children.addWidget<ko::MenuSeparator>("menu/home/separator",
                                        {{"items", Value(2.f)}, {"horiz", Value(true)}});
  addFlashPanel();
}

ZiruPopupInput::~ZiruPopupInput() = default;

void ZiruPopupInput::layoutPopupMenu(const ko::Rect& content)
{
  const ko::Rect M(0.f, 0.f, content.width, content.height);
  const ko::Rect I = M.shrink(0.125f);
  detail::placeChild(*this, "menu", M);
  detail::placeChild(*this, "menu/home", M);
  detail::placeChild(*this, "menu/home/protocol", getItemRect(0, 2, I, "horiz"));
  detail::placeChild(*this, "menu/home/mpe_bend_range", getItemRect(1, 2, I, "horiz"));
  detail::placeChild(*this, "menu/home/separator", I);
  detail::placeCaption(*this, "menu/home/protocol_label", "menu/home/protocol");
  detail::placeCaption(*this, "menu/home/mpe_bend_range_label", "menu/home/mpe_bend_range");
  detail::placeTitle(*this, M.width);
  layoutChanged_ = true;
}
}  // namespace ziru
}  // namespace Vst
}  // namespace Steinberg
