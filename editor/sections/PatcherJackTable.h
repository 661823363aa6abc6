#pragma once
// The patcher's jacks: the widget key of each source and destination, in the
// order of patcher::Source and patcher::Destination, whose numbers are the
// rows and bits of every saved "patcher_matrix". The compiler checks that
// the tables follow the enums. The tables are constants: any thread, no
// allocation; patcherSourceSignal allocates the text it returns.

#include "core/TextFragment.h"
#include "core/TextUtils.h"
#include "processor/engine/Patcher.h"

#include <cstddef>
#include <iterator>

namespace Steinberg
{
namespace Vst
{
namespace ziru
{
struct PatcherSourceJack
{
  ko::patcher::Source source;
  const char* key;
};

struct PatcherDestinationJack
{
  ko::patcher::Destination destination;
  const char* key;
};

// The note sources' keys name the jacks' places, not the note's values: the
// third to fifth jacks carry pressure ("after"), x and y.
inline constexpr PatcherSourceJack kPatcherSourceJacks[] = {
    {ko::patcher::kPitch, "inp-pitch"},
    {ko::patcher::kVelocity, "inp-vel"},
    {ko::patcher::kVoiceIndex, "inp-vox"},
    {ko::patcher::kZ, "inp-x"},
    {ko::patcher::kX, "inp-y"},
    {ko::patcher::kY, "inp-z"},
    {ko::patcher::kMod, "inp-mod"},
    {ko::patcher::kTime, "inp-time"},
    {ko::patcher::kPartialsAmp, "par-amp-out"},
    {ko::patcher::kPartialsFreq, "par-pitch-out"},
    {ko::patcher::kPartialsBandwidth, "par-noise-out"},
    {ko::patcher::kEnvLow, "env-out-lo"},
    {ko::patcher::kEnvAll, "env-out-all"},
    {ko::patcher::kEnvHigh, "env-out-hi"},
    {ko::patcher::kPulse1Low, "env-level1-out-lo"},
    {ko::patcher::kPulse1, "env-level1-out-all"},
    {ko::patcher::kPulse1High, "env-level1-out-hi"},
    {ko::patcher::kPulse2, "env-level2-out"},
};

inline constexpr PatcherDestinationJack kPatcherDestinationJacks[] = {
    {ko::patcher::kPartialsTime, "partials-time_p"},
    {ko::patcher::kPartialsTimeAdd, "partials-plus-t"},
    {ko::patcher::kPartialsTimeExponent, "partials-times-p"},
    {ko::patcher::kPartialsLoopGate, "partials-gate"},
    {ko::patcher::kEnvTrigger, "env-trig"},
    {ko::patcher::kPulsesNoise, "pulses-noise_p"},
    {ko::patcher::kPulsesRate, "pulses-rate_p"},
    {ko::patcher::kPulsesProb, "pulses-prob_p"},
    {ko::patcher::kPulsesTrigger, "pul-trig"},
    {ko::patcher::kPulsesLevel1, "pulses-level1_p"},
    {ko::patcher::kPulsesLevel2, "pulses-level2_p"},
    {ko::patcher::kScopeIn, "scope-level_p"},
    {ko::patcher::kOscOffset, "osc-offset_p"},
    {ko::patcher::kOscRatio, "osc-ratio_p"},
    {ko::patcher::kOscModNoise, "osc-mod_noise_p"},
    {ko::patcher::kOscModIndex, "osc-mod_index_p"},
    {ko::patcher::kOscAmp, "osc-amp_p"},
    {ko::patcher::kOscPitch, "osc-pitch_p"},
    {ko::patcher::kOscPitchAdd, "osc-pitch-add"},
    {ko::patcher::kOscCarrierNoise, "osc-carrier_noise_p"},
    {ko::patcher::kGatesLevel, "gates-level_p"},
    {ko::patcher::kGatesLevel2, "gates-level2_p"},
    {ko::patcher::kSpaceReset, "space-reset"},
    {ko::patcher::kSpaceX, "space-x_p"},
    {ko::patcher::kSpaceSpeed, "space-speed_p"},
    {ko::patcher::kSpaceY, "space-y_p"},
    {ko::patcher::kSpaceNoise, "space-noise_p"},
    {ko::patcher::kSpaceZ, "space-z_p"},
    {ko::patcher::kResCutoff, "res-freq-add"},
    {ko::patcher::kResCutoffMod, "res-freq_p"},
    {ko::patcher::kResQ, "res-q_p"},
    {ko::patcher::kOutAmp, "out-amp_p"},
};

// The signal a source jack shows, as the processor publishes it:
// "patcher_in_" and the source's number counted from 1.
inline ko::TextFragment patcherSourceSignal(ko::patcher::Source source)
{
  return ko::TextFragment("patcher_in_",
                          ko::textUtils::unsignedToText(static_cast<uint32_t>(source) + 1));
}

namespace detail
{
template <typename Jack, typename Number>
constexpr bool inJackOrder(const Jack* jacks, size_t n, Number Jack::*number)
{
  for (size_t i = 0; i < n; ++i)
    if (static_cast<size_t>(jacks[i].*number) != i)
      return false;
  return true;
}
}  // namespace detail

static_assert(std::size(kPatcherSourceJacks) == ko::kPatcherSources, "one jack per source");
static_assert(std::size(kPatcherDestinationJacks) == ko::kPatcherDestinations,
              "one jack per destination");
static_assert(detail::inJackOrder(kPatcherSourceJacks, std::size(kPatcherSourceJacks),
                                  &PatcherSourceJack::source),
              "source jacks in the order of patcher::Source");
static_assert(detail::inJackOrder(kPatcherDestinationJacks, std::size(kPatcherDestinationJacks),
                                  &PatcherDestinationJack::destination),
              "destination jacks in the order of patcher::Destination");
}  // namespace ziru
}  // namespace Vst
}  // namespace Steinberg
