// SCOPE: the oscilloscope of the processor's "scope" signal.
#include "editor/displays/Scope.h"
#include "editor/sections/SectionLayout.h"

namespace Steinberg
{
namespace Vst
{
namespace ziru
{
void PluginEditorView::_makeScope()
{
  widgets.addWidget<ZiruScope>("sco-scope", {{"bounds", Value({0.125f, 4.75f, 1.75f, 1.875f})},
                                             {"color", Value(lowerFill)},
                                             {"signal_name", Value("scope")}});
}
}  // namespace ziru
}  // namespace Vst
}  // namespace Steinberg
