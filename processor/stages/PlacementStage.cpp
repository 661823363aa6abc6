// The stereo placement: the speaker gains of each partial from its position,
// glided per partial and applied in the stereo mix.

#include "processor/stages/PlacementStage.h"

#include "processor/engine/Voice.h"
#include "processor/dsp/StereoMix.h"
#include "processor/dsp/simd/Lanes4.h"
#include "processor/stages/PlacementKernel.h"

#include <algorithm>
#include <cmath>

namespace ko
{

// A remaining count of -1 marks a glide as idle; the members are zeroed by their initialisers.
PlacementGlides::PlacementGlides()
{
  for (auto& row : remaining)
    std::fill(std::begin(row), std::end(row), -1);
}

// Every glide takes count vectors; inverseCount turns the distance into a per-vector slope.
void PlacementGlides::setGlideTime(float seconds, float sampleRate)
{
  count = glideVectorCount(seconds, sampleRate);
  inverseCount = 1.f / static_cast<float>(count);
}

// Placement glides last 0.01 seconds.
void PlacementStage::setSampleRate(int rate)
{
  placementGlides.setGlideTime(0.01f, static_cast<float>(rate));

  // The four speakers at the corners of a square, sorted by angle.
  const SpacePoint corners[4] = {
      {-1.f, 0.f, 1.f}, {-1.f, 0.f, -1.f}, {1.f, 0.f, -1.f}, {1.f, 0.f, 1.f}};
  SpacePoint dirs[4];
  for (int k = 0; k < 4; ++k)
  {
    const SpacePoint& c = corners[k];
    // The corners lie in the horizontal plane, so len is √2 and each direction becomes, for
    // example, (-0.707, 0, 0.707). The 0.001 floor keeps the division finite.
    const float len = std::max(std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z), 0.001f);
    dirs[k] = {c.x / len, c.y / len, c.z / len};
  }
  // Sorting by atan2(z, x) orders the speakers at -135, -45, 45 and 135 degrees, which is the
  // order the kernel's region masks assume.
  std::sort(dirs, dirs + 4,
            [](const SpacePoint& a, const SpacePoint& b)
            { return std::atan2(a.z, a.x) < std::atan2(b.z, b.x); });
  for (int k = 0; k < 4; ++k)
  {
    speakerDirs[k] = dirs[k];
    speakerAngles[k] = std::atan2(dirs[k].z, dirs[k].x);
  }
}

// Only an entry with a non-finite base, slope or target is reset, so finite glides carry on after
// a reset.
void PlacementStage::reset()
{
  PlacementGlides& g = placementGlides;
  for (int k = 0; k < 4; ++k)
    for (int p = 0; p < kVoicePartials; ++p)
      if (!std::isfinite(g.base[k][p]) || !std::isfinite(g.slope[k][p]) ||
          !std::isfinite(g.target[k][p]))
      {
        // Idle at 0: the next gain glides in from silence.
        g.base[k][p] = g.slope[k][p] = g.target[k][p] = 0.f;
        g.remaining[k][p] = -1;
      }
}

// The AVX-512, AVX2 or four-lane kernel is chosen for the given level and called once.
void detail::stepPlacement(const PlacementKernelArgs& args, SimdLevel path)
{
  pathForSimdLevel(path, &stepPlacementAvx512, &stepPlacementAvx2,
                   &stepPlacementKernel<simd::Lanes4>)(args);
}

namespace
{

// The gains of this vector and the glides' step.
void stepPlacementGains(Voice& v, const VoiceContext& c, const SpacePointArrays& at)
{
  const float theta = c.params->spaceTheta * 0.01745329424738884f;
  v.placementRotation.setAngle(theta);
  // The rotation's m0 and m2 are handed over as cosine and sine.
  const detail::PlacementKernelArgs args{at.x,
                                         at.y,
                                         at.z,
                                         v.placementRotation.m0,
                                         v.placementRotation.m2,
                                         v.speakerDirs,
                                         &v.placementGlides};
  detail::stepPlacement(args, cpuSimdLevel());
}

// Per partial x, y, z and amplitude, four partials at a time.
void writeSpaceDisplay(Voice& v, const SpacePointArrays& at)
{
  using V = simd::Lanes4;
  // Partials are handled four at a time. The transpose turns the four coordinate rows into rows of
  // x, y, z and amplitude, one row per partial.
  const V::F level = V::set(v.bankLevelSum);
  for (int i = 0; i < kVoicePartials; i += V::kWidth)
  {
    const size_t u = static_cast<size_t>(i);
    V::F x = V::load(at.x + i), y = V::load(at.y + i), z = V::load(at.z + i);
    V::F a = V::mul(V::mul(V::load(&v.placementAmps[u]), V::load(&v.partialGates[u])), level);
    V::transpose(x, y, z, a);
    float* d = v.spaceDisplay + 4 * i;
    V::store(d, x);
    V::store(d + 4, y);
    V::store(d + 8, z);
    V::store(d + 12, a);
  }
}

}  // namespace

// This replays the vector step for fixed targets, entry by entry. The loop stops once r goes below
// 0, so each entry needs at most count + 1 steps: with count 32, skipping 1000 vectors runs 33
// steps.
void skipPlacementGlides(PlacementGlides& G, uint64_t vectors)
{
  const int32_t count = G.count;
  for (int k = 0; k < 4; ++k)
    for (int p = 0; p < kVoicePartials; ++p)
    {
      float& base = G.base[k][p];
      float& slope = G.slope[k][p];
      int32_t& r = G.remaining[k][p];
      for (uint64_t i = 0; i < vectors && r >= 0; ++i)
      {
        const float sum = base + slope;
        if (r == 0)
        {
          base = G.target[k][p];
          slope = 0.f;
          r = -1;
        }
        else
        {
          // r equals count only on the first step after a target change, and that is where the
          // slope is set.
          if (r == count)
            slope = (G.target[k][p] - sum) * G.inverseCount;
          base = sum;
          --r;
        }
      }
    }
}

void processStereoPlacement(Voice& v, const VoiceContext& c)
{
  const SpacePointArrays& at = v.spaceOutputs;
  stepPlacementGains(v, c, at);
  const PlacementGlides& G = v.placementGlides;
  mixStereoRamps(G.base, G.slope, v.partialSignals, v.stereoOut[0], v.stereoOut[1]);
  writeSpaceDisplay(v, at);
}

// The gains still step, so the glides stay in time with the parameters; the mix is skipped. When
// clearOutputs is false, the channels keep what was last written.
void stepStereoPlacementSilent(Voice& v, const VoiceContext& c, bool clearOutputs)
{
  const SpacePointArrays& at = v.spaceOutputs;
  stepPlacementGains(v, c, at);
  if (clearOutputs)
    v.stereoOut[0] = v.stereoOut[1] = SignalBlock{};
  writeSpaceDisplay(v, at);
}

}  // namespace ko
