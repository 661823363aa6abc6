#pragma once
// The unit of all signal processing: 64 floats, one vector.
// Inside a voice, a control block holds one value per partial (entry p for
// partial p); an audio block holds 64 successive samples.
// Aligned for 128-bit loads; passed and returned by value.
// A value type: any thread; nothing allocates.

#include <cstddef>

namespace ko
{

constexpr size_t kFloatsPerVector = 64;
// The same length for int loops and sample arithmetic.
constexpr int kSamplesPerVector = static_cast<int>(kFloatsPerVector);
// The length as a float, for arithmetic in samples.
constexpr float kVectorLength = static_cast<float>(kFloatsPerVector);
// 1 / 64: one sample's share of a vector (exact in single precision).
constexpr float kInverseVectorLength = 1.f / static_cast<float>(kFloatsPerVector);

// Where sample i of a vector's straight ramp stands: (i + 1) / 64, so that the
// ramp reaches its end value at the last sample. Exact in single precision.
struct RampFractionTable
{
  alignas(64) float v[kFloatsPerVector];
};
constexpr RampFractionTable makeRampFractions()
{
  RampFractionTable t{};
  for (size_t i = 0; i < kFloatsPerVector; ++i)
    t.v[i] = static_cast<float>(i + 1) * kInverseVectorLength;
  return t;
}
inline constexpr RampFractionTable kRampFractions = makeRampFractions();

struct alignas(16) SignalBlock
{
  float data[kFloatsPerVector] = {};

  float& operator[](size_t i) { return data[i]; }
  const float& operator[](size_t i) const { return data[i]; }
  float* begin() { return data; }
  float* end() { return data + kFloatsPerVector; }
  const float* begin() const { return data; }
  const float* end() const { return data + kFloatsPerVector; }
  static constexpr size_t size() { return kFloatsPerVector; }

  // Every sample set to x.
  void fill(float x)
  {
    for (float& s : data)
      s = x;
  }
  // Every sample multiplied by g.
  void scale(float g)
  {
    for (float& s : data)
      s *= g;
  }
  // The straight ramp from `from` (before sample 0) to `to` (at sample 63):
  // from + (to - from) * (i + 1) / 64.
  void ramp(float from, float to)
  {
    const float d = to - from;
    for (size_t i = 0; i < kFloatsPerVector; ++i)
      data[i] = from + d * kRampFractions.v[i];
  }
  static SignalBlock filled(float x)
  {
    SignalBlock b;
    b.fill(x);
    return b;
  }
};

}  // namespace ko
