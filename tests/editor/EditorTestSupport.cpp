/*
 * Writes test pictures to PNG files and reads them back, and lists the editor's live displays with
 * a way to count the pixels that change inside one of them. savePng checks the buffer size and
 * hands it to stb_image_write. saveSnapshot packs a snapshot's pixels into bytes and goes through
 * savePng. loadSnapshot decodes any file stb_image reads into RGB. changedPixels turns a box in
 * grid units into pixel rows and columns at 80 pixels per unit and compares the two snapshots
 * pixel by pixel.
 */
#include "gui/GuiTestSupport.h"  // gtest before the X11 headers and their macros

#include "EditorTestSupport.h"

// Third-party header, compiled here without our warnings.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb_image_write.h>
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#include <stb_image.h>
#pragma GCC diagnostic pop

namespace editortest
{
// Rows are packed with a stride of width × channels bytes. A 4 × 2 RGBA picture therefore needs at
// least 32 bytes; fewer bytes, or a zero or negative size, returns false before anything is
// written.
bool savePng(const std::string& path, int width, int height, int channels,
             const std::vector<unsigned char>& pixels)
{
  if (width <= 0 || height <= 0 ||
      pixels.size() < static_cast<size_t>(width) * static_cast<size_t>(height) * channels)
    return false;
  return stbi_write_png(path.c_str(), width, height, channels, pixels.data(), width * channels) !=
         0;
}

// Each snapshot pixel is narrowed to three bytes, so the PNG always has 3 channels.
bool saveSnapshot(const std::string& path, const guitest::Snapshot& snap)
{
  std::vector<unsigned char> rgb;
  rgb.reserve(snap.pixels.size() * 3);
  for (const guitest::Rgb& c : snap.pixels)
    rgb.insert(rgb.end(), {static_cast<unsigned char>(c.r), static_cast<unsigned char>(c.g),
                           static_cast<unsigned char>(c.b)});
  return savePng(path, snap.width, snap.height, 3, rgb);
}

bool loadSnapshot(const std::string& path, guitest::Snapshot& snap)
{
  int w = 0, h = 0, channels = 0;
  // The last argument forces 3 components whatever the file holds; channels receives the file's
  // own count, which is not used.
  unsigned char* rgb = stbi_load(path.c_str(), &w, &h, &channels, 3);
  if (!rgb)
    return false;
  snap.width = w;
  snap.height = h;
  snap.pixels.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
  for (size_t i = 0; i < snap.pixels.size(); ++i)
    snap.pixels[i] = {rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]};
  stbi_image_free(rgb);
  return true;
}

// Boxes are x, y, width and height in grid units, measured on the 13 × 7 grid of the first panel
// size.
const LiveDisplay kLiveDisplays[7] = {{"par-partials", {2.125f, 0.875f, 3.75f, 1.125f}},
                                      {"env-display", {6.125f, 0.875f, 2.125f, 1.125f}},
                                      {"pul-display", {9.125f, 0.875f, 3.75f, 0.3125f}},
                                      {"sco-scope", {0.125f, 4.75f, 1.75f, 1.875f}},
                                      {"spa-space", {8.125f, 4.75f, 2.75f, 1.875f}},
                                      {"out-output", {12.125f, 6.125f, 0.75f, 0.5f}},
                                      {"inp-voicemeter", {0.125f, 1.75f, 1.75f, 0.125f}}};

// Box edges are scaled by 80 and truncated; out-output spans columns 970 to 1029 and rows 490 to
// 529. Both snapshots must cover the box, and a pixel counts as changed when guitest::near with
// tolerance 8 rejects it.
int changedPixels(const guitest::Snapshot& a, const guitest::Snapshot& b, const ko::Rect& box)
{
  int changed = 0;
  for (int y = static_cast<int>(box.y * 80.f); y < static_cast<int>((box.y + box.height) * 80.f);
       ++y)
    for (int x = static_cast<int>(box.x * 80.f); x < static_cast<int>((box.x + box.width) * 80.f);
         ++x)
      if (!guitest::near(a.at(x, y), b.at(x, y), 8))
        ++changed;
  return changed;
}
}  // namespace editortest
