// The pulses display on the recording NanoVG: the shape's bars, the voices'
// ticks, and the centre and width taken from their signals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "DisplaysTestSupport.h"
#include "editor/displays/PulsesDisplay.h"

using namespace Steinberg::Vst::ziru;
using namespace displays_test;

namespace
{
// The editor's bounds: 300 x 25 pixels at 80 pixels per grid unit, m = 1.25.
constexpr float kGrid = 80.f, kM = 1.25f, kH = 25.f;

float columnX(int i)
{
  return kM + float(i) * (300.f - 2.f * kM) / 63.f;
}

struct PulsesFixture : ::testing::Test
{
  void set(const char* name, float real) { display.params.setValueUnprojected(name, Value(real)); }
  void send(const char* name, const Value& v) { display.receiveSignal(v, Symbol(name)); }
  void draw()
  {
    canvas.draw(display, kGrid);
    ASSERT_EQ(canvas.nvg.strokes.size(), 3u);
  }
  const RecordedStroke& grid() const { return canvas.nvg.strokes[0]; }
  const RecordedStroke& bars() const { return canvas.nvg.strokes[1]; }
  const RecordedStroke& ticks() const { return canvas.nvg.strokes[2]; }

  Canvas canvas;
  ZiruPulsesDisplay display{{"bounds", rect(9.125f, 0.875f, 3.75f, 0.3125f)},
                            {"color", color(0.9f, 0.3f, 0.1f, 1.f)},
                            {"indicator", color(1.f, 1.f, 1.f, 1.f)}};
};
}  // namespace

TEST_F(PulsesFixture, RectangleGivesFullBarsForColumns24To39)
{
  set("pulses/shape", 1);
  send("pulses_center", floats({0.5f, 0.9f}));
  send("pulses_width", floats({0.25f}));
  draw();
  EXPECT_EQ(grid().paths.size(), 64u);
  std::vector<int> full;
  for (const auto& b : bars().paths)
    if (b.maxY - b.minY > 1.f)
    {
      // Full height: from the top margin to the bottom margin.
      EXPECT_NEAR(b.minY, kM, 1e-3f);
      EXPECT_NEAR(b.maxY, kH - kM, 1e-3f);
      full.push_back(int(std::lround(((b.minX + b.maxX) / 2.f - kM) * 63.f / 297.5f)));
    }
  std::vector<int> expected;
  for (int i = 24; i <= 39; ++i)
    expected.push_back(i);
  EXPECT_EQ(full, expected);
  EXPECT_NEAR((bars().paths.front().minX + bars().paths.front().maxX) / 2.f, columnX(0), 0.01f);
}

TEST_F(PulsesFixture, CentreAndWidthNeedAWholeFloat)
{
  send("pulses_center", floats({0.3f}));
  send("pulses_width", floats({0.5f}));
  // Empty and three-byte blobs, and a float value, keep what there was.
  const uint8_t three[3] = {1, 2, 3};
  for (const Value& v : {floats({}), Value(three, 3), Value(0.9f)})
  {
    display.dirty = false;
    send("pulses_center", v);
    send("pulses_width", v);
    EXPECT_TRUE(display.dirty);
    EXPECT_EQ(display.pulseCenter, 0.3f);
    EXPECT_EQ(display.pulseWidth, 0.5f);
  }
  // Other names store nothing.
  send("space_theta", floats({7.f}));
  send("pulses_amp", floats({7.f}));
  EXPECT_EQ(display.pulseCenter, 0.3f);
  EXPECT_EQ(display.ampSignal[0][0], 0.f);
}

TEST_F(PulsesFixture, ShapeLevels)
{
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct
  {
    int shape;
    float p, c, w, level;
  } cases[] = {
      {0, 0.5f, 0.5f, 1, 1},
      {0, 0, 0.5f, 1, std::exp2(-0.25f / 0.2501f)},  // about half height at the ends
      {4, 0.5f, 0.5f, 1, 0},
      {2, 0.25f, 0.5f, 0.5f, 0},  // ramp up from c - w/2 ...
      {2, 0.75f, 0.5f, 0.5f, 1},  // ... to c + w/2
      {2, 0.625f, 0.5f, 0.5f, 0.5625f},
      {3, 0.25f, 0.5f, 0.5f, 1},
      {3, 0.8f, 0.5f, 0.5f, 0},
      {7, 0.5f, 0.5f, 1, 0},
      {-1, 0.5f, 0.5f, 1, 0},
      // Before the first width: level 1 at column 0, about 0.17 at column 1,
      // and the ramps' 0/0 at the centre draws as 0.
      {0, 0, 0, 0, 1},
      {0, 1.f / 63.f, 0, 0, 0.1744f},
      {2, 0, 0, 0, 0},
      {3, 0, 0, 0, 0},
      {1, 0, nan, 0.5f, 0},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(ZiruPulsesDisplay::shapeLevel(c.shape, c.p, c.c, c.w), c.level, 1e-4f)
        << c.shape << " at " << c.p << " c " << c.c << " w " << c.w;

  // Drawn before any centre or width: every bar finite, only column 0 full.
  for (int shape : {0, 2, 3})
  {
    set("pulses/shape", float(shape));
    draw();
    for (const auto& b : bars().paths)
      ASSERT_TRUE(std::isfinite(b.minY) && std::isfinite(b.maxY)) << shape;
  }
}

TEST_F(PulsesFixture, TicksForEachVoiceUpToSixteen)
{
  // One row: voice 0 at level 0 (a tick from 0.1 down to the bottom margin),
  // except partial 5 at level 1 (from the top margin down to 0.9).
  std::vector<float> row(64, 0.f);
  row[5] = 1.f;
  send("pulses_amp", floats(row));
  set("input/voices", 1);
  draw();
  ASSERT_EQ(ticks().paths.size(), 64u);
  const float span = kH - 2.f * kM;
  EXPECT_NEAR(ticks().paths[0].minY, kH - kM - 0.1f * span, 1e-3f);
  EXPECT_NEAR(ticks().paths[0].maxY, kH - kM, 1e-3f);
  EXPECT_NEAR(ticks().paths[5].minY, kM, 1e-3f);
  EXPECT_NEAR(ticks().paths[5].maxY, kH - kM - 0.9f * span, 1e-3f);
  EXPECT_TRUE(widgets_test::sameColor(ticks().color, nvgRGBAf(1, 1, 1, 0.75f)));

  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct
  {
    float voices;
    size_t ticks;
  } cases[] = {{2, 128}, {8, 512}, {16, 1024}, {1000, 1024}, {0, 0}, {-1, 0}, {nan, 0}};
  for (const auto& c : cases)
  {
    set("input/voices", c.voices);
    draw();
    EXPECT_EQ(ticks().paths.size(), c.ticks) << c.voices;
  }
  // 20 rows fill the 16 columns; 63 floats store nothing.
  send("pulses_amp", filled(20 * 64, 0.5f));
  EXPECT_EQ(display.ampSignal[63][15], 0.5f);
  send("pulses_amp", filled(63, 0.25f));
  EXPECT_EQ(display.ampSignal[0][0], 0.5f);
}

TEST(PulsesDisplay, IsBoundToItsFiveParameters)
{
  ZiruPulsesDisplay display;
  for (const char* p :
       {"input/voices", "pulses/shape", "pulses/center", "pulses/width", "pulses/prob"})
    EXPECT_TRUE(display.isBoundToParam(p)) << p;
  for (const char* p : {"pulses", "pulses/shape/lfo", "env/attack"})
    EXPECT_FALSE(display.isBoundToParam(p)) << p;
}
