// The envelope outline, its markers and the drop at a time, read back as the
// points NanoVG was given.
#include <gtest/gtest.h>

#include <limits>

#include "DisplaysTestSupport.h"
#include "editor/displays/EnvelopePaths.h"

using namespace Steinberg::Vst::ziru;
using displays_test::hasPoint;
using displays_test::pathPoints;
using ko::Vec2;

namespace
{
// Delay 1, attack 1, decay 2, sustain 0.5, hold 1, release 2 over 10 time
// units in the unit square: peak at t 2, plateau 4 to 5, end at 7.
struct Envelope
{
  bool curved{false};
  float total{10.f};
  ko::Rect rect{0.f, 0.f, 1.f, 1.f};

  std::vector<Vec2> outline() const
  {
    auto paths = pathPoints([&](NVGcontext* vg)
                            { addEnvelopeCurve(vg, rect, curved, 1, 1, 2, 0.5f, 1, 2, total); });
    return paths.size() == 1 ? paths[0] : std::vector<Vec2>{};
  }
  std::vector<std::vector<Vec2>> marker(float time) const
  {
    return pathPoints([&](NVGcontext* vg)
                      { addEnvelopeMarker(vg, rect, curved, 1, 1, 2, 0.5f, 1, 2, total, time); });
  }
  float drop(float t) const { return invertedEnvelopeLevel(curved, 1, 1, 2, 0.5f, 1, 2, t); }
};

void expectPoints(const std::vector<Vec2>& got, const std::vector<Vec2>& expected,
                  const std::string& what)
{
  ASSERT_EQ(got.size(), expected.size()) << what;
  for (const Vec2& p : expected)
    EXPECT_TRUE(hasPoint(got, p, 2e-5f)) << what << ": no point " << p.x << ", " << p.y;
}
}  // namespace

TEST(EnvelopePaths, StraightOutlineRunsThroughEveryStage)
{
  expectPoints(Envelope{}.outline(),
               {{0, 1}, {0.1f, 1}, {0.2f, 0}, {0.201f, 0}, {0.4f, 0.5f}, {0.5f, 0.5f}, {0.7f, 1}},
               "outline");
  // With no time span every point lies on the left edge.
  Envelope flat;
  flat.total = 0.f;
  flat.rect = ko::Rect(3.f, 0.f, 1.f, 1.f);
  for (const Vec2& p : flat.outline())
    EXPECT_NEAR(p.x, 3.f, 0.0011f);  // the flat top's 0.001 is a drawing offset
  for (const auto& path : flat.marker(1.5f))
    for (const Vec2& p : path)
      EXPECT_FLOAT_EQ(p.x, 3.f);
}

TEST(EnvelopePaths, MarkersFollowTheEnvelopeTime)
{
  const struct
  {
    float time;
    std::vector<Vec2> points;
  } cases[] = {
      {1.5f, {{0.15f, 0.5f}, {0.16f, 0.4f}}},
      {1.95f, {{0.195f, 0.05f}, {0.2f, 0.f}, {0.205f, 0.0125f}}},  // through the peak
      {1024.f, {{0.4f, 0.5f}, {0.5f, 0.5f}}},                      // the sustain plateau
      {4.5f, {{0.55f, 0.625f}, {0.56f, 0.65f}}},                   // in the release
      {5.99f, {{0.699f, 0.9975f}, {0.7f, 1.f}}},                   // ends at the outline's end
  };
  for (const auto& c : cases)
  {
    const auto paths = Envelope{}.marker(c.time);
    ASSERT_EQ(paths.size(), 1u) << c.time;
    expectPoints(paths[0], c.points, "time " + std::to_string(c.time));
  }
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (float idle : {6.f, 6.5f, 0.f, -0.f, -1.f, nan})
    EXPECT_TRUE(Envelope{}.marker(idle).empty()) << idle;
}

TEST(EnvelopePaths, CurvedSegmentsAndDrops)
{
  Envelope curved;
  curved.curved = true;
  // The attack is the cubic from (0.1, 1) through controls (0.125, 0.6) and
  // (0.15, 0) to (0.2, 0): its middle point is 1/8, 3/8, 3/8, 1/8 of them.
  const std::vector<Vec2> outline = curved.outline();
  EXPECT_TRUE(hasPoint(outline, {0.140625f, 0.35f}, 2e-5f));
  EXPECT_TRUE(hasPoint(outline, {0.2f, 0.f}, 2e-5f));
  EXPECT_TRUE(hasPoint(outline, {0.7f, 1.f}, 2e-5f));
  // Markers stay straight; their heights follow p (2 - p).
  const auto marker = curved.marker(1.5f);
  ASSERT_EQ(marker.size(), 1u);
  expectPoints(marker[0], {{0.15f, 0.25f}, {0.16f, 1.f - 0.6f * 1.4f}}, "curved marker");

  const Envelope straight;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct
  {
    float t, drop;
  } drops[] = {{0.5f, 1}, {nan, 1}, {1.5f, 0.5f}, {3, 0.25f}, {4.5f, 0.5f}, {6, 0.75f}, {7, 1}};
  for (const auto& d : drops)
    EXPECT_FLOAT_EQ(straight.drop(d.t), d.drop) << d.t;
  EXPECT_FLOAT_EQ(curved.drop(1.5f), 0.25f);
  // Zero-length stages divide nothing.
  EXPECT_FLOAT_EQ(invertedEnvelopeLevel(false, 0, 0, 0, 0.5f, 1, 0, 0.f), 0.5f);
  EXPECT_FLOAT_EQ(invertedEnvelopeLevel(false, 0, 0, 0, 0.5f, 1, 0, 1.f), 1.f);
}
