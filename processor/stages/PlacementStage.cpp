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

PlacementGlides::PlacementGlides()
{
  for (auto& row : remaining)
    std::fill(std::begin(row), std::end(row), -1);
}

void PlacementGlides::setGlideTime(float seconds, float sampleRate)
{
  count = glideVectorCount(seconds, sampleRate);
  inverseCount = 1.f / static_cast<float>(count);
}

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
    const float len = std::max(std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z), 0.001f);
    dirs[k] = {c.x / len, c.y / len, c.z / len};
  }
  std::sort(dirs, dirs + 4,
            [](const SpacePoint& a, const SpacePoint& b)
            { return std::atan2(a.z, a.x) < std::atan2(b.z, b.x); });
  for (int k = 0; k < 4; ++k)
  {
    speakerDirs[k] = dirs[k];
    speakerAngles[k] = std::atan2(dirs[k].z, dirs[k].x);
  }
}

void detail::stepPlacement(const PlacementKernelArgs& args, SimdLevel path)
{
  switch (usableSimdLevel(path))
  {
    case SimdLevel::kAvx512:
      stepPlacementAvx512(args);
      break;
    case SimdLevel::kAvx2:
      stepPlacementAvx2(args);
      break;
    default:
      stepPlacementKernel<simd::Lanes4>(args);
      break;
  }
}

namespace
{

// The gains of this vector and the glides' step.
void stepPlacementGains(Voice& v, const VoiceContext& c)
{
  const float theta = c.params->spaceTheta * 0.01745329424738884f;
  v.placementRotation.setAngle(theta);
  alignas(64) float x[kVoicePartials], y[kVoicePartials], z[kVoicePartials];
  for (int i = 0; i < kVoicePartials; ++i)
  {
    x[i] = v.spaceOutputs[i].x;
    y[i] = v.spaceOutputs[i].y;
    z[i] = v.spaceOutputs[i].z;
  }
  const detail::PlacementKernelArgs args{
      x, y, z, v.placementRotation.m0, v.placementRotation.m2, v.speakerDirs, &v.placementGlides};
  detail::stepPlacement(args, cpuSimdLevel());
}

void writeSpaceDisplay(Voice& v)
{
  const float level = v.bankLevelSum;
  for (int i = 0; i < kVoicePartials; ++i)
  {
    v.spaceDisplay[4 * i + 0] = v.spaceOutputs[i].x;
    v.spaceDisplay[4 * i + 1] = v.spaceOutputs[i].y;
    v.spaceDisplay[4 * i + 2] = v.spaceOutputs[i].z;
    v.spaceDisplay[4 * i + 3] = v.placementAmps[i] * v.partialGates[i] * level;
  }
}

}  // namespace

void processStereoPlacement(Voice& v, const VoiceContext& c)
{
  stepPlacementGains(v, c);
  const PlacementGlides& G = v.placementGlides;
  mixStereoRamps(G.base, G.slope, v.partialSignals, v.stereoOut[0], v.stereoOut[1]);
  writeSpaceDisplay(v);
}

void stepStereoPlacementSilent(Voice& v, const VoiceContext& c, bool clearOutputs)
{
  stepPlacementGains(v, c);
  if (clearOutputs)
    v.stereoOut[0] = v.stereoOut[1] = SignalBlock{};
  writeSpaceDisplay(v);
}

}  // namespace ko
