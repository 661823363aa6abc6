/*
 * Places the editor's decorations and small dials for the section builders. Labels, lines,
 * separators and titles go into the background collection, and dials go into the widget
 * collection. Decorations are keyed by fresh names from a sequence the view owns and lends to each
 * builder, while a small dial is keyed by its parameter path, so the depth-dial maker can reach
 * the dial it has just made. Colours come from the SectionColors given at construction and sizes
 * come from the fixed layout.
 */
#include "editor/PanelBuilder.h"

#include <utility>

#include "editor/WidgetLookup.h"
#include "editor/sections/SectionLayout.h"
#include "gui/DrawingResources.h"
#include "gui/widgets/LinesAndIndicators.h"
#include "gui/widgets/TextLabel.h"

namespace Steinberg
{
namespace Vst
{
namespace ziru
{
// Turns '/' into '-', so a path "env/attack" gives the key "env-attack".
ko::Path smallDialKey(const ko::TextFragment& paramPath)
{
  return ko::Path(Symbol(ko::textUtils::replaceCodePoint(paramPath, U'/', U'-')));
}

// The collections are taken by value and the colours are moved in, but names is held by reference,
// so the view's own sequence advances with every decoration made here.
PanelBuilder::PanelBuilder(ko::WidgetCollection widgets, ko::WidgetCollection background,
                           SectionColors colors, ko::textUtils::LetterNameSequence& names)
    : widgets_(widgets), background_(background), colors_(std::move(colors)), names_(names)
{
}

// Searches this build's widget collection only, not the background decorations.
ko::Widget* PanelBuilder::findWidget(ko::Path key) const
{
  return ziru::findWidget(widgets_, key);
}

void PanelBuilder::makeSeparator(const ko::Rect& b)
{
  background_.addWidget<ko::Separator>(
      ko::Path(names_.next()),
      {{"bounds", Value({b.x, b.y, b.width, b.height})}, {"stroke_width", Value(1.f / 36.f)}});
}

void PanelBuilder::makeLine(const ko::Rect& b)
{
  background_.addWidget<ko::Separator>(ko::Path(names_.next()),
                                       {{"bounds", Value({b.x, b.y, b.width, b.height})},
                                        {"color", Value(colors_.bgLine)},
                                        {"stroke_width", Value(layout_.lineWidth)}});
}

void PanelBuilder::makeSectionTitle(const ko::TextFragment& text, const ko::Vec2& position,
                                    float width)
{
  background_.addWidget<ko::TextLabel>(ko::Path(Symbol(text)),
                                       {{"bounds", Value({position.x, position.y, width, 0.125f})},
                                        {"h_align", Value("center")},
                                        {"v_align", Value("middle")},
                                        {"text", Value(text)},
                                        {"text_size", Value(0.16f)},
                                        {"text_spacing", Value(0.1f)},
                                        {"text_color", Value(colors_.sectionLabel)}});
}

// The box is width by 0.25, centred on center.x and starting 0.105 above center.y: center (2, 1)
// with width 0.5 gives bounds (1.75, 0.895, 0.5, 0.25).
ko::TextFragment PanelBuilder::makeSmallLabel(const ko::TextFragment& text, const ko::Vec2& center,
                                              bool enabled, float width)
{
  const ko::TextFragment key = names_.next();
  const float x = center.x + (-0.5f * width);
  const float y = center.y + (-0.105f);
  background_.addWidget<ko::TextLabel>(ko::Path(Symbol(key)),
                                       {{"bounds", Value({x, y, width, 0.25f})},
                                        {"h_align", Value("center")},
                                        {"v_align", Value("middle")},
                                        {"text", Value(text)},
                                        {"font", Value(ko::kObliqueFont)},
                                        {"text_size", Value(0.13f)},
                                        {"text_spacing", Value(0.f)},
                                        {"enabled", Value(enabled ? 1.f : 0.f)}});
  // The fresh key is returned so the caller can find this label afterwards.
  return key;
}

// Same placement as a small label but 0.115 above the centre, drawn in the section-label colour
// with wider letter spacing.
ko::TextFragment PanelBuilder::makeGroupLabel(const ko::TextFragment& text, const ko::Vec2& center,
                                              bool enabled, float width)
{
  const ko::TextFragment key = names_.next();
  const float x = center.x - width * 0.5f;
  const float y = center.y - 0.115f;
  background_.addWidget<ko::TextLabel>(ko::Path(Symbol(key)),
                                       {{"bounds", Value({x, y, width, 0.25f})},
                                        {"h_align", Value("center")},
                                        {"v_align", Value("middle")},
                                        {"text", Value(text)},
                                        {"font", Value(ko::kObliqueFont)},
                                        {"text_color", Value(colors_.sectionLabel)},
                                        {"text_size", Value(0.125f)},
                                        {"text_spacing", Value(0.15f)},
                                        {"enabled", Value(enabled ? 1.f : 0.f)}});
  return key;
}

void PanelBuilder::makeSmallDial(const ko::TextFragment& paramPath, const ko::Vec2& center,
                                 Matrix fill, Matrix line)
{
  // The travel is a whole turn from the bottom round to the bottom, so the
  // middle of the range, where a bipolar arc starts, is at the top.
  constexpr float kHalfPi = 1.5707964f;
  constexpr float kTwoPi = 6.2831855f;
  // Keyed by smallDialKey so makeDepthDial can reach the same dial again; z -1 and an opaque
  // background are the same for every small dial.
  widgets_.addWidget<ko::Dial>(
      smallDialKey(paramPath),
      {{"bounds", detail::centeredBounds(center.x, center.y, layout_.smallDialBox)},
       {"color", Value(fill)},
       {"indicator", Value(line)},
       {"a0", Value(kHalfPi)},
       {"a1", Value(kHalfPi + kTwoPi)},
       {"bipolar", Value(1.f)},
       {"draw_number", Value(0.f)},
       {"opaque_bg", Value(1.f)},
       {"clip_indicator", Value(0.f)},
       {"size", Value(layout_.smallDialSize)},
       {"param", Value(paramPath)},
       {"trigger_popup", Value(0.f)},
       {"z", Value(-1.f)}});
}

void PanelBuilder::makeDepthDial(const ko::TextFragment& paramPath, const ko::Vec2& center,
                                 Matrix fill, Matrix line)
{
  // The dial has to exist before its property can be set, so the small dial is made first under
  // the same key.
  makeSmallDial(paramPath, center, std::move(fill), std::move(line));
  // Sets patcher_out to "patcher" on the dial just made, found again through smallDialKey.
  detail::setBuiltProperty(*this, smallDialKey(paramPath), "patcher_out", Value("patcher"));
}
}  // namespace ziru
}  // namespace Vst
}  // namespace Steinberg
