// The oscilloscope on the recording NanoVG: frames into the rings, the
// stacked waves with their horizon, and the bar chart with its crosses.
#include <gtest/gtest.h>

#include <cmath>

#include "DisplaysTestSupport.h"
#include "editor/displays/ScopeDisplay.h"

using namespace Steinberg::Vst::ziru;
using namespace displays_test;

namespace
{
// The editor's bounds: 140 x 150 pixels at 80 pixels per grid unit.
constexpr float kGrid = 80.f, kW = 140.f, kH = 150.f;

// Frames first to first + count - 1; channel c of frame t holds 64 t + c.
Value frames(int first, int count)
{
  std::vector<float> v;
  for (int t = first; t < first + count; ++t)
    for (int c = 0; c < 64; ++c)
      v.push_back(float(64 * t + c));
  return floats(v);
}

struct ScopeRig
{
  ScopeRig() { scope.resize(canvas.context(kGrid)); }
  void send(const Value& v) { scope.receiveSignal(v, Symbol("scope")); }
  std::vector<float> newest(int channel, size_t n)
  {
    std::vector<float> out(n, -1.f);
    scope.channelRings[size_t(channel)].peekNewest(out.data(), n);
    return out;
  }

  Canvas canvas;
  ZiruScopeDisplay scope{{"bounds", rect(0.125f, 4.75f, 1.75f, 1.875f)},
                         {"signal_name", Value("scope")}};
};
struct ScopeFixture : ::testing::Test, ScopeRig
{
};
}  // namespace

TEST_F(ScopeFixture, RingsKeepTheNewest128FramesOfEachChannel)
{
  ASSERT_TRUE(scope.ringsReady);
  ASSERT_EQ(scope.horizon.size(), size_t(kW));
  // 63 floats: nothing, yet dirty. 100 floats: one frame.
  scope.dirty = false;
  send(floats(std::vector<float>(63, 1.f)));
  EXPECT_TRUE(scope.dirty);
  EXPECT_EQ(scope.channelRings[0].held(), 0u);
  send(floats(std::vector<float>(100, 1.f)));
  EXPECT_EQ(scope.channelRings[63].held(), 1u);

  ScopeRig fresh;
  fresh.send(frames(0, 100));
  fresh.send(frames(100, 30));
  for (int c : {0, 17, 63})
  {
    const std::vector<float> held = fresh.newest(c, 128);
    for (int i = 0; i < 128; ++i)
      ASSERT_EQ(held[size_t(i)], float(64 * (i + 2) + c)) << c << "/" << i;
  }
  // Of a long value only the first 128 frames are taken.
  ScopeRig longValue;
  longValue.send(frames(0, 200));
  EXPECT_EQ(longValue.newest(5, 1)[0], float(64 * 127 + 5));

  EXPECT_TRUE(scope.isBoundToParam("scope/mode"));
  EXPECT_TRUE(scope.isBoundToParam("scope/level_p"));
  for (const char* p : {"scope", "scope/reserved1", "scope/mode/lfo"})
    EXPECT_FALSE(scope.isBoundToParam(p)) << p;
}

TEST_F(ScopeFixture, WavesAreStackedAndHiddenBehindTheHorizon)
{
  // Silence: 64 flat traces, channel 0 at H - g/8 - 1, each next one
  // (H - g/4 - 1) / 64 higher; the strokes are one pixel wide.
  send(floats(std::vector<float>(128 * 64, 0.f)));
  canvas.draw(scope, kGrid);
  ASSERT_EQ(canvas.nvg.strokes.size(), 1u);
  const auto& traces = canvas.nvg.strokes[0].paths;
  ASSERT_EQ(traces.size(), 64u);
  auto base = [](int c) { return kH - kGrid / 8 - 1 - float(c) * (kH - kGrid / 4 - 1) / 64; };
  for (int c = 0; c < 64; ++c)
  {
    EXPECT_NEAR(traces[size_t(c)].minY, base(c) - 0.5f, 0.01f) << c;
    EXPECT_NEAR(traces[size_t(c)].maxY, base(c) + 0.5f, 0.01f) << c;
  }

  // Channel 0 at 1 rises by g/8 = 10 pixels and hides channels 1 to 4, whose
  // bases lie below that line: they run along it, after a short vertical
  // stroke from their own start. Channel 5 lies above it and shows.
  std::vector<float> frame(64, 0.f);
  frame[0] = 1.f;
  std::vector<float> all;
  for (int t = 0; t < 128; ++t)
    all.insert(all.end(), frame.begin(), frame.end());
  send(floats(all));
  canvas.draw(scope, kGrid);
  const auto& hidden = canvas.nvg.strokes[0].paths;
  const float line = base(0) - kGrid / 8;
  EXPECT_NEAR(hidden[0].minY, line - 0.5f, 0.01f);
  for (int c = 1; c <= 4; ++c)
  {
    EXPECT_NEAR(hidden[size_t(c)].minY, line - 0.5f, 0.01f) << c;
    EXPECT_NEAR(hidden[size_t(c)].maxY, base(c), 0.01f) << c;
    EXPECT_NEAR(hidden[size_t(c)].minX, kGrid / 64 + 0.5f - 0.5f, 0.01f) << c;
  }
  EXPECT_NEAR(hidden[5].minY, base(5) - 0.5f, 0.01f);
}

TEST_F(ScopeFixture, BarChartDrawsBarsAndCrosses)
{
  scope.params.setValueUnprojected("scope/mode", Value(1.f));
  scope.params.setValueUnprojected("scope/level_p", Value(0.125f));
  canvas.draw(scope, kGrid);
  ASSERT_EQ(canvas.nvg.strokes.size(), 2u);
  for (const auto& bar : canvas.nvg.strokes[0].paths)
    EXPECT_LE(bar.maxY - bar.minY, 1e-3f) << "no frame yet: zero-length bars";
  // 17 rows of 7 crosses, two arms each.
  EXPECT_EQ(canvas.nvg.strokes[1].paths.size(), 2u * 119u);

  // A bar per channel from the zero line to the newest value, 1.5 pixels wide
  // (bw = 2); values beyond 1 go past the top.
  std::vector<float> frame(64);
  for (int c = 0; c < 64; ++c)
    frame[size_t(c)] = c == 63 ? 2.f : float(c) / 64.f;
  send(floats(frame));
  canvas.draw(scope, kGrid);
  const auto& bars = canvas.nvg.strokes[0].paths;
  ASSERT_EQ(bars.size(), 64u);
  const float q = (kW - kGrid / 32) / 128 + kGrid / 64;
  auto valueY = [](float v)
  { return kH - kGrid / 8 - 1 + (v + 1) / 2 * (kGrid / 8 - (kH - kGrid / 8 - 1)); };
  EXPECT_LE(bars[0].maxY - bars[0].minY, 1e-3f) << "channel 0 at 0 has no length";
  const Box& b1 = bars[1];
  EXPECT_NEAR((b1.minX + b1.maxX) / 2, q + (kW - 2 * q) / 63 + 0.5f, 0.01f);
  EXPECT_NEAR(b1.maxX - b1.minX, 1.5f, 0.01f);
  EXPECT_NEAR(b1.minY, valueY(1.f / 64), 0.01f);
  EXPECT_NEAR(b1.maxY, valueY(0), 0.01f);
  EXPECT_NEAR(bars.back().minY, valueY(2.f), 0.01f);
  EXPECT_LT(bars.back().minY, 0.f);
}
