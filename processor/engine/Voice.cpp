#include "processor/engine/Voice.h"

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
  processPartialBank(*this);
  processStereoPlacement(*this, c);
  return prepareResonators(*this, c, jobs);
}

void Voice::processAfterResonators(const VoiceContext& c)
{
  finishResonators(*this);
  processVoiceOutput(*this, c);
}

}  // namespace ko
