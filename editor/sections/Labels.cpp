// The small oblique labels over the controls and the spaced capital labels
// that name a group of controls: one look for each kind.
#include "editor/PluginEditorView.h"
#include "gui/widgets/TextLabel.h"

namespace Steinberg
{
namespace Vst
{
namespace ziru
{
// Each call takes the next key from names_ and adds the label to the root view's background
// collection rather than to widgets(). It returns the key so the caller can refer to the label
// later.
ko::TextFragment PluginEditorView::makeSmallLabel(const ko::TextFragment& text,
                                                  const ko::Vec2& center, bool enabled, float width)
{
  const ko::TextFragment key = names_.next();
  // The box is width wide and 0.25 high, centred on center.x, and it starts 0.105 above center.y.
  // For example, center (1, 1.25) with width 0.5 gives x 0.75 to 1.25 and y 1.145 to 1.395.
  const float x = center.x + (-0.5f * width);
  const float y = center.y + (-0.105f);
  rootView().background.addWidget<ko::TextLabel>(ko::Path(Symbol(key)),
                                                 {{"bounds", Value({x, y, width, 0.25f})},
                                                  {"h_align", Value("center")},
                                                  {"v_align", Value("middle")},
                                                  {"text", Value(text)},
                                                  {"font", Value("orvanesansoblique")},
                                                  {"text_size", Value(0.13f)},
                                                  {"text_spacing", Value(0.f)},
                                                  {"enabled", Value(enabled ? 1.f : 0.f)}});
  return key;
}

ko::TextFragment PluginEditorView::makeGroupLabel(const ko::TextFragment& text,
                                                  const ko::Vec2& center, bool enabled, float width)
{
  const ko::TextFragment key = names_.next();
  const float x = center.x - width * 0.5f;
  const float y = center.y - 0.115f;
  rootView().background.addWidget<ko::TextLabel>(ko::Path(Symbol(key)),
                                                 {{"bounds", Value({x, y, width, 0.25f})},
                                                  {"h_align", Value("center")},
                                                  {"v_align", Value("middle")},
                                                  {"text", Value(text)},
                                                  {"font", Value("orvanesansoblique")},
                                                  {"text_color", Value(sectionLabel)},
                                                  {"text_size", Value(0.125f)},
                                                  {"text_spacing", Value(0.15f)},
                                                  {"enabled", Value(enabled ? 1.f : 0.f)}});
  return key;
}
}  // namespace ziru
}  // namespace Vst
}  // namespace Steinberg
