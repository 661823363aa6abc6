// Colours of the widgets (colorFromValue in Widget.h says what a colour is):
// the style's colours, opacity and level shading, and the fonts.
// Any thread; nothing allocates.
#pragma once

#include "core/Path.h"
#include "core/Value.h"
#include "gui/DrawContext.h"
#include "gui/DrawingResources.h"
#include "gui/Widget.h"
#include "nanovg.h"

namespace ko
{
// The widget's colour property when it has one, else the style colour named
// styleName.
NVGcolor widgetColorOrStyle(const Widget& w, const DrawContext& dc, Path property, Path styleName);

// The colour with its alpha multiplied by factor.
NVGcolor scaleAlpha(NVGcolor c, float factor);

// The alpha factor of a widget: its "opacity" (1 when absent), times 0.25
// while "enabled" is false.
float widgetOpacity(const Widget& w);

// The level shading of live signals: the level scaled by 0.75 and clamped to
// [0.0001, 1] gives s = sqrt(v); above s = 0.5 the colour moves from c
// halfway toward indicator, below it from background toward c.
NVGcolor levelColor(float level, NVGcolor c, NVGcolor indicator, NVGcolor background);

// The font of that name among the drawing resources; null when there is none
// (or it failed to load).
const FontResource* findFont(const DrawContext& dc, Path name);
}  // namespace ko
