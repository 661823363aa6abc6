// The gates stage: how far each partial's gate is open, with the levels of
// the two oscillator banks.

#include "processor/stages/GateStage.h"

#include "processor/engine/Patcher.h"
#include "processor/engine/Voice.h"

#include <algorithm>

namespace ko
{

void GateStage::setSampleRate(int rate)
{
  for (ScalarGlide& g : gateGlides)
    g.setGlideTime(0.1f, static_cast<float>(rate));
}

void GateStage::reset()
{
  for (ScalarGlide& g : gateGlides)
    g.clear();
  for (GateFollower& f : gateFollowers)
    f.value = 0.f;
}

namespace
{
// The smaller of x and 0.75; a NaN gives 0.75.
inline float coefficient(float x)
{
  return x < 0.75f ? x : 0.75f;
}
}  // namespace

void processGates(Voice& v, const VoiceContext& c)
{
  const VoiceParams& P = *c.params;
  const float Lb = P.gatesLevel;
  const float M = v.gateGlides[0](P.gatesModOscIn);
  const float C = v.gateGlides[1](P.gatesCarrierOscIn);
  v.bankLevelSum = C + M;
  v.carrierLevel = C;
  v.modLevel = M;
  const float g20 = v.gateGlides[2](P.gatesLevelP);
  const float g21 = v.gateGlides[3](P.gatesLevel2P);
  SignalBlock& in1 = v.patcherOut[patcher::kGatesLevel];
  SignalBlock& in2 = v.patcherOut[patcher::kGatesLevel2];

  const float D = P.gatesDecay;
  const float s = c.inverseSampleRate;
  const bool lopass = P.gatesLopass > 0.5f;
  const float sharedBase = (s * kVectorLength) / D;
  const float pitchScale = kVectorLength * s * 0.0022727272f * (1.f / D);

  for (int k = 0; k < kVoicePartials; ++k)
  {
    in1[k] *= g20;
    in2[k] *= g21;
    const float x = std::max(std::min((in1[k] + Lb) + in2[k], 8.f), 0.f);
    const float base = lopass ? v.partialPitchHz[k] * pitchScale : sharedBase;
    GateFollower& f = v.gateFollowers[k];
    f.attack = coefficient(base * 1100.f);
    f.upperDecay = coefficient(base * 11.f);
    f.lowerDecay = coefficient(base * 2.2f);
    float y = f.value;
    const float e = x - y;
    if (e >= 0.f)
    {
      y += e * f.attack;
    }
    else
    {
      const float h = std::max(std::min(1.f - 2.f * y, 1.f), 0.f);
      y += e * ((f.lowerDecay - f.upperDecay) * h + f.upperDecay);
    }
    f.value = y;
    v.partialGates[k] = y;
  }
}

}  // namespace ko
