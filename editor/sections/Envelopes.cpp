// ENVELOPES: the envelope display, the five staggered time dials, the
// scale, curve, high-scale and level controls, the t=0 and x vel switches,
// a trigger input and the lo, all and hi sources.
#include "editor/displays/EnvelopesDisplay.h"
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
void buildEnvelopesSection(PanelBuilder& panel)
{
  const EditorLayout& l = panel.layout();
  const Matrix& fill = panel.colors().envFill;
  const Matrix& line = panel.colors().envLine;

  struct Label
  {
    const char* text;
    float x, y;
  };
  // Each label sits 0.25 above its control's centre. For example, delay at (6.73, 2.125) sits over
  // its dial at 2.375, and curve at 0.875 sits over the picker centred at 1.125. The delay, decay
  // and release dials are on y 2.375 and attack and sustain on 2.625, so their labels alternate
  // between 2.125 and 2.375. The lo, all and hi labels share x with the three jacks at the end.
  const Label labels[] = {
      {"gate", 6.355f, 2.825f},     {"lo", 8.375f, 2.825f},    {"all", 8.625f, 2.825f},
      {"hi", 8.875f, 2.825f},       {"scale", 6.355f, 2.375f}, {"delay", 6.73f, 2.125f},
      {"t=0", 6.73f, 2.625f},       {"A", 7.125f, 2.375f},     {"D", 7.48f, 2.125f},
      {"S", 7.875f, 2.375f},        {"R", 8.23f, 2.125f},      {"curve", 8.625f, 0.875f},
      {"hi scale", 8.625f, 1.375f}, {"x vel", 8.625f, 1.875f}, {"level", 8.625f, 2.375f}};
  // With width 0.5, each label's box is centred on its x. All of these labels are enabled.
  for (const Label& label : labels)
    panel.makeSmallLabel(label.text, ko::Vec2(label.x, label.y), true, 0.5f);

  // Every number dial shares envelopeDialBox and the section colours, and only hi scale is
  // bipolar.
  auto dial =
      [&](const char* key, float cx, float cy, const char* param, const char* signal, bool bipolar)
  {
    detail::makeNumberDial(panel, key, detail::centeredBounds(cx, cy, l.envelopeDialBox), fill,
                           line, param, signal, bipolar);
  };
  auto envSwitch = [&](const char* key, float cx, float cy, const char* param)
  {
    panel.widgets().addWidget<ko::ToggleButton>(
        key, {{"bounds", detail::centeredBounds(cx, cy, l.toggleBox)},
              {"color", Value(fill)},
              {"indicator", Value(line)},
              {"size", Value(l.buttonSize)},
              {"param", Value(param)}});
  };
  auto jack = [&](ko::patcher::Source source, float cx)
  { detail::makeUpperSourceJack(panel, source, cx, fill, line); };

  // The display spans x 6.125 to 8.25 and y 0.875 to 2.0, above the dial rows, and it reads the
  // env_time signal.
  panel.widgets().addWidget<ZiruEnvelopesDisplay>(
      "env-display", {{"bounds", Value({6.125f, 0.875f, 2.125f, 1.125f})},
                      {"indicator", Value(line)},
                      {"signal_name", Value("env_time")}});
  // This picker is centred at (6.355, 2.595), under the scale label and in the column of the gate
  // label and the trigger input. Its text is three quarters of the file pickers' size.
  panel.widgets().addWidget<ko::ScrollingItemPicker>(
      "env-scale", {{"bounds", Value({6.1675f, 2.495f, 0.375f, 0.2f})},
                    {"param", Value("env/scale")},
                    {"text_size", Value(l.filePickerTextSize * 0.75f)}});
  detail::makeTrigInput(panel, ko::patcher::kEnvTrigger, 6.355f, fill, true);
  dial("env-delay", 6.73f, 2.375f, "env/delay", "env/delay/meter", false);
  dial("env-attack", 7.125f, 2.625f, "env/attack", "env/attack/meter", false);
  envSwitch("env-to-zero", 6.73f, 2.875f, "env/to_zero");
  dial("env-decay", 7.48f, 2.375f, "env/decay", "env/decay/meter", false);
  dial("env-sustain", 7.875f, 2.625f, "env/sustain", "env/sustain/meter", false);
  dial("env-release", 8.23f, 2.375f, "env/release", "env/release/meter", false);
  // This picker is centred at (8.625, 1.125), in the column shared by curve, hi scale, x vel and
  // level.
  panel.widgets().addWidget<ko::ScrollingItemPicker>(
      "env-curve", {{"bounds", Value({8.4375f, 1.025f, 0.375f, 0.2f})},
                    {"param", Value("env/curve")},
                    {"text_size", Value(0.15f)}});
  dial("env-hiscale", 8.625f, 1.625f, "env/hi_scale", "env/hi_scale/meter", true);
  envSwitch("env-x-vel", 8.625f, 2.125f, "env/x_vel");
  dial("env-level", 8.625f, 2.625f, "env/level", "env/level/meter", false);
  // The jacks sit at x 8.375, 8.625 and 8.875, each under its lo, all or hi label.
  jack(ko::patcher::kEnvLow, 8.375f);
  jack(ko::patcher::kEnvAll, 8.625f);
  jack(ko::patcher::kEnvHigh, 8.875f);
}
}  // namespace ziru
}  // namespace Vst
}  // namespace Steinberg
