// Small helpers the section builders share for placing their widgets().
// Main thread, while the panel is built; adding widgets allocates.
#pragma once

#include "core/Geometry.h"
#include "core/Path.h"
#include "core/Value.h"
#include "editor/PanelBuilder.h"
#include "editor/sections/PatcherJackTable.h"
#include "gui/widgets/Dial.h"
#include "gui/widgets/PatcherJacks.h"

namespace Steinberg
{
namespace Vst
{
namespace ziru
{
namespace detail
{
// The bounds of a box of the given size centred on (cx, cy), in grid units.
inline Value centeredBounds(float cx, float cy, const ko::Rect& box)
{
  return Value({cx - box.width * 0.5f, cy - box.height * 0.5f, box.width, box.height});
}

// Writes a property straight into a widget the build has just made (no
// message, no dirty mark); nothing when the widget is not there.
inline void setBuiltProperty(const PanelBuilder& panel, const ko::Path& key, const char* name,
                             const Value& value)
{
  if (ko::Widget* w = panel.findWidget(key))
    w->setProperty(name, value);
}

// A dial with its number under it and its meter that opens the parameter's
// popup. The optional properties are set after the build, which leaves the
// dial as a build with them in the list would.
inline void makeNumberDial(PanelBuilder& panel, const ko::Path& key, const Value& bounds,
                           const Matrix& fill, const Matrix& line, const char* param,
                           const char* signal, bool bipolar, bool precisionOne = false)
{
  panel.widgets().addWidget<ko::Dial>(key, {{"bounds", bounds},
                                            {"color", Value(fill)},
                                            {"indicator", Value(line)},
                                            {"size", Value(panel.layout().dialRadius)},
                                            {"text_size", Value(panel.layout().dialNumberSize)},
                                            {"param", Value(param)},
                                            {"signal_name", Value(signal)},
                                            {"trigger_popup", Value(1.f)}});
  if (precisionOne)
    setBuiltProperty(panel, key, "precision", Value(1.f));
  if (bipolar)
    setBuiltProperty(panel, key, "bipolar", Value(1.f));
}

// A large dial without a number, with its meter, that opens the parameter's
// popup; callers add what sets it apart (detents, bipolar) afterwards.
inline void makeLargeDial(PanelBuilder& panel, const ko::Path& key, const Value& bounds,
                          const Matrix& fill, const Matrix& line, const char* param,
                          const char* signal)
{
  panel.widgets().addWidget<ko::Dial>(key, {{"bounds", bounds},
                                            {"color", Value(fill)},
                                            {"indicator", Value(line)},
                                            {"size", Value(panel.layout().largeDialRadius)},
                                            {"param", Value(param)},
                                            {"signal_name", Value(signal)},
                                            {"trigger_popup", Value(1.f)}});
}

// The jack of a patcher source centred on the upper sections' bottom edge,
// keyed and named by the jack table.
inline void makeUpperSourceJack(PanelBuilder& panel, ko::patcher::Source source, float cx,
                                const Matrix& fill, const Matrix& line)
{
  panel.widgets().addWidget<ko::PatcherInput>(
      kPatcherSourceJacks[source].key, {{"bounds", centeredBounds(cx, 3.f, panel.layout().jackBox)},
                                        {"color", Value(fill)},
                                        {"indicator", Value(line)},
                                        {"patcher_in", Value("patcher")},
                                        {"signal_name", Value(patcherSourceSignal(source))}});
}

// The trigger input of a patcher destination centred on cx, keyed by the
// jack table: in an upper section it stands on the bottom edge pointing up,
// in a lower one it hangs from the top edge pointing down.
inline void makeTrigInput(PanelBuilder& panel, ko::patcher::Destination destination, float cx,
                          const Matrix& fill, bool upper)
{
  const EditorLayout& l = panel.layout();
  const float y = upper ? 3.f - l.trigInputBox.height + l.trigInputLift : 4.5f - l.trigInputLift;
  panel.widgets().addWidget<ko::TrigInput>(
      kPatcherDestinationJacks[destination].key,
      {{"bounds",
        Value({cx - l.trigInputBox.width * 0.5f, y, l.trigInputBox.width, l.trigInputBox.height})},
       {"color", Value(fill)},
       {"patcher_out", Value("patcher")},
       {"points_up", Value(upper ? 1.f : 0.f)}});
}
}  // namespace detail
}  // namespace ziru
}  // namespace Vst
}  // namespace Steinberg
