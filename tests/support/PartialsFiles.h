#pragma once
// Partials files in the test's own data folder (its temporary home), as the
// partials picker finds them. Any thread; allocates and writes files.

#include <filesystem>
#include <system_error>
#include <vector>

#include "core/DataFolders.h"
#include "core/Files.h"
#include "partials/ZiruPartials.h"
#include "partials/ZiruPartialsFile.h"

namespace ko
{
namespace test
{
// Writes a partials file into the data folder under name (no extension,
// folders allowed); false when it could not be written.
inline bool writePartialsFile(const char* name, const ZiruPartials& set)
{
  const ko::Path file = getDataFilePath("Orvane", "Ziru", Symbol("partials"), ko::Path(name));
  if (file.getSize() == 0)
    return false;
  std::error_code ec;
  std::filesystem::create_directories(pathToFilesystemPath(file).parent_path(), ec);
  const std::vector<uint8_t> bytes = ziruPartialsToBinary(set);
  return !bytes.empty() && writeCompressedFile(file, bytes);
}

// One partial at the fundamental (220 Hz) whose level rises to `level` and
// holds, with no bandwidth: a steady level that shows at once when a
// partial sounds louder or softer than it should.
inline ZiruPartials onePartialSet(float level = 0.25f)
{
  ZiruPartials set;
  set.fundamental = 220.f;
  ZiruPartial p;
  p.time = {0.002f, 0.01f, 60.f};
  p.amp = {0.f, level, level};
  p.freq = {0.f, 0.f, 0.f};
  p.bw = {0.f, 0.f, 0.f};
  p.phase = {0.f, 0.f, 0.f};
  set.partials.push_back(p);
  return set;
}
}  // namespace test
}  // namespace ko
