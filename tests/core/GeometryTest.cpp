// Rectangles and vectors.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <vector>

#include "core/Geometry.h"

using ko::KOVec;
using ko::Rect;
using ko::Vec2;

TEST(Geometry, TruncationIsDefinedForEveryFloat)
{
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // truncateToInt rounds toward zero in each float: -1.7 becomes -1 and -0.5 becomes 0.
  EXPECT_EQ(ko::truncateToInt(KOVec(1.7f, -1.7f, 2.5f, -0.5f)), KOVec(1, -1, 2, 0));
  // Values with no int equivalent saturate: NaN becomes 0, +inf and 3e9 become the largest int,
  // and -inf becomes the smallest.
  const KOVec odd = ko::truncateToInt(KOVec(nan, inf, -inf, 3e9f));
  EXPECT_EQ(odd.x, 0.f);
  EXPECT_EQ(odd.y, 2147483647.f);
  EXPECT_EQ(odd.z, -2147483648.f);
  EXPECT_EQ(odd.w, 2147483647.f);

  // The fraction keeps the sign of the input, since it is the input minus its truncation.
  const KOVec f = ko::fractionalPart(KOVec(1.7f, -1.7f, 2.5f, -0.5f));
  EXPECT_NEAR(f.x, 0.7f, 1e-6f);
  EXPECT_NEAR(f.y, -0.7f, 1e-6f);
  EXPECT_EQ(f.z, 0.5f);
  EXPECT_EQ(f.w, -0.5f);
  Rect whole, fraction;
  // -1.5 splits into a whole part of -1 and a fraction of -0.5, and the two always add back to the
  // input.
  ko::splitIntegerAndFraction(KOVec(3.25f, -1.5f, 0, 8), whole, fraction);
  EXPECT_EQ(whole, Rect(3, -1, 0, 8));
  EXPECT_EQ(fraction, Rect(0.25f, -0.5f, 0, 0));

  struct Case
  {
    KOVec in;
    int n;
    KOVec out;
  };
  // Each value is first truncated, then moved toward zero to a multiple of |n|. For example, 7.9
  // becomes 7, which becomes 4 with n = 4, and 3 becomes 0. An n of 0 or 1 only truncates, a
  // negative n acts like its absolute value, and NaN and infinities saturate as in truncateToInt.
  const std::vector<Case> cases = {
      {KOVec(7.9f, -7.9f, 8, 3), 4, KOVec(4, -4, 8, 0)},
      {KOVec(7.9f, -7.9f, 8, 3), 1, KOVec(7, -7, 8, 3)},
      {KOVec(7.9f, -7.9f, 8, 3), 0, KOVec(7, -7, 8, 3)},  // 0 only truncates
      {KOVec(7.9f, -7.9f, 8, 3), -4, KOVec(4, -4, 8, 0)},
      {KOVec(nan, -inf, inf, -3e9f), -1, KOVec(0, -2147483648.f, 2147483647.f, -2147483648.f)},
  };
  for (Case c : cases)
  {
    c.in.truncateToMultiple(c.n);
    EXPECT_EQ(c.in, c.out) << c.n;
  }
  EXPECT_EQ(ko::floatToIntTowardZero(-2.9f), -2);
  // Equality compares each float with ==, so a NaN never equals itself.
  EXPECT_NE(KOVec(nan, 0, 0, 0), KOVec(nan, 0, 0, 0));
}

TEST(Geometry, RectanglesFromCornersAndPoints)
{
  // Two opposite corners can come in any order. (5,1) and (2,4) give x 2, y 1 and a size of 3 by
  // 3.
  EXPECT_EQ(Rect(Vec2(5, 1), Vec2(2, 4)), Rect(2, 1, 3, 3));
  const Rect r(10, 20, 4, 6);
  EXPECT_EQ(r.center(), Vec2(12, 23));
  EXPECT_EQ(r.topRight(), Vec2(14, 20));
  EXPECT_EQ(r.bottomLeft(), Vec2(10, 26));
  EXPECT_EQ(r.bottomCenter(), Vec2(12, 26));
  EXPECT_EQ(r.rightCenter(), Vec2(14, 23));
  EXPECT_EQ(r.withTopLeft(1, 2), Rect(1, 2, 4, 6));
  Rect c(r);
  c.setCenter(Vec2(0, 0));
  EXPECT_EQ(c, Rect(-2, -3, 4, 6));
  c.centerInRect(Rect(0, 0, 10, 10));
  // Centring a 4 by 6 box in a 10 by 10 box puts it at ((10-4)/2, (10-6)/2) = (3, 2).
  EXPECT_EQ(c, Rect(3, 2, 4, 6));
  // grow moves every edge outward. shrinkHeight takes its amount from both the top and the bottom,
  // and growWidth adds to both sides.
  EXPECT_EQ(r.grow(1), Rect(9, 19, 6, 8));
  EXPECT_EQ(r.shrinkHeight(1), Rect(10, 21, 4, 4));
  EXPECT_EQ(r.growWidth(2), Rect(8, 20, 8, 6));
}

TEST(Geometry, IntersectUnionMoveAlign)
{
  // Rectangles that only touch along the edge at x = 10 do not intersect, and their intersection
  // is the zero rectangle.
  EXPECT_EQ(ko::intersectRects(Rect(0, 0, 10, 10), Rect(10, 0, 5, 5)), Rect(0, 0, 0, 0));
  EXPECT_FALSE(Rect(0, 0, 10, 10).intersects(Rect(10, 0, 5, 5)));
  EXPECT_EQ(ko::intersectRects(Rect(0, 0, 10, 10), Rect(5, 5, 10, 10)), Rect(5, 5, 5, 5));
  EXPECT_TRUE(Rect(0, 0, 10, 10).intersects(Rect(5, 5, 10, 10)));
  // An empty first argument is skipped. An empty second one still stretches the union to its
  // corner at the origin.
  EXPECT_EQ(ko::unionRects(Rect(0, 0, 0, 0), Rect(3, 4, 5, 6)), Rect(3, 4, 5, 6));
  EXPECT_EQ(ko::unionRects(Rect(3, 4, 5, 6), Rect(0, 0, 0, 0)), Rect(0, 0, 8, 10));
  Rect u(0, 0, 0, 0);
  u.unionWith(Rect(1, 1, 2, 2));
  u.unionWith(Rect(5, 5, 1, 1));
  // Starting from the zero rectangle, the first union takes (1,1,2,2) whole. Adding (5,5,1,1) then
  // stretches it to the corner (6,6).
  EXPECT_EQ(u, Rect(1, 1, 5, 5));
  u.intersectWith(Rect(0, 0, 3, 3));
  EXPECT_EQ(u, Rect(1, 1, 2, 2));

  const Rect bounds(0, 0, 10, 10);
  // The right edge at 12 exceeds the bound of 10, so the box moves back by 2.
  EXPECT_EQ(Rect(8, 8, 4, 4).moveInside(bounds), Rect(6, 6, 4, 4));
  EXPECT_EQ(Rect(-3, 2, 4, 4).moveInside(bounds), Rect(0, 2, 4, 4));
  // A rectangle wider than the bounds stays where it is.
  EXPECT_EQ(Rect(0, 0, 20, 5).moveInside(bounds), Rect(0, 0, 20, 5));

  const Rect box(0, 0, 2, 2), area(0, 0, 10, 6);
  const std::vector<Rect> expected = {Rect(0, 0, 2, 2), Rect(4, 0, 2, 2), Rect(8, 0, 2, 2),
                                      Rect(0, 2, 2, 2), Rect(4, 2, 2, 2), Rect(8, 2, 2, 2),
                                      Rect(0, 4, 2, 2), Rect(4, 4, 2, 2), Rect(8, 4, 2, 2)};
  // Position a selects column a % 3 and row a / 3. Centring the 2-wide box in a width of 10 gives
  // x = 4, and the right edge gives x = 8.
  for (unsigned a = 0; a < 9; ++a)
    EXPECT_EQ(ko::alignRect(box, area, a), expected[a]) << a;
  // An out-of-range position leaves the box unchanged.
  EXPECT_EQ(ko::alignRect(Rect(1, 1, 2, 2), area, 9), Rect(1, 1, 2, 2));
}

TEST(Geometry, SegmentIntersectionReportsCrossing)
{
  struct Case
  {
    Vec2 a1, a2, b1, b2;
    bool crosses;
    Vec2 at;
  };
  // Segment a is half-open: a crossing at a1 counts but one at a2 does not. Parallel and collinear
  // segments never cross.
  const std::vector<Case> cases = {
      {Vec2(0, 0), Vec2(10, 0), Vec2(5, -5), Vec2(5, 5), true, Vec2(5, 0)},
      {Vec2(2, 1), Vec2(12, 1), Vec2(2, -4), Vec2(2, 6), true, Vec2(2, 1)},     // start counts
      {Vec2(2, 1), Vec2(12, 1), Vec2(12, -4), Vec2(12, 6), false, Vec2(0, 0)},  // end does not
      {Vec2(0, 0), Vec2(10, 0), Vec2(0, 1), Vec2(10, 1), false, Vec2(0, 0)},    // parallel
      {Vec2(0, 0), Vec2(10, 0), Vec2(2, 0), Vec2(5, 0), false, Vec2(0, 0)},     // collinear
      {Vec2(0, 0), Vec2(10, 0), Vec2(10, 0), Vec2(5, 5), false, Vec2(0, 0)},    // shared end
      {Vec2(1, 1), Vec2(1, 1), Vec2(0, 0), Vec2(2, 2), false, Vec2(0, 0)},      // a point
      {Vec2(0, 0), Vec2(10, 0), Vec2(20, -1), Vec2(20, 1), false, Vec2(0, 0)},  // beyond a2
      // A crossing at the origin is told apart from no crossing.
      {Vec2(-1, -1), Vec2(1, 1), Vec2(-1, 1), Vec2(1, -1), true, Vec2(0, 0)},
  };
  for (size_t i = 0; i < cases.size(); ++i)
  {
    const Case& c = cases[i];
    // The flag starts as the opposite of the expected answer, so the test proves the call writes
    // it every time.
    bool crosses = !c.crosses;
    // The flag carries the answer separately because the returned point (0,0) could be a real
    // crossing.
    const Vec2 p = ko::intersectSegments(c.a1, c.a2, c.b1, c.b2, &crosses);
    EXPECT_EQ(crosses, c.crosses) << "case " << i;
    EXPECT_NEAR(p.x, c.at.x, 1e-5f) << "case " << i;
    EXPECT_NEAR(p.y, c.at.y, 1e-5f) << "case " << i;
  }
}

TEST(Geometry, PrintingAndArithmetic)
{
  std::ostringstream s;
  s << Rect(1, 2.5f, 3, 4);
  // Printing shows the four floats in brackets, without trailing zeros.
  EXPECT_EQ(s.str(), "[1, 2.5, 3, 4]");
  const Vec2 v = Vec2(1, 2) / 0.f;
  EXPECT_EQ(v.z, 0.f);  // a Vec2 keeps 0 in its other floats
  EXPECT_EQ(Vec2(1, 2) + Vec2(3, 4), Vec2(4, 6));
  EXPECT_EQ(ko::Vec3(1, 2, 3) * 2.f, ko::Vec3(2, 4, 6));
  // Multiplying a Rect scales all four of its floats, the position as well as the size.
  EXPECT_EQ(Rect(1, 2, 3, 4) * 2.f, Rect(2, 4, 6, 8));
}
