#pragma once
// The oscillators stage: per partial, the carrier and modulator frequencies,
// modulation depths, jitter amounts and amplitude for the partial bank.
// Audio thread; nothing allocates (setSampleRate while processing is
// stopped).

#include "processor/engine/ParamBinding.h"
#include "processor/dsp/Glide.h"
#include "processor/dsp/SignalBlock.h"
#include "processor/stages/Stage.h"
#include "processor/stages/StageCommon.h"

namespace ko
{

struct OscillatorParams
{
  float oscOffset = 0.f;
  float oscRatio = 0.f;
  float oscModNoise = 0.f;
  float oscModIndex = 0.f;
  float oscAmp = 0.f;
  float oscPitch = 0.f;
  float oscCarrierNoise = 0.f;
  float oscAmfm = 0.f;
  float oscOffsetP = 0.f;
  float oscRatioP = 0.f;
  float oscModNoiseP = 0.f;
  float oscModIndexP = 0.f;
  float oscAmpP = 0.f;
  float oscPitchP = 0.f;
  float oscCarrierNoiseP = 0.f;
};

struct OscillatorStage : VoiceStage
{
  using Params = OscillatorParams;
  static constexpr ParamBinding<OscillatorParams> kBindings[] = {
      bindBlockStart("osc/offset", &OscillatorParams::oscOffset),
      bindBlockStart("osc/ratio", &OscillatorParams::oscRatio),
      bindBlockStart("osc/mod_noise", &OscillatorParams::oscModNoise),
      bindBlockStart("osc/mod_index", &OscillatorParams::oscModIndex),
      bindBlockStart("osc/amp", &OscillatorParams::oscAmp),
      bindBlockStart("osc/pitch", &OscillatorParams::oscPitch),
      bindBlockStart("osc/carrier_noise", &OscillatorParams::oscCarrierNoise),
      bindReal("osc/amfm", &OscillatorParams::oscAmfm),
      bindReal("osc/offset_p", &OscillatorParams::oscOffsetP),
      bindReal("osc/ratio_p", &OscillatorParams::oscRatioP),
      bindReal("osc/mod_noise_p", &OscillatorParams::oscModNoiseP),
      bindReal("osc/mod_index_p", &OscillatorParams::oscModIndexP),
      bindReal("osc/amp_p", &OscillatorParams::oscAmpP),
      bindReal("osc/pitch_p", &OscillatorParams::oscPitchP),
      bindReal("osc/carrier_noise_p", &OscillatorParams::oscCarrierNoiseP),
  };

  LinearGlide oscDepthGlides[7];
  SignalBlock partialPitchHz;
  SignalBlock placementAmps;

  void setSampleRate(int sampleRate);
  // The depth glides are kept.
  void reset();
  void wake(uint64_t vectors, int sampleRate);
};

// Reads destinations 12 ... 19; fills the partial bank's inputs.
void processOscillators(Voice& v, const VoiceContext& c);

}  // namespace ko
