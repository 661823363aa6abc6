// GATES: the level, low-pass switch and decay of the voices' gates, the
// oscillator inputs on the line to OSCILLATORS and two depth dials on the
// strip's edge.
#include "editor/sections/SectionLayout.h"
#include "editor/sections/Sections.h"
#include "gui/widgets/Buttons.h"
#include "gui/widgets/Dial.h"

namespace Steinberg
{
namespace Vst
{
namespace ziru
{
void buildGatesSection(PanelBuilder& panel)
{
  const EditorLayout& l = panel.layout();
  const Matrix& fill = panel.colors().lowerFill;
  const Matrix& line = panel.colors().lowerLine;
  // The oscillator inputs are one-sided and drawn on a mid grey, which sets
  // them apart from the depth dials.
  const Value grey({0.55f, 0.55f, 0.55f, 1.f});
  for (const auto& input : {std::pair<const char*, float>{"gates/carrier_osc_in", 5.5f},
                            std::pair<const char*, float>{"gates/mod_osc_in", 6.f}})
  {
    panel.makeSmallDial(input.first, ko::Vec2(5.f, input.second), fill, line);
    const ko::Path key = smallDialKey(input.first);
    detail::setBuiltProperty(panel, key, "bipolar", Value(0.f));
    detail::setBuiltProperty(panel, key, "opaque_dial_bg", grey);
  }
  for (const auto& depth : {std::pair<const char*, float>{"gates/level_p", 5.375f},
                            std::pair<const char*, float>{"gates/level2_p", 5.625f}})
  {
    panel.makeDepthDial(depth.first, ko::Vec2(depth.second, 4.5f), fill, line);
    detail::setBuiltProperty(panel, smallDialKey(depth.first), "bipolar", Value(0.f));
  }

  auto dial = [&](const char* key, float cy, const char* param, const char* signal)
  {
    detail::makeLargeDial(panel, key, detail::centeredBounds(5.5f, cy, l.largeDialBox), fill, line,
                          param, signal);
  };
  panel.makeSmallLabel("level", ko::Vec2(5.5f, 4.75f), true, 0.5f);
  dial("gates-level", 5.125f, "gates/level", "gates/level/meter");
  panel.makeSmallLabel("lopass", ko::Vec2(5.5f, 5.5f), true, 0.5f);
  panel.widgets().addWidget<ko::ToggleButton>(
      "gates-lopass", {{"bounds", detail::centeredBounds(5.5f, 5.75f, l.toggleBox)},
                       {"param", Value("gates/lopass")},
                       {"color", Value(fill)},
                       {"indicator", Value(line)},
                       {"size", Value(l.buttonSize)}});
  panel.makeSmallLabel("decay", ko::Vec2(5.5f, 6.f), true, 0.5f);
  dial("gates-decay", 6.375f, "gates/decay", "gates/decay/meter");
}
}  // namespace ziru
}  // namespace Vst
}  // namespace Steinberg
