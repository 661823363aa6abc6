// SCOPE: the oscilloscope of the processor's "scope" signal and its menu.
#include "editor/displays/ScopeDisplay.h"
#include "editor/PopupTable.h"
#include "editor/sections/SectionLayout.h"
#include "editor/sections/Sections.h"
#include "gui/widgets/Buttons.h"

namespace Steinberg
{
namespace Vst
{
namespace ziru
{
// Builds the SCOPE section from two widgets: a display of the "scope" signal, drawn in the lower
// fill colour, and a small ellipsis button. The button opens the scope popup under the key and on
// the side that the popup table gives for Popup::kScope.
void buildScopeSection(PanelBuilder& panel)
{
  // Bounds are x, y, width and height in grid units, so the display spans 0.125 to 1.875 across
  // and 4.75 to 6.625 down, and the button sits at its bottom right.
  panel.widgets().addWidget<ZiruScopeDisplay>("sco-scope",
                                              {{"bounds", Value({0.125f, 4.75f, 1.75f, 1.875f})},
                                               {"color", Value(panel.colors().lowerFill)},
                                               {"signal_name", Value("scope")}});
  panel.widgets().addWidget<ko::SVGButton>("sco-more",
                                           {{"bounds", Value({1.6875f, 6.625f, 0.375f, 0.375f})},
                                            {"popup", popupKey(Popup::kScope)},
                                            {"float_side", popupSide(Popup::kScope)},
                                            {"image", Value("ellipsis_small")}});
}
}  // namespace ziru
}  // namespace Vst
}  // namespace Steinberg
