// RES and OUTPUT: the voices' resonant filter with its trigger input and
// depth dials, and the output level, amplitude depth, clip switch and output
// scope.
#include "editor/displays/OutputDisplay.h"
#include "editor/sections/SectionLayout.h"
#include "editor/sections/Sections.h"
#include "gui/widgets/Buttons.h"
#include "gui/widgets/Dial.h"
#include "gui/widgets/LinesAndIndicators.h"
#include "gui/widgets/PatcherJacks.h"
#include "gui/widgets/ScrollingPickers.h"

namespace Steinberg
{
namespace Vst
{
namespace ziru
{
// Builds two columns in the lower colours: RES centred on x 11.5 and OUTPUT on x 12.5. Each
// follows the oscillators' pattern: a depth dial at y 4.5, a label at 4.75, then a large dial at
// 5.125.
void buildResAndOutputSections(PanelBuilder& panel)
{
  const EditorLayout& l = panel.layout();
  const Matrix& fill = panel.colors().lowerFill;
  const Matrix& line = panel.colors().lowerLine;
  // This helper is identical to the oscillators' one: a box centred on (cx, cy) with the lower
  // colours.
  auto largeDial = [&](const char* key, float cx, float cy, const ko::Rect& box, const char* param,
                       const char* signal)
  {
    detail::makeLargeDial(panel, key, detail::centeredBounds(cx, cy, box), fill, line, param,
                          signal);
  };

  // RES
  panel.makeSmallLabel("freq", ko::Vec2(11.5f, 4.75f), true, 0.5f);
  // Like the oscillators' pitch-add input, this input passes false as the last flag. Its arrow,
  // like that one, sets head 0.
  detail::makeTrigInput(panel, ko::patcher::kResCutoff, 11.25f, fill, false);
  panel.background().addWidget<ko::Arrow>(ko::Path(Symbol(panel.nextName())),
                                          {{"bounds", Value({11.f, 4.5f, 0.5f, 0.5f})},
                                           {"color", Value(panel.colors().bgLine)},
                                           {"stroke_width", Value(l.lineWidth)},
                                           {"head", Value(0.f)},
                                           {"p0", Value({0.25f, 0.125f})},
                                           {"p1", Value({0.25f, 0.375f})},
                                           {"p2", Value({0.3125f, 0.4375f})}});
  panel.makeDepthDial("res/freq_p", ko::Vec2(11.5f, 4.5f), fill, line);
  // The freq dial uses wideDialBox, as the oscillator offset dial does; q uses largeDialBox.
  largeDial("res-freq", 11.5f, 5.125f, l.wideDialBox, "res/freq", "res/freq/meter");
  panel.makeSmallLabel("q", ko::Vec2(11.5f, 5.5f), true, 0.5f);
  // The q depth dial sits 0.25 right of the column, because the freq depth dial takes x 11.5. The
  // arrow that follows has a box from y 4.5 down to 6.0, past the q dial at 5.875.
  panel.makeDepthDial("res/q_p", ko::Vec2(11.75f, 4.5f), fill, line);
  panel.background().addWidget<ko::Arrow>(ko::Path(Symbol(panel.nextName())),
                                          {{"bounds", Value({11.5f, 4.5f, 0.5f, 1.5f})},
                                           {"color", Value(panel.colors().bgLine)},
                                           {"stroke_width", Value(l.lineWidth)},
                                           {"head", Value(0.f)},
                                           {"p0", Value({0.25f, 0.125f})},
                                           {"p1", Value({0.25f, 0.375f})},
                                           {"p2", Value({0.375f, 0.5f})},
                                           {"p3", Value({0.375f, 1.f})},
                                           {"p4", Value({0.1875f, 1.1875f})}});
  largeDial("res-q", 11.5f, 5.875f, l.largeDialBox, "res/q", "res/q/meter");
  // The mode picker spans x 11.125 to 11.875, centred on 11.5, with its label just above it at
  // 6.3125.
  panel.makeSmallLabel("mode", ko::Vec2(11.5f, 6.3125f), true, 0.5f);
  panel.widgets().addWidget<ko::ScrollingItemPicker>(
      "res-mode", {{"bounds", Value({11.125f, 6.4f, 0.75f, 0.2f})},
                   {"param", Value("res/mode")},
                   {"text_size", Value(l.filePickerTextSize * 0.75f)}});

  // OUTPUT: the amplitude's depth is one-sided.
  panel.makeDepthDial("out/amp_p", ko::Vec2(12.5f, 4.5f), fill, line);
  // setBuiltProperty finds the widget by its smallDialKey, so it must follow makeDepthDial. The
  // patcher strip turns off "bipolar" on its one-sided depth dials the same way.
  detail::setBuiltProperty(panel, smallDialKey("out/amp_p"), "bipolar", Value(0.f));
  // The output scope fills x 12.125 to 12.875 from y 6.125, below the clip toggle at 5.75.
  panel.widgets().addWidget<ZiruOutputDisplay>("out-output",
                                               {{"bounds", Value({12.125f, 6.125f, 0.75f, 0.5f})},
                                                {"signal_name", Value("output_scope")},
                                                {"color", Value(fill)}});
  panel.makeSmallLabel("level", ko::Vec2(12.5f, 4.75f), true, 0.5f);
  largeDial("out-level", 12.5f, 5.125f, l.largeDialBox, "out/level", "out/level/meter");
  panel.makeSmallLabel("clip", ko::Vec2(12.5f, 5.5f), true, 0.5f);
  // The clip toggle is centred at (12.5, 5.75), 0.25 below its label.
  panel.widgets().addWidget<ko::ToggleButton>(
      "out-clip", {{"bounds", detail::centeredBounds(12.5f, 5.75f, l.toggleBox)},
                   {"param", Value("out/clip")},
                   {"color", Value(fill)},
                   {"indicator", Value(line)},
                   {"size", Value(l.buttonSize)},
                   {"enabled", Value(1.f)}});
}
}  // namespace ziru
}  // namespace Vst
}  // namespace Steinberg
