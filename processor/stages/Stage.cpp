#include "processor/stages/Stage.h"

#include <cmath>
#include <limits>

#include "processor/dsp/simd/Lanes4.h"

namespace ko
{

uint32_t zeroNonFinite(SignalBlock& b)
{
  // Looked over four at a time first: almost every block is all finite.
  using V = simd::Lanes4;
  const V::F largest = V::set(std::numeric_limits<float>::max());
  V::F finite = V::allOnes();
  for (size_t i = 0; i < kFloatsPerVector; i += V::kWidth)
    finite = V::bitAnd(finite, V::lessEqual(V::abs(V::load(b.data + i)), largest));
  if (V::mask(finite) == (1 << V::kWidth) - 1)
    return 0;
  uint32_t n = 0;
  for (float& x : b)
    if (!std::isfinite(x))
    {
      x = 0.f;
      ++n;
    }
  return n;
}

void clearIfNotFinite(LinearGlide& g)
{
  if (!std::isfinite(g.getTarget()) || !std::isfinite(g.getCurrent()[63]))
    g.clear();
}

}  // namespace ko
