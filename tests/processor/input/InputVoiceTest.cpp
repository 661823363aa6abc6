#include "processor/input/InputVoice.h"

#include <gtest/gtest.h>

#include <cmath>

namespace ko
{
namespace
{

NoteEvent note(uint8_t type, int32_t time, float pitch, float velocity)
{
  NoteEvent e;
  e.type = type;
  e.channel = 1;
  e.key = 60;
  e.time = time;
  e.value = pitch;
  e.velocity = velocity;
  return e;
}

struct VoiceFixture
{
  explicit VoiceFixture(float glideSeconds = 0.f)
  {
    v.index = 1;
    v.setSampleRate(48000);
    v.setGlideTime(glideSeconds);
    v.reset();
  }
  // One vector with the given events (note on, steal, note off).
  template <typename... E>
  void vector(const E&... events)
  {
    v.beginVector();
    (v.handleEvent(events, 60, true, true), ...);
    v.endVector(2.f);
  }
  InputVoice v;
};

TEST(InputVoice, StealLeavesOneSampleOfSilenceInTheGate)
{
  struct Case
  {
    int32_t time;
    int silent;   // the one sample of gate 0
    int newFrom;  // first sample with the new velocity
  };
  const Case cases[] = {{0, 0, 1}, {10, 9, 10}, {63, 62, 63}};
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.time);
    VoiceFixture f;
    f.vector(note(NoteEvent::kNoteOn, 0, 0.f, 0.5f));
    f.vector(note(NoteEvent::kSteal, c.time, 1.f, 0.9f));
    for (int j = 0; j < 64; ++j)
    {
      const float expected = j == c.silent ? 0.f : (j < c.silent ? 0.5f : 0.9f);
      ASSERT_EQ(f.v.vel[size_t(j)], expected) << "sample " << j;
    }
    EXPECT_EQ(c.newFrom, c.silent + 1);
  }
}

TEST(InputVoice, PitchGlideHoldsOneSampleThenStepsAndLands)
{
  // Glide time 0: count 1, the new pitch arrives one sample after the event.
  VoiceFixture sharp;
  sharp.vector(note(NoteEvent::kNoteOn, 0, 0.f, 1.f));
  sharp.vector(note(NoteEvent::kNoteOn, 20, 1.f, 1.f));
  EXPECT_EQ(sharp.v.pitch[20], 0.f);
  EXPECT_EQ(sharp.v.pitch[21], 1.f);

  // 10 samples of glide: one sample of the old pitch, nine equal steps, then the target.
  VoiceFixture slow(10.f / 48000.f);
  slow.vector(note(NoteEvent::kNoteOn, 0, 0.f, 1.f));
  slow.v.beginVector();
  slow.v.handleEvent(note(NoteEvent::kNoteOn, 5, 1.f, 1.f), 60, true, true);
  slow.v.endVector(2.f);
  EXPECT_EQ(slow.v.pitchGlide.count, 10);
  EXPECT_EQ(slow.v.pitch[5], 0.f);
  for (int j = 6; j < 15; ++j)
    EXPECT_NEAR(slow.v.pitch[size_t(j)], 0.1f * float(j - 5), 1e-6) << j;
  EXPECT_EQ(slow.v.pitch[15], 1.f);
  EXPECT_EQ(slow.v.pitch[40], 1.f);
}

TEST(InputVoice, NoteOffDropsTheGateButTimeGoesOn)
{
  VoiceFixture f;
  f.vector(note(NoteEvent::kNoteOn, 0, 0.f, 0.7f));
  f.vector(note(NoteEvent::kNoteOff, 20, 0.f, 0.f));
  EXPECT_EQ(f.v.vel[19], 0.7f);
  EXPECT_EQ(f.v.vel[20], 0.f);
  EXPECT_FALSE(f.v.isHeld());
  EXPECT_FLOAT_EQ(f.v.time[63], 128.f / 48000.f);
  f.vector();
  EXPECT_FLOAT_EQ(f.v.time[63], 192.f / 48000.f);
}

TEST(InputVoice, TimeCountsSamplesAndWrapsAt32Bits)
{
  for (uint32_t start : {0u, 1000u, 0x7ffffff0u, 0xffffffe0u})
  {
    SCOPED_TRACE(start);
    VoiceFixture f;
    f.vector(note(NoteEvent::kNoteOn, 0, 0.f, 1.f));
    f.v.timeCounter = start;
    f.vector();
    uint32_t counter = start;
    for (size_t j = 0; j < 64; ++j)
    {
      counter += 1;
      ASSERT_EQ(f.v.time[j], float(counter) / 48000.f) << j;
    }
    EXPECT_EQ(f.v.timeCounter, counter);
  }
}

TEST(InputVoice, AnEarlierEventMovesThePositionBack)
{
  VoiceFixture f;
  f.v.beginVector();
  f.v.handleEvent(note(NoteEvent::kNoteOn, 30, 0.f, 0.6f), 60, true, true);
  f.v.handleEvent(note(NoteEvent::kNoteOff, 10, 0.f, 0.f), 60, true, true);
  EXPECT_EQ(f.v.position, 10);
  f.v.endVector(2.f);
  EXPECT_EQ(f.v.vel[29], 0.f);  // written again from sample 10 with the gate at 0
  EXPECT_EQ(f.v.vel[40], 0.f);
}

TEST(InputVoice, PressureFallsBackWhenTheNoteEndsAndGlidesLandAfterReset)
{
  VoiceFixture f;
  f.vector(note(NoteEvent::kNoteOn, 0, 0.f, 0.7f));
  f.v.zTarget = 1.f;
  f.v.modTarget = 0.5f;
  for (int i = 0; i < 20; ++i)
    f.vector();
  EXPECT_EQ(f.v.z[63], 1.f);
  f.vector(note(NoteEvent::kNoteOff, 0, 0.f, 0.f));
  EXPECT_EQ(f.v.zTarget, 0.f);
  EXPECT_LT(f.v.z[63], 1.f);

  f.v.reset();
  f.vector();
  for (float s : f.v.mod)
    ASSERT_EQ(s, 0.f);
}

TEST(InputVoice, DriftStaysWithinItsDepth)
{
  VoiceFixture f;
  f.v.setDriftAmount(2.f);
  f.vector(note(NoteEvent::kNoteOn, 0, 0.f, 1.f));
  EXPECT_GE(f.v.driftTarget, -1.f);
  EXPECT_LT(f.v.driftTarget, 1.f);
  EXPECT_GT(f.v.driftPeriod, 8 * 48000 - 1);
  EXPECT_LE(f.v.driftPeriod, 16 * 48000);
  float largest = 0.f;
  for (int i = 0; i < 48000 * 40 / 64; ++i)
  {
    f.vector();
    for (float s : f.v.pitch)
      largest = std::max(largest, std::fabs(s));
  }
  EXPECT_GT(largest, 0.f);
  EXPECT_LE(largest, 0.04f + 1e-6f);
}

TEST(InputVoice, HugeSampleRatesKeepEveryCountInRange)
{
  for (double rate : {1.0, 44100.0, 768000.0, 1e9, 1e300})
  {
    SCOPED_TRACE(rate);
    InputVoice v;
    v.setSampleRate(rate);
    v.setGlideTime(0.5f);
    v.reset();
    v.beginVector();
    v.handleEvent(note(NoteEvent::kNoteOn, 0, 0.5f, 1.f), 60, true, true);
    v.endVector(2.f);
    EXPECT_GE(v.pitchGlide.count, 1);
    EXPECT_GE(v.driftPeriod, 0);
    EXPECT_GE(v.bendGlide.getCount(), 1);
    for (float s : v.pitch)
      ASSERT_TRUE(std::isfinite(s));
  }
}

}  // namespace
}  // namespace ko
