#pragma once
// The resonators: the voice's two channels through resonant filters whose
// cutoff and q follow the parameters and destinations 28 ... 30.
// Audio thread; nothing allocates (setSampleRate while processing is
// stopped).

#include "processor/engine/ParamBinding.h"
#include "processor/dsp/Glide.h"
#include "processor/dsp/Resonator.h"
#include "processor/dsp/SignalBlock.h"
#include "processor/stages/Stage.h"
#include "processor/stages/StageCommon.h"

namespace ko
{

struct ResonatorParams
{
  float resFreq = 0.f;
  float resQ = 0.f;
  float resMode = 0.f;
  float resFreqP = 0.f;
  float resQP = 0.f;
};

struct ResonatorStage : VoiceStage
{
  using Params = ResonatorParams;
  static constexpr ParamBinding<ResonatorParams> kBindings[] = {
      bindBlockStart("res/freq", &ResonatorParams::resFreq),
      bindBlockStart("res/q", &ResonatorParams::resQ),
      bindReal("res/mode", &ResonatorParams::resMode),  // a ResonatorMode
      bindReal("res/freq_p", &ResonatorParams::resFreqP),
      bindReal("res/q_p", &ResonatorParams::resQP),
  };

  LinearGlide resonatorGlides[5];
  ResonatorFilter resonatorFilters[2];
  SignalBlock resonatorLeft;
  SignalBlock resonatorRight;
  SignalBlock resonatorMono;
  // This vector's cutoff and q, set by prepareResonators for the filters.
  SignalBlock resonatorCutoff;
  SignalBlock resonatorQ;

  void setSampleRate(int sampleRate);
  void reset();
  void wake(uint64_t vectors, int sampleRate);
};

// The stage in one call.
void processResonators(Voice& v, const VoiceContext& c);
// The stage in two halves, so that the filters of several voices can run side
// by side: prepareResonators steps the glides and fills the voice's two
// filter jobs (returns the mode, the same for every voice of a vector);
// after ResonatorFilter::processGroup has run the jobs, finishResonators
// completes the stage.
int prepareResonators(Voice& v, const VoiceContext& c, ResonatorJob jobs[2]);
void finishResonators(Voice& v);

}  // namespace ko
