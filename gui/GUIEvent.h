// Input events and view geometry of the GUI.
//
// A GUIEvent is made by the platform view with its position in pixels from the
// view's top-left corner (x right, y down); the application view converts the
// position to grid units before the widgets see it.
// Value types: any thread; made and handled on the main thread.
#pragma once

#include <cstdint>

#include "core/Geometry.h"
#include "core/Symbol.h"

struct GUIEvent
{
  // "down", "up", "drag", "scroll" or "keydown".
  Symbol type;
  // Pixels when made, grid units when delivered.
  ko::Vec2 position;
  // The mouse on the screen in points, y growing downward; (0, 0) for keys.
  ko::Vec2 screenPosition;
  // Scroll amounts of a "scroll" event; (0, 0) otherwise.
  ko::Vec2 delta;
  // For "keydown": the first code point of the key's text (Delete is 127).
  uint32_t keyCode{0};
  // Bit set: 1 shift, 2 control or right button, 8 command (Super) or double click.
  uint32_t modifiers{0};
};

namespace ko
{
namespace guiModifiers
{
constexpr uint32_t kShift = 1;
constexpr uint32_t kControl = 2;  // also every right-button "down" and "up"
constexpr uint32_t kCommand = 8;  // also the "up" that completes a double click
}  // namespace guiModifiers

// Geometry of the whole view.
struct GUICoordinates
{
  float gridSizeInPixels{0.f};  // pixels per grid unit
  Vec2 viewSizeInPixels;        // view width and height in pixels
  float displayScale{1.f};      // pixels per point
  Vec2 originInPixels;          // pixel position of the grid's (0, 0)
};
}  // namespace ko
