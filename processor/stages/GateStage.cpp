// The gates stage: how far each partial's gate is open, with the levels of
// the two oscillator banks.

#include "processor/stages/GateStage.h"

#include "processor/engine/Patcher.h"
#include "processor/engine/Voice.h"

#include "processor/dsp/simd/Lanes4.h"
#include "processor/stages/GateKernel.h"

#include <algorithm>

namespace ko
{

void GateStage::setSampleRate(int rate)
{
  // Each glide reaches a new target over 0.1 s at the current sample rate.
  for (ScalarGlide& g : gateGlides)
    g.setGlideTime(0.1f, static_cast<float>(rate));
}

void GateStage::reset()
{
  for (ScalarGlide& g : gateGlides)
    g.clear();
  // Closes every partial's gate follower, so it reopens from zero.
  std::fill(std::begin(gateFollowers.value), std::end(gateFollowers.value), 0.f);
}

void GateStage::wake(uint64_t vectors, int)
{
  // Only the glides advance by the vectors that were skipped.
  for (ScalarGlide& g : gateGlides)
    g.skip(vectors);
}

void detail::stepGates(const GateKernelArgs& args, SimdLevel path)
{
  pathForSimdLevel(path, &stepGatesAvx512, &stepGatesAvx2, &stepGatesKernel<simd::Lanes4>)(args);
}

void processGates(Voice& v, const VoiceContext& c)
{
  processGates(v, c, cpuSimdLevel());
}

void processGates(Voice& v, const VoiceContext& c, SimdLevel path)
{
  const VoiceParams& P = *c.params;
  const float Lb = P.gatesLevel;
  // Glides 0 and 1 smooth the two bank levels, and glides 2 and 3 smooth the depths of the two
  // level destinations.
  const float M = v.gateGlides[0](P.gatesModOscIn);
  const float C = v.gateGlides[1](P.gatesCarrierOscIn);
  v.bankLevelSum = C + M;
  v.carrierLevel = C;
  v.modLevel = M;
  const float g20 = v.gateGlides[2](P.gatesLevelP);
  const float g21 = v.gateGlides[3](P.gatesLevel2P);

  const float D = P.gatesDecay;
  const float s = c.inverseSampleRate;
  detail::GateKernelArgs args{};
  args.followers = &v.gateFollowers;
  args.level1 = v.patcherOut[patcher::kGatesLevel].data;
  args.level2 = v.patcherOut[patcher::kGatesLevel2].data;
  args.level1Depth = g20;
  args.level2Depth = g21;
  args.levelBase = Lb;
  args.pitchHz = v.partialPitchHz.data;
  args.lopass = P.gatesLopass > 0.5f;
  // The coefficient base is one vector's duration divided by the decay time; a zero decay gives an
  // infinite base, which the kernel caps at 0.75.
  args.sharedBase = (s * kVectorLength) / D;
  // With the low-pass, the base instead scales with each partial's pitch in Hz.
  args.pitchScale = kVectorLength * s * 0.0022727272f * (1.f / D);
  args.gates = v.partialGates.data;
  detail::stepGates(args, path);
}

}  // namespace ko
