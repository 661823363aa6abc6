#include "processor/engine/Voice.h"

#include <cmath>
#include <cstring>

#include "core/Numeric.h"
#include "processor/dsp/simd/Lanes4.h"
#include "processor/input/InputVoice.h"

namespace ko
{

Voice::Voice()
{
  // Every glide starts idle with a count of 32 vectors (their own defaults).
}

void Voice::setSampleRate(int rate)
{
  sampleRate = rate;
  VoiceStages::setSampleRate(*this, rate);
}

void Voice::reset()
{
  VoiceStages::reset(*this);
  // The partial bank ramps each amplitude from its last target: after a
  // reset the voice starts from silence, not by fading the old partials out
  // once more. Its other ramps glide on; damaged input may have left values
  // in them that are no numbers.
  prevCarrierAmps = SignalBlock{};
  prevModAmps = SignalBlock{};
  for (SignalBlock* b : {&prevCarrierFreqs, &prevModFreqs, &prevAmDepths})
    zeroNonFinite(*b);
  for (float& x : prevCarrierNoise)
    x = std::isfinite(x) ? x : 1.f;
  for (SignalBlock& b : patcherOut)
    b = SignalBlock{};
  asleep = false;
  asleepVectors = 0;
  resting = RestHold::kNone;
  restVectors = 0;
}

namespace
{

// No sample of the note's velocity above 0: no note plays or starts.
bool noteIsQuiet(const InputVoice& in)
{
  if (in.isHeld())
    return false;
  using V = simd::Lanes4;
  V::F zero = V::allOnes();
  for (size_t i = 0; i < kFloatsPerVector; i += V::kWidth)
    zero = V::bitAnd(zero, V::equal(V::load(in.vel.data + i), V::zero()));
  return V::mask(zero) == (1 << V::kWidth) - 1;
}

// A gate below this (-180 dB) is as good as closed.
constexpr float kRestingGate = 1e-9f;

// Sources that read 0 while the note is quiet and the envelopes are idle.
constexpr uint32_t kQuietSources = (1u << patcher::kVelocity) | (1u << patcher::kEnvLow) |
                                   (1u << patcher::kEnvAll) | (1u << patcher::kEnvHigh);

}  // namespace

Voice::RestHold Voice::restHold(const VoiceContext& c, const uint32_t* columns) const
{
  // Asleep for a while first: what settles in the first vectors after a note
  // or a reset (Doppler ramps, glides, smoothers) has settled.
  if (!asleep || asleepVectors < kAsleepBeforeRest || !c.input || !noteIsQuiet(*c.input))
    return RestHold::kNone;
  if (columns[patcher::kEnvTrigger] & ~kQuietSources)
    return RestHold::kNone;
  for (int p = 0; p < kVoicePartials; ++p)
    if (envelopes.stage[p] != PartialEnvelope::kIdle)
      return RestHold::kNone;
  const VoiceParams& P = *c.params;
  // Amplitudes held at zero: the gates may be open, but they must have come
  // to rest (they follow their levels by no closed form).
  if (!(columns[patcher::kOscAmp] & ~kQuietSources) && P.oscAmp == 0.f && gatesStill)
    return RestHold::kAmps;
  if (!((columns[patcher::kGatesLevel] | columns[patcher::kGatesLevel2]) & ~kQuietSources) &&
      P.gatesLevel <= 0.f)
  {
    // The gates fall toward 0 and would reach it only where they vanish
    // below the smallest float: from this far down what they still hold
    // counts for nothing (a new note's gate rises from it).
    for (float g : gateFollowers.value)
      if (!(g >= 0.f && g <= kRestingGate))
        return RestHold::kNone;
    return RestHold::kGates;
  }
  return RestHold::kNone;
}

bool Voice::staysAtRest(const VoiceContext& c) const
{
  if (!c.input || !noteIsQuiet(*c.input))
    return false;
  const VoiceParams& P = *c.params;
  return resting == RestHold::kAmps ? P.oscAmp == 0.f : P.gatesLevel <= 0.f;
}

void Voice::wake()
{
  const uint64_t n = restVectors;
  resting = RestHold::kNone;
  restVectors = 0;
  if (n == 0)
    return;
  VoiceStages::wake(*this, n, sampleRate);
  // The bank draws its noise every vector, heard or not.
  modNoise.skip(n);
  carrierNoise.skip(n);
}

// The chain, in the order of the stage list. It is written out rather than
// derived from the list: each stage reads what the ones before it left in the
// voice, the partial bank runs between the gates and the placement, an
// asleep voice skips the bank and mixes nothing, and the resonators stop
// halfway for the filters of every voice to run side by side.
int Voice::processUntilResonators(const VoiceContext& c, ResonatorJob jobs[2])
{
  processSpace(*this, c);
  processPlayback(*this, c);
  processEnvelopes(*this, c);
  processOscillators(*this, c);
  processPulses(*this, c);
  processScope(*this, c);
  if (asleep)
  {
    // Whether the gates have come to rest, for restHold.
    const GateFollowers before = gateFollowers;
    processGates(*this, c);
    gatesStill = std::memcmp(&before, &gateFollowers, sizeof before) == 0;
  }
  else
  {
    processGates(*this, c);
    gatesStill = false;
  }
  const bool through = truncateOrZero(c.params->resMode) == kResonatorThrough;
  const float rest = c.dither ? kResonatorDitherFloor : 0.f;
  const float rate = static_cast<float>(c.sampleRate);
  const bool silent = c.skipSilence && partialBankIsSilent(*this) &&
                      (through || (resonatorFilters[0].isQuiet(rest, rate) &&
                                   resonatorFilters[1].isQuiet(rest, rate)));
  if (!silent)
  {
    asleep = false;
    asleepVectors = 0;
    processPartialBank(*this);
    processStereoPlacement(*this, c);
    return prepareResonators(*this, c, jobs);
  }
  const bool first = !asleep;
  asleep = true;
  ++asleepVectors;
  skipPartialBank(*this, first);
  stepStereoPlacementSilent(*this, c, first);
  const int mode = prepareResonators(*this, c, jobs);
  if (!through)
  {
    // Fed silence, the filters would only ring with their dither.
    resonatorFilters[0].reset();
    resonatorFilters[1].reset();
  }
  if (first)
    resonatorLeft = resonatorRight = resonatorMono = SignalBlock{};
  return mode;
}

void Voice::processAfterResonators(const VoiceContext& c)
{
  if (!asleep)
    finishResonators(*this);
  processVoiceOutput(*this, c);
}

}  // namespace ko
