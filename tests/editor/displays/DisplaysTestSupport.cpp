/*
 * Helpers of the display tests. Signal values are raw float blobs. pathPoints replays drawing code
 * on a recording canvas and reads back the points of the fills it recorded. writePng packs RGBA
 * pixels into a minimal PNG with zlib. The functions share no state except pathPoints' single
 * static canvas, which is reused from one call to the next.
 */
#include "DisplaysTestSupport.h"
#include "support/TestPictures.h"

#include <zlib.h>

#include <cmath>
#include <fstream>

namespace displays_test
{
Value floats(const std::vector<float>& values)
{
  // The blob holds the floats' raw bytes: n floats make n × sizeof(float) bytes.
  return Value(values.data(), values.size() * sizeof(float));
}

Value filled(size_t n, float value)
{
  // For example, filled(3, 0.5f) makes a blob of three 0.5 floats.
  return floats(std::vector<float>(n, value));
}

std::vector<std::vector<ko::Vec2>> pathPoints(const std::function<void(NVGcontext*)>& add)
{
  static Canvas canvas;
  constexpr float kScale = 1000.f;
  canvas.nvg.beginFrame(4000.f, 4000.f);
  NVGcontext* vg = canvas.nvg.vg();
  nvgSave(vg);
  // Drawing is scaled up by kScale and the recorded points are divided by it again: a point given
  // as 0.2 is recorded at 200 and returned as 0.2.
  nvgScale(vg, kScale, kScale);
  nvgBeginPath(vg);
  add(vg);
  // Filling, not stroking, makes the recorder keep the path's own points.
  nvgFill(vg);
  nvgRestore(vg);
  canvas.nvg.endFrame();
  std::vector<std::vector<ko::Vec2>> out;
  for (const RecordedFill& f : canvas.nvg.fills)
    for (const std::vector<ko::Vec2>& path : f.paths)
    {
      std::vector<ko::Vec2> points;
      for (const ko::Vec2& p : path)
        points.emplace_back(p.x / kScale, p.y / kScale);
      out.push_back(points);
    }
  return out;
}

bool hasPoint(const std::vector<ko::Vec2>& points, ko::Vec2 p, float tolerance)
{
  // Tolerance applies to each axis separately, a box rather than a distance: with 2e-5, (0.20001,
  // 0.00001) matches (0.2, 0).
  for (const ko::Vec2& q : points)
    if (std::fabs(q.x - p.x) <= tolerance && std::fabs(q.y - p.y) <= tolerance)
      return true;
  return false;
}

namespace
{
void put32(std::vector<uint8_t>& out, uint32_t v)
{
  // Most significant byte first, as PNG requires: 13 becomes 00 00 00 0D.
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<uint8_t>(v >> shift));
}

void chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data)
{
  // The length counts the data only. The CRC below covers the four type bytes and the data, not
  // the length.
  put32(out, static_cast<uint32_t>(data.size()));
  std::vector<uint8_t> body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  out.insert(out.end(), body.begin(), body.end());
  put32(out, static_cast<uint32_t>(crc32(0L, body.data(), static_cast<uInt>(body.size()))));
}
}  // namespace

std::string writePng(const std::string& name, int width, int height,
                     const std::vector<uint8_t>& rgba)
{
  const std::string path = ko::test::testPicturePath(name);
  // Each row behind a filter byte 0 (none).
  std::vector<uint8_t> raw;
  // Each row becomes 1 + width × 4 bytes, so rgba must hold at least width × height × 4 bytes.
  for (int y = 0; y < height; ++y)
  {
    raw.push_back(0);
    const size_t row = static_cast<size_t>(y) * width * 4;
    raw.insert(raw.end(), rgba.begin() + row, rgba.begin() + row + width * 4);
  }
  // compressBound gives a worst-case size, and compress then writes the actual size back into
  // packedSize.
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  std::vector<uint8_t> packed(packedSize);
  if (compress(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size())) != Z_OK)
    return {};
  packed.resize(packedSize);

  // The fixed eight-byte PNG signature.
  std::vector<uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  std::vector<uint8_t> header;
  put32(header, static_cast<uint32_t>(width));
  put32(header, static_cast<uint32_t>(height));
  // The bytes are bit depth 8, colour type 6 (RGBA), then deflate compression, adaptive filtering
  // and no interlace.
  header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA
  chunk(png, "IHDR", header);
  chunk(png, "IDAT", packed);
  chunk(png, "IEND", {});
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  // An empty string means the file could not be opened or written.
  return file.good() ? path : std::string();
}
}  // namespace displays_test
