#include "gui/GuiTestSupport.h"  // gtest before the X11 headers and their macros

#include "EditorTestSupport.h"

// Third-party header, compiled here without our warnings.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb_image_write.h>
#pragma GCC diagnostic pop

namespace editortest
{
bool savePng(const std::string& path, int width, int height, int channels,
             const std::vector<unsigned char>& pixels)
{
  if (width <= 0 || height <= 0 ||
      pixels.size() < static_cast<size_t>(width) * static_cast<size_t>(height) * channels)
    return false;
  return stbi_write_png(path.c_str(), width, height, channels, pixels.data(), width * channels) !=
         0;
}

bool saveSnapshot(const std::string& path, const guitest::Snapshot& snap)
{
  std::vector<unsigned char> rgb;
  rgb.reserve(snap.pixels.size() * 3);
  for (const guitest::Rgb& c : snap.pixels)
    rgb.insert(rgb.end(), {static_cast<unsigned char>(c.r), static_cast<unsigned char>(c.g),
                           static_cast<unsigned char>(c.b)});
  return savePng(path, snap.width, snap.height, 3, rgb);
}
}  // namespace editortest
