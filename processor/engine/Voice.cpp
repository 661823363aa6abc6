#include "processor/engine/Voice.h"

#include "core/Numeric.h"

namespace ko
{

Voice::Voice()
{
  // Every glide starts idle with a count of 32 vectors (their own defaults).
}

void Voice::setSampleRate(int rate)
{
  sampleRate = rate;
  playback.setSampleRate(rate);
  SpaceStage::setSampleRate(rate);
  EnvelopeStage::setSampleRate(rate);
  OscillatorStage::setSampleRate(rate);
  PulseStage::setSampleRate(rate);
  GateStage::setSampleRate(rate);
  PlacementStage::setSampleRate(rate);
  ResonatorStage::setSampleRate(rate);
}

void Voice::reset()
{
  playback.reset();
  EnvelopeStage::reset();
  pulses.reset();
  GateStage::reset();
  ResonatorStage::reset();
  resetSpacePositions();
  for (SignalBlock& b : patcherOut)
    b = SignalBlock{};
  asleep = false;
}

// The chain order.
int Voice::processUntilResonators(const VoiceContext& c, ResonatorJob jobs[2])
{
  processSpace(*this, c);
  playback.process(patcherOut, c.partials, c.inverseSampleRate, *c.params);
  processEnvelopes(*this, c);
  processOscillators(*this, c);
  processPulses(*this, c);
  processScope(*this, c);
  processGates(*this, c);
  const bool through = truncateOrZero(c.params->resMode) == kResonatorThrough;
  const float rest = c.dither ? kResonatorDitherFloor : 0.f;
  const float rate = static_cast<float>(c.sampleRate);
  const bool silent = c.skipSilence && partialBankIsSilent(*this) &&
                      (through || (resonatorFilters[0].isQuiet(rest, rate) &&
                                   resonatorFilters[1].isQuiet(rest, rate)));
  if (!silent)
  {
    asleep = false;
    processPartialBank(*this);
    processStereoPlacement(*this, c);
    return prepareResonators(*this, c, jobs);
  }
  const bool first = !asleep;
  asleep = true;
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
