// The gates stage: how far each partial's gate is open, with the levels of
// the two oscillator banks.

#include "processor/stages/GateStage.h"

#include "processor/engine/Patcher.h"
#include "processor/engine/Voice.h"

#include "processor/dsp/simd/Lanes4.h"
#include "processor/stages/StageLanes.h"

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
using V = simd::Lanes4;
using F = V::F;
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

  // Four followers at a time, their fields turned into lanes and back.
  static_assert(sizeof(GateFollower) == 4 * sizeof(float), "a follower is four floats");
  const F level1 = V::set(g20), level2 = V::set(g21), levelBase = V::set(Lb);
  const F eight = V::set(8.f), zero = V::zero(), one = V::set(1.f), two = V::set(2.f);
  const F most = V::set(0.75f);
  const F shared = V::set(sharedBase), scale = V::set(pitchScale);
  const F attackScale = V::set(1100.f), upperScale = V::set(11.f), lowerScale = V::set(2.2f);
  for (size_t k = 0; k < kFloatsPerVector; k += V::kWidth)
  {
    const F a = V::mul(V::load(&in1[k]), level1);
    const F b = V::mul(V::load(&in2[k]), level2);
    V::store(&in1[k], a);
    V::store(&in2[k], b);
    const F x = stdMax<V>(stdMin<V>(V::add(V::add(a, levelBase), b), eight), zero);
    const F base = lopass ? V::mul(V::load(&v.partialPitchHz[k]), scale) : shared;
    // The smaller of each and 0.75; a NaN gives 0.75.
    F attack = V::min(V::mul(base, attackScale), most);
    F upper = V::min(V::mul(base, upperScale), most);
    F lower = V::min(V::mul(base, lowerScale), most);

    float* f = &v.gateFollowers[k].value;
    F y = V::load(f), r1 = V::load(f + 4), r2 = V::load(f + 8), r3 = V::load(f + 12);
    V::transpose(y, r1, r2, r3);
    const F e = V::sub(x, y);
    const F h = stdMax<V>(stdMin<V>(V::sub(one, V::mul(two, y)), one), zero);
    const F rising = V::add(y, V::mul(e, attack));
    const F falling = V::add(y, V::mul(e, V::add(V::mul(V::sub(lower, upper), h), upper)));
    y = V::select(V::lessEqual(zero, e), rising, falling);
    V::store(&v.partialGates[k], y);
    V::transpose(y, attack, upper, lower);
    V::store(f, y);
    V::store(f + 4, attack);
    V::store(f + 8, upper);
    V::store(f + 12, lower);
  }
}

}  // namespace ko
