// Helpers of the editor tests.
#pragma once

#include <string>
#include <vector>

#include "core/Geometry.h"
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
// The PNG file at path as a snapshot (its pixels as RGB); false when it
// cannot be read.
bool loadSnapshot(const std::string& path, guitest::Snapshot& snap);

// The live displays, fed by the processor's signals, that move while notes
// play: each widget's key and its box in grid units (80 pixels each at the
// panel's first size, 1040 x 560).
struct LiveDisplay
{
  const char* key;
  ko::Rect box;
};
extern const LiveDisplay kLiveDisplays[7];

// Pixels of the box (grid units of 80 pixels) that differ between two
// snapshots of that size.
int changedPixels(const guitest::Snapshot& a, const guitest::Snapshot& b, const ko::Rect& box);
}  // namespace editortest
