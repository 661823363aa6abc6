/*
 * Engine turns the converter's note signals and the parameter tree into one stereo vector of 64
 * samples for each call to processVector. The constructor resolves every parameter path once into
 * the Refs pointers. Plain values come from realValues. Modulated values are blocks in
 * namedBlocks, which ParamModulator::processAll writes at the start of each vector. Each vector
 * handles any pending clear or space reset, applies the input settings and installs a waiting
 * partials set. It then runs the modulators and the pulse clock and samples the parameters into
 * voiceParams. After that each voice runs its patcher and the start of its chain, all resonators
 * run as one group, and each chain is finished and mixed with reverb, clip, gain glide and an
 * optional fade. Partials sets pass between setPendingPartials/collectRetired and
 * _installPendingPartials through atomic pointers and the retired slots.
 */
#include "processor/Engine.h"

#include "processor/AudioContext.h"
#include "processor/dsp/SoftClip.h"

#include "core/Value.h"
#include "params/ParameterDescription.h"
#include "params/ParameterList.h"
#include "params/ParameterTree.h"
#include "partials/ZiruPartials.h"

#include <algorithm>
#include <cmath>

namespace ko
{

namespace
{

inline int toInt(float f)
{
  // The range test keeps the cast defined: NaN and values beyond int's range fail it and give 0.
  // Otherwise this truncates toward zero, so 3.9 gives 3 and -2.5 gives -2.
  return f > -2147483648.f && f < 2147483648.f ? static_cast<int>(f) : 0;
}

// Always in [0, 1), also for negatives: frac(-0.25) is 0.75.
inline float frac(float y)
{
  return y - std::floor(y);
}

// A whole number nearest y, halves away from zero.
inline float near(float y)
{
  // For example, 2.5 gives 3 and -2.5 gives -3.
  return std::round(y);
}

// Zeroes samples that are not finite numbers; returns how many there were.
inline uint32_t zeroNonFinite(SignalBlock& b)
{
  uint32_t n = 0;
  for (float& x : b)
    if (!std::isfinite(x))
    {
      x = 0.f;
      ++n;
    }
  return n;
}

// A glide that holds a value that is no number starts again from 0.
inline void clearIfNotFinite(LinearGlide& g)
{
  // Only the target and the last of the 64 current values are checked.
  if (!std::isfinite(g.getTarget()) || !std::isfinite(g.getCurrent()[63]))
    g.clear();
}

}  // namespace

// The constructor takes every pointer into params and namedBlocks once, so the audio path never
// looks a path up.
Engine::Engine(ParameterTree& p) : params(p)
{
  // All rows at 0 mean that no source feeds any patcher destination.
  for (auto& r : patcherRows)
    r.store(0, std::memory_order_relaxed);
  for (auto& r : retired)
    r.store(nullptr, std::memory_order_relaxed);
  // Source 7 is the note's time column in runPatcher; it stays silent until a partials set is
  // installed, which sets its gain to 1/duration.
  std::fill(std::begin(patcherSourceGains), std::end(patcherSourceGains), 1.f);
  patcherSourceGains[7] = 0.f;
  std::fill(std::begin(patcherDestGains), std::end(patcherDestGains), 1.f);
  // This lets applyInputSettings copy up to kMaxEvents queued events without growing the vector on
  // the audio thread.
  keptEvents.reserve(NoteConverter::kMaxEvents);

  // The modulated parameters are those in the "utils_compatible" group, one ParamModulator each.
  ParameterDescriptionList descriptions;
  buildParameterDescriptions(descriptions);
  const std::vector<Path> modulated =
      getParamNamesInGroup(descriptions, Symbol("utils_compatible"));
  modulators.reserve(modulated.size());
  for (const Path& name : modulated)
    modulators.emplace_back(name);
  // All nodes exist before any pointer into the tree is taken.
  for (const Path& name : modulated)
    namedBlocks.findOrAddNode(name);
  // modulatorBlocks[i] is the block that modulators[i] writes, in the same order, which the jump
  // in processVector relies on.
  modulatorBlocks.reserve(modulated.size());
  for (const Path& name : modulated)
    modulatorBlocks.push_back(&namedBlocks.findOrAddNode(name).value);

  // _realRef may give null for a path the tree lacks, and _real then reads it as 0. Block refs are
  // dereferenced directly and are never null.
  Refs& r = refs;
  r.inputVoices = _realRef("input/voices");
  r.pulsesSync = _realRef("pulses/sync");
  r.inputBend = _realRef("input/bend");
  r.inputModNum = _realRef("input/mod_num");
  r.inputMpeBendRange = _realRef("input/mpe_bend_range");
  r.inputGlide = _realRef("input/glide");
  r.inputDrift = _realRef("input/drift");
  r.inputUnison = _realRef("input/unison");
  r.spaceReverb = _realRef("space/reverb");
  r.outClip = _realRef("out/clip");
  r.pulsesRate = _blockRef("pulses/rate");
  r.pulsesRatio = _blockRef("pulses/ratio");
  r.pulsesCenter = _blockRef("pulses/center");
  r.pulsesWidth = _blockRef("pulses/width");
  r.spaceTheta = _blockRef("space/theta");

  r.partialsTime = _blockRef("partials/time");
  r.partialsSlew = _blockRef("partials/slew");
  r.partialsTilt = _blockRef("partials/tilt");
  r.partialsShape = _blockRef("partials/shape");
  r.partialsLoop = _realRef("partials/loop");
  r.partialsLoopStart = _realRef("partials/loop_start");
  r.partialsLoopEnd = _realRef("partials/loop_end");
  r.partialsTimeP = _realRef("partials/time_p");

  r.envDelay = _blockRef("env/delay");
  r.envAttack = _blockRef("env/attack");
  r.envDecay = _blockRef("env/decay");
  r.envRelease = _blockRef("env/release");
  r.envHiScale = _blockRef("env/hi_scale");
  r.envSustain = _blockRef("env/sustain");
  r.envLevel = _blockRef("env/level");
  r.envCurve = _realRef("env/curve");
  r.envScale = _realRef("env/scale");
  r.envToZero = _realRef("env/to_zero");
  r.envXVel = _realRef("env/x_vel");

  r.oscOffset = _blockRef("osc/offset");
  r.oscRatio = _blockRef("osc/ratio");
  r.oscModNoise = _blockRef("osc/mod_noise");
  r.oscModIndex = _blockRef("osc/mod_index");
  r.oscAmp = _blockRef("osc/amp");
  r.oscPitch = _blockRef("osc/pitch");
  r.oscCarrierNoise = _blockRef("osc/carrier_noise");
  r.oscAmfm = _realRef("osc/amfm");
  // These follow the order of the seven osc block refs above, so oscDepths[i] belongs to the i-th
  // of them.
  const char* depthNames[7] = {"osc/offset_p",       "osc/ratio_p", "osc/mod_noise_p",
                               "osc/mod_index_p",    "osc/amp_p",   "osc/pitch_p",
                               "osc/carrier_noise_p"};
  for (int i = 0; i < 7; ++i)
    r.oscDepths[i] = _realRef(depthNames[i]);

  r.pulsesHiScale = _blockRef("pulses/hi_scale");
  r.pulsesQuant = _blockRef("pulses/quant");
  r.pulsesNoise = _blockRef("pulses/noise");
  r.pulsesProb = _blockRef("pulses/prob");
  r.pulsesLevel1 = _blockRef("pulses/level1");
  r.pulsesLevel2 = _blockRef("pulses/level2");
  r.pulsesShape = _realRef("pulses/shape");
  r.pulsesShape1 = _realRef("pulses/shape1");
  r.pulsesRhythm1 = _realRef("pulses/rhythm1");
  r.pulsesAmp1 = _realRef("pulses/amp1");
  r.pulsesShape2 = _realRef("pulses/shape2");
  r.pulsesRhythm2 = _realRef("pulses/rhythm2");
  r.pulsesAmp2 = _realRef("pulses/amp2");
  r.pulsesNoiseP = _realRef("pulses/noise_p");
  r.pulsesRateP = _realRef("pulses/rate_p");
  r.pulsesProbP = _realRef("pulses/prob_p");
  r.pulsesLevel1P = _realRef("pulses/level1_p");
  r.pulsesLevel2P = _realRef("pulses/level2_p");
  r.scopeLevelP = _realRef("scope/level_p");

  r.gatesLevel = _blockRef("gates/level");
  r.gatesDecay = _blockRef("gates/decay");
  r.gatesModOscIn = _realRef("gates/mod_osc_in");
  r.gatesCarrierOscIn = _realRef("gates/carrier_osc_in");
  r.gatesLevelP = _realRef("gates/level_p");
  r.gatesLevel2P = _realRef("gates/level2_p");
  r.gatesLopass = _realRef("gates/lopass");

  r.spaceSpeed = _blockRef("space/speed");
  r.spaceNoise = _blockRef("space/noise");
  r.spaceX = _blockRef("space/x");
  r.spaceY = _blockRef("space/y");
  r.spaceZ = _blockRef("space/z");
  r.spaceFieldTheta = _blockRef("space/field_theta");
  r.spaceHomeScale = _blockRef("space/home_scale");
  r.spaceXP = _realRef("space/x_p");
  r.spaceYP = _realRef("space/y_p");
  r.spaceZP = _realRef("space/z_p");
  r.spaceSpeedP = _realRef("space/speed_p");
  r.spaceNoiseP = _realRef("space/noise_p");
  r.spaceHome = _realRef("space/home");
  r.spaceField = _realRef("space/field");
  r.spaceFar = _realRef("space/far");
  r.spacePlane = _realRef("space/plane");

  r.resFreq = _blockRef("res/freq");
  r.resQ = _blockRef("res/q");
  r.resMode = _realRef("res/mode");
  r.resFreqP = _realRef("res/freq_p");
  r.resQP = _realRef("res/q_p");
  r.outLevel = _blockRef("out/level");
  r.outAmpP = _realRef("out/amp_p");

  // A stored matrix that is not a valid 128-byte blob leaves every row at 0, so every patcher
  // destination is zero.
  setPatcherMatrix(params.getRealValue(Path("patcher_matrix")));
  // The sustain and level go to the voices as whole blocks, not as one sample like the other block
  // parameters.
  voiceParams.envSustain = r.envSustain;
  voiceParams.envLevel = r.envLevel;
}

Engine::~Engine()
{
  // This frees a set still waiting, the set in play and any sets left in retired slots.
  delete pendingPartials.exchange(nullptr);
  delete currentPartials.exchange(nullptr);
  collectRetired();
}

const Value* Engine::_realRef(const char* path)
{
  return params.realValues.getValuePtr(Path(path));
}

const SignalBlock* Engine::_blockRef(const char* path)
{
  // A path no modulator writes stays a block of zeros.
  return &namedBlocks.findOrAddNode(Path(path)).value;
}

float Engine::_real(const Value* v) const
{
  return v ? v->getFloatValue() : 0.f;
}

void Engine::setSampleRate(int rate)
{
  // A rate of zero or below falls back to 44100.
  sampleRate = rate > 0 ? rate : 44100;
  inverseSampleRate = 1.f / static_cast<float>(sampleRate);
  for (Voice& v : voices)
    v.setSampleRate(sampleRate);
  reverb.setup(sampleRate);
  // The output gain glide lasts sampleRate/128 samples, at least 1: for example 375 samples at
  // 48000.
  outputGainGlide.setCount(
      std::max(1, static_cast<int>(static_cast<float>(sampleRate) * 0.0078125f)));
}

void Engine::resetVoicesAndReverb()
{
  for (Voice& v : voices)
  {
    v.reset();
    // State a voice keeps across resets (ramps, glides, placement gains):
    // damaged input may have left values in it that are no numbers, which
    // would keep the voice silent for good.
    for (SignalBlock* b :
         {&v.prevCarrierFreqs, &v.prevCarrierAmps, &v.prevModAmps, &v.prevAmDepths})
      zeroNonFinite(*b);
    // Carrier noise recovers to 1 rather than 0.
    for (float& x : v.prevCarrierNoise)
      x = std::isfinite(x) ? x : 1.f;
    clearIfNotFinite(v.playback.timeGlide);
    clearIfNotFinite(v.scopeGlide);
    for (LinearGlide& g : v.oscDepthGlides)
      clearIfNotFinite(g);
    for (LinearGlide& g : v.spaceDepthGlides)
      clearIfNotFinite(g);
    PlacementGlides& placement = v.placementGlides;
    // Four placement rows for each partial; only entries holding a non-finite value are reset.
    for (int k = 0; k < 4; ++k)
      for (int p = 0; p < kVoicePartials; ++p)
        if (!std::isfinite(placement.base[k][p]) || !std::isfinite(placement.slope[k][p]) ||
            !std::isfinite(placement.target[k][p]))
        {
          // Idle at 0: the next gain glides in from silence.
          placement.base[k][p] = placement.slope[k][p] = placement.target[k][p] = 0.f;
          placement.remaining[k][p] = -1;
        }
    for (SpacePoint& q : v.spacePrevOutputs)
      if (!std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z))
        q = SpacePoint{};
    if (!std::isfinite(v.lastOutputGain))
      v.lastOutputGain = 0.f;
  }
  reverb.reset();
  // A phase of -1 makes _runPulseClock resync to the host tempo on its next synced vector.
  if (!std::isfinite(pulseClockPhase) || !std::isfinite(pulseLastTempoPhase))
  {
    pulseClockPhase = -1.f;
    pulseLastTempoPhase = 0.f;
  }
}

void Engine::applyInputSettings(NoteConverter& converter)
{
  // The voice count is truncated and clamped to [1, kEngineVoices]: 3.7 gives 3, and 0 or NaN
  // gives 1.
  const float requested = _real(refs.inputVoices);
  const int m = std::max(1, std::min(toInt(requested), kEngineVoices));
  if (m != converter.getPolyphony())
  {
    // The new voice count frees every voice; events already queued for this
    // block still play, on the new voices.
    keptEvents.assign(converter.events.begin(), converter.events.end());
    converter.setPolyphony(m);
    converter.events.assign(keptEvents.begin(), keptEvents.end());
  }
  // The note's vox source is scaled by the voice count, for example 0.25 with 4 voices.
  patcherSourceGains[2] = 1.f / static_cast<float>(m);

  converter.setBendRange(_real(refs.inputBend));
  converter.modController = toInt(_real(refs.inputModNum));
  converter.setMpeBendRange(_real(refs.inputMpeBendRange));
  // The glide setting is scaled by 1/1000 before it reaches the converter, so 250 becomes 0.25.
  converter.setGlideTime(_real(refs.inputGlide) * 0.001f);
  converter.setDriftAmount(_real(refs.inputDrift));
  converter.setUnison(_real(refs.inputUnison) != 0.f);
}

void Engine::_resetAll(AudioContext& context)
{
  resetVoicesAndReverb();
  // The partial bank ramps each amplitude from its last target: after a
  // reset inside a running stream the next vector must start from silence,
  // not fade the old partials out once more.
  for (Voice& v : voices)
  {
    v.prevCarrierAmps = SignalBlock{};
    v.prevModAmps = SignalBlock{};
  }
  // This also clears the context's own state, so that note signals start fresh.
  context.clear();
}

bool Engine::partialsArePlayable(const ZiruPartials& set)
{
  // A set is playable when its duration (the end of timeRange) is positive and finite and at least
  // one partial has frames. NaN fails the > test.
  const float duration = set.timeRange.second;
  if (!(duration > 0.f) || !std::isfinite(duration))
    return false;
  for (const ZiruPartial& p : set.partials)
    if (p.frameCount() > 0)
      return true;
  return false;
}

bool Engine::setPendingPartials(std::unique_ptr<ZiruPartials> set)
{
  // Sets that the audio thread has parked in retired slots are freed here first.
  collectRetired();
  if (!set || !partialsArePlayable(*set))
    return false;
  // Flags: the first partial's is set; each later one keeps the flag of the
  // one before when both start at the same frequency (a partial without
  // frames, or a NaN, counts as the same) and turns it over otherwise.
  std::vector<ZiruPartial>& ps = set->partials;
  for (size_t i = 0; i < ps.size(); ++i)
  {
    if (i == 0)
    {
      ps[i].flag = true;
      continue;
    }
    // For example, start frequencies 100, 100, 200, NaN give the flags true, true, false, false.
    const bool bothHaveFrames = ps[i].frameCount() > 0 && ps[i - 1].frameCount() > 0;
    const bool differ =
        bothHaveFrames && (ps[i].freq[0] < ps[i - 1].freq[0] || ps[i].freq[0] > ps[i - 1].freq[0]);
    ps[i].flag = differ ? !ps[i - 1].flag : ps[i - 1].flag;
  }
  // A set that was still waiting and never installed is replaced and freed here.
  delete pendingPartials.exchange(set.release(), std::memory_order_acq_rel);
  return true;
}

// Each slot is swapped to null before its set is deleted, so that _installPendingPartials can
// reuse the slot.
void Engine::collectRetired()
{
  for (auto& slot : retired)
    delete slot.exchange(nullptr, std::memory_order_acq_rel);
}

bool Engine::setPatcherMatrix(const Value& blob)
{
  // Only a blob of exactly 128 bytes is accepted; anything else leaves the rows as they were and
  // returns false.
  if (blob.getType() != Value::kBlob || blob.getBlobSize() != 128 || !blob.getBlobData())
    return false;
  const uint8_t* b = blob.getBlobData();
  for (int i = 0; i < 32; ++i)
  {
    // The blob holds 32 little-endian words, and bit j of row i links source i to destination j.
    // The bytes 05 00 00 00 give row 0 the bits 0 and 2.
    const uint32_t w =
        static_cast<uint32_t>(b[4 * i]) | (static_cast<uint32_t>(b[4 * i + 1]) << 8) |
        (static_cast<uint32_t>(b[4 * i + 2]) << 16) | (static_cast<uint32_t>(b[4 * i + 3]) << 24);
    patcherRows[i].store(w, std::memory_order_relaxed);
  }
  return true;
}

void Engine::_installPendingPartials()
{
  // A cheap acquire load lets the usual vector with nothing waiting return at once.
  if (!pendingPartials.load(std::memory_order_acquire))
    return;
  // The set in play goes to a free retired slot for the main thread to free;
  // with none free the new set waits for a later vector.
  ZiruPartials* old = currentPartials.load(std::memory_order_relaxed);
  int slot = -1;
  if (old)
  {
    for (int i = 0; i < kRetiredSlots && slot < 0; ++i)
      if (!retired[i].load(std::memory_order_acquire))
        slot = i;
    // With every retired slot full the set keeps waiting in pendingPartials, and the old set stays
    // in play.
    if (slot < 0)
      return;
  }
  // The pointer is taken with an exchange, so a set that setPendingPartials swaps in meanwhile is
  // either taken here or freed there, never both.
  ZiruPartials* set = pendingPartials.exchange(nullptr, std::memory_order_acq_rel);
  if (!set)
    return;
  if (old)
    retired[slot].store(old, std::memory_order_release);
  currentPartials.store(set, std::memory_order_release);
  const float duration = set->timeRange.second;
  // The time column is scaled to the set's length: a 4 s set gives the gain 0.25.
  patcherSourceGains[7] = duration > 0.f && std::isfinite(duration) ? 1.f / duration : 0.f;
  // Every voice restarts playback at frame 0 with no loop offset, since old frame indices may not
  // fit the new set.
  for (Voice& v : voices)
  {
    std::fill(std::begin(v.playback.frameIndex), std::end(v.playback.frameIndex), 0u);
    std::fill(std::begin(v.playback.loopOffset), std::end(v.playback.loopOffset), 0.f);
  }
}

// Modulated blocks are sampled at index 0 only, so each such parameter holds one value for the
// whole vector.
void Engine::_readParams()
{
  const Refs& r = refs;
  VoiceParams& P = voiceParams;
  P.partialsTime = (*r.partialsTime)[0];
  P.partialsSlew = (*r.partialsSlew)[0];
  P.partialsTilt = (*r.partialsTilt)[0];
  P.partialsShape = (*r.partialsShape)[0];
  P.partialsLoop = _real(r.partialsLoop);
  P.partialsLoopStart = _real(r.partialsLoopStart);
  P.partialsLoopEnd = _real(r.partialsLoopEnd);
  P.partialsTimeP = _real(r.partialsTimeP);

  P.envDelay = (*r.envDelay)[0];
  P.envAttack = (*r.envAttack)[0];
  P.envDecay = (*r.envDecay)[0];
  P.envRelease = (*r.envRelease)[0];
  P.envHiScale = (*r.envHiScale)[0];
  P.envSustain = r.envSustain;
  P.envLevel = r.envLevel;
  P.envCurve = _real(r.envCurve);
  P.envScale = _real(r.envScale);
  P.envToZero = _real(r.envToZero);
  P.envXVel = _real(r.envXVel);

  P.oscOffset = (*r.oscOffset)[0];
  P.oscRatio = (*r.oscRatio)[0];
  P.oscModNoise = (*r.oscModNoise)[0];
  P.oscModIndex = (*r.oscModIndex)[0];
  P.oscAmp = (*r.oscAmp)[0];
  P.oscPitch = (*r.oscPitch)[0];
  P.oscCarrierNoise = (*r.oscCarrierNoise)[0];
  P.oscAmfm = _real(r.oscAmfm);
  for (int i = 0; i < 7; ++i)
    P.oscDepths[i] = _real(r.oscDepths[i]);

  P.pulsesHiScale = (*r.pulsesHiScale)[0];
  P.pulsesQuant = (*r.pulsesQuant)[0];
  P.pulsesNoise = (*r.pulsesNoise)[0];
  P.pulsesShape = _real(r.pulsesShape);
  P.pulsesCenter = (*r.pulsesCenter)[0];
  P.pulsesWidth = (*r.pulsesWidth)[0];
  P.pulsesProb = (*r.pulsesProb)[0];
  P.pulsesShape1 = _real(r.pulsesShape1);
  P.pulsesRhythm1 = _real(r.pulsesRhythm1);
  P.pulsesAmp1 = _real(r.pulsesAmp1);
  P.pulsesShape2 = _real(r.pulsesShape2);
  P.pulsesRhythm2 = _real(r.pulsesRhythm2);
  P.pulsesAmp2 = _real(r.pulsesAmp2);
  P.pulsesLevel1 = (*r.pulsesLevel1)[0];
  P.pulsesLevel2 = (*r.pulsesLevel2)[0];
  P.pulsesNoiseP = _real(r.pulsesNoiseP);
  P.pulsesRateP = _real(r.pulsesRateP);
  P.pulsesProbP = _real(r.pulsesProbP);
  P.pulsesLevel1P = _real(r.pulsesLevel1P);
  P.pulsesLevel2P = _real(r.pulsesLevel2P);
  P.scopeLevelP = _real(r.scopeLevelP);

  P.gatesLevel = (*r.gatesLevel)[0];
  P.gatesModOscIn = _real(r.gatesModOscIn);
  P.gatesCarrierOscIn = _real(r.gatesCarrierOscIn);
  P.gatesLevelP = _real(r.gatesLevelP);
  P.gatesLevel2P = _real(r.gatesLevel2P);
  P.gatesLopass = _real(r.gatesLopass);
  P.gatesDecay = (*r.gatesDecay)[0];

  P.spaceSpeed = (*r.spaceSpeed)[0];
  P.spaceNoise = (*r.spaceNoise)[0];
  P.spaceX = (*r.spaceX)[0];
  P.spaceY = (*r.spaceY)[0];
  P.spaceZ = (*r.spaceZ)[0];
  P.spaceFieldTheta = (*r.spaceFieldTheta)[0];
  P.spaceHomeScale = (*r.spaceHomeScale)[0];
  P.spaceXP = _real(r.spaceXP);
  P.spaceYP = _real(r.spaceYP);
  P.spaceZP = _real(r.spaceZP);
  P.spaceSpeedP = _real(r.spaceSpeedP);
  P.spaceNoiseP = _real(r.spaceNoiseP);
  P.spaceHome = _real(r.spaceHome);
  P.spaceField = _real(r.spaceField);
  P.spaceFar = _real(r.spaceFar);
  P.spacePlane = _real(r.spacePlane);
  P.spaceTheta = (*r.spaceTheta)[0];

  P.resFreq = (*r.resFreq)[0];
  P.resQ = (*r.resQ)[0];
  P.resMode = _real(r.resMode);
  P.resFreqP = _real(r.resFreqP);
  P.resQP = _real(r.resQP);
  P.outLevel = (*r.outLevel)[0];
  P.outAmpP = _real(r.outAmpP);
}

void Engine::_runPulseClock(const SignalBlock& tempo)
{
  // There are three modes. Sync off runs free at R per minute. A tempo phasor starting at -1 stops
  // the clock. Otherwise the clock follows the tempo phase scaled by the ratio Q.
  const float S = _real(refs.pulsesSync);
  const float R = (*refs.pulsesRate)[0];
  const float Q = (*refs.pulsesRatio)[0];
  const float p0 = tempo[0];
  const float p1 = tempo[1];
  previousPulseClock = pulseClock;
  if (S == 0.f)
  {
    SignalBlock c;
    // The step per sample is R/60/sampleRate: R = 120 at 48000 gives 1/24000, that is two cycles a
    // second.
    const float inc = R * (1.f / 60.f) * inverseSampleRate;
    for (float& x : c)
      x = inc;
    pulseClock = pulsePhasor(c);
  }
  else if (p0 == -1.f)
  {
    // The phase is marked for resync, so the clock rejoins the tempo when it returns.
    pulseClock = SignalBlock{};
    pulseClockPhase = -1.f;
  }
  else
  {
    float d, x;
    if (pulseClockPhase <= -1.f)
    {
      // On the first synced vector the step comes from the first two tempo samples, and the phase
      // starts at the fraction of Q·p0.
      d = p1 - p0;
      pulseLastTempoPhase = p0 - 64.f * d;
      x = std::fmod(Q * p0, 1.f);
    }
    else
    {
      // On later vectors the step is the tempo phase moved since the last vector over 64 samples,
      // with wrapping. For example, a move from 0.98 to 0.02 gives d = 0.04 and a step of
      // 0.000625.
      d = p0 - pulseLastTempoPhase;
      if (d < 0.f)
        d += 1.f;
      d *= 0.015625f;
      pulseLastTempoPhase = p0;
      x = pulseClockPhase;
    }
    float k = d * Q;
    const float invQ = 1.f / Q;
    // When Q or 1/Q is within 0.001 of a whole number, the phase is pulled toward its whole-number
    // relation with the tempo at 4·(round(e)−e)/sampleRate per sample.
    if (std::fabs(Q - near(Q)) < 0.001f || std::fabs(invQ - near(invQ)) < 0.001f)
    {
      const float e = Q >= 1.f ? x - frac(Q * p0) : frac(x / Q) - p0;
      // The clamp keeps the step in [k/2, 2k] for a positive k, so the correction never makes the
      // clock run backwards. For example, e = 0.05 at 48000 gives a corr of about −4.2e-6.
      float corr = 4.f * (near(e) - e) * inverseSampleRate;
      if (corr < -0.5f * k)
        corr = -0.5f * k;
      else
        corr = std::min(k, corr);
      k += corr;
    }
    if (!std::isfinite(x))
      x = 0.f;
    for (int i = 0; i < 64; ++i)
    {
      pulseClock[i] = x;
      x += k;
      // The phase wraps at most once per sample, which holds only while the step k is at most 1.
      if (x > 1.f)
        x -= 1.f;
    }
    // A phase that ends non-finite forces a resync on the next vector.
    pulseClockPhase = std::isfinite(x) ? x : -1.f;
  }
  // The clock starts when its first sample moves forward after a vector in which it did not. The
  // rate adds back a wrap: a move from 0.9 to 0.1 gives a = −0.8 and a rate of 0.2/64.
  const float a = pulseClock[0] - previousPulseClock[0];
  pulseClockStarted = a > 0.f && pulseClockAdvance == 0.f;
  pulseClockAdvance = a;
  pulseClockRate = (a < 0.f ? a + 1.f : a) * 0.015625f;
}

void Engine::runPatcher(AudioContext& context, int v)
{
  Voice& voice = voices[v];
  // Voice v reads converter voice v+1, so converter slot 0 is never patched.
  const InputVoice& in = context.converter.voices[static_cast<size_t>(v + 1)];
  // Velocity counts only when it is above zero for all 64 samples; a note that ends or starts
  // inside the vector feeds a velocity of 0.
  bool held = true;
  for (float x : in.vel)
    held = held && x > 0.f;
  // The eight note sources are the last sample of each input, so each is constant across the
  // vector.
  const float note[8] = {
      in.pitch[63], held ? in.vel[63] : 0.f, in.vox[63], in.z[63], in.x[63], in.y[63], in.mod[63],
      in.time[63]};
  // Sources 8 and up are per-partial blocks. Because runPatcher runs before the voice's chain,
  // they hold what the voice made in the last vector.
  const SignalBlock* sources[10] = {
      &voice.playback.ampOut, &voice.playback.freqOut, &voice.playback.bwOut, &voice.envLowOut,
      &voice.envAllOut,       &voice.envHighOut,       &voice.pulse1LowOut,   &voice.pulse1Out,
      &voice.pulse1HighOut,   &voice.pulse2Out};
  uint32_t rows[kPatcherSources];
  uint32_t any = 0;
  for (int i = 0; i < kPatcherSources; ++i)
  {
    rows[i] = patcherRows[i].load(std::memory_order_relaxed);
    any |= rows[i];
  }
  for (int j = 0; j < kPatcherDestinations; ++j)
  {
    const uint32_t b = 1u << j;
    SignalBlock& D = voice.patcherOut[j];
    // A destination that no row reaches is zeroed without summing anything.
    if (!(any & b))
    {
      D = SignalBlock{};
      continue;
    }
    float s = 0.f;
    for (int i = 0; i < 8; ++i)
      if (rows[i] & b)
        s += patcherSourceGains[i] * note[i];
    for (float& x : D)
      x = s;
    for (int i = 8; i < kPatcherSources; ++i)
      if (rows[i] & b)
      {
        const SignalBlock& src = *sources[i - 8];
        const float g = patcherSourceGains[i];
        // Only the first kVoicePartials entries get the per-partial sources; the rest keep the
        // constant sum.
        for (int k = 0; k < kVoicePartials; ++k)
          D[k] += src[k] * g;
      }
    const float g = patcherDestGains[j];
    for (float& x : D)
      x *= g;
  }
}

void Engine::processVector(AudioContext& context, bool fadeOut)
{
  NoteConverter& converter = context.converter;
  if (clearRequested.exchange(false, std::memory_order_acq_rel))
  {
    // This vector's note signals were made before the clear: it stays silent
    // and the next one starts from the cleared voices.
    _resetAll(context);
    context.outputs[0] = SignalBlock{};
    context.outputs[1] = SignalBlock{};
    return;
  }
  if (spaceResetRequested.exchange(false, std::memory_order_acq_rel))
  {
    // Only the voices now in use get their space positions reset.
    const int n = std::max(1, std::min(converter.getPolyphony(), kEngineVoices));
    for (int v = 0; v < n; ++v)
      voices[v].resetSpacePositions();
  }

  // Voices in use and the other input settings.
  applyInputSettings(converter);

  _installPendingPartials();

  const float sync = _real(refs.pulsesSync);
  // pulseSyncReleased is true for exactly one vector, the one in which sync goes from on to off.
  pulseSyncReleased = sync == 0.f && lastPulseSync;
  lastPulseSync = sync != 0.f;

  const SignalBlock tempo = context.clock.phasor;
  ParamModulator::processAll(modulators.data(), modulators.size(), params, inverseSampleRate, tempo,
                             modulatorBlocks.data());
  if (modulatorsJump)
  {
    // After a reset (a state load) notes play with the new values at once.
    modulatorsJump = false;
    // Each modulated block holds its modulator's last value in all 64 samples, which drops the
    // modulator's smoothing for this vector.
    for (size_t i = 0; i < modulators.size(); ++i)
      std::fill(modulatorBlocks[i]->begin(), modulatorBlocks[i]->end(), modulators[i].lastValue);
  }

  _runPulseClock(tempo);
  const ReverbRoom room = reverbRoom(toInt(_real(refs.spaceReverb)));
  _readParams();

  VoiceContext vc;
  vc.params = &voiceParams;
  vc.partials = currentPartials.load(std::memory_order_relaxed);
  vc.sampleRate = sampleRate;
  vc.inverseSampleRate = inverseSampleRate;
  vc.pulseClockRate = pulseClockRate;
  vc.pulseClock0 = pulseClock[0];
  vc.previousPulseClock0 = previousPulseClock[0];
  vc.pulseClockStarted = pulseClockStarted;
  vc.pulseSyncReleased = pulseSyncReleased;
  vc.spaceRandomSeed = &spaceRandomSeed;

  SignalBlock L, R, X;
  const int n = std::max(1, std::min(converter.getPolyphony(), kEngineVoices));
  voicesInUse = n;
  // The voices' chains up to the resonators, then all their resonators side
  // by side, then the rest of each chain and the mix.
  ResonatorJob resonatorJobs[2 * kEngineVoices];
  // Each voice fills two resonator jobs. The group runs with the mode that the last voice's chain
  // start returned; since n ≥ 1, the initial 3 is always replaced.
  int resonatorMode = 3;
  for (int v = 0; v < n; ++v)
  {
    runPatcher(context, v);
    vc.input = &converter.voices[static_cast<size_t>(v + 1)];
    resonatorMode = processVoiceChainStart(voices[v], vc, resonatorJobs + 2 * v);
  }
  ResonatorFilter::processGroup(resonatorJobs, 2 * n, resonatorMode,
                                static_cast<float>(sampleRate));
  for (int v = 0; v < n; ++v)
  {
    Voice& voice = voices[v];
    processVoiceChainEnd(voice, vc);
    // A voice that has gone wrong must not reach the mix, the reverb or the host.
    nonFiniteSamples += zeroNonFinite(voice.outputLeft) + zeroNonFinite(voice.outputRight);
    for (int i = 0; i < 64; ++i)
    {
      L[i] += voice.outputLeft[i];
      R[i] += voice.outputRight[i];
      // The reverb send is the voice's mono resonator signal times its output gain ramp, and
      // non-finite sends are dropped per sample.
      const float send = voice.outputGainRamp[i] * voice.resonatorMono[i];
      X[i] += std::isfinite(send) ? send : 0.f;
    }
  }

  for (float& x : X)
    x *= room.inputLevel;
  reverb.setRoom(room);
  const auto wet = reverb.process(X);
  for (int i = 0; i < 64; ++i)
  {
    L[i] += wet.first[i];
    R[i] += wet.second[i];
  }
  nonFiniteSamples += zeroNonFinite(L) + zeroNonFinite(R);

  // Any nonzero clip setting turns on soft clipping of both channels before the output gain.
  if (_real(refs.outClip) != 0.f)
  {
    L = softClip(L);
    R = softClip(R);
  }

  const SignalBlock G = outputGainGlide(1.f);
  SignalBlock F;
  // The fade resets everything after this vector's sound is made, and the fade ramp goes from
  // 63/64 at the first sample to 0 at the last.
  if (fadeOut)
  {
    _resetAll(context);
    for (int i = 0; i < 64; ++i)
      F[i] = static_cast<float>(63 - i) * 0.015625f;
  }
  else
  {
    for (float& x : F)
      x = 1.f;
  }
  SignalBlock& outL = context.outputs[0];
  SignalBlock& outR = context.outputs[1];
  for (int i = 0; i < 64; ++i)
  {
    outL[i] = L[i] * F[i] * G[i];
    outR[i] = R[i] * F[i] * G[i];
  }
}

}  // namespace ko
