// Helpers of the signal display tests: signal values, the points of a path
// as the recording NanoVG sees them, subpaths of a recorded stroke, and PNG
// files of what the pixel probes rendered.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/Geometry.h"
#include "core/Value.h"
#include "gui/widgets/WidgetsTestSupport.h"
#include "nanovg.h"

namespace displays_test
{
using widgets_test::Box;
using widgets_test::Canvas;
using widgets_test::color;
using widgets_test::RecordedFill;
using widgets_test::RecordedStroke;
using widgets_test::rect;

// A blob of the floats, as the controller forwards a signal.
Value floats(const std::vector<float>& values);
// A blob of n copies of value.
Value filled(size_t n, float value);

// The corners of each subpath that add() appends to a fresh path, in the
// caller's units. The path is filled, not stroked, at a scale of 1000 so that
// NanoVG keeps points 0.001 apart; curves come back flattened. Filling may
// reverse a subpath's winding, so compare points without their order.
std::vector<std::vector<ko::Vec2>> pathPoints(const std::function<void(NVGcontext*)>& add);

// True when some point of the list lies within tolerance of p.
bool hasPoint(const std::vector<ko::Vec2>& points, ko::Vec2 p, float tolerance = 1e-4f);

// Writes 8-bit RGBA pixels (top row first) as the PNG picture name in the
// tests' pictures folder (TestPictures.h); returns the path written, empty on
// failure.
std::string writePng(const std::string& name, int width, int height,
                     const std::vector<uint8_t>& rgba);
}  // namespace displays_test
