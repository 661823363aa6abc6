// The small dials on the patcher strip's edges: a full-turn dial without a
// number that shows a modulation depth and, as a depth dial, ends patch cords.
#include "core/TextUtils.h"
#include "editor/sections/SectionLayout.h"
#include "gui/widgets/Dial.h"

namespace Steinberg
{
namespace Vst
{
namespace ziru
{
namespace detail
{
ko::Path smallDialKey(const ko::TextFragment& paramPath)
{
  return ko::Path(Symbol(ko::textUtils::replaceCodePoint(paramPath, U'/', U'-')));
}
}  // namespace detail

void PluginEditorView::makeSmallDial(const ko::TextFragment& paramPath, const ko::Vec2& center,
                                     Matrix fill, Matrix line)
{
  // The travel is a whole turn from the bottom round to the bottom, so the
  // middle of the range, where a bipolar arc starts, is at the top.
  constexpr float kHalfPi = 1.5707964f;
  constexpr float kTwoPi = 6.2831855f;
  widgets().addWidget<ko::Dial>(
      detail::smallDialKey(paramPath),
      {{"bounds", detail::centeredBounds(center.x, center.y, layout.smallDialBox)},
       {"color", Value(fill)},
       {"indicator", Value(line)},
       {"a0", Value(kHalfPi)},
       {"a1", Value(kHalfPi + kTwoPi)},
       {"bipolar", Value(1.f)},
       {"draw_number", Value(0.f)},
       {"opaque_bg", Value(1.f)},
       {"clip_indicator", Value(0.f)},
       {"size", Value(layout.smallDialSize)},
       {"param", Value(paramPath)},
       {"trigger_popup", Value(0.f)},
       {"z", Value(-1.f)}});
}

void PluginEditorView::makeDepthDial(const ko::TextFragment& paramPath, const ko::Vec2& center,
                                     Matrix fill, Matrix line)
{
  makeSmallDial(paramPath, center, std::move(fill), std::move(line));
  detail::setBuiltProperty(*this, detail::smallDialKey(paramPath), "patcher_out", Value("patcher"));
}
}  // namespace ziru
}  // namespace Vst
}  // namespace Steinberg
