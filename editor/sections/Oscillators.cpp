// OSCILLATORS: the modulator and carrier dials in two rows, the AM/FM
// picker, and the lines and arrows that tie them to the depth dials above
// and to the GATES inputs beside.
#include "editor/sections/SectionLayout.h"
#include "editor/sections/Sections.h"
#include "gui/widgets/Dial.h"
#include "gui/widgets/LinesAndIndicators.h"
#include "gui/widgets/ScrollingPickers.h"

namespace Steinberg
{
namespace Vst
{
namespace ziru
{
// Builds the OSCILLATORS widgets: labels, two background arrows, seven large dials in two rows,
// three connecting lines and the AM/FM picker. The patcher strip's builder calls it last, after
// placing the depth dials at y 4.5 on the same x columns as these dials.
void buildOscillatorsSection(PanelBuilder& panel)
{
  const EditorLayout& l = panel.layout();
  // The lower fill and line colours are the same pair that RES, OUTPUT and the patcher strip's
  // depth dials use.
  const Matrix& fill = panel.colors().lowerFill;
  const Matrix& line = panel.colors().lowerLine;

  // Top-row labels sit at y 4.75, between the depth dials at 4.5 and the first-row dials at 5.125,
  // on the same x columns.
  panel.makeSmallLabel("offset", ko::Vec2(2.375f, 4.75f), true, 0.5f);
  panel.makeSmallLabel("noise", ko::Vec2(3.125f, 4.75f), true, 0.5f);
  panel.makeSmallLabel("amp", ko::Vec2(3.875f, 4.75f), true, 0.5f);
  panel.makeSmallLabel("noise", ko::Vec2(4.625f, 4.75f), true, 0.5f);
  // Second-row labels sit at y 5.5, 0.375 above the second-row dials at 5.875.
  panel.makeSmallLabel("ratio", ko::Vec2(2.75f, 5.5f), true, 0.5f);
  panel.makeSmallLabel("mod index", ko::Vec2(3.5f, 5.5f), true, 0.75f);
  panel.makeSmallLabel("pitch", ko::Vec2(4.25f, 5.5f), true, 0.5f);
  // Each group name sits at y 6.5 under one second-row column: CARRIER under pitch at 4.25 and MOD
  // under ratio at 2.75.
  panel.makeGroupLabel("CARRIER", ko::Vec2(4.25f, 6.5f), true, 1.f);
  panel.makeGroupLabel("MOD", ko::Vec2(2.75f, 6.5f), true, 1.f);

  // Both arrows end with a head at the GATES section's oscillator inputs.
  panel.background().addWidget<ko::Arrow>(ko::Path(Symbol(panel.nextName())),
                                          {{"bounds", Value({2.75f, 5.875f, 2.25f, 0.5f})},
                                           {"color", Value(panel.colors().bgLine)},
                                           {"stroke_width", Value(l.lineWidth)},
                                           {"p0", Value({0.25f, 0.25f})},
                                           {"p1", Value({0.375f, 0.375f})},
                                           {"p2", Value({1.625f, 0.375f})},
                                           {"p3", Value({1.875f, 0.125f})},
                                           {"p4", Value({2.04f, 0.125f})}});
  // Neither arrow passes "head", unlike the arrows beside the depth dials elsewhere, which pass
  // head 0. This one's half-unit box starts at x 4.375, just right of the pitch dial's column.
  panel.background().addWidget<ko::Arrow>(ko::Path(Symbol(panel.nextName())),
                                          {{"bounds", Value({4.375f, 5.375f, 0.5f, 0.5f})},
                                           {"color", Value(panel.colors().bgLine)},
                                           {"stroke_width", Value(l.lineWidth)},
                                           {"p0", Value({0.085f, 0.29f})},
                                           {"p1", Value({0.25f, 0.125f})},
                                           {"p2", Value({0.415f, 0.125f})}});

  // Centres the given box on (cx, cy) and fills in the section's colours. The box differs per
  // dial: wide for offset, large for the rest.
  auto dial = [&](const char* key, float cx, float cy, const ko::Rect& box, const char* param,
                  const char* signal)
  {
    detail::makeLargeDial(panel, key, detail::centeredBounds(cx, cy, box), fill, line, param,
                          signal);
  };
  // makeLargeDial takes no bipolar flag, so the offset dial gets "bipolar" afterwards through
  // setBuiltProperty. That call finds the widget by key, so it must come after the dial is built.
  dial("osc-offset", 2.375f, 5.125f, l.wideDialBox, "osc/offset", "osc/offset/meter");
  detail::setBuiltProperty(panel, "osc-offset", "bipolar", Value(1.f));
  dial("osc-mod-noise", 3.125f, 5.125f, l.largeDialBox, "osc/mod_noise", "osc/mod_noise/meter");
  dial("osc-amp", 3.875f, 5.125f, l.largeDialBox, "osc/amp", "osc/amp/meter");
  dial("osc-car-noise", 4.625f, 5.125f, l.largeDialBox, "osc/carrier_noise",
       "osc/carrier_noise/meter");
  dial("osc-ratio", 2.75f, 5.875f, l.largeDialBox, "osc/ratio", "osc/ratio/meter");
  // Twenty ascending detents, from 0.125 up to 16. Like "bipolar" above, they are set on the built
  // widget, so they must follow its dial call.
  detail::setBuiltProperty(panel, "osc-ratio", "detents",
                           Value({0.125f, 0.25f, 0.5f, 1.f,  1.5f, 2.f,  3.f,  4.f,  5.f,  6.f,
                                  7.f,    8.f,   9.f,  10.f, 11.f, 12.f, 13.f, 14.f, 15.f, 16.f}));
  dial("osc-mod-index", 3.5f, 5.875f, l.largeDialBox, "osc/mod_index", "osc/mod_index/meter");
  dial("osc-pitch", 4.25f, 5.875f, l.largeDialBox, "osc/pitch", "osc/pitch/meter");
  // Seven detents, each twice the one before: 27.5 doubled six times gives 1760.
  detail::setBuiltProperty(panel, "osc-pitch", "detents",
                           Value({27.5f, 55.f, 110.f, 220.f, 440.f, 880.f, 1760.f}));

  // Lines from under the second row's depth dials down to that row's labels.
  for (float x : {2.75f, 3.5f, 4.25f})
    panel.makeLine({x - 0.125f, 4.625f - l.lineInset, 0.25f, 0.8125f});

  // The picker spans x 3.25 to 3.75, centred on the mod index column at 3.5. Its top at 6.4 puts
  // it level with the MOD and CARRIER labels on either side.
  panel.widgets().addWidget<ko::ScrollingItemPicker>("osc-amfm",
                                                     {{"bounds", Value({3.25f, 6.4f, 0.5f, 0.2f})},
                                                      {"param", Value("osc/amfm")},
                                                      {"text_size", Value(l.filePickerTextSize)}});
}
}  // namespace ziru
}  // namespace Vst
}  // namespace Steinberg
