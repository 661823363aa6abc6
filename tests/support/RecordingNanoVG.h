#pragma once
// A NanoVG context without a GPU for the GUI tests: its back end records what
// would be drawn (fills with their corners, strokes, text quads, each with its
// colour) instead of drawing.

#include <vector>

#include "core/Geometry.h"
#include "nanovg.h"

namespace ko
{
namespace test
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

// A NanoVG context whose back end records fills, strokes and text quads
// instead of drawing.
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

}  // namespace test
}  // namespace ko
