#pragma once
// The voice output: the voice's gain, glided over the vector, on the
// resonators' channels.
// Audio thread; nothing allocates (setSampleRate while processing is
// stopped).

#include "processor/engine/ParamBinding.h"
#include "processor/dsp/SignalBlock.h"
#include "processor/stages/Stage.h"
#include "processor/stages/StageCommon.h"

namespace ko
{

struct OutputParams
{
  float outLevel = 0.f;
  float outAmpP = 0.f;
};

struct OutputStage : VoiceStage
{
  using Params = OutputParams;
  static constexpr ParamBinding<OutputParams> kBindings[] = {
      bindBlockStart("out/level", &OutputParams::outLevel),
      bindReal("out/amp_p", &OutputParams::outAmpP),
  };

  float lastOutputGain = 0.f;
  SignalBlock outputGainRamp;
  SignalBlock outputLeft;
  SignalBlock outputRight;

  // The gain is kept.
  void reset();
};

// Reads destination 31.
void processVoiceOutput(Voice& v, const VoiceContext& c);

}  // namespace ko
