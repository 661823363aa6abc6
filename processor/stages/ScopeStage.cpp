// The scope stage: the voice's scope signal, the scope input at its depth.

#include "processor/stages/ScopeStage.h"

#include "processor/engine/Patcher.h"
#include "processor/engine/Voice.h"

namespace ko
{

void processScope(Voice& v, const VoiceContext& c)
{
  const float g = v.scopeGlide(c.params->scopeLevelP)[0];
  const SignalBlock& in = v.patcherOut[patcher::kScopeIn];
  for (int r = 0; r < kVoicePartials; ++r)
    v.scopeSignal[r] = in[r] * g;
}

}  // namespace ko
