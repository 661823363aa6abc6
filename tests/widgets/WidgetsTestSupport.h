// Helpers of the widget tests: a NanoVG context whose back end records what
// would be drawn (fills with their corners, strokes, text quads, each with its
// colour), and a drawing context with a style and fonts around it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/PropertyTree.h"
#include "gui/DrawContext.h"
#include "gui/DrawingResources.h"
#include "gui/Widget.h"
#include "nanovg.h"

namespace widgets_test
{
struct Box
{
  float minX, minY, maxX, maxY;
};

// One fill: the colour and the corners of each path (transform applied).
struct RecordedFill
{
  NVGcolor color;
  std::vector<std::vector<ko::Vec2>> paths;
  Box bounds;
};

// One stroke: colour, width and the extent of each path's outline.
struct RecordedStroke
{
  NVGcolor color;
  float width;
  std::vector<Box> paths;
};

// One run of text quads.
struct RecordedText
{
  NVGcolor color;
  Box bounds;
};

class RecordingNanoVG
{
 public:
  RecordingNanoVG();
  ~RecordingNanoVG();
  RecordingNanoVG(const RecordingNanoVG&) = delete;
  RecordingNanoVG& operator=(const RecordingNanoVG&) = delete;

  NVGcontext* vg() const { return vg_; }
  // Clears the records and begins a frame.
  void beginFrame(float w = 400.f, float h = 400.f);
  void endFrame();
  bool empty() const { return fills.empty() && strokes.empty() && texts.empty(); }

  std::vector<RecordedFill> fills;
  std::vector<RecordedStroke> strokes;
  std::vector<RecordedText> texts;

 private:
  NVGcontext* vg_{nullptr};
  int nextTexture_{1};
};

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
