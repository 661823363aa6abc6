// The panel build: the order of the sections, the section colours and the
// makers every section shares.
#include "editor/PluginEditorView.h"
#include "gui/widgets/LinesAndIndicators.h"
#include "gui/widgets/PanelAndResizer.h"
#include "gui/widgets/TextLabel.h"

namespace Steinberg
{
namespace Vst
{
namespace ziru
{
void PluginEditorView::makeWidgets()
{
  // A second attach of the same view builds the panel again: its old
  // decorations go first.
  rootView().backgroundTree.clear();
  // Copies the section colours into the view's members before any section runs, because the makers
  // below draw with them; setStyle must already have written them.
  cacheSectionColors();
  // Sections are built in this order, so decoration names from names_ are handed out in the same
  // order.
  makeHeaderAndFrame();
  makeInputSection();
  makePartialsSection();
  makeEnvelopesSection();
  makePulsesSection();
  makePatcherScopeAndOscillators();
  makeGatesSection();
  makeSpaceSection();
  makeResAndOutputSections();
  widgets().addWidget<ko::Resizer>("resizer", {{"fix_ratio", Value(13.f / 7.f)},
                                               {"z", Value(-3.f)},
                                               {"fixed_size", Value(1.f)},
                                               {"fixed_bounds", Value({-16.f, -16.f, 16.f, 16.f})},
                                               {"anchor", Value({1.f, 1.f})}});
  makePopups();
  // Runs last, once every section, the resizer and the popups are in the collections.
  registerPatcherJacks();
}

void PluginEditorView::cacheSectionColors()
{
  bgLine = style().getMatrixProperty("bg_line");
  sectionLabel = style().getMatrixProperty("section_label");
  inputFill = style().getMatrixProperty("input_fill");
  inputLine = style().getMatrixProperty("input_line");
  envFill = style().getMatrixProperty("env_fill");
  envLine = style().getMatrixProperty("env_line");
  pulsesFill = style().getMatrixProperty("pulses_fill");
  pulsesLine = style().getMatrixProperty("pulses_line");
  partialsFill = style().getMatrixProperty("partials_fill");
  partialsLine = style().getMatrixProperty("partials_line");
  lowerFill = style().getMatrixProperty("lower_fill");
  lowerLine = style().getMatrixProperty("lower_line");
}

// Each separator gets a fresh key from names_, so two separators with the same bounds never share
// a key; it sets no colour, only a fixed 1/36 stroke.
void PluginEditorView::makeSeparator(const ko::Rect& b)
{
  rootView().background.addWidget<ko::Separator>(
      ko::Path(names_.next()),
      {{"bounds", Value({b.x, b.y, b.width, b.height})}, {"stroke_width", Value(1.f / 36.f)}});
}

// Unlike a separator, a line takes the cached bgLine colour and the layout's line width, so
// cacheSectionColors must have run first.
void PluginEditorView::makeLine(const ko::Rect& b)
{
  rootView().background.addWidget<ko::Separator>(ko::Path(names_.next()),
                                                 {{"bounds", Value({b.x, b.y, b.width, b.height})},
                                                  {"color", Value(bgLine)},
                                                  {"stroke_width", Value(layout.lineWidth)}});
}

// The title is keyed by its own text rather than a fresh name, and it is drawn in the cached
// sectionLabel colour.
void PluginEditorView::makeSectionTitle(const ko::TextFragment& text, const ko::Vec2& position,
                                        float width)
{
  rootView().background.addWidget<ko::TextLabel>(
      ko::Path(Symbol(text)), {{"bounds", Value({position.x, position.y, width, 0.125f})},
                               {"h_align", Value("center")},
                               {"v_align", Value("middle")},
                               {"text", Value(text)},
                               {"text_size", Value(0.16f)},
                               {"text_spacing", Value(0.1f)},
                               {"text_color", Value(sectionLabel)}});
}
}  // namespace ziru
}  // namespace Vst
}  // namespace Steinberg
