// INPUT: the input menu, tuning, voices with their unison switch and meter,
// bend, glide, drift, the mod number, and the eight note sources along the
// patcher strip.
#include "editor/PopupTable.h"
#include "editor/sections/PatcherJackTable.h"
#include "editor/sections/SectionLayout.h"
#include "editor/sections/Sections.h"
#include "gui/widgets/Buttons.h"
#include "gui/widgets/Dial.h"
#include "gui/widgets/ScrollingPickers.h"
#include "gui/widgets/VoiceMeter.h"

namespace Steinberg
{
namespace Vst
{
namespace ziru
{
void buildInputSection(PanelBuilder& panel)
{
  const EditorLayout& l = panel.layout();
  const Matrix& fill = panel.colors().inputFill;
  const Matrix& line = panel.colors().inputLine;
  // Unlike the envelope labels, these labels carry a width, so the outer jack labels can be made
  // narrower.
  struct Label
  {
    const char* text;
    float x, y, width;
  };
  // The jacks' labels alternate between two rows; the outermost two are
  // narrower and moved inwards so that they end at the section's edges.
  const Label labels[] = {{"voices", 0.375f, 1.25f, 0.5f},
                          {"unison", 1.f, 1.25f, 0.5f},
                          {"bend", 1.625f, 1.25f, 0.5f},
                          {"glide", 0.375f, 2.f, 0.5f},
                          {"drift", 1.f, 2.f, 0.5f},
                          {"mod #", 1.625f, 2.f, 0.5f},
                          {"gate", 0.375f, l.upperJackLabelRow, 0.5f},
                          {"after", 0.875f, l.upperJackLabelRow, 0.5f},
                          {"dy", 1.375f, l.upperJackLabelRow, 0.5f},
                          {"time", 1.8125f, l.upperJackLabelRow, 0.375f},
                          {"pitch", 0.1875f, l.jackLabelRow, 0.375f},
                          {"vox", 0.625f, l.jackLabelRow, 0.5f},
                          {"dx", 1.125f, l.jackLabelRow, 0.5f},
                          {"mod", 1.625f, l.jackLabelRow, 0.5f}};
  // Odd jacks (x 0.375, 0.875, 1.375, 1.875) take labels on the upper row and even jacks on the
  // lower row. time sits at 1.8125 with width 0.375, so its box ends at 2.0, the section edge.
  // pitch sits at 0.1875, so its box starts at 0. The control labels sit 0.25 above their controls
  // at y 1.5 and 2.25.
  for (const Label& label : labels)
    panel.makeSmallLabel(label.text, ko::Vec2(label.x, label.y), true, label.width);

  // Leaders from each label row down to the jacks' centres on the strip's edge.
  for (int i : {1, 3, 5, 7})
  {
    // Jack centres are 0.125 + 0.25 i, so i = 7 gives 1.875. Odd jacks take the long leader from
    // the upper label row, and even jacks take the short one from the lower row.
    const float cx = 0.125f + 0.25f * static_cast<float>(i);
    // Each leader is 2 x leaderHalfWidth wide, centred on cx, and starts leaderGap below its label
    // row.
    panel.makeLine({cx - l.leaderHalfWidth, l.upperJackLabelRow + l.leaderGap,
                    2.f * l.leaderHalfWidth, l.longLeader});
  }
  for (int i : {0, 2, 4, 6})
  {
    const float cx = 0.125f + 0.25f * static_cast<float>(i);
    panel.makeLine({cx - l.leaderHalfWidth, l.jackLabelRow + l.leaderGap, 2.f * l.leaderHalfWidth,
                    l.shortLeader});
  }

  // The small ellipsis at (1.875, 0.6875) opens the input popup, with its key and side taken from
  // the same Popup entry.
  panel.widgets().addWidget<ko::SVGButton>(
      "inp-more", {{"bounds", detail::centeredBounds(1.875f, 0.6875f, l.smallButtonBox)},
                   {"popup", popupKey(Popup::kInput)},
                   {"float_side", popupSide(Popup::kInput)},
                   {"image", Value("ellipsis_small")}});
  // The scale-file picker spans x 0.125 to 1.875. It shows only short names and takes scl as the
  // default extension.
  panel.widgets().addWidget<ko::ScrollingTreePicker>(
      "inp-scale", {{"bounds", Value({0.125f, 0.875f, 1.75f, 0.2f})},
                    {"param", Value("scale_file")},
                    {"send_text_params", Value(1.f)},
                    {"collection", Value("scales")},
                    {"text_size", Value(l.filePickerTextSize)},
                    {"text_spacing", Value(0.f)},
                    {"popup", popupKey(Popup::kScalesTree)},
                    {"popup_size", Value({0.f, 0.f, 3.f, 5.f})},
                    {"float_side", popupSide(Popup::kScalesTree)},
                    {"short_name_only", Value(1.f)},
                    {"default_extension", Value("scl")}});
  // A little above the row's centre, where the numbers of the picker line up
  // with the toggle and the dial beside it.
  panel.widgets().addWidget<ko::ScrollingItemPicker>(
      "inp-voices", {{"bounds", Value({0.1875f, (1.5f - 0.1f) - 1.f / 48.f, 0.375f, 0.2f})},
                     {"param", Value("input/voices")},
                     {"text_size", Value(0.2f)},
                     {"subtract_margin", Value(0.f)}});
  // The unison toggle is centred on the row at y 1.5. The voices picker's box is centred at 1.4 +
  // 0.1 - 1/48, about 1.479.
  panel.widgets().addWidget<ko::ToggleButton>(
      "inp-unison", {{"bounds", detail::centeredBounds(1.f, 1.5f, l.toggleBox)},
                     {"color", Value(fill)},
                     {"indicator", Value(line)},
                     {"size", Value(l.buttonSize)},
                     {"param", Value("input/unison")}});

  // All four input dials use the standard dial box and radius and show their number at
  // dialNumberSize. This sets them apart from the envelope dials, which are made by
  // makeNumberDial.
  auto inputDial = [&](const char* key, float cx, float cy, const char* param)
  {
    panel.widgets().addWidget<ko::Dial>(key, {{"bounds", detail::centeredBounds(cx, cy, l.dialBox)},
                                              {"color", Value(fill)},
                                              {"indicator", Value(line)},
                                              {"size", Value(l.dialRadius)},
                                              {"text_size", Value(l.dialNumberSize)},
                                              {"param", Value(param)},
                                              {"trigger_popup", Value(0.f)}});
  };
  inputDial("inp-bend", 1.625f, 1.5f, "input/bend");
  // The meter is bound to input/voices like the picker above it. It spans x 0.125 to 1.875 and y
  // 1.75 to 1.875, between the two dial rows, and it reads the input_envs signal.
  panel.widgets().addWidget<ko::VoiceMeter>("inp-voicemeter",
                                            {{"param", Value("input/voices")},
                                             {"bounds", Value({0.125f, 1.75f, 1.75f, 0.125f})},
                                             {"signal_name", Value("input_envs")},
                                             {"color", Value(fill)},
                                             {"indicator", Value(line)}});
  inputDial("inp-glide", 0.375f, 2.25f, "input/glide");
  inputDial("inp-drift", 1.f, 2.25f, "input/drift");
  inputDial("inp-mod-num", 1.625f, 2.25f, "input/mod_num");

  // The jacks run from index 0 up to kNoteSources, on the same 0.125 + 0.25 i centres that the
  // leaders point to. The index is cast straight to a Source, so the enumeration's first entries
  // must be the note sources, in order.
  for (int i = 0; i < ko::patcher::kNoteSources; ++i)
    detail::makeUpperSourceJack(panel, static_cast<ko::patcher::Source>(i),
                                0.125f + 0.25f * static_cast<float>(i), fill, line);
}
}  // namespace ziru
}  // namespace Vst
}  // namespace Steinberg
