#pragma once
// The unit of all signal processing: 64 floats, one vector.
// Inside a voice, a control block holds one value per partial (entry p for
// partial p); an audio block holds 64 successive samples.
// Aligned for 128-bit loads; passed and returned by value.

#include <cstddef>

namespace ko
{

constexpr size_t kFloatsPerVector = 64;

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
};

}  // namespace ko
