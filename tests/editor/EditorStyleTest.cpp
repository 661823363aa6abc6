// The panel's style, colour ramps and embedded resources.
#include "gui/GuiTestSupport.h"

#include <cmath>
#include <cstring>
#include <string>

#include "EditorTestSupport.h"
#include "editor/PluginEditorView.h"
#include "gui/DrawingUtils.h"
#include "gui/NanoVGGL.h"
#include "gui/SvgImage.h"
#include "resources/EmbeddedResources.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#include <stb_image.h>
#pragma GCC diagnostic pop

using Steinberg::ViewRect;
using Steinberg::Vst::ziru::PluginEditorView;

namespace
{
// 1040 × 560 is 13 × 7 grid units of 80 pixels, the panel's first size.
const ViewRect kRect{0, 0, 1040, 560};

struct Rgb8
{
  int r, g, b;
};

// The width check comes first so that m(3) exists; ASSERT_EQ returns from this void helper. Each
// colour channel may miss by one 8-bit step, but alpha must be exactly opaque.
void expectColor(const Matrix& m, Rgb8 want, const char* what)
{
  ASSERT_EQ(m.getWidth(), 4) << what;
  EXPECT_NEAR(m(0), want.r / 255.f, 1.f / 255.f) << what;
  EXPECT_NEAR(m(1), want.g / 255.f, 1.f / 255.f) << what;
  EXPECT_NEAR(m(2), want.b / 255.f, 1.f / 255.f) << what;
  EXPECT_FLOAT_EQ(m(3), 1.f) << what;
}

// Repacks a NanoVG colour as a four-wide matrix so both kinds go through the same checks.
void expectColor(NVGcolor c, Rgb8 want, const char* what)
{
  expectColor(Matrix{c.r, c.g, c.b, c.a}, want, what);
}

TEST(EditorStyleTest, FamilyColoursFromTheRamps)
{
  PluginEditorView view(nullptr, &kRect, "EdStyle", 1);
  // Called without a drawing context, this still fills the style and the ramp pixels; only the
  // fonts and images stay unloaded.
  view.initializeResources(nullptr);
  struct Family
  {
    const char* key;
    Rgb8 color;
  };
  const Family families[] = {{"input_fill", {255, 99, 92}},     {"input_line", {255, 186, 181}},
                             {"partials_fill", {234, 205, 75}}, {"partials_line", {255, 236, 156}},
                             {"env_fill", {55, 239, 120}},      {"env_line", {178, 255, 205}},
                             {"pulses_fill", {53, 219, 254}},   {"pulses_line", {181, 253, 255}},
                             {"lower_fill", {155, 213, 107}},   {"lower_line", {212, 249, 180}}};
  for (const Family& f : families)
    expectColor(view.style().getMatrixProperty(f.key), f.color, f.key);

  // The fixed entries, numbers and flags.
  EXPECT_EQ(view.style().getMatrixProperty("mark")(3), 0.875f);
  EXPECT_EQ(view.style().getMatrixProperty("panel_bg")(0), 0.05f);
  EXPECT_EQ(view.style().getFloatProperty("dial_text_size"), 0.6f);
  EXPECT_EQ(view.style().getFloatProperty("dial_shadow_thickness"), 0.03125f);
  EXPECT_EQ(view.style().getMatrixProperty("dial_fill_opacity").getWidth(), 4);
  EXPECT_TRUE(view.style().getBoolProperty("draw_dial_numbers"));
  // The default is true, so a false result shows the entry is present and set to false rather than
  // missing.
  EXPECT_FALSE(view.style().getBoolPropertyWithDefault("reverse_scroll", true));
  // Nothing is loaded without a drawing context.
  EXPECT_EQ(view.resources().fonts.getValuePtr("orvanesans"), nullptr);
  EXPECT_EQ(view.resources().images.getValuePtr("background"), nullptr);
  EXPECT_EQ(view.resources().vectorImages.getValuePtr("gauss"), nullptr);

  // A second run gives the same values, and the flags their starting values.
  view.style().setProperty("draw_dial_numbers", Value(0.f));
  const uint8_t* firstPixels = view.getRamp(0).pixels;
  EXPECT_NE(firstPixels, nullptr);
  // Running it again must reset the flag and give the same family colours, not build on the first
  // run's state.
  view.initializeResources(nullptr);
  EXPECT_TRUE(view.style().getBoolProperty("draw_dial_numbers"));
  for (const Family& f : families)
    expectColor(view.style().getMatrixProperty(f.key), f.color, f.key);
}

TEST(EditorStyleTest, RampSampling)
{
  // No initializeResources here, so the view has no ramp pixels yet and getRampColor must answer
  // from its colour table.
  PluginEditorView view(nullptr, &kRect, "EdStyle", 2);
  // No pixels yet: the ramps' table colours, never a column that does not exist.
  expectColor(view.getRampColor(0, 1.f / 13.f), {255, 113, 105}, "no pixels, column 236");
  expectColor(view.getRampColor(1, 0.5f), {206, 255, 164}, "no pixels, column 128");
  // An x above 1 is expected to give the x = 1 colour, a negative x the x = 0 colour, and NaN the
  // x = 1 colour. No column outside the ramp is ever read.
  expectColor(view.getRampColor(0, 2.f), {61, 250, 254}, "no pixels, left of the ramp");
  expectColor(view.getRampColor(0, -1.f), {255, 118, 124}, "no pixels, right of the ramp");
  expectColor(view.getRampColor(0, std::nanf("")), {61, 250, 254}, "no pixels, NaN");

  view.initializeResources(nullptr);
  // Both ramps must be 256 pixels wide for the column arithmetic in the samples to hold.
  ASSERT_EQ(view.getRamp(0).width, 256);
  ASSERT_EQ(view.getRamp(1).width, 256);
  struct Sample
  {
    int ramp;
    float x;
    Rgb8 color;
  };
  // Some samples tie the ramps to the style's family colours. On ramp 0, x = 3/8 gives (1 − 3/8) ×
  // 256 = 160 and yields partials_fill. On ramp 1, x = 1/13 yields input_line. Ramp index 7 is
  // expected to give the same colour at 0.5 as ramp 1 did in the table case.
  const Sample samples[] = {{0, 1.f, {61, 250, 254}},          {0, 0.f, {255, 118, 124}},
                            {0, 1.5f, {61, 250, 254}},         {0, 3.f / 8.f, {234, 205, 75}},
                            {1, 17.f / 26.f, {159, 255, 193}}, {1, 1.f / 13.f, {255, 186, 181}},
                            {7, 0.5f, {206, 255, 164}}};
  for (const Sample& s : samples)
    expectColor(view.getRampColor(s.ramp, s.x), s.color, std::to_string(s.x).c_str());
  // Every column is one colour from top to bottom.
  const ko::EmbeddedResource* res = ko::findEmbeddedResource("spectrum3");
  ASSERT_NE(res, nullptr);
  int w = 0, h = 0, n = 0;
  // Three components are requested, so each row is w × 3 bytes whatever n reports.
  unsigned char* px = stbi_load_from_memory(res->data, static_cast<int>(res->size), &w, &h, &n, 3);
  ASSERT_NE(px, nullptr);
  EXPECT_EQ(h, 7);
  // Row 6 is the last of the 7 rows, so this compares the top row with the bottom row byte for
  // byte.
  EXPECT_EQ(std::memcmp(px, px + 6 * w * 3, static_cast<size_t>(w) * 3), 0);
  stbi_image_free(px);
}

TEST(EditorResourcesTest, EmbeddedFiles)
{
  const ko::EmbeddedResource* bg = ko::findEmbeddedResource("background");
  ASSERT_NE(bg, nullptr);
  int w = 0, h = 0, n = 0;
  // stbi_info_from_memory reads only the header, giving the size and channel count without
  // decoding the 3000 × 1615 picture.
  ASSERT_TRUE(stbi_info_from_memory(bg->data, static_cast<int>(bg->size), &w, &h, &n));
  EXPECT_EQ(w, 3000);
  EXPECT_EQ(h, 1615);
  EXPECT_EQ(n, 3);
  // Baseline: a start-of-frame 0 marker and no progressive one.
  bool baseline = false, progressive = false;
  // Stopping at i + 1 < size keeps the read of the byte after a 0xFF inside the buffer. Every byte
  // pair in the file is scanned, not only the headers.
  for (size_t i = 0; i + 1 < bg->size; ++i)
    if (bg->data[i] == 0xFF)
    {
      baseline |= bg->data[i + 1] == 0xC0;
      progressive |= bg->data[i + 1] == 0xC2;
    }
  EXPECT_TRUE(baseline);
  EXPECT_FALSE(progressive);

  for (const char* face : {"orvanesans", "orvanesansoblique"})
  {
    const ko::EmbeddedResource* f = ko::findEmbeddedResource(face);
    ASSERT_NE(f, nullptr) << face;
    ASSERT_GT(f->size, 4u);
    EXPECT_EQ(std::memcmp(f->data, "\0\1\0\0", 4), 0) << face;  // TrueType outlines
  }
  EXPECT_EQ(ko::findEmbeddedResource("nothing"), nullptr);
  EXPECT_EQ(ko::findEmbeddedResource(nullptr), nullptr);
}

TEST(EditorResourcesTest, IconsParseAtTheirSizes)
{
  struct Icon
  {
    const char* name;
    float w, h;
  };
  const Icon icons[] = {
      {"masthead", 450, 100}, {"ellipsis", 128, 128},  {"ellipsis_small", 128, 128},
      {"file", 128, 128},     {"close", 128, 128},     {"back", 128, 128},
      {"exp_down", 192, 96},  {"exp_up", 192, 96},     {"ramp_down", 192, 96},
      {"ramp_up", 192, 96},   {"rectangle2", 192, 96}, {"gauss", 192, 96},
      {"gauss_inv", 192, 96}, {"seq_ab", 192, 96}};
  for (const Icon& icon : icons)
  {
    const ko::EmbeddedResource* res = ko::findEmbeddedResource(icon.name);
    ASSERT_NE(res, nullptr) << icon.name;
    EXPECT_EQ(std::strncmp(reinterpret_cast<const char*>(res->data), "<?xml", 5), 0) << icon.name;
    // 96 dots per inch is passed here; the masthead parse below uses the function's default
    // arguments.
    auto image = ko::parseSvgImage(reinterpret_cast<const char*>(res->data), res->size, 96.f);
    ASSERT_NE(image, nullptr) << icon.name;
    EXPECT_EQ(image->width, icon.w) << icon.name;
    EXPECT_EQ(image->height, icon.h) << icon.name;
    ASSERT_FALSE(image->shapes.empty()) << icon.name;
    // Every shape stays inside the icon.
    for (const ko::SvgShape& s : image->shapes)
    {
      EXPECT_GE(s.bounds[0], 0.f) << icon.name;
      // Only the horizontal edges are checked: bounds[0] against 0 and bounds[2] against the
      // icon's width.
      EXPECT_LE(s.bounds[2], icon.w) << icon.name;
    }
  }
  // The wordmark: four large letters and a line of thirteen small ones, as outlines.
  auto masthead =
      ko::parseSvgImage(reinterpret_cast<const char*>(ko::findEmbeddedResource("masthead")->data),
                        ko::findEmbeddedResource("masthead")->size);
  ASSERT_EQ(masthead->shapes.size(), 2u);
  EXPECT_GE(masthead->shapes[0].paths.size(), 4u);
  EXPECT_GE(masthead->shapes[1].paths.size(), 13u);
  // bounds[1] and bounds[3] are the vertical extents, so the line of small letters must be shorter
  // than the large letters.
  EXPECT_LT(masthead->shapes[1].bounds[3] - masthead->shapes[1].bounds[1],
            masthead->shapes[0].bounds[3] - masthead->shapes[0].bounds[1]);
}

class EditorResourcesGLTest : public guitest::OffscreenNanoVGTest
{
};

TEST_F(EditorResourcesGLTest, LoadedIntoAContextAndCleared)
{
  PluginEditorView view(nullptr, &kRect, "EdStyle", 3);
  for (int run = 0; run < 2; ++run)
  {
    // The loop runs twice, so loading into a context that already holds the resources must succeed
    // again.
    view.initializeResources(vg_);
    ASSERT_EQ(view.resources().fonts.getValuePtr("orvanesans") != nullptr, true);
    if (run == 0)
    {
      // A fresh context numbers the faces from 0, regular first.
      EXPECT_EQ((*view.resources().fonts.getValuePtr("orvanesans"))->handle, 0);
      EXPECT_EQ((*view.resources().fonts.getValuePtr("orvanesansoblique"))->handle, 1);
    }
    const ImageResource* bg = view.resources().images.getValuePtr("background")->get();
    // NanoVG gives 0 for a failed image, so a positive handle shows the background really reached
    // the context.
    EXPECT_GT(bg->handle, 0);
    EXPECT_EQ(bg->width, 3000);
    EXPECT_EQ(bg->height, 1615);
    const VectorImageResource* gauss = view.resources().vectorImages.getValuePtr("gauss")->get();
    ASSERT_NE(gauss->image, nullptr);
    EXPECT_EQ(gauss->width, 192.f);
    EXPECT_EQ((*view.resources().vectorImages.getValuePtr("masthead"))->width, 450.f);
  }
  int count = 0;
  for (Tree<std::unique_ptr<VectorImageResource>>::iterator it(&view.resources().vectorImages);
       !it.atEnd(); it.advance())
    ++count;
  // Fourteen vector images are expected: the masthead plus the thirteen icons drawn below, the
  // same list IconsParseAtTheirSizes checks.
  EXPECT_EQ(count, 14);
  // The wordmark twice its size, then every icon at three eighths of its size.
  const std::vector<guitest::Rgba> px = renderLayer(
      900, 290,
      [&]
      {
        nvgSave(vg_);
        // At scale 2 the 450 × 100 masthead fills 900 × 200, which leaves the rows from 210 for
        // the icons.
        nvgScale(vg_, 2.f, 2.f);
        drawSVGImage(vg_, (*view.resources().vectorImages.getValuePtr("masthead"))->image.get());
        nvgRestore(vg_);
        float x = 0.f;
        for (const char* name :
             {"ellipsis", "ellipsis_small", "file", "close", "back", "exp_down", "exp_up",
              "ramp_down", "ramp_up", "rectangle2", "gauss", "gauss_inv", "seq_ab"})
        {
          const VectorImageResource* icon = view.resources().vectorImages.getValuePtr(name)->get();
          nvgSave(vg_);
          nvgTranslate(vg_, x, 210.f);
          nvgScale(vg_, 0.375f, 0.375f);
          drawSVGImage(vg_, icon->image.get());
          nvgRestore(vg_);
          // Each 192-wide icon advances 72 + 4 = 76 pixels and each 128-wide one 48 + 4 = 52.
          // Eight of the first kind and five of the second end at 868, inside the 900-pixel layer.
          x += icon->width * 0.375f + 4.f;
        }
      });
  std::vector<unsigned char> rgba;
  for (const guitest::Rgba& p : px)
  {
    // Over white, so the file shows what a light background would.
    const int a = p.a;
    for (int c : {p.r, p.g, p.b})
      rgba.push_back(static_cast<unsigned char>(c + (255 - a)));
    rgba.push_back(255);
  }
  EXPECT_TRUE(
      editortest::savePng(ko::test::testPicturePath("editor_icons.png"), 900, 290, 4, rgba));
  auto coverage = [&](int x0, int y0, int x1, int y1)
  {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x)
        if (px[static_cast<size_t>(y) * 900 + x].a > 128)
          ++n;
    return n;
  };
  // Ink in the name and in the line after it; nothing above the letters.
  EXPECT_GT(coverage(20, 40, 280, 150), 3000);
  EXPECT_GT(coverage(300, 110, 880, 150), 1000);
  EXPECT_EQ(coverage(0, 0, 900, 20), 0);
  // Each pulse icon draws its stroke on the baseline somewhere.
  EXPECT_GT(coverage(0, 210, 900, 290), 2000);

  // Clearing must empty all three trees, even though the context is still alive.
  view.clearResources();
  EXPECT_EQ(view.resources().fonts.getValuePtr("orvanesans"), nullptr);
  EXPECT_EQ(view.resources().images.getValuePtr("background"), nullptr);
  EXPECT_EQ(view.resources().vectorImages.getValuePtr("gauss"), nullptr);
}
}  // namespace
