// PARTIALS: the partials menu, the partials display with the voices' playback
// positions, the partials file picker, the playback dials, three trigger inputs
// and the amp, pitch and noise sources.
#include "editor/displays/ZiruPartialsDisplay.h"
#include "editor/PopupTable.h"
#include "editor/sections/SectionLayout.h"
#include "editor/sections/Sections.h"
#include "gui/widgets/Buttons.h"
#include "gui/widgets/Dial.h"
#include "gui/widgets/PatcherJacks.h"
#include "gui/widgets/ScrollingPickers.h"

namespace Steinberg
{
namespace Vst
{
namespace ziru
{
void buildPartialsSection(PanelBuilder& panel)
{
  const EditorLayout& l = panel.layout();
  const Matrix& fill = panel.colors().partialsFill;
  const Matrix& line = panel.colors().partialsLine;
  // kLabelRow is kDialRow minus 0.25. Every dial label uses it, so the labels stay 0.25 above the
  // dial centres.
  constexpr float kDialRow = 2.625f;
  constexpr float kLabelRow = 2.375f;

  // makeNumberDial takes the bipolar flag directly, so these dials need no setBuiltProperty
  // afterwards. Tilt and shape pass true; time and slew pass false.
  auto dial = [&](const char* key, float cx, const char* param, const char* signal, bool bipolar)
  {
    detail::makeNumberDial(panel, key, detail::centeredBounds(cx, kDialRow, l.dialBox), fill, line,
                           param, signal, bipolar);
  };
  // These inputs pass true as the last flag, while the oscillators' pitch-add input and the RES
  // freq input pass false.
  auto trigInput = [&](ko::patcher::Destination destination, float cx)
  { detail::makeTrigInput(panel, destination, cx, fill, true); };
  auto jack = [&](ko::patcher::Source source, float cx)
  { detail::makeUpperSourceJack(panel, source, cx, fill, line); };

  // Popup::kPartials matches the "partials_popup" row of the popups table, which is built with
  // side "bottom".
  panel.widgets().addWidget<ko::SVGButton>(
      "par-more", {{"bounds", detail::centeredBounds(5.875f, 0.6875f, l.smallButtonBox)},
                   {"popup", popupKey(Popup::kPartials)},
                   {"float_side", popupSide(Popup::kPartials)},
                   {"image", Value("ellipsis_small")}});
  // The display reads the "partials_time" signal. It spans x 2.125 to 5.875, the same width as the
  // file picker below it.
  panel.widgets().addWidget<ZiruPartialsDisplay>(
      "par-partials", {{"bounds", Value({2.125f, 0.875f, 3.75f, 1.125f})},
                       {"color", Value(fill)},
                       {"indicator_color", Value(line)},
                       {"signal_name", Value("partials_time")}});
  // The picker uses the same "partials_file" param and "partials" collection as the partials tree
  // popup it opens. That popup's table row gives side "right". Its popup_size is 3 by 5.
  panel.widgets().addWidget<ko::ScrollingTreePicker>(
      "partials-menu", {{"bounds", Value({2.125f, 2.04f, 3.75f, 0.24f})},
                        {"param", Value("partials_file")},
                        {"send_text_params", Value(1.f)},
                        {"collection", Value("partials")},
                        {"text_size", Value(l.filePickerTextSize)},
                        {"text_spacing", Value(0.f)},
                        {"popup", popupKey(Popup::kPartialsTree)},
                        {"popup_size", Value({0.f, 0.f, 3.f, 5.f})},
                        {"float_side", popupSide(Popup::kPartialsTree)},
                        {"default_extension", Value("ziru")}});

  // The time dial's depth dial sits directly below it at y 3, on the same x.
  dial("par-time", 2.3125f, "partials/time", "partials/time/meter", false);
  panel.makeSmallLabel("time", ko::Vec2(2.3125f, kLabelRow), true, 0.5f);
  panel.makeDepthDial("partials/time_p", ko::Vec2(2.3125f, 3.f), fill, line);
  // The loop picker spans x 2.625 to 3.0. Its centre, 2.625 + 0.375 / 2 = 2.8125, is where the
  // "loop" label is placed.
  panel.widgets().addWidget<ko::ScrollingItemPicker>(
      "par-loop", {{"bounds", Value({2.625f, 2.495f, 0.375f, 0.2f})},
                   {"param", Value("partials/loop")},
                   {"text_size", Value(0.15f)}});
  panel.makeSmallLabel("loop", ko::Vec2(2.8125f, kLabelRow), true, 0.5f);
  // The three trigger inputs are spaced 0.25 apart, at 2.5625, 2.8125 and 3.0625. They follow the
  // order of the destinations after kPartialsTime in the jack table.
  panel.makeSmallLabel("+", ko::Vec2(2.5625f, l.jackLabelRow), true, 0.5f);
  trigInput(ko::patcher::kPartialsTimeAdd, 2.5625f);
  panel.makeSmallLabel("\xC3\x97", ko::Vec2(2.8125f, l.jackLabelRow), true, 0.5f);
  trigInput(ko::patcher::kPartialsTimeExponent, 2.8125f);
  panel.makeSmallLabel("gate", ko::Vec2(3.0625f, l.jackLabelRow), true, 0.5f);
  trigInput(ko::patcher::kPartialsLoopGate, 3.0625f);
  dial("par-slew", 3.3125f, "partials/slew", "partials/slew/meter", false);
  panel.makeSmallLabel("slew", ko::Vec2(3.3125f, kLabelRow), true, 0.5f);

  // The lines at x 3.5 and 4.75, each 0.25 wide, bracket the OUTPUTS group. They separate it from
  // the playback controls on the left and from tilt and shape on the right.
  panel.makeLine({3.5f, 2.375f, 0.25f, 0.5f});
  // The group label is centred on 4.25, the middle of the three output jacks.
  panel.makeGroupLabel("OUTPUTS", ko::Vec2(4.25f, 2.6f), true, 1.f);
  // The three source jacks are 0.375 apart. amp, freq and bandwidth get the labels amp, pitch and
  // noise.
  jack(ko::patcher::kPartialsAmp, 3.875f);
  jack(ko::patcher::kPartialsFreq, 4.25f);
  jack(ko::patcher::kPartialsBandwidth, 4.625f);
  panel.makeSmallLabel("amp", ko::Vec2(3.875f, l.jackLabelRow), true, 0.5f);
  panel.makeSmallLabel("pitch", ko::Vec2(4.25f, l.jackLabelRow), true, 0.5f);
  panel.makeSmallLabel("noise", ko::Vec2(4.625f, l.jackLabelRow), true, 0.5f);
  panel.makeLine({4.75f, 2.375f, 0.25f, 0.5f});

  dial("par-tilt", 5.1875f, "partials/tilt", "partials/tilt/meter", true);
  panel.makeSmallLabel("tilt", ko::Vec2(5.1875f, kLabelRow), true, 0.5f);
  // Keyed "blend" for what the user sees as the shape of the partials.
  dial("par-blend", 5.6875f, "partials/shape", "partials/shape/meter", true);
  panel.makeSmallLabel("shape", ko::Vec2(5.6875f, kLabelRow), true, 0.5f);
}
}  // namespace ziru
}  // namespace Vst
}  // namespace Steinberg
