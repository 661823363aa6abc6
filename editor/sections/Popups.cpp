// The popups that open over the panel. Each starts closed with zero bounds,
// so it takes no clicks and draws nothing until the editor places and opens
// it; "z" -2 keeps an open one above every control and below the resizer.
// Every popup is named by exactly one opener, except "param_popup", which
// all dials with "trigger_popup" share.
#include "editor/PluginEditorView.h"
#include "editor/popups/ZiruPopupHeader.h"
#include "editor/popups/ZiruPopupInput.h"
#include "editor/popups/ZiruPopupPartials.h"
#include "editor/popups/ZiruPopupScope.h"
#include "gui/popups/PopupFiles.h"
#include "gui/popups/PopupMessage.h"
#include "gui/popups/PopupParamUtils.h"
#include "gui/popups/PopupTreePicker.h"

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
  // In the panel's order. Sibling widgets are ordered by key, so the order
  // here changes nothing that is drawn or hit.
  widgets.addWidget<ko::PopupParamUtils>("param_popup",
                                         {{"bounds", noBounds}, {"bounce", Value(0.f)}, {"z", z}});
  widgets.addWidget<ko::ZiruPopupHeader>("header_popup", {{"bounds", noBounds}, {"z", z}});
  widgets.addWidget<ko::ZiruPopupInput>("input_popup", {{"bounds", noBounds}, {"z", z}});
  widgets.addWidget<PopupMessage>("message_popup", {{"bounds", noBounds}, {"z", z}});
  widgets.addWidget<ko::PopupTreePicker>("preset_tree_popup", {{"bounds", noBounds},
                                                               {"param", Value("current_patch")},
                                                               {"collection", Value("patches")},
                                                               {"z", z}});
  widgets.addWidget<ko::PopupTreePicker>("partials_tree_popup", {{"bounds", noBounds},
                                                                 {"param", Value("partials_file")},
                                                                 {"collection", Value("partials")},
                                                                 {"z", z}});
  widgets.addWidget<ko::PopupTreePicker>("scales_tree_popup", {{"bounds", noBounds},
                                                               {"param", Value("scale_file")},
                                                               {"collection", Value("scales")},
                                                               {"z", z}});
  widgets.addWidget<ko::PopupFiles>(
      "files_popup", {{"bounds", noBounds}, {"param", Value("current_patch")}, {"z", z}});
  widgets.addWidget<ko::ZiruPopupPartials>("partials_popup", {{"bounds", noBounds}, {"z", z}});
  widgets.addWidget<ko::ZiruPopupScope>("scope_popup", {{"bounds", noBounds}, {"z", z}});
}
}  // namespace ziru
}  // namespace Vst
}  // namespace Steinberg
