/*
 * Checks Scale against twelve-tone equal temperament and against scale and keyboard-map texts: the
 * default tuning, pitch-line forms, malformed or empty scales, a full 256-entry table, keyboard
 * maps and their fallbacks, overflow guards, and loading through loadScaleFiles. Fixtures are read
 * whole from the DSP_TEST_DATA folder. et gives the expected ratio to note 69, so most checks
 * compare pitchRatios against it with a tolerance scaled by that ratio.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "processor/dsp/Scale.h"
#include "ScaleFiles.h"

using namespace ko;

namespace
{

// Joins the DSP_TEST_DATA macro and a file name with a forward slash.
std::string dataPath(const std::string& name)
{
  return std::string(DSP_TEST_DATA) + "/" + name;
}

std::string fixture(const std::string& name)
{
  // Binary mode keeps CRLF line ends intact for the parser; a missing file fails the test through
  // EXPECT_TRUE but still returns an empty string.
  std::ifstream in(dataPath(name), std::ios::binary);
  EXPECT_TRUE(in.good()) << name;
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

double et(int note)
{
  // Ratio to note 69 in equal temperament: note 81 gives 2^(12/12) = 2, and note 60 gives
  // 2^(-9/12), about 0.595.
  return std::exp2(double(note - 69) / 12.0);
}

void expectAllFinite(const Scale& s)
{
  // Each of the kNotes entries must be finite and non-negative; zero is allowed because it marks a
  // key with no frequency.
  for (int k = 0; k < Scale::kNotes; ++k)
  {
    ASSERT_TRUE(std::isfinite(s.pitchRatios[k])) << "note " << k;
    ASSERT_GE(s.pitchRatios[k], 0.0) << "note " << k;
  }
}

}  // namespace

TEST(Scale, DefaultIsTwelveToneEqualTemperament)
{
  Scale s;
  EXPECT_EQ(s.ratioCount, 13);
  EXPECT_EQ(s.ratios[12], 2.0);
  EXPECT_EQ(s.name, "12-equal");
  // The tolerance scales with the expected ratio, so the lowest and highest notes are held to the
  // same relative error of one part in 10^9.
  for (int k = 0; k < 256; ++k)
    ASSERT_NEAR(s.pitchRatios[k], et(k), 1e-9 * et(k)) << k;
  EXPECT_EQ(s.pitchRatios[69], 1.0);
  // Note 60 lies 9 keys below 69, so its ratio is -9/12 = -0.75 octaves; note 81 is one octave
  // above.
  EXPECT_FLOAT_EQ(float(std::log2(s.pitchRatios[60])), -0.75f);
  EXPECT_FLOAT_EQ(float(std::log2(s.pitchRatios[81])), 1.0f);
}

TEST(Scale, ScaleFilesWithoutMap)
{
  Scale s;
  // An equal-tempered scale written in cents must rebuild the default table.
  s.load(fixture("equal-cents.scl"), "");
  EXPECT_EQ(s.ratioCount, 13);
  EXPECT_NEAR(s.pitchRatios[69], 1.0, 1e-12);
  EXPECT_NEAR(s.pitchRatios[81], 2.0, 1e-12);
  EXPECT_NEAR(s.pitchRatios[57], 0.5, 1e-12);
  for (int k = 0; k < 256; ++k)
    ASSERT_NEAR(s.pitchRatios[k], et(k), 1e-9 * et(k)) << k;

  // Five notes repeating every five keys from note 69.
  s.load(fixture("five.scl"), "");
  // Six ratios are the implicit 1 plus the five pitch lines, and the fifth degree is the period.
  EXPECT_EQ(s.ratioCount, 6);
  EXPECT_EQ(s.octaveDegree, 5);
  EXPECT_NEAR(s.pitchRatios[69], 1.0, 1e-12);
  EXPECT_NEAR(s.pitchRatios[74], 2.0, 1e-12);
  // Key 70 is degree 1 at 200 cents and key 72 is degree 3 at 700 cents; key 68 is degree 4 of the
  // period below, 900 cents minus one octave.
  EXPECT_NEAR(s.pitchRatios[70], std::exp2(200.0 / 1200.0), 1e-12);
  EXPECT_NEAR(s.pitchRatios[72], std::exp2(700.0 / 1200.0), 1e-12);
  EXPECT_NEAR(s.pitchRatios[68], std::exp2(900.0 / 1200.0 - 1.0), 1e-12);
  // Key 64 is five keys below 69, exactly one period down.
  EXPECT_NEAR(s.pitchRatios[64], 0.5, 1e-12);
}

TEST(Scale, PitchLineForms)
{
  Scale s;
  s.load(fixture("pitch-forms.scl"), "");
  const double expected[] = {1.0, 1.5, 5.0, std::exp2(-1.0 / 12.0), 1.5, std::exp2(3.0 / 1200.0)};
  ASSERT_EQ(s.ratioCount, 6);
  for (int i = 0; i < 6; ++i)
    EXPECT_NEAR(s.ratios[i], expected[i], 1e-12) << i;

  // CRLF line ends, a blank pitch line and junk: only real pitches count.
  s.load(fixture("junk-crlf.scl"), "");
  // Four ratios are 1 plus three valid pitches, whose degrees 1 to 3 land on keys 70 to 72.
  ASSERT_EQ(s.ratioCount, 4);
  EXPECT_NEAR(s.pitchRatios[70], std::exp2(7.0 / 12.0), 1e-12);
  EXPECT_NEAR(s.pitchRatios[71], 1.5, 1e-12);
  EXPECT_NEAR(s.pitchRatios[72], 2.0, 1e-12);

  // A missing description line: the count is taken as the description and
  // the first pitch as the count.
  s.load("12\n100.0\n200.0\n1200.0\n", "");
  // 100.0 is read as the count, which leaves 200.0 and 1200.0 as the pitches, so ratios[1] is 200
  // cents.
  ASSERT_EQ(s.ratioCount, 3);
  EXPECT_NEAR(s.ratios[1], std::exp2(200.0 / 1200.0), 1e-12);

  // An indented "!" is a counted line in a scale (here the count line) but
  // a comment in a keyboard map.
  s.load("desc\n ! not a comment\n3/2\n5\n", "");
  // The indented line fills the count slot, so 3/2 and 5 are the two pitches and ratios[1] is
  // exactly 1.5.
  ASSERT_EQ(s.ratioCount, 3);
  EXPECT_EQ(s.ratios[1], 1.5);
  s.load(fixture("equal-cents.scl"),
         "12\n ! comment\n0\n127\n60\n  ! "
         "comment\n69\n432.0\n12\n0\n1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n");
  // Skipping both indented lines keeps 60 in the middle-note field and 432.0 in the frequency
  // field.
  EXPECT_EQ(s.middleNote, 60);
  // The frequency is held as a float, hence the looser 1e-7 tolerance.
  EXPECT_NEAR(s.pitchRatios[69], 432.0 / 440.0, 1e-7);

  // Extreme cents give no usable ratio and add nothing.
  s.load("extremes\n3\n1e7.0\n-1e7.0\n1200.0\n", "");
  // Both extreme lines are dropped, leaving 1 and the 1200-cent period.
  ASSERT_EQ(s.ratioCount, 2);
  expectAllFinite(s);
}

TEST(Scale, ScalesWithoutPitchesKeepTheTuning)
{
  Scale s;
  s.load(fixture("five.scl"), "");
  double before[256];
  std::copy(std::begin(s.pitchRatios), std::end(s.pitchRatios), before);
  // An empty text, a description alone and a zero count must each leave every entry unchanged, bit
  // for bit.
  for (const char* text : {"", "only a description\n", "desc\n0\n"})
  {
    s.load(text, "");
    for (int k = 0; k < 256; ++k)
      ASSERT_EQ(s.pitchRatios[k], before[k]) << '"' << text << "\" note " << k;
  }
  s.load(fixture("no-pitches.scl"), "");
  for (int k = 0; k < 256; ++k)
    ASSERT_EQ(s.pitchRatios[k], before[k]) << k;
}

TEST(Scale, TwoHundredFiftyFivePitchesFillTheTableAndOutOfScaleDegreesReadZero)
{
  Scale s;
  s.load(fixture("many.scl"), "");
  // 255 pitch lines plus the implicit 1 fill all 256 ratio slots.
  EXPECT_EQ(s.ratioCount, 256);
  EXPECT_NEAR(s.ratios[255], std::exp2(255.5 / 1200.0), 1e-12);
  expectAllFinite(s);
  // Key 70 is degree 1, whose pitch is 1.5 cents.
  EXPECT_NEAR(s.pitchRatios[70], std::exp2(1.5 / 1200.0), 1e-12);

  // An unmapped key ("x", 257) lies beyond the whole table: no frequency.
  s.load(fixture("many.scl"), fixture("x-entry.kbm"));
  EXPECT_EQ(s.keyMap[1], Scale::kUnmappedKey);
  EXPECT_EQ(s.pitchRatios[61], 0.0);
  expectAllFinite(s);
}

TEST(Scale, KeyboardMaps)
{
  const std::string equal = fixture("equal-cents.scl");
  Scale s;
  s.load(equal, fixture("a432.kbm"));
  EXPECT_EQ(s.middleNote, 60);
  EXPECT_EQ(s.mapSize, 13);
  EXPECT_NEAR(s.pitchRatios[69], 432.0 / 440.0, 1e-7);
  for (int k = 0; k < 256; ++k)
    ASSERT_NEAR(s.pitchRatios[k], et(k) * 432.0 / 440.0, 1e-6 * et(k)) << k;

  // "X" unmaps a key; a word maps its key to degree 0.
  s.load(equal, fixture("x-entry.kbm"));
  EXPECT_EQ(s.pitchRatios[61], 0.0);
  // The word entry maps key 65 to degree 0, the same ratio as key 60.
  EXPECT_NEAR(s.pitchRatios[65], s.pitchRatios[60], 1e-12);
  EXPECT_NEAR(s.pitchRatios[69], 1.0, 1e-12);

  // Seven entries decide the period, not the size line.
  s.load(equal, fixture("wide-period.kbm"));
  const double c = 261.6256 / 440.0;
  EXPECT_NEAR(s.pitchRatios[60], c, 1e-6);
  // With seven entries the period spans seven keys: key 67 is one period (2) above 60, key 53 one
  // period below, and key 61 lands on degree 2 at 200 cents.
  EXPECT_NEAR(s.pitchRatios[67], 2.0 * c, 1e-6);
  EXPECT_NEAR(s.pitchRatios[61], std::exp2(2.0 / 12.0) * c, 1e-6);
  EXPECT_NEAR(s.pitchRatios[53], 0.5 * c, 1e-6);

  // Header lines without numbers keep the fields they had.
  Scale fresh;
  fresh.load(equal, fixture("missing-fields.kbm"));
  // Middle note, reference note and frequency keep their defaults of 69, 69 and 440, so key 70
  // stays equal-tempered.
  EXPECT_EQ(fresh.middleNote, 69);
  EXPECT_EQ(fresh.referenceNote, 69);
  EXPECT_EQ(fresh.referenceFrequency, 440.f);
  EXPECT_NEAR(fresh.pitchRatios[70], et(70), 1e-12);
}

TEST(Scale, UnusableMapsFallBackToTheDefaultMapping)
{
  const std::string equal = fixture("equal-cents.scl");
  for (const char* map : {"too-many.kbm", "no-entries.kbm", "unmapped-reference.kbm",
                          "octave-beyond.kbm", "huge-frequency.kbm", "nan-frequency.kbm"})
  {
    Scale s;
    s.load(equal, fixture(map));
    // Every rejected map must leave the middle note, the frequency, the period of 12 and the whole
    // equal-tempered table at their defaults.
    EXPECT_EQ(s.middleNote, 69) << map;
    EXPECT_EQ(s.referenceFrequency, 440.f) << map;
    EXPECT_EQ(s.octaveDegree, 12) << map;
    for (int k = 0; k < 256; ++k)
      ASSERT_NEAR(s.pitchRatios[k], et(k), 1e-9 * et(k)) << map << " note " << k;
  }
}

TEST(Scale, HugeOctavesNeverGiveInfinitePitches)
{
  Scale s;
  s.load("wide\n2\n1000000/1\n50000.0\n", "");  // octave 2^(50000/1200)
  expectAllFinite(s);
  EXPECT_NEAR(s.pitchRatios[69], 1.0, 1e-12);
  // Key 255 lies 186 keys (93 two-degree periods) above 69, so its ratio is about 2^(41.67 × 93) ≈
  // 2^3875. That is beyond double range, so the key reads 0.
  EXPECT_EQ(s.pitchRatios[255], 0.0);  // overflows: no frequency
}

TEST(Scale, FilesLoadAndUnreadableOnesLeaveTheTuning)
{
  Scale s;
  // A map path that does not exist is skipped and the scale loads alone: key 74 is one five-note
  // period up.
  ASSERT_TRUE(test::loadScaleFiles(s, dataPath("five.scl"), dataPath("not-there.kbm")));
  EXPECT_NEAR(s.pitchRatios[74], 2.0, 1e-12);

  // When the scale cannot be read the call returns false before any load, so the five-note table
  // stays.
  EXPECT_FALSE(test::loadScaleFiles(s, dataPath("not-there.scl"), dataPath("not-there.kbm")));
  EXPECT_NEAR(s.pitchRatios[74], 2.0, 1e-12);

  // A map that exists but cannot be read (a folder) leaves the tuning too.
  EXPECT_FALSE(test::loadScaleFiles(s, dataPath("equal-cents.scl"), DSP_TEST_DATA));
  EXPECT_NEAR(s.pitchRatios[74], 2.0, 1e-12);

  ASSERT_TRUE(test::loadScaleFiles(s, dataPath("equal-cents.scl"), dataPath("a432.kbm")));
  EXPECT_NEAR(s.pitchRatios[69], 432.0 / 440.0, 1e-7);
}

TEST(Scale, TrimWhitespace)
{
  struct Case
  {
    const char* in;
    const char* out;
  } cases[] = {{"  a b \t\r\n", "a b"}, {"", ""}, {" \v\f ", ""}, {"x", "x"}};
  for (const Case& c : cases)
  {
    std::string s = c.in;
    trimWhitespace(s);
    EXPECT_EQ(s, c.out);
  }
}
