#include "processor/input/HostBlockAdapter.h"

#include <gtest/gtest.h>

#include <vector>

namespace ko
{
namespace
{

// Runs an adapter whose vectors count their samples, so every output sample
// says which engine sample it is: a continuous stream means nothing was lost,
// repeated or delayed.
struct AdapterFixture : ::testing::Test
{
  static void countingVector(AudioContext& context, void* argument)
  {
    auto* self = static_cast<AdapterFixture*>(argument);
    for (size_t i = 0; i < 64; ++i)
    {
      context.outputs[0][i] = float(self->nextSample + i);
      context.outputs[1][i] = -float(self->nextSample + i);
    }
    self->nextSample += 64;
    ++self->vectorsRun;
  }

  // withRight false: the host passes no buffer for the second channel.
  int run(int frames, bool withRight = true)
  {
    left.assign(static_cast<size_t>(std::max(frames, 1)) + 16, 777.f);
    right.assign(left.size(), 777.f);
    float* outs[2] = {left.data(), withRight ? right.data() : nullptr};
    return adapter.process(nullptr, outs, frames, &context, &countingVector, this);
  }

  AudioContext context{0, 2};
  HostBlockAdapter adapter{0, 2, 16384};
  std::vector<float> left, right;
  uint64_t nextSample = 0;
  int vectorsRun = 0;
  uint64_t played = 0;  // samples handed to the host so far
};

TEST_F(AdapterFixture, BlockSizesRunTheRightVectorsAndLoseNothing)
{
  struct Step
  {
    int frames;
    int vectors;  // expected vectors run (-1: refused)
    size_t kept;  // samples left in the rings afterwards
  };
  const Step steps[] = {
      {64, 1, 0},  {1, 1, 63},      {63, 0, 0},   {100, 2, 28},     {28, 0, 0},
      {0, 0, 0},   {16384, 256, 0}, {100, 2, 28}, {16384, 256, 28}, {16385, -1, 28},
      {36, 1, 56}, {8, 0, 48},      {63, 1, 49},  {1, 0, 48},
  };
  // Blocks far longer than the output rings pass through them in pieces.
  ASSERT_EQ(adapter.outputRings[0].capacity(), HostBlockAdapter::kOutputRingFloats);
  for (const Step& s : steps)
  {
    SCOPED_TRACE(::testing::Message() << "block of " << s.frames);
    const int vectors = run(s.frames);
    EXPECT_EQ(vectors, s.vectors);
    EXPECT_EQ(adapter.heldOutput(0), s.kept);
    EXPECT_EQ(adapter.heldOutput(1), s.kept);
    if (vectors < 0)
    {
      EXPECT_EQ(left[0], 777.f);  // a refused block touches nothing
      continue;
    }
    for (int i = 0; i < s.frames; ++i)
    {
      ASSERT_EQ(left[size_t(i)], float(played + uint64_t(i))) << "sample " << i;
      ASSERT_EQ(right[size_t(i)], -float(played + uint64_t(i)));
    }
    EXPECT_EQ(left[size_t(s.frames)], 777.f);  // nothing written past the block
    played += uint64_t(s.frames);
  }
}

TEST_F(AdapterFixture, AChannelWithoutABufferStaysInStep)
{
  // Blocks of uneven lengths, some without the second channel's buffer:
  // when it comes back, both channels give the same engine samples.
  uint64_t played = 0;
  for (int block = 0; block < 8; ++block)
  {
    const int frames = 37 + 29 * block;
    const bool withRight = block % 3 != 1;
    run(frames, withRight);
    for (int i = 0; i < frames; ++i)
    {
      ASSERT_EQ(left[size_t(i)], float(played + uint64_t(i))) << block << " " << i;
      if (withRight)
      {
        ASSERT_EQ(right[size_t(i)], -float(played + uint64_t(i))) << block << " " << i;
      }
    }
    EXPECT_EQ(adapter.heldOutput(0), adapter.heldOutput(1)) << block;
    played += uint64_t(frames);
  }
}

TEST_F(AdapterFixture, VectorOffsetsCountFromTheFirstVectorOfTheBlock)
{
  // Events are dispatched in the vector whose window holds their offset; the
  // converter sees offsets 0, 64, 128 ... within each host block.
  context.converter.setSampleRate(48000);
  context.converter.setPolyphony(2);
  NoteEvent on;
  on.type = NoteEvent::kNoteOn;
  on.channel = 1;
  on.key = 60;
  on.time = 70;  // second vector of the block
  on.velocity = 1.f;
  context.addInputEvent(on);
  run(128);
  const InputVoice& v = context.converter.voices[1];
  EXPECT_EQ(v.vel[5], 0.f);
  EXPECT_EQ(v.vel[6], 1.f);
  EXPECT_EQ(context.converter.pendingEvents(), 0u);  // used up at the end of the run
}

TEST_F(AdapterFixture, EventsBeyondTheVectorsRunWaitForTheNextRun)
{
  context.converter.setSampleRate(48000);
  context.converter.setPolyphony(2);
  const InputVoice& v = context.converter.voices[1];
  NoteEvent on;
  on.type = NoteEvent::kNoteOn;
  on.channel = 1;
  on.key = 60;
  on.velocity = 1.f;

  // 100 then 28: the 28-sample block runs no vector; its note is not lost but
  // plays in the next run's first vector at its own offset.
  run(100);
  on.time = 10;
  context.addInputEvent(on);
  EXPECT_EQ(run(28), 0);
  EXPECT_EQ(context.converter.pendingEvents(), 1u);
  EXPECT_FALSE(v.isHeld());
  run(64);
  EXPECT_TRUE(v.isHeld());
  EXPECT_EQ(v.vel[9], 0.f);
  EXPECT_EQ(v.vel[10], 1.f);
  EXPECT_EQ(context.converter.pendingEvents(), 0u);

  // 40 kept, then a block of 100 runs one vector: a note off at 70 lands at
  // sample 6 of the next run's first vector.
  run(24);
  ASSERT_EQ(adapter.heldOutput(0), 40u);
  NoteEvent off = on;
  off.type = NoteEvent::kNoteOff;
  off.time = 70;
  context.addInputEvent(off);
  EXPECT_EQ(run(100), 1);
  EXPECT_TRUE(v.isHeld());
  run(64);
  EXPECT_FALSE(v.isHeld());
  EXPECT_EQ(v.vel[5], 1.f);
  EXPECT_EQ(v.vel[6], 0.f);
}

}  // namespace
}  // namespace ko
