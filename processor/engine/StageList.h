#pragma once
// The stages of a voice, listed once in chain order (what a stage provides:
// processor/stages/Stage.h). The voice's state and its parameter record
// derive from every stage of the list; the engine resolves every stage's
// binding table from it; a voice's setSampleRate, reset and wake call every
// stage's through it. A new stage is its own files and a line here, and its
// process call where it runs in the chain (Voice.cpp).
// Header only: the calls run on the thread of the voice call that makes them
// (see Stage.h); bind runs while the engine is built and allocates.

#include <cstdint>
#include <type_traits>

#include "processor/engine/ParamBinding.h"
#include "processor/stages/EnvelopeStage.h"
#include "processor/stages/GateStage.h"
#include "processor/stages/OscillatorStage.h"
#include "processor/stages/OutputStage.h"
#include "processor/stages/PlacementStage.h"
#include "processor/stages/PlaybackStage.h"
#include "processor/stages/PulseStage.h"
#include "processor/stages/ResonatorStage.h"
#include "processor/stages/ScopeStage.h"
#include "processor/stages/SpaceStage.h"

namespace ko
{

// A stage type as a value, for forEach.
template <class Stage>
struct StageTag
{
  using Type = Stage;
};

template <class... Stages>
struct StageList
{
  static_assert((std::is_base_of_v<VoiceStage, Stages> && ...),
                "a stage derives from VoiceStage (processor/stages/Stage.h)");

  // Every stage's state, in the order of the list.
  struct States : Stages...
  {
  };
  // Every stage's parameter record, in the order of the list.
  struct Params : Stages::Params...
  {
  };

  static void setSampleRate(States& states, int sampleRate)
  {
    (static_cast<Stages&>(states).setSampleRate(sampleRate), ...);
  }
  static void reset(States& states) { (static_cast<Stages&>(states).reset(), ...); }
  static void wake(States& states, uint64_t vectors, int sampleRate)
  {
    (static_cast<Stages&>(states).wake(vectors, sampleRate), ...);
  }
  // Every stage's binding table against its part of the record.
  static void bind(ResolvedBindings& bindings, Params& params)
  {
    (bindings.add(Stages::kBindings, static_cast<typename Stages::Params&>(params)), ...);
  }
  // f(StageTag<S>{}) for every stage S, in order.
  template <class F>
  static void forEach(F&& f)
  {
    (f(StageTag<Stages>{}), ...);
  }
};

// One line a stage.
// clang-format off
using VoiceStages = StageList<
    SpaceStage,
    PlaybackStage,
    EnvelopeStage,
    OscillatorStage,
    PulseStage,
    ScopeStage,
    GateStage,
    PlacementStage,
    ResonatorStage,
    OutputStage>;
// clang-format on

}  // namespace ko
