/*
 * Places popup items by looking up a unit rectangle in one of two fixed tables and scaling it into
 * the bounds. It also finds where a line from a point meets a rectangle's border. Both functions
 * keep no state.
 */
#include "gui/popups/PopupItemLayout.h"

namespace ko
{
namespace
{
constexpr float k3 = 1.f / 3.f;
constexpr float k23 = 2.f / 3.f;

struct UnitRect
{
  float x, y, w, h;
};

// Row n - 1 holds the n unit rectangles of n items, in item order.
constexpr UnitRect kStacked[6][6] = {
    {{0, 0, 1, 1}},
    {{0, 0, 1, 0.5f}, {0, 0.5f, 1, 0.5f}},
    {{0, 0, 1, k3}, {0, k3, 1, k3}, {0, k23, 1, k3}},
    {{0, 0, 0.5f, 0.5f}, {0.5f, 0, 0.5f, 0.5f}, {0, 0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f, 0.5f}},
    {{0, 0, 0.5f, k3},
     {0.5f, 0, 0.5f, k3},
     {0, k3, 1, k3},
     {0, k23, 0.5f, k3},
     {0.5f, k23, 0.5f, k3}},
    {{0, 0, 0.5f, k3},
     {0.5f, 0, 0.5f, k3},
     {0, k3, 0.5f, k3},
     {0.5f, k3, 0.5f, k3},
     {0, k23, 0.5f, k3},
     {0.5f, k23, 0.5f, k3}},
};

// Rows fill left to right, then top to bottom; with six items, index 4 is the middle of the bottom
// row at (k3, 0.5).
constexpr UnitRect kSideBySide[6][6] = {
    {{0, 0, 1, 1}},
    {{0, 0, 0.5f, 1}, {0.5f, 0, 0.5f, 1}},
    {{0, 0, k3, 1}, {k3, 0, k3, 1}, {k23, 0, k3, 1}},
    {{0, 0, 0.5f, 0.5f}, {0.5f, 0, 0.5f, 0.5f}, {0, 0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f, 0.5f}},
    {{0, 0, k3, 0.5f},
     {k3, 0, k3, 1},
     {k23, 0, k3, 0.5f},
     {0, 0.5f, k3, 0.5f},
     {k23, 0.5f, k3, 0.5f}},
    {{0, 0, k3, 0.5f},
     {k3, 0, k3, 0.5f},
     {k23, 0, k3, 0.5f},
     {0, 0.5f, k3, 0.5f},
     {k3, 0.5f, k3, 0.5f},
     {k23, 0.5f, k3, 0.5f}},
};
}  // namespace

Rect getItemRect(int index, int count, const Rect& bounds, Symbol orientation)
{
  static const Symbol horiz("horiz");
  // An invalid count or index keeps this zero rectangle instead of reading outside a table row.
  UnitRect u{0, 0, 0, 0};
  if (count >= 1 && count <= 6 && index >= 0 && index < count)
    u = (orientation == horiz ? kSideBySide : kStacked)[count - 1][index];
  return Rect(bounds.x + bounds.width * u.x, bounds.y + bounds.height * u.y, bounds.width * u.w,
              bounds.height * u.h);
}

Vec2 closestPointOnRectEdge(const Vec2& p, const Rect& r)
{
  const float right = r.x + r.width;
  const float bottom = r.y + r.height;
  const float cx = r.x + r.width / 2.f;
  const float cy = r.y + r.height / 2.f;
  // For example, with r = (0, 0, 4, 2) the point (1, 1.5) is within the horizontal range and not
  // above cy = 1, so it maps to (1, 2).
  if (r.x <= p.x && p.x < right)
    return Vec2(p.x, p.y < cy ? r.y : bottom);
  if (r.y <= p.y && p.y < bottom)
    return Vec2(p.x < cx ? r.x : right, p.y);
  // Outside both ranges, each axis takes its far edge when p is at or past the centre; for
  // example, (5, -1) gives (4, 0).
  return Vec2(p.x >= cx ? right : r.x, p.y >= cy ? bottom : r.y);
}
}  // namespace ko
