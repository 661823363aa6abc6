// The host kit's WAV writer and the run steps that install the bundle and
// render the demo.

#include "Render.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace ziruhost;

namespace
{

std::vector<uint8_t> readAll(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Reads a little-endian 32-bit value from four bytes starting at `at`, which is how the RIFF
// header stores its sizes and rates.
uint32_t u32(const std::vector<uint8_t>& b, std::size_t at)
{
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
         uint32_t(b[at + 3]) << 24;
}

uint16_t u16(const std::vector<uint8_t>& b, std::size_t at)
{
  return uint16_t(b[at] | b[at + 1] << 8);
}

using ko::test::TempFolder;

// Writes four stereo frames once as 16-bit integers (format tag 1) and once as 32-bit floats
// (format tag 3), then checks each header field at its fixed offset and a few samples.
TEST(WavFile, HeadersAndSamples)
{
  TempFolder dir;
  ASSERT_FALSE(dir.str().empty());
  const std::vector<float> left = {0.f, 0.5f, -1.f, 2.f};
  const std::vector<float> right = {0.25f, -0.5f, 1.f, std::nanf("")};
  struct Case
  {
    bool asFloat;
    uint16_t format;
    uint16_t bits;
  };
  for (const Case& k : {Case{false, 1, 16}, Case{true, 3, 32}})
  {
    const std::string file = dir.str() + (k.asFloat ? "/f.wav" : "/i.wav");
    std::string error;
    ASSERT_TRUE(writeWavFile(file, left, right, 48000, k.asFloat, error)) << error;
    const auto b = readAll(file);
    // Both channels times the sample width: 2 × 16 / 8 = 4 bytes for integers, 2 × 32 / 8 = 8
    // bytes for floats.
    const uint32_t bytesPerFrame = 2u * k.bits / 8u;
    ASSERT_EQ(b.size(), 44u + 4u * bytesPerFrame);
    EXPECT_EQ(std::memcmp(b.data(), "RIFF", 4), 0);
    // The RIFF size counts everything after the "RIFF" tag and this size field itself, so it is
    // the file size minus 8.
    EXPECT_EQ(u32(b, 4), b.size() - 8);
    EXPECT_EQ(std::memcmp(b.data() + 8, "WAVEfmt ", 8), 0);
    EXPECT_EQ(u16(b, 20), k.format);
    EXPECT_EQ(u16(b, 22), 2);
    EXPECT_EQ(u32(b, 24), 48000u);
    EXPECT_EQ(u32(b, 28), 48000u * bytesPerFrame);
    EXPECT_EQ(u16(b, 32), bytesPerFrame);
    EXPECT_EQ(u16(b, 34), k.bits);
    EXPECT_EQ(std::memcmp(b.data() + 36, "data", 4), 0);
    EXPECT_EQ(u32(b, 40), 4u * bytesPerFrame);
    if (k.asFloat)
    {
      float v = 0.f;
      // Offset 44 + 4 skips the 44-byte header and the left float of frame 0, landing on right[0].
      std::memcpy(&v, b.data() + 44 + 4, 4);
      EXPECT_EQ(v, 0.25f);
    }
    else
    {
      // Frames are interleaved left then right, so byte 44 + 2 is right[0], and 44 + 12 and 44 +
      // 14 are frame 3's left and right samples.
      EXPECT_EQ(static_cast<int16_t>(u16(b, 44 + 2)), 8192);    // 0.25
      EXPECT_EQ(static_cast<int16_t>(u16(b, 44 + 12)), 32767);  // 2.0 clipped
      EXPECT_EQ(static_cast<int16_t>(u16(b, 44 + 14)), 0);      // NaN written as silence
    }
  }
  // A file that cannot be written is reported.
  std::string error;
  // The missing folders make the open fail, so the call must return false and fill `error`.
  EXPECT_FALSE(writeWavFile(dir.str() + "/no/such/folder/x.wav", left, right, 48000, false, error));
  EXPECT_FALSE(error.empty());
}

TEST(RunSteps, InstallReplacesTheBundleWholeAndTheDemoRenders)
{
  TempFolder home;
  ASSERT_FALSE(home.str().empty());
  // Points HOME and XDG_CONFIG_HOME at the temporary folder so the scripts install and render
  // there.
  const std::string env = "HOME='" + home.str() + "' XDG_CONFIG_HOME='" + home.str() + "/.config' ";
  const std::string build = ZIRU_BUILD_DIR;
  const std::string scripts = std::string(ZIRU_SOURCE_DIR) + "/scripts/run.d/";
  const std::string target = home.str() + "/.vst3/Ziru.vst3";

  // An older install with a file the new bundle does not have.
  std::filesystem::create_directories(target + "/Contents/x86_64-linux");
  std::ofstream(target + "/Contents/stale.txt") << "old";
  ASSERT_EQ(
      std::system(
          (env + "bash '" + scripts + "30-install-bundle.sh' '" + build + "' >/dev/null").c_str()),
      0);
  EXPECT_TRUE(std::filesystem::exists(target + "/Contents/x86_64-linux/Ziru.so"));
  EXPECT_FALSE(std::filesystem::exists(target + "/Contents/stale.txt"));
  // Equal sizes show the installed library came from this build's bundle.
  EXPECT_EQ(std::filesystem::file_size(target + "/Contents/x86_64-linux/Ziru.so"),
            std::filesystem::file_size(build + "/Ziru.vst3/Contents/x86_64-linux/Ziru.so"));
  // Counts everything left in ~/.vst3; only the bundle itself may remain.
  int entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(home.str() + "/.vst3"))
  {
    (void)e;
    ++entries;
  }
  EXPECT_EQ(entries, 1) << "no temporary folder stays behind";

  // The demo renders through the installed bundle (without partials in this home it is quiet).
  const std::string demoBuild = home.str() + "/build/release";
  std::filesystem::create_directories(demoBuild + "/tools/vst3host");
  // Links the built host into the build/release layout that the demo script is given.
  std::filesystem::create_symlink(build + "/tools/vst3host/ziru-vst3host",
                                  demoBuild + "/tools/vst3host/ziru-vst3host");
  ASSERT_EQ(std::system(
                (env + "bash '" + scripts + "40-demo.sh' '" + demoBuild + "' >/dev/null").c_str()),
            0);
  const auto wav = readAll(home.str() + "/build/demo/ziru-demo.wav");
  ASSERT_GT(wav.size(), 44u);
  // The data chunk size is everything after the 44-byte header.
  EXPECT_EQ(u32(wav, 40), wav.size() - 44);
  // Four bytes per frame means 16-bit stereo, so the demo lasts 6.5 s × 48000 = 312000 frames.
  EXPECT_EQ(u32(wav, 40) / 4, static_cast<uint32_t>(6.5 * 48000));
}

}  // namespace
