/*
 * Checks createParameterProjection on hand-built descriptions. Each case is checked in both
 * directions: normalized to real and back. Descriptions that collapse an interval must give
 * constants, and neither direction clamps its input. Projections are built per case from a
 * PropertyTree literal; no tree or parameter list is involved.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "params/ParameterProjection.h"

using namespace ko;

namespace
{
struct Case
{
  const char* label;
  PropertyTree description;
  float normalized;  // normToReal(normalized) should be real
  float real;        // and realToNorm(real) should be normalized
  float tolerance;
};
}  // namespace

TEST(ParameterProjection, EachKindAtItsEndsAndMiddle)
{
  // Worked values. The glide log range 5..505 at 0.5 gives sqrt(5 * 505) = 5 * sqrt(101), and
  // offset -5 shifts the ends to 0 and 500. With "bisquare", range ±1.4142135 gives signed squares
  // ±2, and range -1..1 at 0.75 gives a linear 0.5 squared to 0.25. A list of five at 0.5 gives
  // index 2. A range that is text or a single float leaves the identity.
  const Case cases[] = {
      {"no keys, 0", {}, 0.f, 0.f, 0.f},
      {"no keys, 0.7", {}, 0.7f, 0.7f, 0.f},
      {"linear [-1, 1] middle", {{"range", {-1.f, 1.f}}}, 0.5f, 0.f, 0.f},
      {"linear [-1, 1] end", {{"range", {-1.f, 1.f}}}, 1.f, 1.f, 0.f},
      {"list of five, 1",
       {{"units", "list"}, {"listitems", "sine/saw/square/tri/noise"}},
       1.f,
       4.f,
       0.f},
      {"list of five, 0.5",
       {{"units", "list"}, {"listitems", "sine/saw/square/tri/noise"}},
       0.5f,
       2.f,
       0.f},
      {"list, empty parts", {{"units", "list"}, {"listitems", "ab//cd/"}}, 1.f, 1.f, 0.f},
      {"list wins over log and range",
       {{"units", "list"}, {"listitems", "a/b/c"}, {"log", 1.f}, {"range", {10.f, 20.f}}},
       0.5f,
       1.f,
       0.f},
      {"log glide 0", {{"range", {5.f, 505.f}}, {"log", 1.f}, {"offset", -5.f}}, 0.f, 0.f, 1e-4f},
      {"log glide 1", {{"range", {5.f, 505.f}}, {"log", 1.f}, {"offset", -5.f}}, 1.f, 500.f, 1e-3f},
      {"log glide 0.5",
       {{"range", {5.f, 505.f}}, {"log", 1.f}, {"offset", -5.f}},
       0.5f,
       5.f * std::sqrt(101.f) - 5.f,
       1e-3f},
      {"log index 0", {{"range", {1.f, 6.f}}, {"log", 1.f}, {"offset", -1.f}}, 0.f, 0.f, 1e-5f},
      {"log index 1", {{"range", {1.f, 6.f}}, {"log", 1.f}, {"offset", -1.f}}, 1.f, 5.f, 1e-5f},
      {"log resonance 0.5", {{"range", {22.f, 8800.f}}, {"log", 1.f}}, 0.5f, 440.f, 1e-3f},
      {"log 0 is off", {{"range", {0.f, 10.f}}, {"log", 0.f}}, 0.5f, 5.f, 0.f},
      {"bisquare 0", {{"range", {-1.4142135f, 1.4142135f}}, {"bisquare", 1.f}}, 0.f, -2.f, 1e-6f},
      {"bisquare 0.5", {{"range", {-1.4142135f, 1.4142135f}}, {"bisquare", 1.f}}, 0.5f, 0.f, 1e-6f},
      {"bisquare 1", {{"range", {-1.4142135f, 1.4142135f}}, {"bisquare", 1.f}}, 1.f, 2.f, 1e-6f},
      {"bisquare 0.75", {{"range", {-1.f, 1.f}}, {"bisquare", 1.f}}, 0.75f, 0.25f, 1e-7f},
      {"bisquare 0.25", {{"range", {-1.f, 1.f}}, {"bisquare", 1.f}}, 0.25f, -0.25f, 1e-7f},
      {"offset ignored when linear", {{"range", {0.f, 2.f}}, {"offset", 7.f}}, 0.5f, 1.f, 0.f},
      {"offset ignored when bisquare",
       {{"range", {-1.f, 1.f}}, {"bisquare", 1.f}, {"offset", 7.f}},
       0.75f,
       0.25f,
       1e-7f},
      {"a text range is no range", {{"range", "0 10"}}, 0.25f, 0.25f, 0.f},
      {"a float range is no range", {{"range", 10.f}}, 0.25f, 0.25f, 0.f},
  };
  for (const Case& c : cases)
  {
    const ParameterProjection p = createParameterProjection(c.description);
    EXPECT_NEAR(p.normToReal(c.normalized), c.real, c.tolerance) << c.label;
    // The inverse adds its own rounding, so even zero-tolerance cases get 1e-6.
    EXPECT_NEAR(p.realToNorm(c.real), c.normalized, c.tolerance + 1e-6f) << c.label;
  }
}

// Each description here yields one fixed output per direction, whatever the input, including
// inputs outside 0..1 such as -1 and 12.
TEST(ParameterProjection, DegenerateDescriptionsGiveConstants)
{
  struct Degenerate
  {
    const char* label;
    PropertyTree description;
    float normToReal;
    float realToNorm;
  };
  // A list with one item or none maps to index 0, and equal range ends give constants instead of
  // dividing by a zero width.
  const Degenerate cases[] = {
      {"list of one item", {{"units", "list"}, {"listitems", "only"}}, 0.f, 0.f},
      {"list without items", {{"units", "list"}}, 0.f, 0.f},
      {"log lo = hi", {{"range", {3.f, 3.f}}, {"log", 1.f}, {"offset", 1.f}}, 4.f, 3.f},
      {"log lo = 0", {{"range", {0.f, 8.f}}, {"log", 1.f}, {"offset", 1.f}}, 1.f, 0.f},
      {"bisquare lo = hi", {{"range", {-2.f, -2.f}}, {"bisquare", 1.f}}, -4.f, 0.f},
      {"linear lo = hi", {{"range", {6.f, 6.f}}}, 6.f, 0.f},
  };
  for (const Degenerate& c : cases)
  {
    const ParameterProjection p = createParameterProjection(c.description);
    for (float x : {-1.f, 0.f, 0.3f, 1.f, 12.f})
    {
      EXPECT_EQ(p.normToReal(x), c.normToReal) << c.label;
      EXPECT_EQ(p.realToNorm(x), c.realToNorm) << c.label;
    }
  }
}

// A range of 0..10 extends linearly beyond its ends: 1.5 gives 15 and -10 gives -1.
TEST(ParameterProjection, MappingsExtrapolateWithoutClamping)
{
  const ParameterProjection p = createParameterProjection({{"range", {0.f, 10.f}}});
  EXPECT_EQ(p.normToReal(1.5f), 15.f);
  EXPECT_EQ(p.realToNorm(-10.f), -1.f);
}
