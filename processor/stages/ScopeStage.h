#pragma once
// The scope stage: the voice's scope signal.
// Audio thread; nothing allocates.

#include "processor/engine/ParamBinding.h"
#include "processor/dsp/Glide.h"
#include "processor/dsp/SignalBlock.h"
#include "processor/stages/Stage.h"
#include "processor/stages/StageCommon.h"

namespace ko
{

struct ScopeParams
{
  float scopeLevelP = 0.f;
};

struct ScopeStage : VoiceStage
{
  using Params = ScopeParams;
  static constexpr ParamBinding<ScopeParams> kBindings[] = {
      bindReal("scope/level_p", &ScopeParams::scopeLevelP),
  };

  // Every partial column of the scope matrix holds this signal (sample r of
  // row r is scopeSignal[r] in all 64 columns).
  LinearGlide scopeGlide;
  SignalBlock scopeSignal;

  // The glide is kept.
  void reset() { clearIfNotFinite(scopeGlide); }
  void wake(uint64_t vectors, int) { scopeGlide.skip(vectors); }
};

// Reads destination 11.
void processScope(Voice& v, const VoiceContext& c);

}  // namespace ko
