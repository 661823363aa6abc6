// The patcher strip between the two rows of sections, with the SCOPE and
// OSCILLATORS sections it is built with, and the registration of the
// panel's patch-cord jacks.

#include "core/Log.h"
#include "editor/sections/PatcherJackTable.h"
#include "editor/sections/SectionLayout.h"
#include "editor/sections/Sections.h"
#include "gui/widgets/LinesAndIndicators.h"
#include "gui/widgets/Patcher.h"
#include "gui/widgets/PatcherJacks.h"

namespace Steinberg
{
namespace Vst
{
namespace ziru
{
void buildPatcherScopeAndOscillators(PanelBuilder& panel)
{
  const EditorLayout& l = panel.layout();
  const Matrix& fill = panel.colors().lowerFill;
  const Matrix& line = panel.colors().lowerLine;

  panel.widgets().addWidget<ko::Patcher>("patcher", {{"bounds", Value({0.f, 3.f, 13.f, 1.5f})},
                                                     {"param", Value("patcher_matrix")},
                                                     {"z", Value(2.f)}});
  buildScopeSection(panel);

  // Depth dials on the strip's lower edge, each above the label of the
  // control it modulates; the one-sided ones lose "bipolar".
  auto oneSided = [&](const char* path)
  { detail::setBuiltProperty(panel, smallDialKey(path), "bipolar", Value(0.f)); };
  panel.makeDepthDial("scope/level_p", ko::Vec2(1.f, 4.5f), fill, line);
  oneSided("scope/level_p");
  panel.makeDepthDial("osc/offset_p", ko::Vec2(2.375f, 4.5f), fill, line);
  panel.makeDepthDial("osc/ratio_p", ko::Vec2(2.75f, 4.5f), fill, line);
  panel.makeDepthDial("osc/mod_noise_p", ko::Vec2(3.125f, 4.5f), fill, line);
  panel.makeDepthDial("osc/mod_index_p", ko::Vec2(3.5f, 4.5f), fill, line);
  panel.makeDepthDial("osc/amp_p", ko::Vec2(3.875f, 4.5f), fill, line);
  oneSided("osc/amp_p");
  panel.makeDepthDial("osc/pitch_p", ko::Vec2(4.25f, 4.5f), fill, line);
  oneSided("osc/pitch_p");

  detail::makeTrigInput(panel, ko::patcher::kOscPitchAdd, 4.4375f, fill, false);
  panel.background().addWidget<ko::Arrow>(ko::Path(Symbol(panel.nextName())),
                                          {{"bounds", Value({4.f, 4.5f, 0.5f, 0.5f})},
                                           {"color", Value(panel.colors().bgLine)},
                                           {"stroke_width", Value(l.lineWidth)},
                                           {"head", Value(0.f)},
                                           {"p0", Value({0.4375f, 0.125f})},
                                           {"p1", Value({0.4375f, 0.1875f})},
                                           {"p2", Value({0.25f, 0.375f})}});
  panel.makeDepthDial("osc/carrier_noise_p", ko::Vec2(4.625f, 4.5f), fill, line);
  oneSided("osc/carrier_noise_p");

  buildOscillatorsSection(panel);
}

void registerPatcherJacks(PanelBuilder& panel)
{
  auto* patcher = dynamic_cast<ko::Patcher*>(panel.findWidget("patcher"));
  if (patcher == nullptr)
    return;
  // From fixed lists, not from a walk of the widget tree: the tree's order
  // depends on when each key text was first interned in the process. A
  // missing jack ends its list, so no later jack takes its number.
  auto add = [&](const auto& jacks, bool inputs)
  {
    for (const auto& entry : jacks)
    {
      ko::Widget* jack = panel.findWidget(entry.key);
      if (jack == nullptr)
      {
        ko::logErrorLine("editor: patcher jack missing: ", entry.key);
        return;
      }
      if (inputs)
        patcher->addInput(jack);
      else
        patcher->addOutput(jack);
    }
  };
  add(kPatcherSourceJacks, true);
  add(kPatcherDestinationJacks, false);
}
}  // namespace ziru
}  // namespace Vst
}  // namespace Steinberg
