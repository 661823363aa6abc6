// The partials display drawn by Mesa's GL under Xvfb: its layer rendered in
// animate, then the widget drawn into a layer of the test and read back.
// Each picture is also saved as a PNG (over white) in the working folder.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/PropertyTree.h"
#include "gui/DrawContext.h"
#include "gui/DrawingResources.h"
#include "gui/NanoVGGL.h"
#include "tests/editor/displays/PartialsDisplayTestSupport.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/support/TestPictures.h"
#include "tools/make_partials/FactoryPartials.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include "stb_image_write.h"
#pragma GCC diagnostic pop

namespace partials_display_test
{
namespace
{
using guitest::Rgba;

const char* const kObliqueFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Oblique.ttf";

// The editor's size of the display at 80 pixels per grid unit: 300 x 90.
constexpr float kG = 80.f;
constexpr int kW = 300;
constexpr int kH = 90;

class PartialsDisplayPixels : public guitest::OffscreenNanoVGTest
{
 protected:
  void SetUp() override
  {
    guitest::OffscreenNanoVGTest::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    display_ = std::make_unique<ZiruPartialsDisplay>(std::initializer_list<ko::NamedValue>{
        {"bounds", rect(2.125f, 0.875f, 3.75f, 1.125f)},
        {"indicator_color", Value(Matrix{1.f, 0.f, 0.f, 1.f})},
        {"signal_name", Value("partials_time")}});
    bindParameters(*display_);
    display_->resize(context());
  }

  // The display goes while the view's GL context is still current.
  void TearDown() override
  {
    display_.reset();
    guitest::OffscreenNanoVGTest::TearDown();
  }

  static Value rect(float x, float y, float w, float h) { return Value(Matrix{x, y, w, h}); }

  DrawContext context()
  {
    DrawContext dc;
    dc.vg = vg_;
    dc.resources = &resources_;
    dc.style = &style_;
    dc.coords.gridSizeInPixels = kG;
    return dc;
  }

  bool loadObliqueFont()
  {
    if (!std::ifstream(kObliqueFont).good())
      return false;
    auto font = std::make_unique<FontResource>();
    font->handle = nvgCreateFont(vg_, "orvanesansoblique", kObliqueFont);
    if (font->handle < 0)
      return false;
    resources_.fonts.add("orvanesansoblique", std::move(font));
    return true;
  }

  // One frame as the platform view runs it: animate (which may render the
  // display's own layer), then the draw into the frame's target.
  std::vector<Rgba> frame(const std::string& pngName)
  {
    display_->animate(16, context());
    pixels_ = renderLayer(kW, kH, [&] { display_->draw(context()); });
    savePng(pngName);
    return pixels_;
  }

  // Over white, as the premultiplied pixels would show on a white panel.
  void savePng(const std::string& name) const
  {
    std::vector<unsigned char> rgb(pixels_.size() * 3);
    for (size_t i = 0; i < pixels_.size(); ++i)
    {
      const Rgba& p = pixels_[i];
      rgb[i * 3 + 0] = static_cast<unsigned char>(std::min(255, p.r + 255 - p.a));
      rgb[i * 3 + 1] = static_cast<unsigned char>(std::min(255, p.g + 255 - p.a));
      rgb[i * 3 + 2] = static_cast<unsigned char>(std::min(255, p.b + 255 - p.a));
    }
    stbi_write_png(ko::test::testPicturePath(name).c_str(), kW, kH, 3, rgb.data(), kW * 3);
  }

  Rgba at(int x, int y) const { return pixels_[static_cast<size_t>(y) * kW + x]; }
  bool isRed(int x, int y) const
  {
    const Rgba p = at(x, y);
    return p.a > 64 && p.r > 64 && p.g < 32;  // half-covered pixels too
  }
  // Any ink in the four columns from x between two rows (the frames of the
  // tests' sets lie 3 pixels apart).
  bool inkInColumn(int x, int y0, int y1) const
  {
    for (int y = y0; y <= y1; ++y)
      for (int dx = 0; dx < 4; ++dx)
        if (at(x + dx, y).a > 0)
          return true;
    return false;
  }

  DrawingResources resources_;
  ko::PropertyTree style_;
  std::unique_ptr<ZiruPartialsDisplay> display_;
  std::vector<Rgba> pixels_;
};

TEST_F(PartialsDisplayPixels, TheNotFoundTextIsCentred)
{
  if (!loadObliqueFont())
    GTEST_SKIP() << "no font file " << kObliqueFont;
  frame("partials_not_found.png");
  int minX = kW, maxX = -1, minY = kH, maxY = -1;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      if (at(x, y).a > 128 && at(x, y).r < 64)
      {
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
      }
  ASSERT_GE(maxX, 0) << "no text drawn";
  // Font size 0.05 x 300 = 15 pixels: a line of about 170 pixels.
  EXPECT_NEAR((minX + maxX) / 2.f, kW / 2.f, 4.f);
  EXPECT_NEAR((minY + maxY) / 2.f, kH / 2.f, 4.f);
  EXPECT_GT(maxX - minX, 100);
  EXPECT_LT(maxY - minY, 20);
  EXPECT_GT(minX, 30);
  EXPECT_LT(maxX, kW - 30);
}

TEST_F(PartialsDisplayPixels, StrokesTicksAndBracketsLieWhereTheSetMaps)
{
  // Five partials at frequencies 0 to 4 (y = 89, 66.75, 44.5, 22.25, 0) over
  // one second; the middle one only sounds in the second half.
  std::vector<Track> tracks;
  for (int i = 0; i < 5; ++i)
  {
    Track t;
    for (int k = 0; k <= 100; ++k)
    {
      const float time = 0.01f * static_cast<float>(k);
      if (i == 2 && time < 0.5f)
        continue;
      t.time.push_back(time);
      t.amp.push_back(1.f);
      t.freq.push_back(static_cast<float>(i));
    }
    tracks.push_back(std::move(t));
  }
  const ZiruPartials set = makeSet(tracks);
  display_->handleMessage(Message("set_prop/found", Value(1.f)), nullptr);
  display_->handleMessage(Message("do/set_partials_duration", Value(1.f)), nullptr);
  display_->receiveNamedPointer((void*)&set, "partials");
  setReal(*display_, "input/voices", 1.f);
  setReal(*display_, "partials/loop", 0.f);
  setReal(*display_, "partials/loop_start", 0.2f);
  setReal(*display_, "partials/loop_end", 0.8f);

  frame("partials_strokes.png");
  // Half-length H/16 = 5.6 pixels around each partial's row.
  for (int x : {10, 150, 280})
  {
    SCOPED_TRACE(x);
    EXPECT_TRUE(inkInColumn(x, 63, 70));
    EXPECT_TRUE(inkInColumn(x, 19, 25));
    EXPECT_FALSE(inkInColumn(x, 53, 58));  // between two partials
    EXPECT_FALSE(inkInColumn(x, 76, 80));
  }
  EXPECT_FALSE(inkInColumn(100, 41, 47));  // the middle partial starts at 0.5 s
  EXPECT_TRUE(inkInColumn(200, 41, 47));
  EXPECT_FALSE(isRed(75, 66));  // no voice plays yet

  // Voice 0 plays every partial at a quarter of the set: x = 0.25 x 299.
  display_->receiveSignal(signalBlob(1, [](int, int) { return 0.25f; }), "partials_time");
  frame("partials_ticks.png");
  EXPECT_TRUE(isRed(75, 66));
  EXPECT_TRUE(isRed(75, 22));
  EXPECT_FALSE(isRed(75, 44));  // the middle partial is silent there
  EXPECT_FALSE(isRed(65, 66));
  EXPECT_FALSE(isRed(85, 66));

  // Brackets at x = 0.2 x 299 and 0.8 x 299 while looping is on.
  display_->receiveSignal(signalBlob(1, [](int, int) { return 0.f; }), "partials_time");
  frame("partials_loop_off.png");
  EXPECT_FALSE(isRed(60, 45));
  EXPECT_FALSE(isRed(239, 45));
  setReal(*display_, "partials/loop", 1.f);
  frame("partials_loop_on.png");
  EXPECT_TRUE(isRed(60, 45) || isRed(59, 45));
  EXPECT_TRUE(isRed(239, 45) || isRed(238, 45));
  EXPECT_TRUE(isRed(62, 1) || isRed(62, 0));  // the arms
  EXPECT_TRUE(isRed(62, 88) || isRed(62, 89));
  EXPECT_FALSE(isRed(150, 45));
  EXPECT_FALSE(isRed(150, 0));
}

// The factory saw drawn at the sizes of a small editor window: the steady
// state is one even band of strokes, so no column may come out lighter than
// the columns beside it (a seam of one pixel once ran through the picture
// at 520 x 280, where the display is 150 x 45).
TEST_F(PartialsDisplayPixels, TheFactorySawShowsNoSeamAtSmallSizes)
{
  const std::unique_ptr<ZiruPartials> saw = makeSaw();
  display_->handleMessage(Message("set_prop/found", Value(1.f)), nullptr);
  display_->receiveNamedPointer(saw.get(), "partials");
  setReal(*display_, "input/voices", 0.f);
  setReal(*display_, "partials/loop", 0.f);
  for (float g : {40.f, 41.f, 48.f, 56.f, 64.f, 80.f})
  {
    SCOPED_TRACE(g);
    DrawContext dc = context();
    dc.coords.gridSizeInPixels = g;
    display_->resize(dc);
    display_->animate(16, dc);
    const int w = static_cast<int>(3.75f * g), h = static_cast<int>(1.125f * g);
    const std::vector<Rgba> picture = renderLayer(w, h, [&] { display_->draw(dc); });
    // The alpha of each column summed over the picture's rows.
    std::vector<int> ink(static_cast<size_t>(w), 0);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        ink[static_cast<size_t>(x)] += picture[static_cast<size_t>(y) * w + x].a;
    // Away from the rise at the start and the fade at the end.
    for (int x = 4; x < w - 4; ++x)
    {
      const int beside = std::min(ink[x - 1], ink[x + 1]);
      EXPECT_GT(ink[x], beside * 3 / 4) << "column " << x << " of " << w;
    }
    if (g == 40.f)
    {
      pixels_ = picture;
      std::vector<unsigned char> rgb(picture.size() * 3);
      for (size_t i = 0; i < picture.size(); ++i)
        for (int c = 0; c < 3; ++c)
          rgb[i * 3 + c] = static_cast<unsigned char>(255 - picture[i].a);
      stbi_write_png(ko::test::testPicturePath("partials_saw_150x45.png").c_str(), w, h, 3,
                     rgb.data(), w * 3);
    }
  }
}
}  // namespace
}  // namespace partials_display_test
