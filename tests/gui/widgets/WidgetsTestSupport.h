// Helpers of the widget tests: a drawing context with a style and fonts
// around a recording NanoVG context.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/PropertyTree.h"
#include "gui/DrawContext.h"
#include "gui/DrawingResources.h"
#include "gui/Widget.h"
#include "nanovg.h"
#include "support/RecordingNanoVG.h"

namespace widgets_test
{
using ko::test::Box;
using ko::test::RecordedFill;
using ko::test::RecordedStroke;
using ko::test::RecordedText;
using ko::test::RecordingNanoVG;

// A recording context, a style with named colours and the fonts of the
// drawing resources.
class Canvas
{
 public:
  Canvas();
  // Loads DejaVu Sans under the name; false when the font file is missing.
  bool loadFont(const char* name = "orvanesans");
  DrawContext context(float gridSizeInPixels);
  // Draws the widget alone (a frame of its own) at the drawing origin.
  void draw(ko::Widget& w, float gridSizeInPixels);

  RecordingNanoVG nvg;
  DrawingResources resources;
  ko::PropertyTree style;
};

extern const char* const kFontFile;

Value color(float r, float g, float b, float a);
Value rect(float x, float y, float w, float h);
bool sameColor(NVGcolor a, NVGcolor b, float tolerance = 1e-4f);
std::string toString(NVGcolor c);
std::string toString(const Box& b);
// Boxes equal within the tolerance on every edge.
bool nearBox(const Box& a, const Box& b, float tolerance = 0.01f);

// Style colours of the tests.
NVGcolor markColor();
NVGcolor markBrightColor();
NVGcolor panelColor();
NVGcolor highlightColor();
}  // namespace widgets_test
