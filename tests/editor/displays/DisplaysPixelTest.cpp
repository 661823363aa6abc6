// Pixel probes of the signal displays drawn by NanoVG's GL3 back end into
// an offscreen layer (skipped without an X display with GL 3.3). Each render
// is also written as a PNG for looking at.
#include "gui/GuiTestSupport.h"  // gtest before the X11 headers and their macros

#include <cmath>
#include <string>
#include <vector>

#include "DisplaysTestSupport.h"
#include "editor/displays/EnvelopesDisplay.h"
#include "editor/displays/OutputDisplay.h"
#include "editor/displays/PulsesDisplay.h"
#include "editor/displays/ScopeDisplay.h"
#include "editor/displays/SpaceDisplay.h"
#include "gui/NanoVGGL.h"

using namespace Steinberg::Vst::ziru;
using namespace displays_test;
using guitest::Rgba;

namespace
{
struct Image
{
  int width{0}, height{0};
  std::vector<Rgba> pixels;
  Rgba at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

std::string str(Rgba p)
{
  return "(" + std::to_string(p.r) + ", " + std::to_string(p.g) + ", " + std::to_string(p.b) +
         ", " + std::to_string(p.a) + ")";
}

class DisplaysPixelTest : public guitest::OffscreenNanoVGTest
{
 protected:
  void SetUp() override
  {
    OffscreenNanoVGTest::SetUp();
    style_.setProperty("mark", color(0.9f, 0.8f, 0.7f, 1.f));
  }

  DrawContext context(float grid, int w, int h)
  {
    DrawContext dc;
    dc.vg = vg_;
    dc.style = &style_;
    dc.coords.gridSizeInPixels = grid;
    dc.coords.viewSizeInPixels = ko::Vec2(float(w), float(h));
    return dc;
  }

  // Draws into a fresh w x h layer (what `draw` does, with the widget's top
  // left at the origin) and keeps the pixels as name.png.
  Image render(const std::string& name, int w, int h, const std::function<void()>& draw)
  {
    Image out;
    out.width = w;
    out.height = h;
    out.pixels = renderLayer(w, h, draw);
    std::vector<uint8_t> bytes;
    for (const Rgba& p : out.pixels)
      bytes.insert(bytes.end(), {uint8_t(p.r), uint8_t(p.g), uint8_t(p.b), uint8_t(p.a)});
    EXPECT_FALSE(writePng(name + ".png", w, h, bytes).empty());
    return out;
  }

  // One widget at the origin, clipped to its pixel size, as a view draws it.
  Image renderWidget(const std::string& name, ko::Widget& widget, float grid)
  {
    const DrawContext dc = context(grid, 1, 1);
    const ko::Rect b = ko::getLocalPixelBounds(dc, widget);
    const int w = int(b.width), h = int(b.height);
    return render(name, w, h,
                  [&]
                  {
                    nvgSave(vg_);
                    nvgIntersectScissor(vg_, 0, 0, b.width, b.height);
                    widget.draw(context(grid, w, h));
                    nvgRestore(vg_);
                  });
  }

  ko::PropertyTree style_;
};

// Frames of (left, right) for the output display.
Value stereo(size_t n, float left, float right)
{
  std::vector<float> v;
  for (size_t i = 0; i < n; ++i)
    v.insert(v.end(), {left, right});
  return floats(v);
}
}  // namespace

TEST_F(DisplaysPixelTest, OutputTracesAddUpAndLaterWidgetsBlendNormally)
{
  // 0.75 x 0.5 at 160 pixels per grid unit: 120 x 80, m = 2. Both channels at
  // 0.5 draw the same columns; apart, the left one at 0.5 and the right at -0.5.
  const float grid = 160.f;
  ZiruOutputDisplay together({{"bounds", rect(0, 0, 0.75f, 0.5f)}});
  together.receiveSignal(stereo(128, 0.5f, 0.5f), Symbol("output_scope"));
  ZiruOutputDisplay apart({{"bounds", rect(0, 0, 0.75f, 0.5f)}});
  apart.receiveSignal(stereo(128, 0.5f, -0.5f), Symbol("output_scope"));
  // y of 0.5: (H - m - 1) + 0.75 (m - (H - m - 1)) = 77 - 0.75 x 75 = 20.75,
  // of -0.5: 58.25; each segment is g/48 = 3.3 pixels long.
  const int yUp = 22, yDown = 59, x = 60;

  const Image both = renderWidget("output_together", together, grid);
  const Image alone = renderWidget("output_apart", apart, grid);
  const Rgba sum = both.at(x, yUp), left = alone.at(x, yUp), right = alone.at(x, yDown);
  EXPECT_GT(sum.g, left.g + 20) << str(sum) << " vs left " << str(left);
  EXPECT_GT(sum.g, right.g + 20) << str(sum) << " vs right " << str(right);
  EXPECT_GT(sum.r, right.r + 20) << str(sum) << " vs right " << str(right);
  // The background alone elsewhere: mark at 0.1875.
  EXPECT_NEAR(both.at(x, 45).a, 48, 3) << str(both.at(x, 45));

  // A half-transparent blue square drawn after the display (without a view's
  // save and restore around it) covers the traces as usual: red halves.
  const Image covered = render("output_covered", 120, 80,
                               [&]
                               {
                                 together.draw(context(grid, 120, 80));
                                 nvgBeginPath(vg_);
                                 nvgRect(vg_, 0, 0, 120, 80);
                                 nvgFillColor(vg_, nvgRGBAf(0, 0, 1, 0.5f));
                                 nvgFill(vg_);
                               });
  EXPECT_NEAR(covered.at(x, yUp).r, sum.r / 2, 3)
      << str(covered.at(x, yUp)) << " over " << str(sum);
  EXPECT_NEAR(covered.at(x, yUp).b, sum.b / 2 + 128, 3) << str(covered.at(x, yUp));
}

TEST_F(DisplaysPixelTest, PulseBarsStandAtTheirColumns)
{
  // 3.75 x 0.3125 at 160: 600 x 50, m = 2.5; columns 24 to 39 full (red).
  ZiruPulsesDisplay pulses({{"bounds", rect(0, 0, 3.75f, 0.3125f)},
                            {"color", color(1, 0, 0, 1)},
                            {"indicator", color(1, 1, 1, 1)}});
  pulses.params.setValueUnprojected("pulses/shape", Value(1.f));
  pulses.receiveSignal(floats({0.5f}), Symbol("pulses_center"));
  pulses.receiveSignal(floats({0.25f}), Symbol("pulses_width"));
  const Image img = renderWidget("pulses", pulses, 160.f);
  auto columnX = [](int i) { return 2.5f + float(i) * 595.f / 63.f; };
  for (int i : {24, 31, 39})
  {
    const Rgba p = img.at(int(columnX(i)), 25);
    EXPECT_TRUE(p.r > 200 && p.g < 40 && p.a > 200) << i << " " << str(p);
  }
  for (int i : {23, 40, 5})
  {
    // Only the grid, in mark at half alpha.
    const Rgba p = img.at(int(columnX(i)), 25);
    EXPECT_TRUE(p.g > 60 && p.a < 200) << i << " " << str(p);
  }
  // Between columns nothing.
  EXPECT_LT(img.at(int(columnX(30) + 2.4f), 25).a, 10);
}

TEST_F(DisplaysPixelTest, SpaceCubeFarFaceLandsWhereProjected)
{
  // 2.75 x 1.875 at 160: 440 x 300. The far face at angle 0: x = 220 +- 127.3,
  // y = 150 +- 84.9.
  ZiruSpaceDisplay space({{"bounds", rect(0, 0, 2.75f, 1.875f)},
                          {"color", color(0, 0, 1, 1)},
                          {"indicator", color(1, 0, 0, 1)}});
  // One voice: partial 0 at the centre at full level (radius 2 x 0.033 x 160
  // / 2.5 = 4.2 pixels, colour (1, 0.25, 0.25)); the others further back.
  std::vector<float> row;
  for (int i = 0; i < 64; ++i)
    row.insert(row.end(), {i == 0 ? 0.f : 0.5f, i == 0 ? 0.f : 0.5f, i == 0 ? 0.f : 0.5f,
                           i == 0 ? 1.f : 0.3f});
  space.receiveSignal(floats(row), Symbol("space_pos"));
  const Image img = render("space", 440, 300, [&] { space.draw(context(160.f, 440, 300)); });
  const int top = int(150 - 0.99f * 300 / 3.5f), left = int(220 - 1.485f * 300 / 3.5f);
  EXPECT_GT(img.at(220, top).a, 60) << str(img.at(220, top));
  EXPECT_LT(img.at(220, top + 5).a, 10);
  EXPECT_LT(img.at(220, top - 5).a, 10);
  EXPECT_GT(img.at(left, 150).a, 60) << str(img.at(left, 150));
  EXPECT_LT(img.at(left + 5, 150).a, 10);
  const Rgba dot = img.at(220, 150);
  EXPECT_TRUE(dot.r > 240 && dot.g > 50 && dot.g < 80 && dot.a > 240) << str(dot);
  EXPECT_LT(img.at(226, 150).a, 10) << "the dot's radius is about 4 pixels";
}

TEST_F(DisplaysPixelTest, ScopeLowestTraceLiesOnItsBaseline)
{
  // 1.75 x 1.875 at 160: 280 x 300. Silence: channel 0 at y = H - g/8 - 1 =
  // 279, channel 1 about 4 pixels higher.
  ZiruScopeDisplay scope({{"bounds", rect(0, 0, 1.75f, 1.875f)}});
  scope.resize(context(160.f, 280, 300));
  scope.receiveSignal(floats(std::vector<float>(128 * 64, 0.f)), Symbol("scope"));
  const Image img = renderWidget("scope", scope, 160.f);
  const int x = 140;
  EXPECT_GT(std::max(img.at(x, 278).a, img.at(x, 279).a), 40)
      << str(img.at(x, 278)) << " " << str(img.at(x, 279));
  EXPECT_LT(img.at(x, 281).a, 10);
  EXPECT_LT(img.at(x, 277).a, 10);
}

TEST_F(DisplaysPixelTest, EnvelopeMarkersLieOnTheirOutlines)
{
  // 2.125 x 1.125 at 160: 340 x 180. One voice holding its sustain: every
  // marker is the plateau of its outline, in the indicator's blue.
  ZiruEnvelopesDisplay envelopes(
      {{"bounds", rect(0, 0, 2.125f, 1.125f)}, {"indicator", color(0.2f, 0.5f, 1.f, 1.f)}});
  const struct
  {
    const char* p;
    float v;
  } values[] = {{"input/voices", 1},   {"env/delay", 1},   {"env/attack", 1},   {"env/decay", 2},
                {"env/sustain", 0.5f}, {"env/release", 2}, {"env/hi_scale", 2}, {"env/curve", 1}};
  for (const auto& v : values)
    envelopes.params.setValueUnprojected(v.p, Value(v.v));
  envelopes.receiveSignal(filled(64, 1024.f), Symbol("env_time"));
  const Image img = renderWidget("envelopes", envelopes, 160.f);
  // Partial 0's plateau: square (2.5 + 335 x, 2.5 + 175 y) with its rect at
  // x 0, y 0.25, 0.75 wide and high, T = 2 x 6 + 1 = 13, plateau from t 4 to 5
  // at drop 0.5.
  const float x = 2.5f + 335.f * 0.75f * 4.5f / 13.f, y = 2.5f + 175.f * (0.25f + 0.75f * 0.5f);
  const Rgba p = img.at(int(x), int(y));
  EXPECT_TRUE(p.b > 100 && p.b > p.r + 40) << str(p);
  // Below it no marker (at most a faint outline in mark).
  const Rgba below = img.at(int(x), int(y) + 6);
  EXPECT_FALSE(below.b > below.r + 40) << str(below);
}
