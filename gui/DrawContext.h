// The record handed to every widget's animate, resize and draw.
// Main thread, for the frame it is made for.
#pragma once

#include "gui/GUIEvent.h"

struct NVGcontext;
struct DrawingResources;
namespace ko
{
class PropertyTree;
}

struct DrawContext
{
  NVGcontext* vg{nullptr};               // the frame is already begun
  DrawingResources* resources{nullptr};  // the application view's resources
  ko::PropertyTree* style{nullptr};      // named colours, sizes and flags
  ko::GUICoordinates coords;             // in draw: origin relative to the drawing origin
};
