#pragma once
// The frequency of a signal from its rising zero crossings, each placed
// between its two samples by linear interpolation. Any thread; no allocation.

#include <cstddef>
#include <vector>

namespace ko
{
namespace test
{
// Hz at `rate`; 0 with fewer than two rising crossings.
inline double crossingFrequency(const std::vector<float>& x, double rate)
{
  double first = -1.0, last = -1.0;
  int crossings = 0;
  for (std::size_t i = 1; i < x.size(); ++i)
  {
    const double a = x[i - 1], b = x[i];
    if (a < 0.0 && b >= 0.0)
    {
      const double t = static_cast<double>(i - 1) + a / (a - b);
      if (first < 0.0)
        first = t;
      last = t;
      ++crossings;
    }
  }
  return crossings < 2 ? 0.0 : (crossings - 1) * rate / (last - first);
}
}  // namespace test
}  // namespace ko
