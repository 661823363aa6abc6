/*
 * Implements the out-of-line parts of the four-float vector and rectangle types: truncation and
 * fractional parts, equality, rectangle intersection, union, clamping and nine-point alignment,
 * and the crossing of two segments. Every function works on copies or on the one object it
 * changes, and keeps no state between calls.
 */
#include "core/Geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ostream>

namespace ko
{
void KOVec::truncateToMultiple(int n)
{
  for (int i = 0; i < 4; ++i)
  {
    // 7.9 with n = 3 truncates to 7, and the remainder 1 leaves 6; -7.9 gives -7, remainder -1,
    // and -6, so both move toward zero.
    const int64_t v = floatToIntTowardZero((*this)[i]);
    // 64-bit arithmetic: INT_MIN % -1 must not trap. The remainder takes the sign of v.
    const int64_t r = n == 0 ? 0 : v % int64_t{n};
    (*this)[i] = float(v - r);
  }
}

KOVec truncateToInt(const KOVec& v)
{
  return KOVec(float(floatToIntTowardZero(v.x)), float(floatToIntTowardZero(v.y)),
               float(floatToIntTowardZero(v.z)), float(floatToIntTowardZero(v.w)));
}

KOVec fractionalPart(const KOVec& v)
{
  // The fraction keeps the sign of v: 2.75 gives 0.75 and -2.75 gives -0.75.
  const KOVec t = truncateToInt(v);
  return KOVec(v.x - t.x, v.y - t.y, v.z - t.z, v.w - t.w);
}

void splitIntegerAndFraction(const KOVec& v, KOVec& whole, KOVec& fraction)
{
  // Both results are computed before either output is written, so whole or fraction may be the
  // same object as v.
  const KOVec t = truncateToInt(v);
  const KOVec f(v.x - t.x, v.y - t.y, v.z - t.z, v.w - t.w);
  for (int i = 0; i < 4; ++i)
  {
    whole[i] = t[i];
    fraction[i] = f[i];
  }
}

bool operator==(const KOVec& a, const KOVec& b)
{
  return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}

bool operator!=(const KOVec& a, const KOVec& b)
{
  return !(a == b);
}

// Corners (4, 1) and (2, 5) give x 2, y 1, width 2 and height 4.
Rect::Rect(Vec2 a, Vec2 b)
    : KOVec(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x) - std::min(a.x, b.x),
            std::max(a.y, b.y) - std::min(a.y, b.y))
{
}

void Rect::setCenter(Vec2 c)
{
  x = c.x - width * 0.5f;
  y = c.y - height * 0.5f;
}

void Rect::centerInRect(const Rect& r)
{
  x = r.x + r.width * 0.5f - width * 0.5f;
  y = r.y + r.height * 0.5f - height * 0.5f;
}

Rect intersectRects(const Rect& a, const Rect& b)
{
  const float left = std::max(a.x, b.x);
  const float right = std::min(a.x + a.width, b.x + b.width);
  const float top = std::max(a.y, b.y);
  const float bottom = std::min(a.y + a.height, b.y + b.height);
  // Rectangles that only touch along an edge give right == left and so the all-zero rectangle.
  if (right > left && bottom > top)
    return Rect(left, top, right - left, bottom - top);
  return Rect(0, 0, 0, 0);
}

void Rect::intersectWith(const Rect& other)
{
  const Rect r = intersectRects(*this, other);
  x = r.x;
  y = r.y;
  width = r.width;
  height = r.height;
}

bool Rect::intersects(const Rect& other) const
{
  const float left = std::max(x, other.x);
  const float right = std::min(x + width, other.x + other.width);
  const float top = std::max(y, other.y);
  const float bottom = std::min(y + height, other.y + other.height);
  return right > left && bottom > top && (right - left) * (bottom - top) > 0.f;
}

// Only a is tested for area; a b without area is still merged, and the result stretches to cover
// its corner.
Rect unionRects(const Rect& a, const Rect& b)
{
  if (!(a.width * a.height > 0.f))
    return b;
  const float ux = std::min(a.x, b.x);
  const float uy = std::min(a.y, b.y);
  return Rect(ux, uy, std::max(a.x + a.width, b.x + b.width) - ux,
              std::max(a.y + a.height, b.y + b.height) - uy);
}

void Rect::unionWith(const Rect& other)
{
  const Rect r = unionRects(*this, other);
  x = r.x;
  y = r.y;
  width = r.width;
  height = r.height;
}

Rect Rect::moveInside(const Rect& bounds) const
{
  // Bounds (0, 0, 100, 100) and a rectangle at (90, -5) of size 20 x 10: the 10 units past the
  // right edge move x to 80, and y is raised to 0. When the rectangle is wider than the bounds,
  // the left edge wins.
  const float nx = std::max(x - std::max(0.f, (x + width) - (bounds.x + bounds.width)), bounds.x);
  const float ny = std::max(y - std::max(0.f, (y + height) - (bounds.y + bounds.height)), bounds.y);
  return Rect(nx, ny, width, height);
}

Rect alignRect(const Rect& r, const Rect& bounds, unsigned alignment)
{
  if (alignment > 8)
    return r;
  // Alignment 5 gives column 2 (right edge) and row 1 (vertical centre).
  const unsigned column = alignment % 3, row = alignment / 3;
  const float xs[3] = {bounds.x, bounds.x + bounds.width * 0.5f - r.width * 0.5f,
                       bounds.x + bounds.width - r.width};
  const float ys[3] = {bounds.y, bounds.y + bounds.height * 0.5f - r.height * 0.5f,
                       bounds.y + bounds.height - r.height};
  return Rect(xs[column], ys[row], r.width, r.height);
}

namespace
{
int signOf(float v)
{
  // NaN compares false both ways and gives 0.
  return v > 0.f ? 1 : (v < 0.f ? -1 : 0);
}
}  // namespace

Vec2 intersectSegments(Vec2 a1, Vec2 a2, Vec2 b1, Vec2 b2, bool* crosses)
{
  if (crosses)
    *crosses = false;
  const Vec2 none(0.f, 0.f);
  if ((a1.x == a2.x && a1.y == a2.y) || (b1.x == b2.x && b1.y == b2.y))
    return none;
  if (a1 == b1 || a1 == b2 || a2 == b1 || a2 == b2)
    return none;
  const float dx = a2.x - a1.x, dy = a2.y - a1.y;
  const float length = std::sqrt(dx * dx + dy * dy);
  // c and s are the cosine and sine of segment a's direction; the checks above make length
  // nonzero.
  const float c = dx / length, s = dy / length;
  const float p1x = b1.x - a1.x, p1y = b1.y - a1.y;
  const float p2x = b2.x - a1.x, p2y = b2.y - a1.y;
  // b's end points expressed in a frame with a1 at the origin and a along +x; y1 and y2 are their
  // signed distances from a's line.
  const float x1 = p1x * c + p1y * s, y1 = p1y * c - p1x * s;
  const float x2 = p2x * c + p2y * s, y2 = p2y * c - p2x * s;
  // Equal signs mean both ends lie on one side, or both on the line (collinear); an end lying on
  // the line with the other off it still continues.
  if (signOf(y1) == signOf(y2))
    return none;
  // Where b crosses the x axis, by linear interpolation. a1 (0, 0), a2 (4, 0), b1 (1, -1), b2 (3,
  // 1): t = 3 + (1 - 3) * 1 / 2 = 2, the point (2, 0).
  const float t = x2 + (x1 - x2) * y2 / (y2 - y1);
  // The negated test also rejects a NaN t.
  if (!(t >= 0.f) || t >= length)
    return none;
  // The crossing must also lie on the second segment; by the sign test above
  // its ends are on opposite sides of the axis, so it does.
  if (crosses)
    *crosses = true;
  Vec2 result(a1.x + c * t, a1.y + s * t);
  // The result carries a1's third and fourth floats.
  result.z = a1.z;
  result.w = a1.w;
  return result;
}

std::ostream& operator<<(std::ostream& out, const Rect& r)
{
  out << "[" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << "]";
  return out;
}

}  // namespace ko
