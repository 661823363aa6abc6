// The popups that open over the panel. Each starts closed with zero bounds,
// so it takes no clicks and draws nothing until the editor places and opens
// it; "z" -2 keeps an open one above every control and below the resizer.
// Every popup is named by exactly one opener, except "param_popup", which
// all dials with "trigger_popup" share.
#include "editor/PluginEditorView.h"
#include "gui/popups/PopupFiles.h"
#include "gui/popups/PopupMessage.h"

namespace Steinberg
{
namespace Vst
{
namespace ziru
{
void PluginEditorView::makePopups()
{
  const Value noBounds({0.f, 0.f, 0.f, 0.f});
  const Value z(-2.f);
  // POPUPS-TO-ADD: the eight popups with classes of their own go here, in
  // this order, each "bounds" first and "z" last: "param_popup"
  // (ko::PopupParamUtils, "bounce" 0), "header_popup", "input_popup",
  // "preset_tree_popup", "partials_tree_popup", "scales_tree_popup"
  // (ko::PopupTreePicker, "param" and "collection"), "partials_popup",
  // "scope_popup". Sibling widgets are ordered by key, so adding them ahead
  // of the two below changes nothing that is drawn or hit.
  widgets.addWidget<PopupMessage>("message_popup", {{"bounds", noBounds}, {"z", z}});
  widgets.addWidget<ko::PopupFiles>(
      "files_popup", {{"bounds", noBounds}, {"param", Value("current_patch")}, {"z", z}});
}
}  // namespace ziru
}  // namespace Vst
}  // namespace Steinberg
