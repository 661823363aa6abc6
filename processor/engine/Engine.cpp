#include "processor/engine/Engine.h"
#include "processor/engine/PatcherKernel.h"

#include "processor/input/AudioContext.h"
#include "core/Numeric.h"
#include "processor/dsp/SoftClip.h"
#include "processor/dsp/simd/Lanes4.h"

#include "core/Value.h"
#include "params/ParameterDescription.h"
#include "params/ParameterList.h"
#include "params/ParameterTree.h"
#include "partials/ZiruPartials.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ko
{

namespace
{

inline float frac(float y)
{
  return y - std::floor(y);
}

// A whole number nearest y, halves away from zero.
inline float near(float y)
{
  return std::round(y);
}

}  // namespace

namespace
{

// The parameters with a modulator, the same for every instance: found once
// per process (the descriptions are built for it only then) and shared
// read-only.
const std::vector<Path>& modulatedParameterNames()
{
  static const std::vector<Path> names = []
  {
    ParameterDescriptionList descriptions;
    buildParameterDescriptions(descriptions);
    return getParamNamesInGroup(descriptions, Symbol("utils_compatible"));
  }();
  return names;
}

}  // namespace

Engine::Engine(ParameterTree& p)
    : params_(p), engineBindings_(p, namedBlocks), voiceBindings_(p, namedBlocks)
{
  for (auto& r : patcherRows_)
    r.store(0, std::memory_order_relaxed);
  for (auto& r : retired_)
    r.store(nullptr, std::memory_order_relaxed);
  std::fill(std::begin(patcherSourceGains), std::end(patcherSourceGains), 1.f);
  // No partials set yet: no duration to scale the note's time by.
  patcherSourceGains[patcher::kTime] = 0.f;
  std::fill(std::begin(patcherDestGains), std::end(patcherDestGains), 1.f);
  keptEvents_.reserve(NoteConverter::kMaxEvents);

  const std::vector<Path>& modulated = modulatedParameterNames();
  modulators.reserve(modulated.size());
  for (const Path& name : modulated)
    modulators.emplace_back(name);
  // All nodes exist before any pointer into the tree is taken.
  for (const Path& name : modulated)
    namedBlocks.findOrAddNode(name);
  modulatorBlocks.reserve(modulated.size());
  for (const Path& name : modulated)
    modulatorBlocks.push_back(&namedBlocks.findOrAddNode(name).value);

  engineBindings_.add(kEngineBindings, engineParams_);
  VoiceStages::bind(voiceBindings_, voiceParams);
  setPatcherMatrix(params_.getRealValue(Path("patcher_matrix")));
}

Engine::~Engine()
{
  delete pendingPartials_.exchange(nullptr);
  delete currentPartials_.exchange(nullptr);
  collectRetired();
}

void Engine::setSampleRate(int rate)
{
  sampleRate = rate > 0 ? rate : 44100;
  inverseSampleRate = 1.f / static_cast<float>(sampleRate);
  for (Voice& v : voices)
    v.setSampleRate(sampleRate);
  reverb.setup(sampleRate);
  outputGainGlide.setGlideTime(0.5f, static_cast<float>(sampleRate));
  recordsCopied_ = false;
}

void Engine::resetVoicesAndReverb()
{
  // Each voice also clears what it keeps across the reset of values that are
  // not numbers (see Stage.h).
  for (Voice& v : voices)
    v.reset();
  reverb.reset();
  recordsCopied_ = false;
  if (!std::isfinite(pulseClockPhase) || !std::isfinite(pulseLastTempoPhase))
  {
    pulseClockPhase = -1.f;
    pulseLastTempoPhase = 0.f;
  }
}

void Engine::applyInputSettings(NoteConverter& converter)
{
  engineBindings_.copy();
  _applyInputSettings(converter, engineParams_);
}

namespace
{

// The voices in use that "input/voices" asks for.
int voiceCount(const EngineParams& E)
{
  return std::max(1, std::min(truncateOrZero(E.inputVoices), kEngineVoices));
}

}  // namespace

void Engine::_applyInputSettings(NoteConverter& converter, const EngineParams& E)
{
  const int m = voiceCount(E);
  if (m != converter.getPolyphony())
  {
    // The new voice count frees every voice; events already queued for this
    // block still play, on the new voices.
    keptEvents_.assign(converter.events.begin(), converter.events.end());
    converter.setPolyphony(m);
    converter.events.assign(keptEvents_.begin(), keptEvents_.end());
  }
  patcherSourceGains[patcher::kVoiceIndex] = 1.f / static_cast<float>(m);

  converter.setBendRange(E.inputBend);
  converter.modController = truncateOrZero(E.inputModNum);
  converter.setMpeBendRange(E.inputMpeBendRange);
  converter.setGlideTime(E.inputGlide * 0.001f);
  converter.setDriftAmount(E.inputDrift);
  converter.setUnison(E.inputUnison != 0.f);
}

void Engine::_resetAll(AudioContext& context)
{
  resetVoicesAndReverb();
  context.clear();
}

bool Engine::partialsArePlayable(const ZiruPartials& set)
{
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
  if (set && partialsArePlayable(*set))
    markPartialFlags(*set);
  return setPendingPartials(std::shared_ptr<const ZiruPartials>(std::move(set)));
}

bool Engine::setPendingPartials(std::shared_ptr<const ZiruPartials> set)
{
  collectRetired();
  if (!set || !partialsArePlayable(*set))
    return false;
  delete pendingPartials_.exchange(new HeldPartials{std::move(set)}, std::memory_order_acq_rel);
  return true;
}

void Engine::markPartialFlags(ZiruPartials& set)
{
  // A partial without frames, or a NaN, counts as starting at the same
  // frequency.
  std::vector<ZiruPartial>& ps = set.partials;
  for (size_t i = 0; i < ps.size(); ++i)
  {
    if (i == 0)
    {
      ps[i].flag = true;
      continue;
    }
    const bool bothHaveFrames = ps[i].frameCount() > 0 && ps[i - 1].frameCount() > 0;
    const bool differ =
        bothHaveFrames && (ps[i].freq[0] < ps[i - 1].freq[0] || ps[i].freq[0] > ps[i - 1].freq[0]);
    ps[i].flag = differ ? !ps[i - 1].flag : ps[i - 1].flag;
  }
}

void Engine::collectRetired()
{
  for (auto& slot : retired_)
    delete slot.exchange(nullptr, std::memory_order_acq_rel);
}

bool Engine::setPatcherMatrix(const Value& blob)
{
  if (blob.getType() != Value::kBlob || blob.getBlobSize() != 128 || !blob.getBlobData())
    return false;
  const uint8_t* b = blob.getBlobData();
  for (int i = 0; i < 32; ++i)
  {
    const uint32_t w =
        static_cast<uint32_t>(b[4 * i]) | (static_cast<uint32_t>(b[4 * i + 1]) << 8) |
        (static_cast<uint32_t>(b[4 * i + 2]) << 16) | (static_cast<uint32_t>(b[4 * i + 3]) << 24);
    patcherRows_[i].store(w, std::memory_order_relaxed);
  }
  return true;
}

void Engine::_installPendingPartials()
{
  if (!pendingPartials_.load(std::memory_order_acquire))
    return;
  // The set in play goes to a free retired slot for the main thread to free;
  // with none free the new set waits for a later vector.
  HeldPartials* old = currentPartials_.load(std::memory_order_relaxed);
  int slot = -1;
  if (old)
  {
    for (int i = 0; i < kRetiredSlots && slot < 0; ++i)
      if (!retired_[i].load(std::memory_order_acquire))
        slot = i;
    if (slot < 0)
      return;
  }
  HeldPartials* held = pendingPartials_.exchange(nullptr, std::memory_order_acq_rel);
  if (!held)
    return;
  if (old)
    retired_[slot].store(old, std::memory_order_release);
  currentPartials_.store(held, std::memory_order_release);
  const float duration = held->set->timeRange.second;
  patcherSourceGains[patcher::kTime] =
      duration > 0.f && std::isfinite(duration) ? 1.f / duration : 0.f;
  for (Voice& v : voices)
    v.playback.newSet();
}

void Engine::_runPulseClock(const SignalBlock& tempo)
{
  const EngineParams& E = engineParams_;
  const float S = E.pulsesSync;
  const float R = (*E.pulsesRate)[0];
  const float Q = (*E.pulsesRatio)[0];
  const float p0 = tempo[0];
  const float p1 = tempo[1];
  previousPulseClock = pulseClock;
  if (S == 0.f)
  {
    // One increment for the whole vector: the phasor's closed form.
    pulseClock = pulsePhasor(R * (1.f / 60.f) * inverseSampleRate);
  }
  else if (p0 == -1.f)
  {
    pulseClock = SignalBlock{};
    pulseClockPhase = -1.f;
  }
  else
  {
    float d, x;
    if (pulseClockPhase <= -1.f)
    {
      d = p1 - p0;
      pulseLastTempoPhase = p0 - kVectorLength * d;
      x = std::fmod(Q * p0, 1.f);
    }
    else
    {
      d = p0 - pulseLastTempoPhase;
      if (d < 0.f)
        d += 1.f;
      d *= kInverseVectorLength;
      pulseLastTempoPhase = p0;
      x = pulseClockPhase;
    }
    float k = d * Q;
    const float invQ = 1.f / Q;
    if (std::fabs(Q - near(Q)) < 0.001f || std::fabs(invQ - near(invQ)) < 0.001f)
    {
      const float e = Q >= 1.f ? x - frac(Q * p0) : frac(x / Q) - p0;
      float corr = 4.f * (near(e) - e) * inverseSampleRate;
      if (corr < -0.5f * k)
        corr = -0.5f * k;
      else
        corr = std::min(k, corr);
      k += corr;
    }
    if (!std::isfinite(x))
      x = 0.f;
    for (int i = 0; i < kSamplesPerVector; ++i)
    {
      pulseClock[i] = x;
      x += k;
      if (x > 1.f)
        x -= 1.f;
    }
    pulseClockPhase = std::isfinite(x) ? x : -1.f;
  }
  const float a = pulseClock[0] - previousPulseClock[0];
  pulseClockStarted = a > 0.f && pulseClockAdvance == 0.f;
  pulseClockAdvance = a;
  pulseClockRate = (a < 0.f ? a + 1.f : a) * kInverseVectorLength;
}

namespace
{

// Every sample above 0 (a NaN is not).
bool allPositive(const SignalBlock& b)
{
  using V = simd::Lanes4;
  V::F all = V::allOnes();
  for (size_t k = 0; k < kFloatsPerVector; k += V::kWidth)
    all = V::bitAnd(all, V::greater(V::load(&b[k]), V::zero()));
  return V::mask(all) == 0xf;
}

const detail::PatcherKernels kPatcherKernelsSse2 = {sumPatcherRowKernel<simd::Lanes4>,
                                                    clearPatcherBlockKernel<simd::Lanes4>};

}  // namespace

const detail::PatcherKernels& detail::choosePatcherKernels(SimdLevel path)
{
  return *pathForSimdLevel(path, &kPatcherKernelsAvx512, &kPatcherKernelsAvx2,
                           &kPatcherKernelsSse2);
}

bool Engine::_readPatcherRows()
{
  bool changed = false;
  uint32_t columns[kPatcherDestinations] = {};
  uint32_t any = 0;
  for (int i = 0; i < kPatcherSources; ++i)
  {
    uint32_t row = patcherRows_[i].load(std::memory_order_relaxed);
    changed = changed || row != rowsRead_[i];
    rowsRead_[i] = row;
    any |= row;
    for (; row; row &= row - 1)
      columns[__builtin_ctz(row)] |= 1u << i;
  }
  std::copy(std::begin(columns), std::end(columns), std::begin(columns_));
  anyRows_ = any;
  return changed;
}

void Engine::runPatcher(AudioContext& context, int v)
{
  _readPatcherRows();
  _runPatcher(context, v);
}

void Engine::_runPatcher(AudioContext& context, int v)
{
  Voice& voice = voices[v];
  const InputVoice& in = context.converter.voices[static_cast<size_t>(v + 1)];
  const patcher::SourceBlocks sources = patcher::sourceBlocks(in, voice);
  // The note's values at the end of the vector; the velocity only for a note
  // held through the whole vector.
  float note[patcher::kNoteSources];
  for (int i = 0; i < patcher::kNoteSources; ++i)
    note[i] = (*sources.note[i])[kFloatsPerVector - 1];
  if (!allPositive(in.vel))
    note[patcher::kVelocity] = 0.f;
  // Which sources feed each destination, one bit per source.
  const uint32_t* columns = columns_;
  const uint32_t any = anyRows_;
  constexpr uint32_t kNoteBits = (1u << patcher::kNoteSources) - 1u;
  const detail::PatcherKernels& kernels = detail::choosePatcherKernels(cpuSimdLevel());
  for (int j = 0; j < kPatcherDestinations; ++j)
  {
    SignalBlock& D = voice.patcherOut[j];
    if (!(any & (1u << j)))
    {
      kernels.clear(D.data);
      continue;
    }
    float s = 0.f;
    for (uint32_t c = columns[j] & kNoteBits; c; c &= c - 1)
    {
      const int i = __builtin_ctz(c);
      s += patcherSourceGains[i] * note[i];
    }
    const float* blocks[patcher::kVoiceSources];
    float gains[patcher::kVoiceSources];
    int count = 0;
    for (uint32_t c = columns[j] & ~kNoteBits; c; c &= c - 1)
    {
      const int i = __builtin_ctz(c);
      blocks[count] = sources.voice[i - patcher::kNoteSources]->data;
      gains[count] = patcherSourceGains[i];
      ++count;
    }
    kernels.sumRow(D.data, s, blocks, gains, count, patcherDestGains[j]);
  }
}

void Engine::processVector(AudioContext& context, bool fadeOut)
{
  NoteConverter& converter = context.converter;
  if (clearRequested_.exchange(false, std::memory_order_acq_rel))
  {
    // This vector's note signals were made before the clear: it stays silent
    // and the next one starts from the cleared voices.
    _resetAll(context);
    context.outputs[0] = SignalBlock{};
    context.outputs[1] = SignalBlock{};
    return;
  }
  if (spaceResetRequested_.exchange(false, std::memory_order_acq_rel))
  {
    const int n = std::max(1, std::min(converter.getPolyphony(), kEngineVoices));
    for (int v = 0; v < n; ++v)
      voices[v].resetSpacePositions();
  }

  // Nothing the records are copied from has changed while the tree's count
  // and the modulators' blocks stand still.
  const uint64_t paramsChange = params_.getChangeCount();
  const bool paramsMoved = !recordsCopied_ || paramsChange != paramsCopied_;
  if (paramsMoved)
    engineBindings_.copy();
  const EngineParams& E = engineParams_;

  // Voices in use and the other input settings (they change with the tree).
  if (paramsMoved || voiceCount(E) != converter.getPolyphony())
    _applyInputSettings(converter, E);

  _installPendingPartials();

  const float sync = E.pulsesSync;
  pulseSyncReleased = sync == 0.f && lastPulseSync;
  lastPulseSync = sync != 0.f;

  const SignalBlock tempo = context.clock.phasor;
  bool blocksMoved = ParamModulator::processAll(modulators.data(), modulators.size(), params_,
                                                inverseSampleRate, tempo, modulatorBlocks.data(),
                                                paramsMoved || !switches.skipSilence);
  if (modulatorsJump_)
  {
    // After a reset (a state load) notes play with the new values at once.
    modulatorsJump_ = false;
    blocksMoved = true;
    for (size_t i = 0; i < modulators.size(); ++i)
      modulators[i].settleBlock(*modulatorBlocks[i]);
  }

  _runPulseClock(tempo);
  const ReverbRoom room = reverbRoom(truncateOrZero(E.spaceReverb));
  if (paramsMoved || blocksMoved || !switches.skipSilence)
    voiceBindings_.copy();
  paramsCopied_ = paramsChange;
  recordsCopied_ = true;
  const bool rowsChanged = _readPatcherRows();

  VoiceContext vc;
  vc.params = &voiceParams;
  const HeldPartials* held = currentPartials_.load(std::memory_order_relaxed);
  vc.partials = held ? held->set.get() : nullptr;
  vc.sampleRate = sampleRate;
  vc.inverseSampleRate = inverseSampleRate;
  vc.pulseClockRate = pulseClockRate;
  vc.pulseClock0 = pulseClock[0];
  vc.previousPulseClock0 = previousPulseClock[0];
  vc.pulseClockStarted = pulseClockStarted;
  vc.pulseSyncReleased = pulseSyncReleased;
  vc.spaceRandomSeed = &spaceRandomSeed;
  vc.skipSilence = switches.skipSilence;
  vc.dither = switches.dither;

  SignalBlock L, R, X;
  const int n = std::max(1, std::min(converter.getPolyphony(), kEngineVoices));
  voicesInUse = n;
  // The voices' chains up to the resonators, then all their resonators side
  // by side, then the rest of each chain and the mix.
  // Voices asleep add no filter jobs.
  ResonatorJob resonatorJobs[2 * kEngineVoices];
  int resonatorJobCount = 0;
  int resonatorMode = kResonatorThrough;
  // Resting voices run nothing (see Voice::resting).
  bool rested[kEngineVoices] = {};
  for (int v = 0; v < n; ++v)
  {
    Voice& voice = voices[v];
    vc.input = &converter.voices[static_cast<size_t>(v + 1)];
    if (voice.resting != Voice::RestHold::kNone)
    {
      if (!rowsChanged && switches.skipSilence && voice.staysAtRest(vc))
      {
        ++voice.restVectors;
        rested[v] = true;
        continue;
      }
      voice.wake();
    }
    _runPatcher(context, v);
    resonatorMode = voice.processUntilResonators(vc, resonatorJobs + resonatorJobCount);
    if (!voice.asleep)
      resonatorJobCount += 2;
  }
  ResonatorFilter::processGroup(resonatorJobs, resonatorJobCount, resonatorMode,
                                static_cast<float>(sampleRate));
  for (int v = 0; v < n; ++v)
  {
    if (rested[v])
      continue;
    Voice& voice = voices[v];
    vc.input = &converter.voices[static_cast<size_t>(v + 1)];
    voice.processAfterResonators(vc);
    if (switches.skipSilence && voice.asleep)
      voice.resting = voice.restHold(vc, columns_);
    // An asleep voice's resonator blocks hold zeros: through a finite gain
    // (the ramp lies between its ends) it adds zeros, which change no sum
    // that starts from +0.
    if (voice.asleep && std::isfinite(voice.outputGainRamp[0]) &&
        std::isfinite(voice.outputGainRamp[kSamplesPerVector - 1]))
      continue;
    // A voice that has gone wrong must not reach the mix, the reverb or the host.
    nonFiniteSamples += zeroNonFinite(voice.outputLeft) + zeroNonFinite(voice.outputRight);
    using V = simd::Lanes4;
    const V::F largest = V::set(std::numeric_limits<float>::max());
    for (size_t i = 0; i < kFloatsPerVector; i += V::kWidth)
    {
      V::store(L.data + i, V::add(V::load(L.data + i), V::load(voice.outputLeft.data + i)));
      V::store(R.data + i, V::add(V::load(R.data + i), V::load(voice.outputRight.data + i)));
      const V::F send =
          V::mul(V::load(voice.outputGainRamp.data + i), V::load(voice.resonatorMono.data + i));
      const V::F finite = V::lessEqual(V::abs(send), largest);
      V::store(X.data + i, V::add(V::load(X.data + i), V::select(finite, send, V::zero())));
    }
  }

  X.scale(room.inputLevel);
  reverb.setRoom(room);
  reverb.setSkipSilence(switches.skipSilence);
  const auto wet = reverb.process(X);
  for (int i = 0; i < kSamplesPerVector; ++i)
  {
    L[i] += wet.first[i];
    R[i] += wet.second[i];
  }
  nonFiniteSamples += zeroNonFinite(L) + zeroNonFinite(R);

  if (E.outClip != 0.f)
  {
    L = softClip(L);
    R = softClip(R);
  }

  const SignalBlock G = outputGainGlide(1.f);
  SignalBlock F = SignalBlock::filled(1.f);
  if (fadeOut)
  {
    _resetAll(context);
    // Down to zero at the last sample.
    for (int i = 0; i < kSamplesPerVector; ++i)
      F[i] = static_cast<float>(kSamplesPerVector - 1 - i) * kInverseVectorLength;
  }
  SignalBlock& outL = context.outputs[0];
  SignalBlock& outR = context.outputs[1];
  for (int i = 0; i < kSamplesPerVector; ++i)
  {
    outL[i] = L[i] * F[i] * G[i];
    outR[i] = R[i] * F[i] * G[i];
  }
}

}  // namespace ko
