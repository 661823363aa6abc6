// SPACE: the three-dimensional display of the voices' partials, the reverb,
// home, plane, field and far pickers, the motion dials, a reset jack and
// button, and five depth dials.
#include "editor/displays/SpaceDisplay.h"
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
// Builds the SPACE section: a display fed by two signals, and scrolling pickers that share one
// text size. It places a row of reset and depth controls with labels, then number dials built
// through two small local helpers, and finally divider lines. The columns are 0.25 grid units
// apart, from the reset column at 6.25 to theta at 7.75, and each label is centred on its column.
void buildSpaceSection(PanelBuilder& panel)
{
  const EditorLayout& l = panel.layout();
  const Matrix& fill = panel.colors().lowerFill;
  const Matrix& line = panel.colors().lowerLine;
  // Pickers here use three quarters of the file picker's text size.
  const float pickerText = l.filePickerTextSize * 0.75f;

  // One widget takes two signal names, position and theta, so setupWidgetBindings indexes it and
  // subscribes to the controller under both.
  panel.widgets().addWidget<ZiruSpaceDisplay>("spa-space",
                                              {{"bounds", Value({8.125f, 4.75f, 2.75f, 1.875f})},
                                               {"signal_name", Value("space_pos")},
                                               {"signal_name_2", Value("space_theta")},
                                               {"color", Value(fill)},
                                               {"indicator", Value(line)}});
  // Every picker has the same height (0.2) and text size; only position, width and parameter
  // differ.
  auto picker = [&](const char* key, float x, float y, float w, const char* param)
  {
    panel.widgets().addWidget<ko::ScrollingItemPicker>(key, {{"bounds", Value({x, y, w, 0.2f})},
                                                             {"param", Value(param)},
                                                             {"text_size", Value(pickerText)}});
  };
  // Centred on the display and over its top edge.
  picker("space-reverb", 9.f, 4.7125f, 1.f, "space/reverb");

  // The last argument false builds a lower-section input: it hangs from the top edge at y = 4.5 -
  // trigInputLift and points down.
  detail::makeTrigInput(panel, ko::patcher::kSpaceReset, 6.25f, fill, false);
  panel.makeSmallLabel("reset", ko::Vec2(6.25f, 4.75f), true, 0.5f);
  // The depth dials sit 0.25 apart, from 6.5 to 7.5 on y = 4.5, each over the number dial whose
  // parameter it extends with "_p".
  panel.makeDepthDial("space/x_p", ko::Vec2(6.5f, 4.5f), fill, line);
  panel.makeDepthDial("space/speed_p", ko::Vec2(6.75f, 4.5f), fill, line);
  panel.makeDepthDial("space/y_p", ko::Vec2(7.f, 4.5f), fill, line);
  panel.makeDepthDial("space/noise_p", ko::Vec2(7.25f, 4.5f), fill, line);
  panel.makeDepthDial("space/z_p", ko::Vec2(7.5f, 4.5f), fill, line);

  // Aggregate-initialised by position, so each entry lists precisionOne before bipolar.
  struct DialSpec
  {
    const char* key;
    float cx, cy;
    const char* param;
    const char* signal;
    bool precisionOne;
    bool bipolar;
  };
  // The lambda hands bipolar and precisionOne to makeNumberDial in that function's own order, the
  // reverse of DialSpec's.
  auto dial = [&](const DialSpec& d)
  {
    detail::makeNumberDial(panel, d.key, detail::centeredBounds(d.cx, d.cy, l.dialBox), fill, line,
                           d.param, d.signal, d.bipolar, d.precisionOne);
  };

  panel.makeSmallLabel("speed", ko::Vec2(6.75f, 4.75f), true, 0.5f);
  panel.makeSmallLabel("noise", ko::Vec2(7.25f, 4.75f), true, 0.5f);
  panel.makeSmallLabel("theta", ko::Vec2(7.75f, 4.75f), true, 0.5f);
  // The button is centred under the reset jack at (6.25, 5), the same spot a dial would take in
  // that column.
  panel.widgets().addWidget<ko::PushButton>(
      "space-reset-button", {{"bounds", detail::centeredBounds(6.25f, 5.f, l.dialBox)},
                             {"color", Value(fill)},
                             {"indicator", Value(line)},
                             {"size", Value(l.buttonSize)},
                             {"action", Value("reset_space_partials")}});
  // Speed is the only dial here with both one-digit precision and bipolar; noise has precision
  // only, and the rest are bipolar only.
  dial({"space-speed", 6.75f, 5.f, "space/speed", "space/speed/meter", true, true});
  dial({"space-noise", 7.25f, 5.f, "space/noise", "space/noise/meter", true, false});
  dial({"space-theta", 7.75f, 5.f, "space/theta", "space/theta/meter", false, true});

  panel.makeSmallLabel("x", ko::Vec2(6.5f, 5.25f), true, 0.5f);
  panel.makeSmallLabel("y", ko::Vec2(7.f, 5.25f), true, 0.5f);
  panel.makeSmallLabel("z", ko::Vec2(7.5f, 5.25f), true, 0.5f);
  dial({"space-x", 6.5f, 5.5f, "space/x", "space/x/meter", false, true});
  dial({"space-y", 7.f, 5.5f, "space/y", "space/y/meter", false, true});
  dial({"space-z", 7.5f, 5.5f, "space/z", "space/z/meter", false, true});

  panel.makeSmallLabel("home", ko::Vec2(6.5625f, 5.75f), true, 0.5f);
  panel.makeSmallLabel("plane", ko::Vec2(7.3125f, 5.75f), true, 0.375f);
  // x 6.125 with width 0.875 puts the centre at 6.5625, under the "home" label; the plane picker's
  // 7.0875 + 0.45/2 = 7.3125 matches its label the same way.
  picker("space-home", 6.125f, 5.87f, 0.875f, "space/home");
  picker("space-plane", 7.0875f, 5.87f, 0.45f, "space/plane");
  panel.makeSmallLabel("field", ko::Vec2(6.5625f, 6.25f), true, 0.5f);
  panel.makeSmallLabel("far", ko::Vec2(7.3125f, 6.25f), true, 0.375f);
  picker("space-field", 6.125f, 6.37f, 0.875f, "space/field");
  // Keyed "wrap" for what the user sees as "far".
  picker("space-wrap", 7.0875f, 6.37f, 0.45f, "space/far");

  dial({"space-home-scale", 7.75f, 6.f, "space/home_scale", "space/home_scale/meter", false, true});
  dial({"space-field-theta", 7.75f, 6.5f, "space/field_theta", "space/field_theta/meter", false,
        true});
  panel.makeSmallLabel("scale", ko::Vec2(7.75f, 5.75f), true, 0.5f);
  panel.makeSmallLabel("rotate", ko::Vec2(7.75f, 6.25f), true, 0.5f);

  // Each divider stands midway between two columns: 6.375 between reset (6.25) and x (6.5), 6.875
  // between speed and y, and 7.375 between noise and z.
  for (float x : {6.375f, 6.875f, 7.375f})
    panel.makeLine({x, 4.625f - l.lineInset, 0.25f, 0.625f});
}
}  // namespace ziru
}  // namespace Vst
}  // namespace Steinberg
