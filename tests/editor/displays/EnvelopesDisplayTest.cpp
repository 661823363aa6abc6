// The envelopes display on the recording NanoVG: the stack of 64 outlines,
// the voices' markers and what a signal value stores.
#include <gtest/gtest.h>

#include <limits>

#include "DisplaysTestSupport.h"
#include "editor/displays/EnvelopesDisplay.h"

using namespace Steinberg::Vst::ziru;
using namespace displays_test;

namespace
{
// The editor's bounds: 170 x 90 pixels at 80 pixels per grid unit.
constexpr float kGrid = 80.f;

struct EnvelopesFixture : ::testing::Test
{
  EnvelopesFixture()
  {
    set("env/delay", 1);
    set("env/attack", 1);
    set("env/decay", 2);
    set("env/sustain", 0.5f);
    set("env/release", 2);
    set("env/hi_scale", 1);
  }
  void set(const char* name, float real) { display.params.setValueUnprojected(name, Value(real)); }
  // The outline stroke and the marker stroke of one draw.
  void draw()
  {
    canvas.draw(display, kGrid);
    ASSERT_EQ(canvas.nvg.strokes.size(), 2u);
  }
  const RecordedStroke& outlines() const { return canvas.nvg.strokes[0]; }
  const RecordedStroke& markers() const { return canvas.nvg.strokes[1]; }

  Canvas canvas;
  ZiruEnvelopesDisplay display{{"bounds", rect(6.125f, 0.875f, 2.125f, 1.125f)},
                               {"indicator", color(0.2f, 0.6f, 1.f, 1.f)},
                               {"signal_name", Value("env_time")}};
};
}  // namespace

TEST_F(EnvelopesFixture, OutlinesRecedeByAQuarterOverSixtyThreeSteps)
{
  draw();
  ASSERT_EQ(outlines().paths.size(), 64u);
  // (NanoVG fades strokes thinner than a pixel by the square of their width.)
  const float thin = (127.5f / 128.f) * (127.5f / 128.f);
  EXPECT_TRUE(
      widgets_test::sameColor(outlines().color, nvgRGBAf(0.9f, 0.8f, 0.7f, 0.1875f * thin)));
  // Inside the margin m = 1.25, the unit square spans 167.5 x 87.5 pixels; at
  // "env/hi_scale" 1 each outline lies 0.25/63 of it further right and 1/252
  // higher than the one before.
  const float sx = 167.5f, sy = 87.5f;
  for (size_t k = 1; k < 64; ++k)
  {
    const auto& a = outlines().paths[k - 1];
    const auto& b = outlines().paths[k];
    EXPECT_NEAR(b.minX - a.minX, sx * 0.25f / 63.f, 0.01f) << k;
    EXPECT_NEAR(b.minY - a.minY, -sy / 252.f, 0.02f) << k;
  }
  // Partial 0's rectangle is the bottom left of the square: its outline starts
  // at the left margin and rests on the bottom margin.
  // (Within the stroke's half width and its joins.)
  EXPECT_NEAR(outlines().paths[0].minX, 1.25f, 0.75f);
  EXPECT_NEAR(outlines().paths[0].maxY, 90.f - 1.25f, 0.75f);
  EXPECT_TRUE(markers().paths.empty()) << "no voices, no markers";
}

TEST_F(EnvelopesFixture, MarkersForEachVoiceUpToSixteen)
{
  // Sixteen rows holding their sustain: every marker is its outline's plateau.
  display.receiveSignal(filled(20 * 64, 1024.f), Symbol("env_time"));
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct
  {
    float voices;
    size_t markers;
  } cases[] = {{1, 64}, {3, 192}, {16, 1024}, {40, 1024}, {0, 0}, {-2, 0}, {nan, 0}};
  for (const auto& c : cases)
  {
    set("input/voices", c.voices);
    draw();
    EXPECT_EQ(markers().paths.size(), c.markers) << c.voices;
  }
  set("input/voices", 1);
  draw();
  const auto& plateau = markers().paths[0];
  // From t 4 to 5 of the T = S + 1 = 7 time units that the rectangle's 0.75
  // stands for: a horizontal stroke one pixel thick.
  EXPECT_NEAR(plateau.maxY - plateau.minY, 1.f, 0.01f);
  EXPECT_NEAR(plateau.maxX - plateau.minX, 167.5f * 0.75f / 7.f, 0.05f);
  const float thin = (127.5f / 128.f) * (127.5f / 128.f);
  EXPECT_TRUE(widgets_test::sameColor(markers().color, nvgRGBAf(0.2f, 0.6f, 1.f, 0.5f * thin)));
}

TEST_F(EnvelopesFixture, SignalValuesStoreWholeRowsAndAlwaysRedraw)
{
  set("input/voices", 3);
  // Voice 0 idle, voice 1 past its release, voice 2 in its attack.
  std::vector<float> rows(3 * 64, 0.f);
  std::fill(rows.begin() + 64, rows.begin() + 128, 50.f);
  std::fill(rows.begin() + 128, rows.end(), 1.5f);
  display.receiveSignal(floats(rows), Symbol("env_time"));
  draw();
  EXPECT_EQ(markers().paths.size(), 64u);

  // 63 floats store nothing, a float value neither; both mark the display dirty.
  for (const Value& v : {filled(63, 1024.f), Value(1024.f)})
  {
    display.dirty = false;
    display.receiveSignal(v, Symbol("env_time"));
    EXPECT_TRUE(display.dirty);
    draw();
    EXPECT_EQ(markers().paths.size(), 64u);
  }
  // A one-row value replaces row 0 only: rows 1 and 2 keep theirs.
  display.receiveSignal(filled(64, 1024.f), Symbol("env_time"));
  EXPECT_EQ(display.timeSignal[10][0], 1024.f);
  EXPECT_EQ(display.timeSignal[10][1], 50.f);
  EXPECT_EQ(display.timeSignal[10][2], 1.5f);
  draw();
  EXPECT_EQ(markers().paths.size(), 128u);
}

TEST(EnvelopesDisplay, IsBoundToItsTenParameters)
{
  ZiruEnvelopesDisplay display;
  for (const char* p : {"input/voices", "env/delay", "env/attack", "env/decay", "env/sustain",
                        "env/release", "env/hi_scale", "env/to_zero", "env/curve", "env/level"})
    EXPECT_TRUE(display.isBoundToParam(p)) << p;
  for (const char* p : {"env", "env/attack/lfo", "pulses/shape", "input"})
    EXPECT_FALSE(display.isBoundToParam(p)) << p;
}
