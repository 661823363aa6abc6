#pragma once
// The parameters of the pulses: the record the stage reads and its binding table.

#include "processor/ParamBinding.h"
#include "processor/dsp/SignalBlock.h"

namespace ko
{

struct PulseParams
{
  float pulsesHiScale = 0.f;
  float pulsesQuant = 0.f;
  float pulsesNoise = 0.f;
  float pulsesShape = 0.f;
  float pulsesCenter = 0.f;
  float pulsesWidth = 0.f;
  float pulsesProb = 0.f;
  float pulsesShape1 = 0.f;
  float pulsesRhythm1 = 0.f;
  float pulsesAmp1 = 0.f;
  float pulsesShape2 = 0.f;
  float pulsesRhythm2 = 0.f;
  float pulsesAmp2 = 0.f;
  float pulsesLevel1 = 0.f;
  float pulsesLevel2 = 0.f;
  float pulsesNoiseP = 0.f;
  float pulsesRateP = 0.f;
  float pulsesProbP = 0.f;
  float pulsesLevel1P = 0.f;
  float pulsesLevel2P = 0.f;
};

inline constexpr ParamBinding<PulseParams> kPulseBindings[] = {
    bindBlockStart("pulses/hi_scale", &PulseParams::pulsesHiScale),
    bindBlockStart("pulses/quant", &PulseParams::pulsesQuant),
    bindBlockStart("pulses/noise", &PulseParams::pulsesNoise),
    bindReal("pulses/shape", &PulseParams::pulsesShape),
    bindBlockStart("pulses/center", &PulseParams::pulsesCenter),
    bindBlockStart("pulses/width", &PulseParams::pulsesWidth),
    bindBlockStart("pulses/prob", &PulseParams::pulsesProb),
    bindReal("pulses/shape1", &PulseParams::pulsesShape1),
    bindReal("pulses/rhythm1", &PulseParams::pulsesRhythm1),
    bindReal("pulses/amp1", &PulseParams::pulsesAmp1),
    bindReal("pulses/shape2", &PulseParams::pulsesShape2),
    bindReal("pulses/rhythm2", &PulseParams::pulsesRhythm2),
    bindReal("pulses/amp2", &PulseParams::pulsesAmp2),
    bindBlockStart("pulses/level1", &PulseParams::pulsesLevel1),
    bindBlockStart("pulses/level2", &PulseParams::pulsesLevel2),
    bindReal("pulses/noise_p", &PulseParams::pulsesNoiseP),
    bindReal("pulses/rate_p", &PulseParams::pulsesRateP),
    bindReal("pulses/prob_p", &PulseParams::pulsesProbP),
    bindReal("pulses/level1_p", &PulseParams::pulsesLevel1P),
    bindReal("pulses/level2_p", &PulseParams::pulsesLevel2P),
};

}  // namespace ko
