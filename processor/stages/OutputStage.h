#pragma once
// The voice output: the voice's gain, glided over the vector, on the
// resonators' channels.
// Audio thread; nothing allocates (setSampleRate while processing is
// stopped).

#include "processor/engine/ParamBinding.h"
#include "processor/dsp/SignalBlock.h"
#include "processor/stages/StageCommon.h"

namespace ko
{

struct OutputParams
{
  float outLevel = 0.f;
  float outAmpP = 0.f;
};

inline constexpr ParamBinding<OutputParams> kOutputBindings[] = {
    bindBlockStart("out/level", &OutputParams::outLevel),
    bindReal("out/amp_p", &OutputParams::outAmpP),
};

struct OutputStage
{
  float lastOutputGain = 0.f;
  SignalBlock outputGainRamp;
  SignalBlock outputLeft;
  SignalBlock outputRight;
};

// Reads destination 31.
void processVoiceOutput(Voice& v, const VoiceContext& c);

}  // namespace ko
