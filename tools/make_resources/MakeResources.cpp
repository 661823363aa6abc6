// Writes the editor's generated resources into a folder: the paper
// background (3000 x 1615 baseline JPEG), the two colour ramps (256 x 7 PNG,
// lossless) and the masthead wordmark (SVG outlines taken from the panel
// font). Every output depends only on the inputs, so builds are reproducible.
//
//   ziru-make-resources <output folder> <bold face .ttf> <regular face .ttf>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

// Third-party headers, compiled here without our warnings.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb_image_write.h>
#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#include <stb_truetype.h>
#pragma GCC diagnostic pop

namespace
{
// ---- paper ----

uint32_t hash32(uint32_t x)
{
  // Mixes the bits of x with xor-shifts and multiplications so that nearby inputs give unrelated
  // outputs; the same input always gives the same output, which keeps the images reproducible.
  x ^= x >> 16;
  x *= 0x7feb352dU;
  x ^= x >> 15;
  x *= 0x846ca68bU;
  x ^= x >> 16;
  return x;
}

// A value in [-1, 1] for a lattice point of one noise layer.
float lattice(int x, int y, uint32_t seed)
{
  // Coordinates and seed are folded into one hash, so each seed gives an independent layer. The
  // low 16 bits, 0 to 65535, divided by 32767.5 and less 1 give -1 to 1.
  const uint32_t h = hash32(static_cast<uint32_t>(x) * 73856093U ^
                            static_cast<uint32_t>(y) * 19349663U ^ seed * 83492791U);
  return static_cast<float>(h & 0xffff) / 32767.5f - 1.f;
}

float smooth(float t)
{
  // Smoothstep: 0 at 0 and 1 at 1 with zero slope at both ends, so cell borders show no creases;
  // e.g. 0.25 gives 0.15625.
  return t * t * (3.f - 2.f * t);
}

// Value noise with cells of `cell` pixels.
float valueNoise(float x, float y, float cell, uint32_t seed)
{
  const float fx = x / cell, fy = y / cell;
  // floor rather than truncation keeps cells of equal size for negative coordinates.
  const int ix = static_cast<int>(std::floor(fx)), iy = static_cast<int>(std::floor(fy));
  const float tx = smooth(fx - static_cast<float>(ix)), ty = smooth(fy - static_cast<float>(iy));
  const float a = lattice(ix, iy, seed), b = lattice(ix + 1, iy, seed);
  const float c = lattice(ix, iy + 1, seed), d = lattice(ix + 1, iy + 1, seed);
  // Blends the four corner values: along x on the top and bottom rows, then between those along y;
  // the result stays within -1 to 1.
  return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty;
}

bool writeBackground(const std::string& path)
{
  const int w = 3000, h = 1615;
  std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
    {
      const float fx = static_cast<float>(x), fy = static_cast<float>(y);
      // Broad clouds of the pulp, a finer fibre texture and a faint grain.
      const float cloud = valueNoise(fx, fy, 380.f, 1) * 0.6f + valueNoise(fx, fy, 140.f, 2) * 0.4f;
      // Scaling y by 0.35 stretches the fibre cells vertically: 9 px wide and about 25.7 px tall.
      const float fibre = valueNoise(fx, fy * 0.35f, 9.f, 3);
      const float grain = lattice(x, y, 4);
      // v lies within -5.5 to 5.5, so each channel moves only a few levels from its base; blue
      // moves 1.1 times as far.
      const float v = cloud * 3.2f + fibre * 1.4f + grain * 0.9f;
      uint8_t* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
      const float base[3] = {233.f, 230.f, 222.f};
      for (int c = 0; c < 3; ++c)
      {
        const float value = std::round(base[c] + v * (c == 2 ? 1.1f : 1.f));
        // Clamped before the cast, since converting a float outside the range of uint8_t is
        // undefined.
        p[c] = static_cast<uint8_t>(value < 0.f ? 0.f : (value > 255.f ? 255.f : value));
      }
    }
  // JPEG quality 88; stbi_write_jpg returns 0 on failure.
  return stbi_write_jpg(path.c_str(), w, h, 3, rgb.data(), 88) != 0;
}

// ---- colour ramps ----

struct Key
{
  // The column at which the ramp has exactly the colour rgb.
  int column;
  int rgb[3];
};

bool writeRamp(const std::string& path, const std::vector<Key>& keys)
{
  const int w = 256, h = 7;
  std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
  for (int x = 0; x < w; ++x)
  {
    size_t k = 0;
    // Advances k to the last key at or left of x but never past the second-to-last key, so keys[k
    // + 1] always exists; e.g. x = 100 in the saturated ramp stops at column 96, with 128 next.
    while (k + 2 < keys.size() && keys[k + 1].column <= x)
      ++k;
    const Key& a = keys[k];
    const Key& b = keys[k + 1];
    // For x = 100, t = 4 / 32 = 0.125 and red becomes 64 + 92 * 0.125 = 75.5, rounded to 76; at x
    // = 255 the last pair gives t = 1.
    const float t = static_cast<float>(x - a.column) / static_cast<float>(b.column - a.column);
    // All seven rows are the same; the ramp varies only along x.
    for (int y = 0; y < h; ++y)
      for (int c = 0; c < 3; ++c)
      {
        const float v =
            static_cast<float>(a.rgb[c]) + (static_cast<float>(b.rgb[c] - a.rgb[c])) * t;
        rgb[(static_cast<size_t>(y) * w + x) * 3 + c] = static_cast<uint8_t>(std::lround(v));
      }
  }
  // Rows are tightly packed RGB, so the stride is w * 3 bytes.
  return stbi_write_png(path.c_str(), w, h, 3, rgb.data(), w * 3) != 0;
}

// ---- wordmark ----

bool readFile(const std::string& path, std::vector<unsigned char>& bytes)
{
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  // An empty file counts as a failure, like one that cannot be opened.
  return !bytes.empty();
}

struct Face
{
  std::vector<unsigned char> data;
  // info refers into data, so data must stay alive and unchanged while info is used.
  stbtt_fontinfo info{};
  bool load(const std::string& path)
  {
    // Reads the first font in the file.
    return readFile(path, data) &&
           stbtt_InitFont(&info, data.data(), stbtt_GetFontOffsetForIndex(data.data(), 0)) != 0;
  }
};

std::string number(float v)
{
  char buffer[32];
  // Two decimals, then trailing zeros and a bare point are cut: 12.50 gives 12.5, 3.00 gives 3,
  // and -0.00 gives 0.
  std::snprintf(buffer, sizeof buffer, "%.2f", static_cast<double>(v));
  std::string s(buffer);
  while (!s.empty() && s.back() == '0')
    s.pop_back();
  if (!s.empty() && s.back() == '.')
    s.pop_back();
  return s == "-0" ? "0" : s;
}

// Appends the outlines of a text set at `size` pixels from (x, baseline) and
// returns the pen position after it.
float appendText(std::string& d, Face& face, const char* text, float x, float baseline, float size,
                 float tracking)
{
  // Scale from font units so that one em is size pixels.
  const float scale = stbtt_ScaleForMappingEmToPixels(&face.info, size);
  for (const char* c = text; *c; ++c)
  {
    int advance = 0, bearing = 0;
    stbtt_GetCodepointHMetrics(&face.info, *c, &advance, &bearing);
    stbtt_vertex* v = nullptr;
    const int n = stbtt_GetCodepointShape(&face.info, *c, &v);
    auto px = [&](float fx) { return number(x + fx * scale); };
    // Font outlines have y up and SVG has y down, so y is subtracted from the baseline.
    auto py = [&](float fy) { return number(baseline - fy * scale); };
    bool open = false;
    for (int i = 0; i < n; ++i)
    {
      switch (v[i].type)
      {
        case STBTT_vmove:
          // A move starts a new contour, so the open one is closed first; the last contour is
          // closed after the loop.
          if (open)
            d += "Z";
          d += "M" + px(v[i].x) + " " + py(v[i].y);
          open = true;
          break;
        case STBTT_vline:
          d += "L" + px(v[i].x) + " " + py(v[i].y);
          break;
        case STBTT_vcurve:
          // Quadratic curves map to SVG Q; cubic outlines use C with both control points.
          d += "Q" + px(v[i].cx) + " " + py(v[i].cy) + " " + px(v[i].x) + " " + py(v[i].y);
          break;
        case STBTT_vcubic:
          d += "C" + px(v[i].cx) + " " + py(v[i].cy) + " " + px(v[i].cx1) + " " + py(v[i].cy1) +
               " " + px(v[i].x) + " " + py(v[i].y);
          break;
      }
    }
    if (open)
      d += "Z";
    stbtt_FreeShape(&face.info, v);
    // The pen moves by the glyph's advance plus tracking, then by the kerning with the next
    // character if there is one.
    x += static_cast<float>(advance) * scale + tracking;
    if (c[1])
      x += static_cast<float>(stbtt_GetCodepointKernAdvance(&face.info, c[0], c[1])) * scale;
  }
  return x;
}

bool writeMasthead(const std::string& path, Face& bold, Face& regular)
{
  // The name large, then the description small on the same baseline.
  const float baseline = 74.f;
  std::string name, line;
  // The description starts 16 px after the pen position where the name ends.
  const float end = appendText(name, bold, "Ziru", 16.f, baseline, 78.f, 0.f);
  appendText(line, regular, "additive synth", end + 16.f, baseline, 27.f, 1.f);
  std::ofstream out(path, std::ios::binary);
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" "
         "\"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\">\n"
         "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"450px\" "
         "height=\"100px\" viewBox=\"0 0 450 100\">\n"
      << "<path fill=\"#000000\" d=\"" << name << "\"/>\n"
      << "<path fill=\"#000000\" d=\"" << line << "\"/>\n"
      << "</svg>\n";
  // True only if the file opened and every write succeeded.
  return static_cast<bool>(out);
}
}  // namespace

int main(int argc, char** argv)
{
  if (argc != 4)
  {
    std::fprintf(stderr, "usage: %s <output folder> <bold face .ttf> <regular face .ttf>\n",
                 argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  Face bold, regular;
  // Both faces must load before anything is written.
  if (!bold.load(argv[2]) || !regular.load(argv[3]))
  {
    std::fprintf(stderr, "ziru-make-resources: cannot read the font faces\n");
    return 1;
  }
  // The key columns of the two ramps; the colours change linearly between them.
  const std::vector<Key> saturated = {
      {0, {61, 250, 254}},   {32, {49, 255, 233}},   {64, {45, 255, 179}},  {88, {58, 254, 128}},
      {96, {64, 250, 107}},  {128, {156, 233, 91}},  {160, {234, 205, 75}}, {192, {255, 140, 67}},
      {224, {255, 113, 93}}, {236, {255, 113, 105}}, {255, {255, 118, 124}}};
  const std::vector<Key> pale = {
      {0, {162, 253, 255}},   {32, {155, 255, 244}},  {64, {153, 255, 218}},
      {88, {159, 255, 193}},  {96, {159, 255, 183}},  {128, {206, 255, 164}},
      {160, {255, 236, 156}}, {192, {255, 199, 164}}, {224, {254, 186, 175}},
      {236, {255, 186, 181}}, {255, {255, 189, 191}}};
  // && stops at the first output that fails, so the later files are not written.
  const bool ok = writeBackground(dir + "/background.jpg") &&
                  writeRamp(dir + "/spectrum3.png", saturated) &&
                  writeRamp(dir + "/spectrum4.png", pale) &&
                  writeMasthead(dir + "/masthead.svg", bold, regular);
  if (!ok)
  {
    std::fprintf(stderr, "ziru-make-resources: cannot write into %s\n", dir.c_str());
    return 1;
  }
  return 0;
}
