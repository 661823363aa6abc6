// Drawing helpers shared by widgets, popups and displays. All draw with the
// context's current transform, scissor and state.
// Main thread (drawing), as every NanoVG call.
#pragma once

#include "core/Geometry.h"
#include "core/Symbol.h"
#include "core/TextFragment.h"
#include "gui/SvgImage.h"
#include "nanovg.h"

// Rounds to the nearest whole pixel, halves away from zero.
float roundToPixel(float v);

// Each visible shape: its paths (holes by the winding rule below), fill, then stroke.
void drawSVGImage(NVGcontext* vg, const ko::SvgImage* image);

// Whether path `pathIndex` of the shape is a hole: a ray from its first point
// toward one pixel above and left of its bounds crosses the outlines of the
// shape's other paths (with more than 3 points; the polygon of their segment
// ends) an odd number of times.
bool svgPathIsHole(const ko::SvgShape& shape, size_t pathIndex);

// Text at the position rounded to whole pixels, in the caller's font and size.
void drawText(NVGcontext* vg, ko::Vec2 position, const ko::TextFragment& text, int alignment);

// Text at `size`, shrunk to a whole font size so that it fits maxWidth.
void drawTextFitted(NVGcontext* vg, const ko::TextFragment& text, ko::Vec2 position, int alignment,
                    float size, float spacing, float maxWidth);

// Lines of at most `width`, the block centred vertically on `center`.
void drawWrappedText(NVGcontext* vg, ko::Vec2 center, const ko::TextFragment& text, int alignment,
                     float width);

// Lines of at most `width` from x = left, the first line's top at top; only
// the horizontal part of the alignment counts.
void drawWrappedTextDown(NVGcontext* vg, float left, float top, const ko::TextFragment& text,
                         int alignment, float width);

// The distance between the lines of wrapped text, in the caller's font and
// size, as drawWrappedText sets them apart.
float wrappedLineHeight(NVGcontext* vg);
// The number of lines of at most `width` the text takes in the caller's font
// and size.
int countWrappedLines(NVGcontext* vg, const ko::TextFragment& text, float width);

// A rectangle of size's width and height placed on side "top", "bottom",
// "left" or "right" of anchor with a gap (any other side gives (0, 0, 0, 0)),
// then moved inside bounds.
ko::Rect placeRectBeside(ko::Rect size, ko::Rect anchor, ko::Rect bounds, Symbol side, float gap);

// A soft shadow of one-pixel rings around a rounded rectangle, fading out over `width` pixels.
void drawRoundedRectShadow(NVGcontext* vg, ko::Rect rect, int width, int radius, NVGcolor color,
                           float alpha);

// The same around a circle, from radius r0 to r1.
void drawCircleShadow(NVGcontext* vg, ko::Vec2 center, float r0, float r1, NVGcolor color,
                      float alpha);
