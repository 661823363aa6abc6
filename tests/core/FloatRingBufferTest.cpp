// The ring of floats: its size, wrapping, overfilling, discarding and
// peeking at the newest floats.
#include "core/FloatRingBuffer.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace ko
{
namespace
{

TEST(FloatRingBuffer, SizeIsAPowerOfTwoOfAtLeast64)
{
  EXPECT_EQ(FloatRingBuffer(1).capacity(), 64u);
  EXPECT_EQ(FloatRingBuffer(64).capacity(), 64u);
  EXPECT_EQ(FloatRingBuffer(65).capacity(), 128u);
  EXPECT_EQ(FloatRingBuffer(16384 + 64).capacity(), 32768u);
}

TEST(FloatRingBuffer, WrapsAndKeepsTheNewestWhenOverfilled)
{
  FloatRingBuffer ring(64);
  std::vector<float> in(100);
  std::iota(in.begin(), in.end(), 0.f);

  // Fill and drain across the end of the storage: order is kept.
  ring.write(in.data(), 40);
  std::vector<float> out(100, -1.f);
  EXPECT_EQ(ring.read(out.data(), 30), 30u);
  ring.write(in.data() + 40, 50);  // runs past the end of storage
  EXPECT_EQ(ring.held(), 60u);
  EXPECT_EQ(ring.read(out.data(), 100), 60u);
  for (size_t i = 0; i < 60; ++i)
    EXPECT_EQ(out[i], float(30 + i));
  EXPECT_EQ(ring.held(), 0u);

  // A write that does not fit drops the oldest floats: exactly size remain.
  ring.write(in.data(), 50);
  ring.write(in.data() + 50, 30);
  EXPECT_EQ(ring.held(), 64u);
  EXPECT_EQ(ring.read(out.data(), 100), 64u);
  EXPECT_EQ(out[0], 16.f);
  EXPECT_EQ(out[63], 79.f);

  // A source longer than the ring keeps its last `size` floats.
  ring.write(in.data(), 100);
  EXPECT_EQ(ring.read(out.data(), 100), 64u);
  EXPECT_EQ(out[0], 36.f);
  EXPECT_EQ(out[63], 99.f);
}

TEST(FloatRingBuffer, DiscardDropsTheOldestLikeARead)
{
  FloatRingBuffer ring(64);
  std::vector<float> in(100);
  std::iota(in.begin(), in.end(), 0.f);
  std::vector<float> out(64, -1.f);

  // Across the end of the storage: what follows the dropped floats is read
  // next, in order.
  ring.write(in.data(), 50);
  EXPECT_EQ(ring.discard(45), 45u);
  ring.write(in.data() + 50, 40);
  EXPECT_EQ(ring.discard(20), 20u);
  EXPECT_EQ(ring.held(), 25u);
  EXPECT_EQ(ring.read(out.data(), 64), 25u);
  for (size_t i = 0; i < 25; ++i)
    EXPECT_EQ(out[i], float(65 + i)) << i;

  // More than held drops what there is; an empty ring drops nothing.
  ring.write(in.data(), 10);
  EXPECT_EQ(ring.discard(64), 10u);
  EXPECT_EQ(ring.held(), 0u);
  EXPECT_EQ(ring.discard(1), 0u);
  ring.write(in.data() + 10, 1);
  EXPECT_EQ(ring.read(out.data(), 64), 1u);
  EXPECT_EQ(out[0], 10.f);
}

TEST(FloatRingBuffer, PeekNewestCopiesWithoutConsuming)
{
  FloatRingBuffer ring(128);
  std::vector<float> in(200);
  std::iota(in.begin(), in.end(), 0.f);
  std::vector<float> out(128, -1.f);

  // Fewer held than asked for: nothing copied, nothing consumed.
  ring.write(in.data(), 10);
  EXPECT_FALSE(ring.peekNewest(out.data(), 11));
  EXPECT_EQ(out[0], -1.f);
  EXPECT_TRUE(ring.peekNewest(out.data(), 3));
  EXPECT_EQ(std::vector<float>(out.begin(), out.begin() + 3), (std::vector<float>{7.f, 8.f, 9.f}));
  EXPECT_EQ(ring.held(), 10u);

  // Across the end of the storage, after the oldest were dropped: the newest
  // 128 oldest first, and the indices left alone.
  ring.write(in.data() + 10, 120);
  EXPECT_TRUE(ring.peekNewest(out.data(), 128));
  for (size_t i = 0; i < 128; ++i)
    EXPECT_EQ(out[i], float(2 + i)) << i;
  EXPECT_EQ(ring.held(), 128u);
  std::vector<float> read(128);
  EXPECT_EQ(ring.read(read.data(), 128), 128u);
  EXPECT_EQ(read, out);
}

}  // namespace
}  // namespace ko
