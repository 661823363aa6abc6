// The space display on the recording NanoVG: the projection, the cube and
// the dots, and which dots are skipped.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "DisplaysTestSupport.h"
#include "editor/displays/SpaceDisplay.h"

using namespace Steinberg::Vst::ziru;
using namespace displays_test;

namespace
{
// The editor's bounds: 220 x 150 pixels at 80 pixels per grid unit.
constexpr float kGrid = 80.f, kW = 220.f, kH = 150.f;
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

struct SpaceFixture : ::testing::Test
{
  void send(const char* name, const Value& v) { display.receiveSignal(v, Symbol(name)); }
  // One row of 64 partials, all at (x, y, z, w) unless given.
  static std::vector<float> row(const std::vector<ko::Vec4>& first, ko::Vec4 rest)
  {
    std::vector<float> out;
    for (size_t i = 0; i < 64; ++i)
    {
      const ko::Vec4 p = i < first.size() ? first[i] : rest;
      out.insert(out.end(), {p.x, p.y, p.z, p.w});
    }
    return out;
  }

  Canvas canvas;
  ZiruSpaceDisplay display{{"bounds", rect(8.125f, 4.75f, 2.75f, 1.875f)},
                           {"color", color(0.f, 0.f, 1.f, 1.f)},
                           {"indicator", color(1.f, 0.f, 0.f, 1.f)}};
};
}  // namespace

TEST(SpaceDisplay, ProjectsFromACameraAtMinus2Point5)
{
  const ko::Rect bounds(5.f, 7.f, kW, kH);  // the position is not used
  // Angle 0: the far face (depth 3.5) and the near face (depth 1.5).
  for (float x : {-1.f, 1.f})
    for (float y : {-1.f, 1.f})
    {
      const ko::Vec4 far = projectPoint(bounds, ko::Vec3(x, y, 1.f), 0.f);
      EXPECT_NEAR(far.x, kW / 2 + x * 0.4243f * kH, 0.01f);
      EXPECT_NEAR(far.y, kH / 2 + y * 0.2829f * kH, 0.01f);
      EXPECT_FLOAT_EQ(far.z, 1.f);
      EXPECT_FLOAT_EQ(far.w, 3.5f);
      const ko::Vec4 near = projectPoint(bounds, ko::Vec3(x, y, -1.f), 0.f);
      EXPECT_NEAR(near.x, kW / 2 + x * 0.99f * kH, 0.01f);
      EXPECT_NEAR(near.y, kH / 2 + y * 0.66f * kH, 0.01f);
      EXPECT_FLOAT_EQ(near.w, 1.5f);
    }
  // A quarter turn: +x turns away from the viewer, +z to the left.
  const float quarter = 90.f * 0.0174532942f;
  EXPECT_NEAR(projectPoint(bounds, ko::Vec3(1, 0, 0), quarter).w, 3.5f, 1e-5f);
  EXPECT_LT(projectPoint(bounds, ko::Vec3(0, 0, 1), quarter).x, kW / 2 - 1.f);
}

TEST_F(SpaceFixture, CubeIsDrawnUnturnedUntilAnAngleArrives)
{
  canvas.draw(display, kGrid);
  ASSERT_EQ(canvas.nvg.strokes.size(), 1u);
  const auto& cube = canvas.nvg.strokes[0];
  ASSERT_EQ(cube.paths.size(), 6u);  // two faces, four joining edges
  // The far face, grown by half the (one pixel) stroke at its mitred corners.
  const Box far = cube.paths[1];
  EXPECT_NEAR(far.minX, kW / 2 - 1.485f * kH / 3.5f - 0.5f, 0.02f);
  EXPECT_NEAR(far.maxX, kW / 2 + 1.485f * kH / 3.5f + 0.5f, 0.02f);
  EXPECT_NEAR(far.minY, kH / 2 - 0.99f * kH / 3.5f - 0.5f, 0.02f);
  EXPECT_NEAR(far.maxY, kH / 2 + 0.99f * kH / 3.5f + 0.5f, 0.02f);
  // g/96 is below a pixel: NanoVG fades the stroke by the square of its width.
  const float thin = (kGrid / 96) * (kGrid / 96);
  EXPECT_TRUE(widgets_test::sameColor(cube.color, nvgRGBAf(0.9f, 0.8f, 0.7f, 0.5f * thin)));
  EXPECT_TRUE(canvas.nvg.fills.empty()) << "no positions yet";

  // A turn moves the far face; angles that are not finite, or blobs without
  // a whole float, keep the last one.
  send("space_theta", floats({30.f, 99.f}));
  for (const Value& v : {floats({kNaN}), floats({kInf}), floats({}), Value(5.f)})
  {
    send("space_theta", v);
    EXPECT_EQ(display.theta, 30.f);
  }
  canvas.draw(display, kGrid);
  EXPECT_GT(std::fabs(canvas.nvg.strokes[0].paths[1].minX - far.minX), 5.f);
}

TEST_F(SpaceFixture, DotsBehindTheCameraOrNotFiniteAreSkipped)
{
  send("space_pos", floats(row(
                        {
                            {0, 0, 0, 1},         // centre, full level
                            {0, 0, 0, 0},         // centre, no level
                            {0, 0, -2.4f, 1},     // depth 0.1
                            {kNaN, 0, 0, 1},      // skipped
                            {0, kInf, 0, 1},      // skipped
                            {0, 0, 0, 5},         // drawn as level 1
                            {0, 0, 0, -1},        // drawn as level 0
                            {0, 0, -3, 1},        // behind the camera
                            {0, 0, kNaN, 1},      // skipped
                            {kInf, 0, -kInf, 1},  // skipped
                        },
                        ko::Vec4(0, 0, -2.5f, 1))));  // depth 0: skipped
  EXPECT_EQ(display.positionVoices, 1);
  canvas.draw(display, kGrid);
  ASSERT_EQ(canvas.nvg.fills.size(), 5u);
  const NVGcolor c1 = nvgRGBAf(0.25f, 0.f, 0.75f, 0.5f), c2 = nvgRGBAf(1.f, 0.25f, 0.25f, 1.f);
  const struct
  {
    float radius;
    NVGcolor color;
  } expected[] = {{2 * 0.033f * kGrid / 2.5f, c2},
                  {0.033f * kGrid / 2.5f, c1},
                  {25 * 2 * 0.033f * kGrid / 2.5f, c2},
                  {2 * 0.033f * kGrid / 2.5f, c2},
                  {0.033f * kGrid / 2.5f, c1}};
  for (size_t i = 0; i < 5; ++i)
  {
    const Box& b = canvas.nvg.fills[i].bounds;
    EXPECT_NEAR((b.minX + b.maxX) / 2, kW / 2, 0.01f) << i;
    EXPECT_NEAR((b.minY + b.maxY) / 2, kH / 2, 0.01f) << i;
    EXPECT_NEAR((b.maxX - b.minX) / 2, expected[i].radius, 0.05f) << i;
    EXPECT_TRUE(widgets_test::sameColor(canvas.nvg.fills[i].color, expected[i].color, 1e-3f))
        << i << " " << widgets_test::toString(canvas.nvg.fills[i].color);
  }
}

TEST_F(SpaceFixture, OnlyTheRowsOfTheLastValueAreDrawn)
{
  send("space_pos", floats(std::vector<float>(8 * 256 + 3, 0.f)));
  canvas.draw(display, kGrid);
  EXPECT_EQ(canvas.nvg.fills.size(), 8u * 64u);
  send("space_pos", floats(std::vector<float>(3 * 256, 0.f)));
  canvas.draw(display, kGrid);
  EXPECT_EQ(canvas.nvg.fills.size(), 3u * 64u);
  send("space_pos", floats(std::vector<float>(20 * 256, 0.f)));
  EXPECT_EQ(display.positionVoices, 16);
  display.dirty = false;
  send("space_pos", floats(std::vector<float>(255, 0.f)));
  EXPECT_TRUE(display.dirty);
  EXPECT_EQ(display.positionVoices, 0);
  canvas.draw(display, kGrid);
  EXPECT_TRUE(canvas.nvg.fills.empty());
}
