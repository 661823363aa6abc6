// Helpers of the editor tests.
#pragma once

#include <string>
#include <vector>

namespace editortest
{
// Writes 8-bit RGB or RGBA pixels (rows from the top) as a PNG file; false on failure.
bool savePng(const std::string& path, int width, int height, int channels,
             const std::vector<unsigned char>& pixels);
}  // namespace editortest
