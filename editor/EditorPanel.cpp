// The editor view's panel build (PluginEditorView::makeWidgets): one panel
// builder (PanelBuilder.h) over the view's widgets, background, section
// colours and decoration keys, the sections in their order, then the
// patcher's jacks.
#include "editor/PluginEditorView.h"
#include "editor/sections/Sections.h"

namespace Steinberg
{
namespace Vst
{
namespace ziru
{
PanelBuilder PluginEditorView::panelBuilder()
{
  return PanelBuilder(widgets(), rootView().background, readSectionColors(style()), names_);
}

void PluginEditorView::makeWidgets()
{
  // A second attach of the same view builds the panel again: its old
  // decorations go first.
  rootView().backgroundTree.clear();
  PanelBuilder panel = panelBuilder();
  for (SectionBuilder build : kPanelSections)
    build(panel);
  registerPatcherJacks(panel);
}
}  // namespace ziru
}  // namespace Vst
}  // namespace Steinberg
