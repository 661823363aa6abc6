// The popups that open over the panel. Each starts closed with zero bounds,
// so it takes no clicks and draws nothing until the editor places and opens
// it; "z" -2 keeps an open one above every control and below the resizer.
// Every popup is named by exactly one opener, except "param_popup", which
// all dials with "trigger_popup" share.
#include "editor/sections/Sections.h"
#include "editor/PopupTable.h"
#include "editor/popups/ZiruPopupHeader.h"
#include "editor/popups/ZiruPopupInput.h"
#include "editor/popups/ZiruPopupPartials.h"
#include "editor/popups/ZiruPopupScope.h"
#include "gui/popups/PopupFiles.h"
#include "gui/popups/PopupMessage.h"
#include "gui/popups/PopupParamUtils.h"
#include "gui/popups/PopupTreePicker.h"

#include <array>
#include <iterator>

namespace Steinberg
{
namespace Vst
{
namespace ziru
{
namespace
{
Value noBounds()
{
  return Value({0.f, 0.f, 0.f, 0.f});
}
Value popupZ()
{
  return Value(-2.f);
}

template <typename T>
void makePlain(ko::WidgetCollection& widgets, const char* key)
{
  widgets.addWidget<T>(key, {{"bounds", noBounds()}, {"z", popupZ()}});
}

void makeParam(ko::WidgetCollection& widgets, const char* key)
{
  widgets.addWidget<ko::PopupParamUtils>(
      key, {{"bounds", noBounds()}, {"bounce", Value(0.f)}, {"z", popupZ()}});
}

void makeTreePicker(ko::WidgetCollection& widgets, const char* key, const char* param,
                    const char* collection)
{
  widgets.addWidget<ko::PopupTreePicker>(key, {{"bounds", noBounds()},
                                               {"param", Value(param)},
                                               {"collection", Value(collection)},
                                               {"z", popupZ()}});
}

void makeFiles(ko::WidgetCollection& widgets, const char* key)
{
  widgets.addWidget<ko::PopupFiles>(
      key, {{"bounds", noBounds()}, {"param", Value("current_patch")}, {"z", popupZ()}});
}

constexpr bool inPopupOrder(const PopupKind* kinds, int count)
{
  for (int i = 0; i < count; ++i)
    if (static_cast<int>(kinds[i].popup) != i)
      return false;
  return true;
}
}  // namespace

constexpr PopupKind kPopupKinds[] = {
    {Popup::kParam, "param_popup", makeParam, "bottom"},
    {Popup::kHeader, "header_popup", makePlain<ZiruPopupHeader>, "bottom"},
    {Popup::kInput, "input_popup", makePlain<ZiruPopupInput>, "bottom"},
    {Popup::kMessage, "message_popup", makePlain<PopupMessage>, "bottom"},
    {Popup::kPresetTree, "preset_tree_popup",
     [](ko::WidgetCollection& w, const char* key)
     { makeTreePicker(w, key, "current_patch", "patches"); },
     "bottom"},
    {Popup::kPartialsTree, "partials_tree_popup",
     [](ko::WidgetCollection& w, const char* key)
     { makeTreePicker(w, key, "partials_file", "partials"); },
     "right"},
    {Popup::kScalesTree, "scales_tree_popup",
     [](ko::WidgetCollection& w, const char* key)
     { makeTreePicker(w, key, "scale_file", "scales"); },
     "right"},
    {Popup::kFiles, "files_popup", makeFiles, "bottom"},
    {Popup::kPartials, "partials_popup", makePlain<ZiruPopupPartials>, "bottom"},
    // In the lower half of the panel: the menu opens above its button.
    {Popup::kScope, "scope_popup", makePlain<ZiruPopupScope>, "top"},
};
static_assert(std::size(kPopupKinds) == static_cast<size_t>(Popup::kCount), "one kind per popup");
static_assert(inPopupOrder(kPopupKinds, static_cast<int>(Popup::kCount)),
              "the table is in the order of Popup");

const PopupKind* findPopupKind(ko::Path key)
{
  static const std::array<Symbol, std::size(kPopupKinds)> keys = []
  {
    std::array<Symbol, std::size(kPopupKinds)> made;
    for (size_t i = 0; i < made.size(); ++i)
      made[i] = Symbol(kPopupKinds[i].key);
    return made;
  }();
  if (key.getSize() != 1)
    return nullptr;
  for (size_t i = 0; i < keys.size(); ++i)
    if (key.symbolAt(0) == keys[i])
      return &kPopupKinds[i];
  return nullptr;
}

void buildPopups(PanelBuilder& panel)
{
  // Sibling widgets are ordered by key, so the table's order changes nothing
  // that is drawn or hit.
  for (const PopupKind& kind : kPopupKinds)
    kind.make(panel.widgets(), kind.key);
}
}  // namespace ziru
}  // namespace Vst
}  // namespace Steinberg
