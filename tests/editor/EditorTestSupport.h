// Helpers of the editor tests.
#pragma once

#include <string>
#include <vector>

#include "support/TestPictures.h"

namespace guitest
{
struct Snapshot;
}

namespace editortest
{
// Writes 8-bit RGB or RGBA pixels (rows from the top) as a PNG file at path (a picture kept for
// a developer goes to ko::test::testPicturePath, one of the test's own to its temporary folder);
// false on failure.
bool savePng(const std::string& path, int width, int height, int channels,
             const std::vector<unsigned char>& pixels);
// A window's snapshot as an RGB PNG at path, as savePng.
bool saveSnapshot(const std::string& path, const guitest::Snapshot& snap);
}  // namespace editortest
