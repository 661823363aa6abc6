#pragma once
// The parameters of the envelopes: the record the stage reads and its binding table.

#include "processor/ParamBinding.h"
#include "processor/dsp/SignalBlock.h"

namespace ko
{

struct EnvelopeParams
{
  float envDelay = 0.f;
  float envAttack = 0.f;
  float envDecay = 0.f;
  float envRelease = 0.f;
  float envHiScale = 0.f;
  const SignalBlock* envSustain = nullptr;
  const SignalBlock* envLevel = nullptr;
  float envCurve = 0.f;
  float envScale = 0.f;
  float envToZero = 0.f;
  float envXVel = 0.f;
};

inline constexpr ParamBinding<EnvelopeParams> kEnvelopeBindings[] = {
    bindBlockStart("env/delay", &EnvelopeParams::envDelay),
    bindBlockStart("env/attack", &EnvelopeParams::envAttack),
    bindBlockStart("env/decay", &EnvelopeParams::envDecay),
    bindBlockStart("env/release", &EnvelopeParams::envRelease),
    bindBlockStart("env/hi_scale", &EnvelopeParams::envHiScale),
    bindBlock("env/sustain", &EnvelopeParams::envSustain),
    bindBlock("env/level", &EnvelopeParams::envLevel),
    bindReal("env/curve", &EnvelopeParams::envCurve),
    bindReal("env/scale", &EnvelopeParams::envScale),
    bindReal("env/to_zero", &EnvelopeParams::envToZero),
    bindReal("env/x_vel", &EnvelopeParams::envXVel),
};

}  // namespace ko
