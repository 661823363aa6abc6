// The panel's style and its resources: colour ramps, fonts, the background
// image and the icons.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "editor/EditorStyle.h"
#include "editor/PluginEditorView.h"
#include "gui/DrawingResources.h"
#include "gui/SvgImage.h"
#include "resources/EmbeddedResources.h"

// Third-party header, compiled here without our warnings.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#include <stb_image.h>
#pragma GCC diagnostic pop

namespace Steinberg
{
namespace Vst
{
namespace ziru
{
namespace
{
// The ramps' key columns (8-bit RGB), saturated then pale. Sampling falls
// back to them when a ramp has no pixels.
struct RampKey
{
  // The ramp column from which this key applies, up to the next key's column.
  int column;
  uint8_t saturated[3];
  uint8_t pale[3];
};
// Ordered by rising column. The fallback keeps the last key whose column does not exceed the
// sampled one, so the order matters.
constexpr RampKey kRampKeys[] = {
    {0, {61, 250, 254}, {162, 253, 255}},   {32, {49, 255, 233}, {155, 255, 244}},
    {64, {45, 255, 179}, {153, 255, 218}},  {88, {58, 254, 128}, {159, 255, 193}},
    {96, {64, 250, 107}, {159, 255, 183}},  {128, {156, 233, 91}, {206, 255, 164}},
    {160, {234, 205, 75}, {255, 236, 156}}, {192, {255, 140, 67}, {255, 199, 164}},
    {224, {255, 113, 93}, {254, 186, 175}}, {236, {255, 113, 105}, {255, 186, 181}},
    {255, {255, 118, 124}, {255, 189, 191}}};
// The column count the fallback maps a position onto, covering the key columns 0 to 255.
constexpr int kRampWidth = 256;

// Embedded resource names of ramp 0 and ramp 1; _decodeRamps fills ramps_ by the same index.
const char* const kRampNames[2] = {"spectrum3", "spectrum4"};

// The icons, in loading order.
const char* const kIconNames[] = {
    "masthead", "ellipsis",  "ellipsis_small", "file",       "close", "back",      "exp_down",
    "exp_up",   "ramp_down", "ramp_up",        "rectangle2", "gauss", "gauss_inv", "seq_ab"};

// One family of section colours: the two style keys it writes, the ramp position x it samples, and
// the tint and weight that the fill and the line are each blended toward.
struct Family
{
  const char* fill;
  const char* line;
  float x;
  NVGcolor fillTint;
  float fillWeight;
  NVGcolor lineTint;
  float lineWeight;
};

// Style colours are stored as four-float RGBA values in NanoVG's 0..1 float form.
Value colorValue(NVGcolor c)
{
  return Value({c.r, c.g, c.b, c.a});
}
Value colorValue(float r, float g, float b, float a)
{
  return Value({r, g, b, a});
}

int rampColumn(int width, float x)
{
  const float position = static_cast<float>(width) * (1.f - x);
  // Compared as floats first, so NaN and huge positions convert safely.
  if (!(position >= 0.f))
    return 0;
  if (position >= static_cast<float>(width - 1))
    return width - 1;
  // Truncates toward zero, so 191.9 picks column 191.
  return static_cast<int>(position);
}
}  // namespace

// Reads the twelve keys that setStyle writes, so it yields the current colours only after setStyle
// has run.
SectionColors readSectionColors(const ko::PropertyTree& style)
{
  SectionColors c;
  c.bgLine = style.getMatrixProperty("bg_line");
  c.sectionLabel = style.getMatrixProperty("section_label");
  c.inputFill = style.getMatrixProperty("input_fill");
  c.inputLine = style.getMatrixProperty("input_line");
  c.envFill = style.getMatrixProperty("env_fill");
  c.envLine = style.getMatrixProperty("env_line");
  c.pulsesFill = style.getMatrixProperty("pulses_fill");
  c.pulsesLine = style.getMatrixProperty("pulses_line");
  c.partialsFill = style.getMatrixProperty("partials_fill");
  c.partialsLine = style.getMatrixProperty("partials_line");
  c.lowerFill = style.getMatrixProperty("lower_fill");
  c.lowerLine = style.getMatrixProperty("lower_line");
  return c;
}

// Nulls each ramp after freeing it, so the destructor and _decodeRamps can both call this without
// freeing a buffer twice.
void PluginEditorView::_freeRamps()
{
  for (ColorRamp& r : ramps_)
  {
    if (r.pixels != nullptr)
      stbi_image_free(r.pixels);
    r.pixels = nullptr;
    r.width = 0;
  }
}

void PluginEditorView::_decodeRamps()
{
  // Decoded again on every run: the old pixels go first.
  _freeRamps();
  // A missing or undecodable resource leaves that ramp empty, and getRampColor then falls back to
  // the key table.
  for (int i = 0; i < 2; ++i)
  {
    const ko::EmbeddedResource* res = ko::findEmbeddedResource(kRampNames[i]);
    if (res == nullptr)
      continue;
    int w = 0, h = 0, channels = 0;
    // Asks for four channels, so the pixels are RGBA whatever the PNG holds; channels receives
    // only the file's own count.
    uint8_t* pixels =
        stbi_load_from_memory(res->data, static_cast<int>(res->size), &w, &h, &channels, 4);
    if (pixels == nullptr || w <= 0 || h <= 0)
    {
      if (pixels != nullptr)
        stbi_image_free(pixels);
      continue;
    }
    // Only the width is kept, because sampling reads the first row alone.
    ramps_[i].pixels = pixels;
    ramps_[i].width = w;
  }
}

NVGcolor PluginEditorView::getRampColor(int ramp, float x) const
{
  const ColorRamp& r = getRamp(ramp);
  if (r.pixels == nullptr || r.width <= 0)
  {
    // No pixels: the key column at or left of the position.
    const int column = rampColumn(kRampWidth, x);
    // Walks the keys left to right, so a column of 100 ends on the key at 96.
    const RampKey* key = &kRampKeys[0];
    for (const RampKey& k : kRampKeys)
      if (k.column <= column)
        key = &k;
    // Ramp index 0 takes the saturated key colours, and any other index takes the pale ones.
    const uint8_t* c = ramp == 0 ? key->saturated : key->pale;
    return nvgRGBA(c[0], c[1], c[2], 255);
  }
  // Offset into the first row at four bytes a pixel, with the alpha taken from the image.
  const uint8_t* p = r.pixels + static_cast<size_t>(rampColumn(r.width, x)) * 4;
  return nvgRGBA(p[0], p[1], p[2], p[3]);
}

void PluginEditorView::setStyle()
{
  // Decodes the ramps first, because every family colour below is sampled from them.
  _decodeRamps();
  const NVGcolor red = nvgRGBAf(1.f, 0.f, 0.f, 1.f);
  const NVGcolor black = nvgRGBAf(0.f, 0.f, 0.f, 1.f);
  const NVGcolor white = nvgRGBAf(1.f, 1.f, 1.f, 1.f);
  const NVGcolor blue = nvgRGBAf(0.f, 0.f, 1.f, 1.f);
  const Family families[] = {{"input_fill", "input_line", 1.f / 13.f, red, 0.125f, red, 0.f},
                             {"partials_fill", "partials_line", 3.f / 8.f, black, 0.f, black, 0.f},
                             {"env_fill", "env_line", 17.f / 26.f, black, 0.06f, white, 0.2f},
                             {"pulses_fill", "pulses_line", 1.f, blue, 0.125f, white, 0.2f},
                             {"lower_fill", "lower_line", 0.5f, nvgRGBAf(0.6f, 0.6f, 0.6f, 1.f),
                              0.25f, nvgRGBAf(0.9f, 0.9f, 0.9f, 1.f), 0.25f}};
  for (const Family& f : families)
  {
    // nvgLerpRGBA blends toward the tint by the weight: input_fill at 0.125 is seven eighths ramp
    // colour and one eighth red, and a weight of 0 keeps the ramp colour unchanged.
    style().setProperty(f.fill,
                        colorValue(nvgLerpRGBA(getRampColor(0, f.x), f.fillTint, f.fillWeight)));
    style().setProperty(f.line,
                        colorValue(nvgLerpRGBA(getRampColor(1, f.x), f.lineTint, f.lineWeight)));
  }
  // The remaining keys are fixed values that do not depend on the ramps.
  style().setProperty("mark", colorValue(0.f, 0.f, 0.f, 0.875f));
  style().setProperty("mark_bright", colorValue(1.f, 1.f, 1.f, 0.875f));
  style().setProperty("track", colorValue(0.05f, 0.05f, 0.05f, 0.15f));
  style().setProperty("panel_bg", colorValue(0.05f, 0.05f, 0.05f, 0.6f));
  style().setProperty("bg_line", colorValue(0.f, 0.f, 0.f, 1.f));
  style().setProperty("section_label", colorValue(0.f, 0.f, 0.f, 0.375f));
  style().setProperty("opaque_dial_bg", colorValue(0.45f, 0.45f, 0.45f, 1.f));
  style().setProperty("paper", colorValue(0.9f, 0.9f, 0.9f, 1.f));
  style().setProperty("dial_text_color", colorValue(0.05f, 0.05f, 0.05f, 1.f));
  style().setProperty("dial_text_size", Value(0.6f));
  style().setProperty("dial_fill_opacity", colorValue(1.f, 1.f, 1.f, 1.f));
  style().setProperty("shadow", colorValue(0.05f, 0.05f, 0.05f, 1.f));
  style().setProperty("dial_shadow_thickness", Value(0.03125f));
  style().setProperty("draw_dial_numbers", Value(1.f));
  style().setProperty("reverse_scroll", Value(0.f));
}

void PluginEditorView::initializeResources(NVGcontext* vg)
{
  // The style is set even without a drawing context, so readSectionColors still finds its keys;
  // fonts, images and icons need the context.
  setStyle();
  if (vg != nullptr)
    _loadFontsImagesAndIcons(vg);
}

void PluginEditorView::_loadFontsImagesAndIcons(NVGcontext* vg)
{
  // Regular first: on a fresh context it gets handle 0, which the dials use.
  for (const char* face : {ko::kRegularFont, ko::kObliqueFont})
  {
    auto entry = std::make_unique<FontResource>();
    // The entry is added under the face's key even when the resource is missing or font creation
    // fails, and then keeps its default handle.
    if (const ko::EmbeddedResource* res = ko::findEmbeddedResource(face))
    {
      // The data stay in constant memory for the life of the context.
      const int handle = nvgCreateFontMem(vg, "KOVG_sans", const_cast<unsigned char*>(res->data),
                                          static_cast<int>(res->size), 0);
      if (handle != -1)
        entry->handle = handle;
    }
    resources().fonts.add(ko::Path(face), std::move(entry));
  }

  auto background = std::make_unique<ImageResource>(-1, -1, -1, vg);
  if (const ko::EmbeddedResource* res = ko::findEmbeddedResource("background"))
  {
    background->handle = nvgCreateImageMem(vg, 0, const_cast<unsigned char*>(res->data),
                                           static_cast<int>(res->size));
    // NanoVG returns 0 when it cannot create the image, so the size is queried only for a real
    // handle.
    if (background->handle != 0)
      nvgImageSize(vg, background->handle, &background->width, &background->height);
  }
  resources().images.add(ko::Path("background"), std::move(background));

  for (const char* name : kIconNames)
  {
    auto entry = std::make_unique<VectorImageResource>();
    entry->owner = vg;
    if (const ko::EmbeddedResource* res = ko::findEmbeddedResource(name))
    {
      entry->image = ko::parseSvgImage(reinterpret_cast<const char*>(res->data), res->size, 96.f);
      // A failed parse still adds the entry, with a null image and its default size.
      if (entry->image != nullptr)
      {
        entry->width = entry->image->width;
        entry->height = entry->image->height;
      }
    }
    resources().vectorImages.add(ko::Path(name), std::move(entry));
  }
}

void PluginEditorView::clearResources()
{
  // _runRemoved calls this inside the platform view's context scope when a platform view exists;
  // layers are cleared too, though nothing here loads them.
  resources().fonts.clear();
  resources().images.clear();
  resources().vectorImages.clear();
  resources().layers.clear();
}
}  // namespace ziru
}  // namespace Vst
}  // namespace Steinberg
