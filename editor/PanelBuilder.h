// What every section builder places its controls with: the widget collection
// and the root view's background decorations it adds to, the layout, the
// section colours of this build, a sequence of fresh keys for decorations,
// and the makers the sections share (separators, lines, titles, labels,
// small and depth dials). A builder lives for one build of the panel.
//
// Main thread, while the panel is built; adding widgets allocates.
#pragma once

#include "core/Geometry.h"
#include "core/Matrix.h"
#include "core/Path.h"
#include "core/TextFragment.h"
#include "core/TextUtils.h"
#include "editor/EditorStyle.h"
#include "gui/WidgetCollection.h"

namespace Steinberg
{
namespace Vst
{
namespace ziru
{
class PanelBuilder
{
 public:
  // names goes on from build to build, so a decoration never takes the key
  // of one made before.
  PanelBuilder(ko::WidgetCollection widgets, ko::WidgetCollection background, SectionColors colors,
               ko::textUtils::LetterNameSequence& names);

  ko::WidgetCollection& widgets() { return widgets_; }
  ko::WidgetCollection& background() { return background_; }
  const EditorLayout& layout() const { return layout_; }
  const SectionColors& colors() const { return colors_; }
  // A key no decoration of this view has had.
  ko::TextFragment nextName() { return names_.next(); }
  // A widget the build has made, by key, or null (creates no slot).
  ko::Widget* findWidget(ko::Path key) const;

  void makeSeparator(const ko::Rect& bounds);
  void makeLine(const ko::Rect& bounds);
  void makeSectionTitle(const ko::TextFragment& text, const ko::Vec2& position, float width);
  // The small oblique label over a control and the spaced capital label that
  // names a group of controls; each returns its key.
  ko::TextFragment makeSmallLabel(const ko::TextFragment& text, const ko::Vec2& center,
                                  bool enabled, float width);
  ko::TextFragment makeGroupLabel(const ko::TextFragment& text, const ko::Vec2& center,
                                  bool enabled, float width);
  // A dial of 0.27 x 0.27 centred there, keyed by the path with "-" for "/";
  // a depth dial is also a patcher output.
  void makeSmallDial(const ko::TextFragment& paramPath, const ko::Vec2& center, Matrix fill,
                     Matrix line);
  void makeDepthDial(const ko::TextFragment& paramPath, const ko::Vec2& center, Matrix fill,
                     Matrix line);

 private:
  ko::WidgetCollection widgets_;
  ko::WidgetCollection background_;
  const EditorLayout layout_;
  SectionColors colors_;
  ko::textUtils::LetterNameSequence& names_;
};

// The key of the small dial of a parameter: its path with "-" for "/".
ko::Path smallDialKey(const ko::TextFragment& paramPath);
}  // namespace ziru
}  // namespace Vst
}  // namespace Steinberg
