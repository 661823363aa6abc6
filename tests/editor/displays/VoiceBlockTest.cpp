// The voice tables shared by the envelopes and pulses displays: rows stored
// as columns, transposed back before drawing, and the voice count drawn.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "DisplaysTestSupport.h"
#include "editor/displays/VoiceBlock.h"

using namespace Steinberg::Vst::ziru;
using displays_test::floats;

TEST(VoiceBlock, TransposesTheFirstSixteenColumnsOnly)
{
  static VoiceSignalTable source{}, noisy{};
  for (int j = 0; j < 64; ++j)
    for (int v = 0; v < 64; ++v)
    {
      source[j][v] = v < 16 ? float(64 * v + j) : 0.f;
      noisy[j][v] = v < 16 ? float(64 * v + j) : 1e9f + float(v);
    }
  // Bits are copied as they are: a NaN payload and a negative zero survive.
  const uint32_t payload = 0x7fc01234u;
  std::memcpy(&source[5][3], &payload, 4);
  std::memcpy(&noisy[5][3], &payload, 4);
  source[6][2] = noisy[6][2] = -0.f;

  static VoiceBlock a{}, b{};
  transposeVoiceBlock(source, a);
  transposeVoiceBlock(noisy, b);
  EXPECT_EQ(std::memcmp(a, b, sizeof(a)), 0) << "columns 16 to 63 must not matter";
  for (int v = 0; v < 16; ++v)
    for (int j = 0; j < 64; ++j)
    {
      if (!(v == 3 && j == 5) && !(v == 2 && j == 6))
      {
        ASSERT_EQ(a[v][j], float(64 * v + j)) << v << "," << j;
      }
    }
  uint32_t copied;
  std::memcpy(&copied, &a[3][5], 4);
  EXPECT_EQ(copied, payload);
  EXPECT_TRUE(std::signbit(a[2][6]));

  transposeVoiceBlock(source, b);
  transposeVoiceBlock(source, b);
  EXPECT_EQ(std::memcmp(a, b, sizeof(a)), 0);
}

TEST(VoiceBlock, StoresWholeRowsUpToSixteen)
{
  static VoiceSignalTable table{};
  std::vector<float> rows(20 * 64 + 5);
  for (size_t i = 0; i < rows.size(); ++i)
    rows[i] = float(i + 1);
  storeVoiceRows(floats(rows), table);
  for (int v = 0; v < 16; ++v)
    for (int k = 0; k < 64; ++k)
      ASSERT_EQ(table[k][v], float(64 * v + k + 1));
  for (int k = 0; k < 64; ++k)
    EXPECT_EQ(table[k][16], 0.f);

  // One row keeps the older rows 1 to 15; fewer than 64 floats, a float
  // value and an empty blob store nothing.
  storeVoiceRows(floats(std::vector<float>(64, -1.f)), table);
  EXPECT_EQ(table[0][0], -1.f);
  EXPECT_EQ(table[0][1], 65.f);
  for (const Value& v : {floats(std::vector<float>(63, 7.f)), Value(7.f), floats({})})
  {
    storeVoiceRows(v, table);
    EXPECT_EQ(table[0][0], -1.f);
  }
}

TEST(VoiceBlock, VoiceCountsAreLimitedToTheTables)
{
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const struct
  {
    float voices;
    int rows;
  } cases[] = {{0.f, 0},    {1.f, 1},  {2.9f, 2}, {8.f, 8},  {16.f, 16}, {17.f, 16},
               {1e12f, 16}, {inf, 16}, {-3.f, 0}, {-inf, 0}, {nan, 0}};
  for (const auto& c : cases)
    EXPECT_EQ(voiceRowsToDraw(c.voices), c.rows) << c.voices;
}
