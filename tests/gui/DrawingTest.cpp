// Drawing utilities, layers and resources, rendered into offscreen layers
// and read back.
#include "GuiTestSupport.h"  // gtest before the X11 headers and their macros

#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>

#include "core/Path.h"
#include "gui/DrawingResources.h"
#include "gui/DrawingUtils.h"
#include "gui/NanoVGGL.h"
#include "gui/platform/PlatformView.h"

using ko::Rect;
using ko::Vec2;

namespace
{
using guitest::Rgba;

// Offscreen drawing with the size of the last layer kept for at().
class DrawingTest : public guitest::OffscreenNanoVGTest
{
 protected:
  // Draws into a fresh w x h layer and returns its pixels, top row first.
  std::vector<Rgba> render(int w, int h, const std::function<void()>& draw)
  {
    // at() indexes with this width, so a buffer must be read before the next render with a
    // different width, or its rows are misaligned.
    width_ = w;
    return renderLayer(w, h, draw);
  }
  Rgba at(const std::vector<Rgba>& px, int x, int y) const
  {
    // Row-major index y * width + x with no bounds check; x must be below the width and y below
    // the height of the last render.
    return px[static_cast<size_t>(y) * width_ + x];
  }

  // Returns false when the font file is missing, so text tests skip instead of failing; registers
  // it under the face name "sans" that those tests select.
  bool loadFont()
  {
    const char* file = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    if (!std::ifstream(file).good())
      return false;
    return nvgCreateFont(vg_, "sans", file) >= 0;
  }

 private:
  int width_{0};
};

// Rows that hold any ink (alpha above half), as [first, last] bands.
std::vector<std::pair<int, int>> inkBands(const std::vector<Rgba>& px, int w, int h)
{
  // A band opens on an inked row that follows a blank one and is extended while the following rows
  // stay inked; for example, ink on rows 3, 4, 5 and 9 gives {3,5} and {9,9}. A blank image gives
  // no bands.
  std::vector<std::pair<int, int>> bands;
  bool inBand = false;
  for (int y = 0; y < h; ++y)
  {
    bool ink = false;
    // Stops scanning the row at its first pixel with alpha strictly above 128.
    for (int x = 0; x < w && !ink; ++x)
      ink = px[static_cast<size_t>(y) * w + x].a > 128;
    if (ink && !inBand)
      bands.push_back({y, y});
    // back() exists here, because an inked row either just opened a band or follows an inked row.
    if (ink)
      bands.back().second = y;
    inBand = ink;
  }
  return bands;
}
}  // namespace

TEST(PlaceRectBeside, SidesGapsAndBounds)
{
  struct Case
  {
    const char* side;
    Rect anchor;
    Rect bounds;
    Rect expected;
  };
  const Rect size(0, 0, 100, 50);
  // The size is 100x50 with a gap of 10. The "right" case gives 240 + 10 = 250, which would end at
  // 350 past the bounds' 300, so x becomes 200. y is 200 + 20 - 25 = 195, centred on the anchor.
  // "left" gives 200 - 10 - 100 = 90, and from an anchor at 20 it gives -90, clamped to 0.
  // "bottom" gives y 250, and from an anchor at 370 it gives 400, moved to 350. "top" gives 140,
  // or -50 clamped to 0. An unknown side yields an empty rect.
  const Case cases[] = {
      {"right",
       {200, 200, 40, 40},
       {0, 0, 300, 400},
       {200, 195, 100, 50}},  // moved back left inside
      {"right", {20, 200, 40, 40}, {0, 0, 300, 400}, {70, 195, 100, 50}},
      {"left", {200, 200, 40, 40}, {0, 0, 300, 400}, {90, 195, 100, 50}},
      {"left",
       {20, 200, 40, 40},
       {0, 0, 300, 400},
       {0, 195, 100, 50}},  // no further left than the bounds
      {"bottom", {200, 200, 40, 40}, {0, 0, 400, 400}, {170, 250, 100, 50}},
      {"bottom", {200, 370, 40, 20}, {0, 0, 400, 400}, {170, 350, 100, 50}},  // moved up inside
      {"top", {200, 200, 40, 40}, {0, 0, 400, 400}, {170, 140, 100, 50}},
      {"top", {200, 10, 40, 40}, {0, 0, 400, 400}, {170, 0, 100, 50}},
      {"middle", {200, 200, 40, 40}, {0, 0, 400, 400}, {0, 0, 0, 0}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(placeRectBeside(size, c.anchor, c.bounds, Symbol(c.side), 10.f), c.expected)
        << c.side;
}

TEST(SvgWinding, NestedOutlinesAlternateSolidAndHole)
{
  // Builds a closed square from one start point plus three points per edge, the middle two at one
  // and two thirds along it, so every edge stays straight; bounds are filled by hand since nothing
  // computes them here.
  auto square = [](float x0, float y0, float s)
  {
    ko::SvgPath p;
    const ko::SvgPoint corners[] = {
        {x0, y0}, {x0 + s, y0}, {x0 + s, y0 + s}, {x0, y0 + s}, {x0, y0}};
    p.points.push_back(corners[0]);
    for (int i = 1; i < 5; ++i)
    {
      const ko::SvgPoint a = corners[i - 1], b = corners[i];
      p.points.push_back({a.x + (b.x - a.x) / 3, a.y + (b.y - a.y) / 3});
      p.points.push_back({a.x + 2 * (b.x - a.x) / 3, a.y + 2 * (b.y - a.y) / 3});
      p.points.push_back(b);
    }
    p.closed = true;
    p.bounds[0] = x0;
    p.bounds[1] = y0;
    p.bounds[2] = x0 + s;
    p.bounds[3] = y0 + s;
    return p;
  };
  ko::SvgShape nested;
  // The squares are concentric. Path 1 lies inside path 0 only, while path 2 lies inside both, so
  // a path is expected to be a hole when an odd number of outlines enclose it.
  nested.paths = {square(0, 0, 100), square(20, 20, 60), square(40, 40, 20)};
  EXPECT_FALSE(svgPathIsHole(nested, 0));
  EXPECT_TRUE(svgPathIsHole(nested, 1));
  EXPECT_FALSE(svgPathIsHole(nested, 2));  // inside a hole: solid again

  ko::SvgShape apart;
  apart.paths = {square(0, 0, 10), square(50, 50, 10)};
  EXPECT_FALSE(svgPathIsHole(apart, 0));
  EXPECT_FALSE(svgPathIsHole(apart, 1));

  // An outline of 3 points or fewer is never counted.
  ko::SvgShape tiny;
  ko::SvgPath stub;
  // The stub has exactly three points and no bounds set; path 0 is still expected to be solid.
  stub.points = {{-50, -50}, {200, 200}, {-50, 200}};
  tiny.paths = {square(20, 20, 10), stub};
  EXPECT_FALSE(svgPathIsHole(tiny, 0));
  EXPECT_FALSE(svgPathIsHole(tiny, 5));  // no such path
}

TEST_F(DrawingTest, LayersKeepTheirRequestedSizeOverAtLeast16Pixels)
{
  struct Case
  {
    int w, h, fw, fh;
  };
  // The framebuffer side is raised to 16 when smaller, while width and height keep the request; a
  // 0x0 layer is still valid with a 16x16 framebuffer.
  for (const Case& c :
       {Case{10, 300, 16, 300}, Case{5, 5, 16, 16}, Case{0, 0, 16, 16}, Case{640, 20, 640, 20}})
  {
    ko::DrawableImage layer(vg_, c.w, c.h);
    ASSERT_TRUE(layer.isValid());
    EXPECT_EQ(layer.width, static_cast<size_t>(c.w));
    EXPECT_EQ(layer.height, static_cast<size_t>(c.h));
    EXPECT_EQ(layer.framebufferWidth(), c.fw);
    EXPECT_EQ(layer.framebufferHeight(), c.fh);
    int iw = 0, ih = 0;
    // The NanoVG image behind the layer has the framebuffer size, not the requested one.
    nvgImageSize(vg_, layer.getImage(), &iw, &ih);
    EXPECT_EQ(iw, c.fw);
    EXPECT_EQ(ih, c.fh);
  }
  ko::DrawableImage::bindScreen();
  // A layer drawn on keeps the drawing upright: row 0 is the top.
  auto px = render(32, 32,
                   [&]
                   {
                     nvgBeginPath(vg_);
                     nvgRect(vg_, 0, 0, 32, 8);
                     nvgFillColor(vg_, nvgRGB(255, 0, 0));
                     nvgFill(vg_);
                   });
  // The red bar covers rows 0 to 7 counted from the top, so row 2 is opaque red and row 28 is
  // untouched.
  EXPECT_EQ(at(px, 16, 2).r, 255);
  EXPECT_EQ(at(px, 16, 2).a, 255);
  EXPECT_EQ(at(px, 16, 28).a, 0);
}

TEST_F(DrawingTest, StoringAnImageOverAnotherDeletesTheFirst)
{
  // 4x4 RGBA pixels, 64 bytes, all set to 200.
  const std::vector<unsigned char> pixels(4 * 4 * 4, 200);
  const int first = nvgCreateImageRGBA(vg_, 4, 4, 0, pixels.data());
  const int second = nvgCreateImageRGBA(vg_, 4, 4, 0, pixels.data());
  ASSERT_GT(first, 0);
  ASSERT_GT(second, 0);
  auto exists = [&](int image)
  {
    // Starting at -1 means a handle NanoVG no longer knows, whose size is left unwritten, fails
    // the 4x4 check.
    int w = -1, h = -1;
    nvgImageSize(vg_, image, &w, &h);
    return w == 4 && h == 4;
  };
  {
    DrawingResources resources;
    resources.images.add(ko::Path("background"), std::make_unique<ImageResource>(first, 4, 4, vg_));
    EXPECT_TRUE(exists(first));
    // Adding under an existing path replaces the entry, and the expectations show the replaced
    // image being deleted.
    resources.images.add(ko::Path("background"),
                         std::make_unique<ImageResource>(second, 4, 4, vg_));
    EXPECT_FALSE(exists(first));
    EXPECT_TRUE(exists(second));
    // Entries without a handle or without an owner release nothing.
    resources.images.add(ko::Path("none"), std::make_unique<ImageResource>(-1, -1, -1, vg_));
    // This entry shares the handle of "background" but has no context; the check below expects the
    // handle to survive.
    resources.images.add(ko::Path("unowned"),
                         std::make_unique<ImageResource>(second, 4, 4, nullptr));
    resources.fonts.add(ko::Path("sans"), std::make_unique<FontResource>());
    resources.layers.add(ko::Path("layer"), std::make_unique<ko::DrawableImage>(vg_, 20, 20));
    ko::DrawableImage::bindScreen();
    EXPECT_TRUE(exists(second));
  }
  // Leaving the block destroys the resources, and the "background" entry owns this handle together
  // with the context.
  EXPECT_FALSE(exists(second));  // freed with the resources
}

TEST_F(DrawingTest, FittedTextShrinksToWholeSizes)
{
  if (!loadFont())
    GTEST_SKIP() << "DejaVuSans.ttf is not installed";
  const ko::TextFragment text("Oscillator ratio");
  // Measures the horizontal advance at a given size with zero letter spacing, the same quantity
  // read after drawing.
  auto advanceAt = [&](float size)
  {
    nvgFontFace(vg_, "sans");
    nvgFontSize(vg_, size);
    nvgTextLetterSpacing(vg_, 0.f);
    return nvgTextBounds(vg_, 0, 0, text.getText(), text.getText() + text.byteLength(), nullptr);
  };
  const float w20 = advanceAt(20.f);
  ASSERT_GT(w20, 0.f);
  struct Case
  {
    float size, maxWidth, expected;
  };
  // A width of half the size-20 advance gives 10. A width of w20/1.5 allows 13.33, which becomes
  // 13. Ample room keeps 20, and 20.7 is cut to 20 even when nothing needs to shrink.
  for (const Case& c : {Case{20.f, w20 / 2.f, 10.f}, Case{20.f, w20 / 1.5f, 13.f},
                        Case{20.f, w20 * 2.f, 20.f}, Case{20.7f, w20 * 3.f, 20.f}})
  {
    float after = 0.f;
    render(64, 32,
           [&]
           {
             nvgFontFace(vg_, "sans");
             drawTextFitted(vg_, text, Vec2(32, 16), NVG_ALIGN_CENTER | NVG_ALIGN_MIDDLE, c.size,
                            0.f, c.maxWidth);
             // Measured straight after the call, so this reads the font size drawTextFitted left
             // in the NanoVG state.
             after = nvgTextBounds(vg_, 0, 0, text.getText(), text.getText() + text.byteLength(),
                                   nullptr);
           });
    EXPECT_FLOAT_EQ(after, advanceAt(c.expected)) << "size " << c.size << " max " << c.maxWidth;
  }
}

TEST_F(DrawingTest, WrappedTextIsCentredOnThePoint)
{
  if (!loadFont())
    GTEST_SKIP() << "DejaVuSans.ttf is not installed";
  const int w = 240, h = 200;
  auto draw = [&](const char* s, float width)
  {
    return render(w, h,
                  [&]
                  {
                    nvgFontFace(vg_, "sans");
                    nvgFontSize(vg_, 24.f);
                    nvgFillColor(vg_, nvgRGB(255, 255, 255));
                    // The fractional centre checks that placement does not depend on rounding the
                    // point.
                    drawWrappedText(vg_, Vec2(120.4f, 100.4f), ko::TextFragment(s),
                                    NVG_ALIGN_CENTER | NVG_ALIGN_MIDDLE, width);
                  });
  };
  float lineHeight = 0.f;
  nvgFontFace(vg_, "sans");
  nvgFontSize(vg_, 24.f);
  nvgTextLineHeight(vg_, 1.25f);
  // Measured outside any frame with the same face and size as the drawing, to give the expected
  // line step.
  nvgTextMetrics(vg_, nullptr, nullptr, &lineHeight);

  const auto one = inkBands(draw("HHH", 200.f), w, h);
  ASSERT_EQ(one.size(), 1u);
  // A width of 60 forces each word onto its own line, while 200 keeps "HHH" on one.
  const auto three = inkBands(draw("HHH HHH HHH", 60.f), w, h);
  ASSERT_EQ(three.size(), 3u);
  // The middle line of three sits where the single line sits; the first is
  // one line (1.25 L) above it.
  EXPECT_NEAR(three[1].first, one[0].first, 1);
  EXPECT_NEAR(three[1].second, one[0].second, 1);
  EXPECT_NEAR(three[1].first - three[0].first, 1.25f * lineHeight, 1.5f);
  EXPECT_TRUE(inkBands(draw("", 60.f), w, h).empty());
}

TEST_F(DrawingTest, ShadowsFadeOutAndStopWhenInvisible)
{
  const int w = 100, h = 100;
  const NVGcolor black = nvgRGBA(0, 0, 0, 255);
  // Returns the highest alpha in the image, so 0 means nothing was drawn at all.
  auto alphaRange = [&](const std::vector<Rgba>& px)
  {
    int maxA = 0;
    for (const Rgba& p : px)
      maxA = std::max(maxA, p.a);
    return maxA;
  };
  const Rect r(30, 30, 40, 40);
  EXPECT_EQ(alphaRange(render(w, h, [&] { drawRoundedRectShadow(vg_, r, 0, 4, black, 1.f); })), 0);
  EXPECT_EQ(alphaRange(render(w, h, [&] { drawRoundedRectShadow(vg_, r, 10, 4, black, 0.f); })), 0);
  EXPECT_EQ(
      alphaRange(render(w, h, [&] { drawCircleShadow(vg_, Vec2(50, 50), 10, 10, black, 1.f); })),
      0);

  // The rect's top edge is at y 30, so the samples lie 0, 3, 6 and 12 pixels outside it and one
  // lies at its centre.
  auto rect = render(w, h, [&] { drawRoundedRectShadow(vg_, r, 10, 4, black, 1.f); });
  EXPECT_GT(at(rect, 50, 30).a, 100);                 // the first ring is nearly opaque
  EXPECT_GT(at(rect, 50, 27).a, at(rect, 50, 24).a);  // fading outward
  EXPECT_EQ(at(rect, 50, 18).a, 0);                   // beyond the width
  EXPECT_EQ(at(rect, 50, 50).a, 0);                   // the inside is left alone

  // Samples at distances 10, 12, 15 and 22 from the centre, and at the centre itself.
  auto circle = render(w, h, [&] { drawCircleShadow(vg_, Vec2(50, 50), 10, 20, black, 1.f); });
  EXPECT_GT(at(circle, 60, 50).a, 100);
  EXPECT_GT(at(circle, 62, 50).a, at(circle, 65, 50).a);
  EXPECT_EQ(at(circle, 72, 50).a, 0);
  EXPECT_EQ(at(circle, 50, 50).a, 0);
}
