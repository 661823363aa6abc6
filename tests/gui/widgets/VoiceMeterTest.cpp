// The voice meter: one segment per voice in use, shaded by its level.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "WidgetsTestSupport.h"
#include "gui/widgets/VoiceMeter.h"

using namespace widgets_test;

namespace
{
// Bounds 1.75 x 0.125 grid units at 64 pixels: 112 x 8, segments 4 pixels high.
constexpr float kGrid = 64.f;

std::unique_ptr<ko::VoiceMeter> makeMeter(float voices, bool enabled = true)
{
  auto m = std::make_unique<ko::VoiceMeter>(
      std::initializer_list<ko::NamedValue>{{"bounds", rect(0.125f, 1.75f, 1.75f, 0.125f)},
                                            {"param", Value("input/voices")},
                                            {"color", color(0.f, 0.5f, 1.f, 1.f)},
                                            {"indicator", color(1.f, 1.f, 1.f, 1.f)},
                                            {"enabled", Value(enabled)}});
  m->params.setValueUnprojected("input/voices", Value(voices));
  return m;
}

Value levels(const std::vector<float>& v)
{
  return Value(v.data(), v.size() * sizeof(float));
}

NVGcolor mix(NVGcolor a, NVGcolor b, float t)
{
  return nvgLerpRGBA(a, b, t);
}
}  // namespace

TEST(VoiceMeter, SegmentsAreCentredInARow)
{
  struct Case
  {
    float voices;
    int count;
  };
  const Case cases[] = {{1, 1}, {2.9f, 2}, {8, 8}, {0, 0}, {-3, 0}};
  Canvas canvas;
  for (const Case& c : cases)
  {
    auto m = makeMeter(c.voices);
    canvas.draw(*m, kGrid);
    ASSERT_EQ(canvas.nvg.fills.size(), size_t(c.count)) << c.voices;
    if (c.count == 0)
      continue;
    const float W = 112, n = float(c.count);
    const float sw = std::floor(W / (n * 1.125f + 0.125f));
    const float gap = std::max(std::floor(W / (n * 1.125f + 0.125f) * 0.125f), 1.f);
    float previousRight = -1;
    for (const RecordedFill& f : canvas.nvg.fills)
    {
      EXPECT_NEAR(f.bounds.maxX - f.bounds.minX, sw, 1e-3f);
      EXPECT_NEAR(f.bounds.minY, 2.f, 1e-3f);  // (8 - 4) / 2
      EXPECT_NEAR(f.bounds.maxY, 6.f, 1e-3f);
      if (previousRight >= 0)
      {
        EXPECT_NEAR(f.bounds.minX - previousRight, gap, 1e-3f);
      }
      previousRight = f.bounds.maxX;
    }
    // Centred: as much room on the left as on the right.
    EXPECT_NEAR(canvas.nvg.fills.front().bounds.minX, W - canvas.nvg.fills.back().bounds.maxX,
                1e-3f)
        << c.voices;
  }
  // One voice: a single segment of floor(W / 1.25); eight: floor(W / 9.125) with gaps of at least a pixel.
  auto one = makeMeter(1);
  canvas.draw(*one, kGrid);
  EXPECT_NEAR(canvas.nvg.fills.at(0).bounds.maxX - canvas.nvg.fills.at(0).bounds.minX, 89.f, 1e-3f);
  auto eight = makeMeter(8);
  canvas.draw(*eight, kGrid);
  EXPECT_NEAR(canvas.nvg.fills.at(0).bounds.maxX - canvas.nvg.fills.at(0).bounds.minX, 12.f, 1e-3f);
  EXPECT_GE(canvas.nvg.fills.at(1).bounds.minX - canvas.nvg.fills.at(0).bounds.maxX, 1.f);
}

TEST(VoiceMeter, LevelShading)
{
  const NVGcolor c = nvgRGBAf(0.f, 0.5f, 1.f, 1.f), ind = nvgRGBAf(1, 1, 1, 1), bg = panelColor();
  struct Case
  {
    float level;
    NVGcolor expected;
  };
  const Case cases[] = {
      {0.f, mix(bg, c, 0.02f)},        // the lowest level: 2 % toward the colour
      {1.f / 3.f, c},                  // s = 0.5
      {4.f / 3.f, mix(c, ind, 0.5f)},  // at and above 4/3: halfway toward the indicator
      {10.f, mix(c, ind, 0.5f)},
      {0.75f, mix(c, mix(c, ind, 0.5f), 2.f * std::sqrt(0.5625f) - 1.f)},
      {-1.f, mix(bg, c, 0.02f)},
      {NAN, mix(bg, c, 0.02f)},
  };
  Canvas canvas;
  auto m = makeMeter(float(std::size(cases)));
  std::vector<float> v;
  for (const Case& k : cases)
    v.push_back(k.level);
  m->receiveSignal(levels(v), Symbol("voices"));
  canvas.draw(*m, kGrid);
  ASSERT_EQ(canvas.nvg.fills.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_TRUE(sameColor(canvas.nvg.fills[i].color, cases[i].expected, 1e-3f))
        << "level " << cases[i].level << ": " << toString(canvas.nvg.fills[i].color);
}

TEST(VoiceMeter, DisabledQuartersTheColoursButNotThePanel)
{
  Canvas canvas;
  auto m = makeMeter(2, false);
  m->setProperty("opacity", Value(0.8f));
  m->receiveSignal(levels({1.f / 3.f, 0.f}), Symbol("voices"));
  canvas.draw(*m, kGrid);
  ASSERT_EQ(canvas.nvg.fills.size(), 2u);
  EXPECT_NEAR(canvas.nvg.fills[0].color.a, 0.2f, 1e-4f);
  // Level 0: the panel's own alpha mixed 2 % toward the faded colour.
  EXPECT_NEAR(canvas.nvg.fills[1].color.a, 0.9f + (0.2f - 0.9f) * 0.02f, 1e-4f);
}

TEST(VoiceMeter, ReadsOnlyTheLevelsItIsGiven)
{
  Canvas canvas;
  auto m = makeMeter(4);
  m->dirty = false;
  // Before the first signal every segment shows level 0.
  canvas.draw(*m, kGrid);
  ASSERT_EQ(canvas.nvg.fills.size(), 4u);
  const NVGcolor zero = canvas.nvg.fills[0].color;
  for (const RecordedFill& f : canvas.nvg.fills)
    EXPECT_TRUE(sameColor(f.color, zero));

  m->receiveSignal(levels({1, 1, 1, 1}), Symbol("voices"));
  EXPECT_TRUE(m->dirty) << "every delivery marks the meter dirty";

  // A blob of two floats and a half: the two levels, the other voices back to 0.
  std::vector<float> two = {1.f / 3.f, 1.f / 3.f, 1.f};
  m->receiveSignal(Value(two.data(), 2 * sizeof(float) + 2), Symbol("voices"));
  EXPECT_FLOAT_EQ(m->values[0], 1.f / 3.f);
  EXPECT_FLOAT_EQ(m->values[1], 1.f / 3.f);
  EXPECT_EQ(m->values[2], 0.f);
  EXPECT_EQ(m->values[3], 0.f);

  // A longer blob: only the first 16 floats are kept.
  std::vector<float> many(40, 0.5f);
  many[15] = 2.f;
  m->receiveSignal(levels(many), Symbol("voices"));
  EXPECT_EQ(m->values[15], 2.f);

  // Anything but a blob is ignored.
  m->receiveSignal(Value(3.f), Symbol("voices"));
  EXPECT_EQ(m->values[15], 2.f);

  // More voices than levels: the row stops at 16 segments.
  m->params.setValueUnprojected("input/voices", Value(40.f));
  canvas.draw(*m, kGrid);
  EXPECT_EQ(canvas.nvg.fills.size(), 16u);

  GUIEvent down;
  down.type = Symbol("down");
  down.position = ko::Vec2(0.5f, 1.8f);
  EXPECT_TRUE(m->processGUIEvent(ko::GUICoordinates{}, down).empty());
}
