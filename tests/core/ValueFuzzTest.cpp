// Random trees round-trip through the binary form; random and mutated bytes
// never make the readers read outside their input or allocate beyond a fixed
// multiple of it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "support/CountingAllocator.h"
#include "core/Value.h"
#include "core/ValueTreeBinary.h"

namespace
{
using Bytes = std::vector<uint8_t>;

const char* const kNames[] = {"fz_env", "fz_attack", "fz_osc", "fz_ratio", "fz_a",   "fz_b",
                              "fz_c",   "fz_gui",    "fz_x",   "fz_y",     "fz_name"};
constexpr size_t kNameCount = sizeof(kNames) / sizeof(kNames[0]);

class RandomTrees
{
 public:
  explicit RandomTrees(uint32_t seed) : rng_(seed)
  {
    // Fixed interning order, so the byte forms do not depend on other tests.
    for (const char* n : kNames)
      Symbol s(n);
  }

  int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

  Value randomValue(bool allowInterval)
  {
    switch (below(allowInterval ? 7 : 6))
    {
      case 0:
      {
        // Any bit pattern, NaNs and infinities included.
        const uint32_t bits = uint32_t(rng_());
        float f;
        std::memcpy(&f, &bits, 4);
        return Value(f);
      }
      case 1:
      {
        std::string s(size_t(below(3) == 0 ? below(200) : below(20)), 'a');
        for (char& c : s)
          c = char(below(256));
        return Value(ko::TextFragment(s.data(), s.size()));
      }
      case 2:
      {
        Bytes b(size_t(below(2) ? below(600) : below(8)));
        for (uint8_t& c : b)
          c = uint8_t(below(256));
        return Value(b);
      }
      case 3:
      {
        if (below(8) == 0)
          return Value(Matrix());
        Matrix m(1 + below(9), 1 + below(4), 1 + below(3));
        for (int i = 0; i < m.paddedSize; ++i)
          m.data[i] = 0.f;
        for (int z = 0; z < m.depth; ++z)
          for (int y = 0; y < m.height; ++y)
            for (int x = 0; x < m.width; ++x)
              m(x, y, z) = float(below(1000)) / 7.f;
        return Value(m);
      }
      case 4:
        return Value(uint32_t(rng_()));
      case 5:
        return Value();
      default:
        return Value(ko::Interval{1.f, 2.f});
    }
  }

  ko::Path randomPath()
  {
    ko::Path p;
    const int depth = 1 + below(4);
    for (int i = 0; i < depth; ++i)
      p = ko::Path(p, ko::Path(Symbol(kNames[below(int(kNameCount))])));
    return p;
  }

  std::mt19937& rng() { return rng_; }

 private:
  std::mt19937 rng_;
};

std::string hexOf(const Bytes& b)
{
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < b.size() && i < 64; ++i)
  {
    s += digits[b[i] >> 4];
    s += digits[b[i] & 15];
  }
  return s;
}
}  // namespace

TEST(ValueTreeFuzz, RandomTreesRoundTripToIdenticalBytes)
{
  RandomTrees gen(1234);
  for (int round = 0; round < 300; ++round)
  {
    Tree<Value> tree, withoutIntervals;
    const int nodes = gen.below(25);
    for (int i = 0; i < nodes; ++i)
    {
      const ko::Path p = gen.randomPath();
      const Value v = gen.randomValue(true);
      tree.add(p, v);
      withoutIntervals.add(p, v.getType() == Value::kInterval ? Value() : v);
    }
    const Bytes first = valueTreeToBinary(tree);
    ASSERT_GE(first.size(), 16u);
    const Bytes second = valueTreeToBinary(binaryToValueTree(first));
    // An interval is written as 'U' and comes back undefined, so it drops out.
    EXPECT_EQ(second, valueTreeToBinary(withoutIntervals)) << "round " << round;
    EXPECT_EQ(valueTreeToBinary(binaryToValueTree(second)), second) << "round " << round;
  }
}

TEST(ValueTreeFuzz, RandomAndMutatedBytesAreReadSafely)
{
  RandomTrees gen(99);
  // Nodes of a Tree<Value> are large (a Value keeps a 256-byte blob buffer), and
  // a short path record can name up to 15 new nodes; this bounds what any
  // input may cost, whatever counts and lengths it claims.
  const uint64_t kBytesPerInputByte = 1024;
  const uint64_t kSlack = 16 * 1024;
  uint64_t worstRatioTimes100 = 0;

  auto check = [&](const Bytes& input)
  {
    Bytes exact(input);  // exactly sized: ASan sees any over-read
    ko::test::ThreadAllocationCounter meter;
    {
      const Tree<Value> t = binaryToValueTree(exact.data(), exact.size());
      (void)t;
    }
    const uint64_t used = meter.figures().bytes;
    EXPECT_LE(used, kBytesPerInputByte * exact.size() + kSlack) << hexOf(exact);
    if (!exact.empty())
      worstRatioTimes100 = std::max(worstRatioTimes100, 100 * used / exact.size());

    ko::test::ThreadAllocationCounter valueMeter;
    {
      const Value v = binaryToValue(exact.data(), exact.size());
      (void)v;
    }
    EXPECT_LE(valueMeter.figures().bytes, 8 * exact.size() + 128) << hexOf(exact);
  };

  // Purely random bytes, some with a plausible header.
  for (int i = 0; i < 20000; ++i)
  {
    Bytes b(size_t(gen.below(200)));
    for (uint8_t& c : b)
      c = uint8_t(gen.below(256));
    if (b.size() >= 16 && gen.below(2))
    {
      ko::writeU64LE(b.data(), uint64_t(1 + gen.below(5)));
      ko::writeU64LE(b.data() + 8, b.size());
    }
    check(b);
  }

  // Valid forms with bytes flipped, cut, or lengths and counts replaced.
  for (int i = 0; i < 8000; ++i)
  {
    Tree<Value> tree;
    for (int n = gen.below(8); n > 0; --n)
      tree.add(gen.randomPath(), gen.randomValue(false));
    Bytes b = valueTreeToBinary(tree);
    switch (gen.below(4))
    {
      case 0:
        for (int k = 1 + gen.below(4); k > 0; --k)
          b[size_t(gen.below(int(b.size())))] ^= uint8_t(1 << gen.below(8));
        break;
      case 1:
        b.resize(size_t(gen.below(int(b.size()) + 1)));
        break;
      case 2:
        ko::writeU64LE(b.data(), uint64_t(gen.rng()()) << gen.below(32));
        break;
      default:
        if (b.size() > 20)
        {
          const size_t at = 16 + size_t(gen.below(int(b.size()) - 19));
          ko::writeU32LE(b.data() + at, uint32_t(gen.rng()()));
        }
        break;
    }
    check(b);
  }
  std::cout << "worst allocation per input byte: " << worstRatioTimes100 / 100.0 << std::endl;

  // Claims that a trusting reader would allocate for: nothing is allocated.
  Bytes claims(40, 0);
  ko::writeU64LE(claims.data(), ~uint64_t{0});
  ko::writeU64LE(claims.data() + 8, 40);
  ko::writeU32LE(claims.data() + 16, ko::recordHeader('P', 0));
  ko::writeU32LE(claims.data() + 20, ko::recordHeader('B', 0xFFFFFF));
  const Bytes matrixClaim = {0x4D, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
  ko::test::ThreadAllocationCounter meter;
  EXPECT_TRUE(binaryToValueTree(claims).children.empty());
  EXPECT_EQ(binaryToValue(matrixClaim.data(), matrixClaim.size()).getType(), Value::kUndefined);
  EXPECT_EQ(meter.figures().bytes, 0u);
}
