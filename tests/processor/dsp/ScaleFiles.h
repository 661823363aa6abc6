#pragma once
// Scale and keyboard-map files read into a Scale, for the tests that load
// the tunings from files: each file whole, up to its first NUL byte, when it
// is a regular file of at most Scale::kMaxFileBytes. Main thread; reads
// files and allocates.

#include "core/Files.h"
#include "processor/dsp/Scale.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace ko
{
namespace test
{

// The text of a scale or map file up to its first NUL byte; false when it
// cannot be read.
inline bool readScaleText(const std::filesystem::path& file, std::string& text)
{
  std::vector<std::uint8_t> bytes;
  if (!files::readWholeFile(file, bytes, Scale::kMaxFileBytes))
    return false;
  const char* begin = reinterpret_cast<const char*>(bytes.data());
  const void* nul = std::memchr(begin, 0, bytes.size());
  text.assign(begin, nul ? static_cast<const char*>(nul) : begin + bytes.size());
  return true;
}

// Reads the scale and, when mapPath names something that exists, the map,
// and loads them. False, with the tuning unchanged, when either cannot be
// read.
inline bool loadScaleFiles(Scale& scale, const std::filesystem::path& scalePath,
                           const std::filesystem::path& mapPath)
{
  std::string scaleText, mapText;
  if (!readScaleText(scalePath, scaleText))
    return false;
  std::error_code ec;
  if (!mapPath.empty() && std::filesystem::exists(mapPath, ec) && !readScaleText(mapPath, mapText))
    return false;
  scale.load(scaleText, mapText);
  return true;
}

}  // namespace test
}  // namespace ko
