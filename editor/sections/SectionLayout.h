// Small helpers the section builders share for placing their widgets.
#pragma once

#include "core/Geometry.h"
#include "core/Path.h"
#include "core/Value.h"
#include "editor/PluginEditorView.h"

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
inline void setBuiltProperty(const PluginEditorView& view, const ko::Path& key, const char* name,
                             const Value& value)
{
  if (ko::Widget* w = view.findWidget(key))
    w->setProperty(name, value);
}

// The key of the small dial of a parameter: its path with "-" for "/".
ko::Path smallDialKey(const ko::TextFragment& paramPath);
}  // namespace detail
}  // namespace ziru
}  // namespace Vst
}  // namespace Steinberg
