// Where the items of a popup page go, and where a popup's pointer line meets
// its panel. Pure functions; no allocation.
// Any thread.
#pragma once

#include "core/Geometry.h"
#include "core/Symbol.h"

namespace ko
{
// Item `index` of `count` items laid out in `bounds`: side by side (two rows
// from four items on) for the orientation "horiz", stacked (two columns from
// four items on) for any other. Five items put the middle one across the
// whole middle row (stacked) or column ("horiz"). A count outside 1 to 6
// gives (bounds.x, bounds.y, 0, 0); an index outside the row gives the same.
Rect getItemRect(int index, int count, const Rect& bounds, Symbol orientation);

// A point on the border of r: a point within r's horizontal range goes
// straight up or down to the top or bottom edge (whichever side of the
// horizontal midline it is on, the midline counting as the lower half), else
// one within its vertical range goes sideways, else the nearest corner.
// Left and top edges are inclusive, right and bottom exclusive.
Vec2 closestPointOnRectEdge(const Vec2& p, const Rect& r);
}  // namespace ko
