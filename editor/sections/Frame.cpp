// The frame every section stands in: the header (wordmark, patch picker,
// unsaved-changes mark, file and header menus), the separators between the
// header, the two rows of sections and the patcher strip, the ten section
// titles, and the resizer in the corner.
#include "editor/sections/Sections.h"
#include "editor/PopupTable.h"
#include "gui/widgets/Buttons.h"
#include "gui/widgets/LinesAndIndicators.h"
#include "gui/widgets/PanelAndResizer.h"
#include "gui/widgets/ScrollingPickers.h"

namespace Steinberg
{
namespace Vst
{
namespace ziru
{
// Builds the header row along y 0 to 0.5, then the separators and the titles. Every widget that
// opens a popup takes its key and its side from the same Popup entry, so the two stay paired.
void buildHeaderAndFrame(PanelBuilder& panel)
{
  // A click on the wordmark shows the name and version in the message box.
  panel.widgets().addWidget<ko::SVGButton>("masthead",
                                           {{"bounds", Value({0.f, 0.f, 2.25f, 0.5f})},
                                            {"image", Value("masthead")},
                                            {"popup", popupKey(Popup::kMessage)},
                                            {"float_side", popupSide(Popup::kMessage)},
                                            {"editor_message", Value("do/display_version")}});
  // The picker spans x 3 to 8.125. It lists the patches collection for current_patch and opens a 3
  // by 5 tree popup.
  panel.widgets().addWidget<ko::ScrollingTreePicker>(
      "preset", {{"bounds", Value({3.f, 0.0625f, 5.125f, 0.375f})},
                 {"param", Value("current_patch")},
                 {"send_text_params", Value(1.f)},
                 {"collection", Value("patches")},
                 {"feature_scale", Value(1.75f)},
                 {"text_size", Value(0.275f)},
                 {"text_spacing", Value(-0.02f)},
                 {"popup", popupKey(Popup::kPresetTree)},
                 {"popup_size", Value({0.f, 0.f, 3.f, 5.f})},
                 {"float_side", popupSide(Popup::kPresetTree)}});
  // At the right end of the picker's box.
  panel.widgets().addWidget<ko::BinaryIndicator>(
      "unsaved-changes", {{"bounds", Value({7.9375f, 0.125f, 0.125f, 0.125f})},
                          {"size", Value(0.0625f)},
                          {"param", Value("unsaved_changes")}});
  // The file button covers x 8.25 to 8.75, just past the picker's right end.
  panel.widgets().addWidget<ko::SVGButton>("file", {{"bounds", Value({8.25f, 0.f, 0.5f, 0.5f})},
                                                    {"image", Value("file")},
                                                    {"popup", popupKey(Popup::kFiles)},
                                                    {"float_side", popupSide(Popup::kFiles)}});
  panel.widgets().addWidget<ko::SVGButton>("header-more",
                                           {{"bounds", Value({8.6875f, 0.0625f, 0.375f, 0.375f})},
                                            {"popup", popupKey(Popup::kHeader)},
                                            {"float_side", popupSide(Popup::kHeader)},
                                            {"image", Value("ellipsis")}});

  // Boxes 0.25 thick; each line lies on its box's centre line.
  const ko::Rect separators[] = {
      {0.f, 0.375f, 13.f, 0.25f},   {0.f, 2.875f, 13.f, 0.25f},  {0.f, 4.375f, 13.f, 0.25f},
      {1.875f, 0.5f, 0.25f, 2.5f},  {5.875f, 0.5f, 0.25f, 2.5f}, {8.875f, 0.5f, 0.25f, 2.5f},
      {1.875f, 4.5f, 0.25f, 2.5f},  {4.875f, 4.5f, 0.25f, 2.5f}, {5.875f, 4.5f, 0.25f, 2.5f},
      {10.875f, 4.5f, 0.25f, 2.5f}, {11.875f, 4.5f, 0.25f, 2.5f}};
  // The horizontal boxes centre on y 0.5, 3.0 and 4.5. These bound the header, the upper row down
  // to 3.0, the patcher strip down to 4.5 and the lower row down to 7. The upper dividers stand at
  // x 2, 6 and 9 and the lower ones at 2, 5, 6, 11 and 12, which makes four sections above and six
  // below.
  for (const ko::Rect& r : separators)
    panel.makeSeparator(r);

  struct Title
  {
    const char* text;
    float x, y, width;
  };
  // Four titles go on the upper row at y 0.625 and six on the lower row at 6.75, one for each
  // section the separators make.
  const Title titles[] = {{"INPUT", 0.5f, 0.625f, 1.f},     {"PARTIALS", 3.f, 0.625f, 2.f},
                          {"ENVELOPES", 6.5f, 0.625f, 2.f}, {"PULSES", 10.f, 0.625f, 2.f},
                          {"SCOPE", 0.5f, 6.75f, 1.f},      {"OSCILLATORS", 2.5f, 6.75f, 2.f},
                          {"GATES", 5.f, 6.75f, 1.f},       {"SPACE", 8.f, 6.75f, 1.f},
                          {"RES", 11.f, 6.75f, 1.f},        {"OUTPUT", 12.f, 6.75f, 1.f}};
  for (const Title& t : titles)
    panel.makeSectionTitle(ko::TextFragment(t.text), ko::Vec2(t.x, t.y), t.width);
}

void buildResizer(PanelBuilder& panel)
{
  // fix_ratio 13/7 matches the 13 by 7 grid that the separators span. The fixed box starts 16
  // before the anchor in x and y and is 16 wide and high, so it ends at anchor (1, 1).
  panel.widgets().addWidget<ko::Resizer>("resizer",
                                         {{"fix_ratio", Value(13.f / 7.f)},
                                          {"z", Value(-3.f)},
                                          {"fixed_size", Value(1.f)},
                                          {"fixed_bounds", Value({-16.f, -16.f, 16.f, 16.f})},
                                          {"anchor", Value({1.f, 1.f})}});
}
}  // namespace ziru
}  // namespace Vst
}  // namespace Steinberg
