// The output display on the recording NanoVG: frames into the rings and the
// columns of the two traces.
#include <gtest/gtest.h>

#include "DisplaysTestSupport.h"
#include "editor/displays/OutputDisplay.h"

using namespace Steinberg::Vst::ziru;
using namespace displays_test;

namespace
{
// The editor's bounds: 60 x 40 pixels at 80 pixels per grid unit, m = 1.
constexpr float kGrid = 80.f, kH = 40.f;

struct OutputRig
{
  void send(const Value& v) { output.receiveSignal(v, Symbol("output_scope")); }
  // n frames of (left, right).
  void sendFrames(size_t n, float left, float right)
  {
    std::vector<float> v;
    for (size_t i = 0; i < n; ++i)
      v.insert(v.end(), {left, right});
    send(floats(v));
  }
  void draw()
  {
    canvas.draw(output, kGrid);
    ASSERT_EQ(canvas.nvg.fills.size(), 1u);
    ASSERT_EQ(canvas.nvg.strokes.size(), 2u);
  }

  Canvas canvas;
  ZiruOutputDisplay output{{"bounds", rect(12.125f, 6.125f, 0.75f, 0.5f)}};
};
struct OutputFixture : ::testing::Test, OutputRig
{
};
}  // namespace

TEST_F(OutputFixture, TakesAtMost128WholeFrames)
{
  ASSERT_TRUE(output.ringsReady);
  std::vector<float> v(512);
  for (size_t i = 0; i < v.size(); ++i)
    v[i] = float(i);
  send(floats(v));
  EXPECT_EQ(output.leftRing.held(), 128u);
  float newest[2];
  output.leftRing.peekNewest(newest, 2);
  EXPECT_EQ(newest[1], 254.f);
  output.rightRing.peekNewest(newest, 2);
  EXPECT_EQ(newest[1], 255.f);

  OutputRig five;
  five.send(floats({1, 2, 3, 4, 5}));
  EXPECT_EQ(five.output.leftRing.held(), 2u);
  five.output.leftRing.peekNewest(newest, 2);
  EXPECT_EQ(newest[0], 1.f);
  EXPECT_EQ(newest[1], 3.f);
  five.output.rightRing.peekNewest(newest, 2);
  EXPECT_EQ(newest[1], 4.f);
  for (const Value& nothing : {floats({1}), Value(1.f)})
  {
    five.output.dirty = false;
    five.send(nothing);
    EXPECT_TRUE(five.output.dirty);
    EXPECT_EQ(five.output.leftRing.held(), 2u);
  }
}

TEST_F(OutputFixture, ColumnsSpanTheirSamplesAndStayInside)
{
  // Not yet full: flat lines at the middle, segments g/48 long, one per
  // column from m to W - m.
  sendFrames(100, 0.7f, -0.7f);
  draw();
  EXPECT_TRUE(
      widgets_test::sameColor(canvas.nvg.fills[0].color, nvgRGBAf(0.9f, 0.8f, 0.7f, 0.1875f)));
  EXPECT_TRUE(
      widgets_test::sameColor(canvas.nvg.strokes[0].color, nvgRGBAf(0.7f, 0.9f, 0.05f, 0.3f)));
  EXPECT_TRUE(
      widgets_test::sameColor(canvas.nvg.strokes[1].color, nvgRGBAf(0.1f, 1.0f, 0.05f, 0.3f)));
  for (const RecordedStroke& s : canvas.nvg.strokes)
  {
    ASSERT_EQ(s.paths.size(), 59u);
    for (const auto& b : s.paths)
    {
      EXPECT_NEAR(b.minY, (kH - 1) / 2, 1e-3f);
      EXPECT_NEAR(b.maxY - b.minY, kGrid / 48, 1e-3f);
    }
    EXPECT_NEAR(s.paths.front().minX, 1.f, 1e-3f);  // the column x = m, drawn at m + 0.5
  }

  const struct
  {
    float value, top;
  } cases[] = {{1.f, 1.f}, {5.f, 1.f}, {-1.f, kH - 2.f}, {-5.f, kH - 1.f}};
  for (const auto& c : cases)
  {
    sendFrames(128, c.value, c.value);
    draw();
    for (const auto& b : canvas.nvg.strokes[0].paths)
    {
      ASSERT_NEAR(b.minY, c.top, 1e-3f) << c.value;
      ASSERT_NEAR(b.maxY - b.minY, kGrid / 48, 1e-3f) << c.value;
    }
  }

  // A widget 2m wide draws at most one column.
  ZiruOutputDisplay narrow({{"bounds", rect(0, 0, 2.f / kGrid, 0.5f)}});
  canvas.draw(narrow, kGrid);
  for (const RecordedStroke& s : canvas.nvg.strokes)
    EXPECT_LE(s.paths.size(), 1u);
}
