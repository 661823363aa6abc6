// Pixel probes of widgets drawn by NanoVG's GL3 back end into an offscreen
// layer (X display with GL 3.3 needed, else the tests are skipped): a text
// label's alignment, separators and the resizer's corner mark.
#include "gui/GuiTestSupport.h"  // gtest before the X11 headers and their macros

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "WidgetsTestSupport.h"
#include "gui/DrawingResources.h"
#include "gui/NanoVGGL.h"
#include "gui/SvgImage.h"
#include "gui/platform/PlatformView.h"
#include "gui/widgets/Dial.h"
#include "gui/widgets/LinesAndIndicators.h"
#include "gui/widgets/PanelAndResizer.h"
#include "gui/widgets/ScrollingPickers.h"
#include "gui/widgets/TextLabel.h"

using widgets_test::color;
using widgets_test::rect;

namespace
{
using guitest::Rgba;

// The mark colour of these tests, opaque, in bytes.
const Rgba kMark{230, 204, 179, 255};
const Rgba kMarkBright{255, 255, 128, 255};
const Rgba kGrey{64, 64, 64, 255};

bool near(Rgba p, Rgba q, int tolerance = 12)
{
  return std::abs(p.r - q.r) <= tolerance && std::abs(p.g - q.g) <= tolerance &&
         std::abs(p.b - q.b) <= tolerance && std::abs(p.a - q.a) <= tolerance;
}
bool empty(Rgba p)
{
  return p.a < 8;
}
std::string str(Rgba p)
{
  return "(" + std::to_string(p.r) + ", " + std::to_string(p.g) + ", " + std::to_string(p.b) +
         ", " + std::to_string(p.a) + ")";
}

struct Image
{
  int width{0}, height{0};
  std::vector<Rgba> pixels;
  Rgba at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
  // The box of pixels with more than half coverage: minX, minY, maxX, maxY.
  std::vector<int> inkBox() const
  {
    std::vector<int> b{width, height, -1, -1};
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        if (at(x, y).a > 128)
        {
          b[0] = std::min(b[0], x);
          b[1] = std::min(b[1], y);
          b[2] = std::max(b[2], x);
          b[3] = std::max(b[3], y);
        }
    return b;
  }
};

// Widgets drawn offscreen with a style that holds the marks' colours.
class WidgetPixelTest : public guitest::OffscreenNanoVGTest
{
 protected:
  void SetUp() override
  {
    OffscreenNanoVGTest::SetUp();
    style_.setProperty("mark", color(0.9f, 0.8f, 0.7f, 1.f));
    style_.setProperty("mark_bright", color(1.f, 1.f, 0.5f, 1.f));
  }

  bool loadFont()
  {
    if (!std::ifstream(widgets_test::kFontFile).good())
      return false;
    auto font = std::make_unique<FontResource>();
    font->handle = nvgCreateFont(vg_, "orvanesans", widgets_test::kFontFile);
    if (font->handle < 0)
      return false;
    resources_.fonts.add("orvanesans", std::move(font));
    return true;
  }

  // Draws the widgets into a fresh w x h layer as a container view does
  // (clipped and translated to each widget's pixel rectangle) and reads the
  // pixels back, top row first.
  Image render(int w, int h, float grid, const std::vector<ko::Widget*>& widgets)
  {
    return renderClipped(w, h, grid, widgets, ko::Rect(0.f, 0.f, float(w), float(h)), false);
  }

  // The same, on an opaque grey and inside a clip of whole pixels, as a
  // partial redraw gives it.
  Image renderClipped(int w, int h, float grid, const std::vector<ko::Widget*>& widgets,
                      const ko::Rect& clip, bool grey = true)
  {
    DrawContext dc;
    dc.vg = vg_;
    dc.resources = &resources_;
    dc.style = &style_;
    dc.coords.gridSizeInPixels = grid;
    dc.coords.viewSizeInPixels = ko::Vec2(float(w), float(h));
    Image out;
    out.width = w;
    out.height = h;
    out.pixels =
        renderLayer(w, h,
                    [&]
                    {
                      if (grey)
                      {
                        nvgBeginPath(vg_);
                        nvgRect(vg_, 0.f, 0.f, float(w), float(h));
                        nvgFillColor(vg_, nvgRGBA(kGrey.r, kGrey.g, kGrey.b, 255));
                        nvgFill(vg_);
                      }
                      nvgSave(vg_);
                      nvgScissor(vg_, clip.x, clip.y, clip.width, clip.height);
                      for (ko::Widget* widget : widgets)
                      {
                        const ko::Rect b = widget->getRectPropertyWithDefault("bounds", ko::Rect());
                        const ko::Rect r(ko::truncateToInt(
                            ko::Rect(b.x * grid, b.y * grid, b.width * grid, b.height * grid)));
                        nvgSave(vg_);
                        nvgIntersectScissor(vg_, r.x, r.y, r.width, r.height);
                        nvgTranslate(vg_, r.x, r.y);
                        widget->draw(dc);
                        nvgRestore(vg_);
                      }
                      nvgRestore(vg_);
                    });
    return out;
  }

  DrawingResources resources_;
  ko::PropertyTree style_;
};
}  // namespace

TEST_F(WidgetPixelTest, TextLabelInkSitsAtItsAlignment)
{
  if (!loadFont())
    GTEST_SKIP() << "no font file " << widgets_test::kFontFile;
  // A 4 x 1 label at 50 pixels per grid unit, placed at (20, 20): 200 x 50
  // pixels. Font size 0.5 x 50 = 25; capitals only, so the ink is the cap
  // height above the baseline.
  struct Case
  {
    const char* h;
    const char* v;
  };
  const Case cases[] = {{"left", "top"}, {"center", "middle"}, {"right", "bottom"}};
  const float size = 25.f;
  for (const Case& c : cases)
  {
    ko::TextLabel label({{"bounds", rect(0.4f, 0.4f, 4, 1)},
                         {"text", Value("HEH")},
                         {"text_size", Value(0.5f)},
                         {"h_align", Value(c.h)},
                         {"v_align", Value(c.v)}});
    const Image img = render(240, 90, 50.f, {&label});
    const std::vector<int> ink = img.inkBox();
    const std::string what = std::string(c.h) + "/" + c.v;
    ASSERT_GE(ink[2], 0) << what << ": no ink";
    const std::string box = " ink " + std::to_string(ink[0]) + "," + std::to_string(ink[1]) +
                            " .. " + std::to_string(ink[2]) + "," + std::to_string(ink[3]);
    if (std::string(c.h) == "left")
    {
      EXPECT_GE(ink[0], 20) << what << box;
      EXPECT_LE(ink[0], 24) << what << box;
      // The top of the capitals lies the ascender's excess over the cap height below the top.
      EXPECT_GE(ink[1], 20) << what << box;
      EXPECT_LE(ink[1], 20 + 0.3f * size) << what << box;
    }
    else if (std::string(c.h) == "center")
    {
      EXPECT_NEAR((ink[0] + ink[2] + 1) / 2.f, 120.f, 1.5f) << what << box;
      EXPECT_NEAR((ink[1] + ink[3] + 1) / 2.f, 45.f, 2.f) << what << box;
    }
    else
    {
      EXPECT_LE(ink[2], 219) << what << box;
      EXPECT_GE(ink[2], 215) << what << box;
      // The baseline lies the descender's depth above the bottom edge.
      EXPECT_LE(ink[3], 69) << what << box;
      EXPECT_GE(ink[3], 70 - 0.35f * size) << what << box;
    }
    // The strokes of the capitals are drawn in the style's mark.
    bool markSeen = false;
    for (const Rgba& p : img.pixels)
      markSeen = markSeen || near(p, kMark, 6);
    EXPECT_TRUE(markSeen) << what;
  }
}

TEST_F(WidgetPixelTest, SeparatorsDrawTheirLines)
{
  // At 40 pixels per grid unit with stroke width 0.05: lines of 2 pixels.
  ko::Separator across({{"bounds", rect(0.5f, 0.5f, 4, 0.5f)},
                        {"stroke_width", Value(0.05f)}});  // (20, 20, 160, 20)
  ko::Separator down(
      {{"bounds", rect(0.5f, 1.5f, 1, 1)}, {"stroke_width", Value(0.05f)}});  // (20, 60, 40, 40)
  const Image img = render(200, 120, 40.f, {&across, &down});
  struct Probe
  {
    int x, y;
    bool ink;
  };
  const Probe probes[] = {
      {100, 29, true},  {100, 30, true},  {21, 30, true},
      {178, 30, true},                                      // the horizontal line at y 30
      {100, 26, false}, {100, 33, false}, {18, 30, false},  // beside it and beyond its bounds
      {39, 80, true},   {40, 80, true},   {40, 61, true},
      {40, 98, true},  // the vertical line at x 40 (square bounds)
      {36, 80, false},  {43, 80, false},  {40, 103, false},
  };
  for (const Probe& p : probes)
  {
    const Rgba px = img.at(p.x, p.y);
    if (p.ink)
      EXPECT_TRUE(near(px, kMark)) << p.x << "," << p.y << " " << str(px);
    else
      EXPECT_TRUE(empty(px)) << p.x << "," << p.y << " " << str(px);
  }
}

TEST_F(WidgetPixelTest, MenuSeparatorOfFourItemsDrawsACross)
{
  // At 128 pixels per grid unit the lines are 2 pixels wide; the bounds are
  // (32, 32, 128, 64) with their centre at (96, 64).
  ko::MenuSeparator sep({{"bounds", rect(0.25f, 0.25f, 1, 0.5f)}, {"items", Value(4.f)}});
  const Image img = render(192, 128, 128.f, {&sep});
  EXPECT_TRUE(near(img.at(50, 63), kMark)) << str(img.at(50, 63));
  EXPECT_TRUE(near(img.at(150, 64), kMark)) << str(img.at(150, 64));
  EXPECT_TRUE(near(img.at(95, 40), kMark)) << str(img.at(95, 40));
  EXPECT_TRUE(near(img.at(96, 90), kMark)) << str(img.at(96, 90));
  for (const auto& p : {std::pair<int, int>{60, 45}, {130, 80}, {96, 20}, {20, 64}})
    EXPECT_TRUE(empty(img.at(p.first, p.second)))
        << p.first << "," << p.second << " " << str(img.at(p.first, p.second));
}

TEST_F(WidgetPixelTest, ResizerMarksTheLowerRightCorner)
{
  // 0.32 x 0.32 grid units at 50 pixels in the corner of a 100 x 100 view:
  // the rectangle (84, 84, 16, 16), filled below its diagonal.
  ko::Resizer resizer({{"bounds", rect(1.68f, 1.68f, 0.32f, 0.32f)}});
  struct Probe
  {
    int x, y;
    bool ink;
  };
  const Probe probes[] = {
      {98, 98, true},  {98, 88, true},
      {88, 98, true},  {95, 92, true},  // below the diagonal x + y = 184
      {86, 86, false}, {90, 90, false},
      {85, 95, false}, {95, 85, false},  // above it
      {80, 98, false}, {98, 80, false},  // outside the bounds
  };
  for (int dragged = 0; dragged < 2; ++dragged)
  {
    if (dragged)
    {
      GUIEvent e;
      e.type = Symbol("down");
      ko::GUICoordinates coords;
      coords.viewSizeInPixels = ko::Vec2(100, 100);
      ASSERT_FALSE(resizer.processGUIEvent(coords, e).empty());
    }
    const Image img = render(100, 100, 50.f, {&resizer});
    for (const Probe& p : probes)
    {
      const Rgba px = img.at(p.x, p.y);
      if (p.ink)
        EXPECT_TRUE(near(px, dragged ? kMarkBright : kMark)) << p.x << "," << p.y << " " << str(px);
      else
        EXPECT_TRUE(empty(px)) << p.x << "," << p.y << " " << str(px);
    }
  }
}

TEST_F(WidgetPixelTest, EachKindOfWidgetKeepsInsideTheClipItIsGiven)
{
  // A partial redraw paints the background of an area and draws every widget
  // reaching into it clipped to it: a widget that paints outside its clip
  // leaves its pixels twice on the picture. Each widget is drawn on grey in
  // parts of its bounds: outside the part nothing changes, inside it
  // the pixels are those of the widget drawn whole (within a level of
  // rounding).
  const bool font = loadFont();
  // A shape much larger than the item it stands for.
  const char kShape[] = "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'>"
                        "<rect x='-40' y='-40' width='90' height='90' fill='#ff2000'/></svg>";
  auto shape = std::make_unique<VectorImageResource>();
  shape->image = ko::parseSvgImage(kShape, sizeof(kShape) - 1);
  ASSERT_NE(shape->image, nullptr);
  shape->owner = vg_;
  shape->width = shape->height = 10.f;
  resources_.vectorImages.add(ko::Path("shape"), std::move(shape));

  const auto dial = [](float value, const char* extra)
  {
    auto d = std::make_unique<ko::Dial>(
        std::initializer_list<ko::NamedValue>{{"param", Value("p")},
                                              {"bounds", rect(0.25f, 0.25f, 1.5f, 1.5f)},
                                              {"color", color(0.2f, 0.6f, 0.9f, 1.f)},
                                              {"indicator", color(1.f, 1.f, 1.f, 1.f)}});
    if (std::string(extra) == "bipolar")
      d->setProperty("bipolar", Value(1.f));
    ko::ParameterDescription desc;
    desc.setProperty("name", Value("p"));
    desc.setProperty("range", Value(Matrix{0.f, 1.f}));
    d->params.addParameter(desc, "p");
    d->params.setNormalizedValue("p", Value(value));
    d->setupParams();
    return std::unique_ptr<ko::Widget>(std::move(d));
  };
  const auto picker = [](const char* items)
  {
    auto p = std::make_unique<ko::ScrollingItemPicker>(std::initializer_list<ko::NamedValue>{
        {"param", Value("p")}, {"bounds", rect(0.25f, 0.75f, 1.5f, 0.5f)}});
    ko::ParameterDescription d;
    d.setProperty("name", Value("p"));
    d.setProperty("units", Value("list"));
    d.setProperty("listitems", Value(items));
    p->params.addParameter(d, "p");
    p->params.setNormalizedValue("p", Value(0.f));
    p->setupParams();
    return std::unique_ptr<ko::Widget>(std::move(p));
  };
  struct Case
  {
    const char* what;
    std::unique_ptr<ko::Widget> widget;
  };
  std::vector<Case> cases;
  // The indicator at either end of the arc is cut along the arc's end.
  cases.push_back({"dial at its start", dial(0.f, "")});
  cases.push_back({"dial near its start", dial(0.05f, "")});
  cases.push_back({"dial in the middle", dial(0.5f, "bipolar")});
  cases.push_back({"dial near its end", dial(0.95f, "")});
  cases.push_back({"dial at its end", dial(1.f, "")});
  cases.push_back({"picker showing a shape", picker("img_shape/b")});
  if (font)
    cases.push_back({"picker showing texts", picker("alpha/beta/gamma")});

  const int w = 100, h = 100;
  const float grid = 50.f;
  for (Case& c : cases)
  {
    DrawContext dc;
    dc.vg = vg_;
    dc.resources = &resources_;
    dc.style = &style_;
    dc.coords.gridSizeInPixels = grid;
    dc.coords.viewSizeInPixels = ko::Vec2(float(w), float(h));
    c.widget->resize(dc);
    const Image whole = renderClipped(w, h, grid, {c.widget.get()}, ko::Rect(0, 0, w, h));
    const ko::Rect b = c.widget->getRectPropertyWithDefault("bounds", ko::Rect());
    int inked = 0;
    for (const Rgba& p : whole.pixels)
      inked += near(p, kGrey, 0) ? 0 : 1;
    EXPECT_GT(inked, 100) << c.what << ": nothing drawn";
    // The ninths of the bounds, then their rows and columns: areas across
    // the dial's indicator at an angle.
    const float x0 = std::floor(b.x * grid), y0 = std::floor(b.y * grid);
    const float cw = std::floor(b.width * grid / 3.f), ch = std::floor(b.height * grid / 3.f);
    std::vector<ko::Rect> clips;
    for (int i = 0; i < 9; ++i)
      clips.push_back(ko::Rect(x0 + float(i % 3) * cw, y0 + float(i / 3) * ch, cw, ch));
    for (int i = 0; i < 3; ++i)
    {
      clips.push_back(ko::Rect(x0, y0 + float(i) * ch, 3.f * cw, ch));
      clips.push_back(ko::Rect(x0 + float(i) * cw, y0, cw, 3.f * ch));
    }
    for (size_t i = 0; i < clips.size(); ++i)
    {
      const ko::Rect& clip = clips[i];
      const Image part = renderClipped(w, h, grid, {c.widget.get()}, clip);
      int outside = 0, inside = 0;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
          const bool in =
              x >= clip.x && x < clip.x + clip.width && y >= clip.y && y < clip.y + clip.height;
          if (in)
            inside += near(part.at(x, y), whole.at(x, y), 1) ? 0 : 1;
          else
            outside += near(part.at(x, y), kGrey, 0) ? 0 : 1;
        }
      EXPECT_EQ(outside, 0) << c.what << ", area " << i << ": pixels changed outside the clip";
      EXPECT_EQ(inside, 0) << c.what << ", area " << i << ": pixels unlike the whole drawing";
    }
  }
}
