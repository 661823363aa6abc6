// PULSES: the pulses display, the shared probability controls with the rate
// or ratio dial, a trigger input, and the two pulse generators' columns
// with their sources.
#include "editor/displays/PulsesDisplay.h"
#include "editor/sections/SectionLayout.h"
#include "editor/sections/Sections.h"
#include "gui/DrawingResources.h"
#include "gui/widgets/Dial.h"
#include "gui/widgets/PatcherJacks.h"
#include "gui/widgets/ScrollingPickers.h"
#include "gui/widgets/TextLabel.h"

namespace Steinberg
{
namespace Vst
{
namespace ziru
{
// Builds PULSES in the pulses colours. A probability block of three dial columns (x 9.375, 10 and
// 10.625) comes first, then a trigger input at x 11. After that come two generator columns, the
// second 1.25 right of the first. A display spans the whole section at the top.
void buildPulsesSection(PanelBuilder& panel)
{
  const EditorLayout& l = panel.layout();
  const Matrix& fill = panel.colors().pulsesFill;
  const Matrix& line = panel.colors().pulsesLine;
  // Three quarters of the file-picker text size, shared by every item picker in this section. RES
  // uses the same factor for its mode picker.
  const float pickerText = l.filePickerTextSize * 0.75f;

  // Each label in this column is 0.25 above its dial: 1.375, 1.875 and 2.375 against dials at
  // 1.625, 2.125 and 2.625.
  panel.makeSmallLabel("hi scale", ko::Vec2(9.375f, 1.375f), true, 0.5f);
  panel.makeSmallLabel("quant", ko::Vec2(9.375f, 1.875f), true, 0.5f);
  panel.makeSmallLabel("noise", ko::Vec2(9.375f, 2.375f), true, 1.f);
  // The rate's and the ratio's labels share one place; which one shows
  // follows "pulses/sync", so they are keyed to be found.
  for (const auto& keyed : {std::pair<const char*, const char*>{"pul-bpm", "bpm"},
                            std::pair<const char*, const char*>{"pul-hostratio", "host ratio"}})
    panel.background().addWidget<ko::TextLabel>(
        keyed.first, {{"bounds", Value({10.f - 0.25f, 2.125f - 0.105f, 0.5f, 0.25f})},
                      {"h_align", Value("center")},
                      {"v_align", Value("middle")},
                      {"text", Value(keyed.second)},
                      {"font", Value(ko::kObliqueFont)},
                      {"text_size", Value(0.13f)},
                      {"text_spacing", Value(0.f)},
                      {"enabled", Value(1.f)}});
  // These labels follow the same 0.25 offset as the first column, here at x 10.625.
  panel.makeSmallLabel("center", ko::Vec2(10.625f, 1.375f), true, 0.5f);
  panel.makeSmallLabel("width", ko::Vec2(10.625f, 1.875f), true, 0.5f);
  panel.makeSmallLabel("\xC3\x97 prob.", ko::Vec2(10.625f, 2.375f), true, 0.5f);
  // PROBABILITY is centred at x 10, midway between its outer columns at 9.375 and 10.625. SHAPES
  // at x 12 is midway between generator 1's pickers (11.125 to 11.625) and generator 2's (12.375
  // to 12.875).
  panel.makeGroupLabel("PROBABILITY", ko::Vec2(10.f, 1.25f), true, 1.f);
  panel.makeGroupLabel("SHAPES", ko::Vec2(12.f, 1.25f), true, 1.f);

  // This helper matches the PARTIALS one: a number dial with dialBox, centred on (cx, cy).
  auto dial =
      [&](const char* key, float cx, float cy, const char* param, const char* signal, bool bipolar)
  {
    detail::makeNumberDial(panel, key, detail::centeredBounds(cx, cy, l.dialBox), fill, line, param,
                           signal, bipolar);
  };
  // Unlike the dials, pickers are placed by their top-left corner in a fixed 0.5 by 0.2 box, not
  // centred.
  auto picker = [&](const char* key, float x, float y, const char* param)
  {
    panel.widgets().addWidget<ko::ScrollingItemPicker>(key, {{"bounds", Value({x, y, 0.5f, 0.2f})},
                                                             {"param", Value(param)},
                                                             {"text_size", Value(pickerText)}});
  };
  auto jack = [&](ko::patcher::Source source, float cx)
  { detail::makeUpperSourceJack(panel, source, cx, fill, line); };

  // The three dials are stacked 0.5 apart. Only noise gets a depth dial, at y 3.
  dial("pul-hi-scale", 9.375f, 1.625f, "pulses/hi_scale", "pulses/hi_scale/meter", false);
  dial("pul-quant", 9.375f, 2.125f, "pulses/quant", "pulses/quant/meter", false);
  dial("pul-noise", 9.375f, 2.625f, "pulses/noise", "pulses/noise/meter", false);
  panel.makeDepthDial("pulses/noise_p", ko::Vec2(9.375f, 3.f), fill, line);

  picker("pul-distribution", 9.75f, 1.4f, "pulses/shape");
  // The sync picker is built directly, not through the picker helper, so that it can also pass
  // text_spacing 0.
  panel.widgets().addWidget<ko::ScrollingItemPicker>(
      "pul-sync", {{"bounds", Value({9.75f, 1.775f, 0.5f, 0.2f})},
                   {"param", Value("pulses/sync")},
                   {"text_size", Value(pickerText)},
                   {"text_spacing", Value(0.f)}});
  const ko::Rect& rateBox = l.largeDialBox;
  // Built directly rather than through makeNumberDial so it can use largeDialRadius and set
  // trigger_popup.
  panel.widgets().addWidget<ko::Dial>("pul-rate",
                                      {{"bounds", detail::centeredBounds(10.f, 2.5f, rateBox)},
                                       {"color", Value(fill)},
                                       {"indicator", Value(line)},
                                       {"size", Value(l.largeDialRadius)},
                                       {"param", Value("pulses/rate")},
                                       {"signal_name", Value("pulses/rate/meter")},
                                       {"trigger_popup", Value(1.f)}});
  // The ratio box is the rate box widened by 0.125 on each side, so it is 0.25 wider and the same
  // height. Both dials are centred on (10, 2.5).
  const ko::Rect ratioBox{0.f, 0.f, rateBox.width + 2.f * 0.125f, rateBox.height};
  // Twelve ascending detents, including 1/3. A precision of 3 sets the number of digits shown for
  // the ratio.
  panel.widgets().addWidget<ko::Dial>(
      "pul-ratio",
      {{"bounds", detail::centeredBounds(10.f, 2.5f, ratioBox)},
       {"param", Value("pulses/ratio")},
       {"signal_name", Value("pulses/ratio/meter")},
       {"color", Value(fill)},
       {"indicator", Value(line)},
       {"detents", Value({0.125f, 0.25f, 1.f / 3.f, 0.5f, 1.f, 2.f, 3.f, 4.f, 5.f, 6.f, 7.f, 8.f})},
       {"size", Value(l.largeDialRadius)},
       {"trigger_popup", Value(1.f)},
       {"precision", Value(3.f)}});
  // The rate and ratio dials share this one depth dial at (10, 3).
  panel.makeDepthDial("pulses/rate_p", ko::Vec2(10.f, 3.f), fill, line);

  // The third column repeats the first column's rows at 1.625, 2.125 and 2.625, with a depth dial
  // for prob only.
  dial("pul-center", 10.625f, 1.625f, "pulses/center", "pulses/center/meter", false);
  dial("pul-width", 10.625f, 2.125f, "pulses/width", "pulses/width/meter", false);
  dial("pul-prob", 10.625f, 2.625f, "pulses/prob", "pulses/prob/meter", false);
  panel.makeDepthDial("pulses/prob_p", ko::Vec2(10.625f, 3.f), fill, line);

  // The trigger input sits at x 11, between the probability block and generator 1.
  panel.makeSmallLabel("trig", ko::Vec2(11.f, l.jackLabelRow), true, 0.5f);
  detail::makeTrigInput(panel, ko::patcher::kPulsesTrigger, 11.f, fill, true);

  // Generator 2's column is generator 1's moved 1.25 to the right.
  picker("pul-shape1", 11.125f, 1.4f, "pulses/shape1");
  picker("pul-rhythm1", 11.125f, 1.775f, "pulses/rhythm1");
  picker("pul-amp1", 11.125f, 2.15f, "pulses/amp1");
  // The level dial is offset 0.25 right of the pickers' left edge. Generator 2's level, at 12.625,
  // is exactly 1.25 further on.
  dial("pul-level1", 11.375f, 2.625f, "pulses/level1", "pulses/level1/meter", true);
  panel.makeDepthDial("pulses/level1_p", ko::Vec2(11.375f, 3.f), fill, line);
  // Generator 1 has three source jacks, 0.25 apart; generator 2 has only the one at 12.875.
  jack(ko::patcher::kPulse1Low, 11.625f);
  jack(ko::patcher::kPulse1, 11.875f);
  jack(ko::patcher::kPulse1High, 12.125f);
  panel.makeSmallLabel("lo", ko::Vec2(11.625f, l.jackLabelRow), true, 0.5f);
  panel.makeSmallLabel("all", ko::Vec2(11.875f, l.jackLabelRow), true, 0.5f);
  panel.makeSmallLabel("hi", ko::Vec2(12.125f, l.jackLabelRow), true, 0.5f);
  // This "all" is generator 2's jack label, at 12.875. It is placed with generator 1's labels but
  // belongs to the kPulse2 jack.
  panel.makeSmallLabel("all", ko::Vec2(12.875f, l.jackLabelRow), true, 0.5f);
  const char* rows[] = {"envs", "rhythms", "amps", "levels"};
  // The row labels go at y 1.47 + 0.375k: 1.47, 1.845, 2.22 and 2.595. The first three are 0.07
  // below the picker rows at 1.4, 1.775 and 2.15; the fourth falls near the level dials at 2.625.
  for (int k = 0; k < 4; ++k)
    panel.makeSmallLabel(rows[k], ko::Vec2(12.f, 1.47f + 0.375f * static_cast<float>(k)), true,
                         0.5f);

  // Generator 2's pickers start at 12.375, which is 11.125 + 1.25.
  picker("pul-shape2", 12.375f, 1.4f, "pulses/shape2");
  picker("pul-rhythm2", 12.375f, 1.775f, "pulses/rhythm2");
  picker("pul-amp2", 12.375f, 2.15f, "pulses/amp2");
  dial("pul-level2", 12.625f, 2.625f, "pulses/level2", "pulses/level2/meter", true);
  panel.makeDepthDial("pulses/level2_p", ko::Vec2(12.625f, 3.f), fill, line);
  jack(ko::patcher::kPulse2, 12.875f);

  // A vertical divider centred on x 11, running from y 1.25 to 2.625, between the probability
  // block and the generators.
  panel.makeLine({10.875f, 1.25f, 0.25f, 1.375f});
  // The display reads three signals: pulses_amp, pulses_center and pulses_width. It spans x 9.125
  // to 12.875, the full width of the section.
  panel.widgets().addWidget<ZiruPulsesDisplay>("pul-display",
                                               {{"bounds", Value({9.125f, 0.875f, 3.75f, 0.3125f})},
                                                {"color", Value(fill)},
                                                {"indicator", Value(line)},
                                                {"signal_name", Value("pulses_amp")},
                                                {"signal_name_2", Value("pulses_center")},
                                                {"signal_name_3", Value("pulses_width")}});
}
}  // namespace ziru
}  // namespace Vst
}  // namespace Steinberg
