/*
 * Turns a parameter's tree values into one ramp per vector. The constructor builds each setting's
 * path under the parameter, and the first read against a tree caches pointers into it. Each vector
 * then sums the normalized value, the LFO's first sample times amount and the learned input times
 * its amount, clamps the sum to [0, 1], projects it to a real value and ramps from the last one.
 * processAll shares LFO steps among modulators whose settings and state match, passes over resting
 * ones and leaves unchanged blocks unwritten.
 */
#include "processor/dsp/ParamModulator.h"

#include "params/ParameterTree.h"

#include <cstring>

namespace ko
{

namespace
{

// The suffixes every modulator appends, parsed once per process.
struct ModulatorSuffixes
{
  ko::Path lfoShape{"lfo/shape"}, lfoRate{"lfo/rate"}, lfoRatio{"lfo/ratio"},
      lfoAmount{"lfo/amount"}, lfoSync{"lfo/sync"}, learnInput{"learn/input"},
      learnAmount{"learn/amount"}, meter{"meter"}, lfoable{"lfoable"}, learnable{"learnable"};
};

const ModulatorSuffixes& suffixes()
{
  // A function-local static is built once, on the first call; the constructor makes that call.
  static const ModulatorSuffixes s;
  return s;
}

}  // namespace

ParamModulator::ParamModulator(ko::Path p)
    : lfoableKey_(suffixes().lfoable), learnableKey_(suffixes().learnable)
{
  const ModulatorSuffixes& s = suffixes();
  paths.param = p;
  paths.lfoShape = ko::Path(p, s.lfoShape);
  paths.lfoRate = ko::Path(p, s.lfoRate);
  paths.lfoRatio = ko::Path(p, s.lfoRatio);
  paths.lfoAmount = ko::Path(p, s.lfoAmount);
  paths.lfoSync = ko::Path(p, s.lfoSync);
  paths.learnInput = ko::Path(p, s.learnInput);
  paths.learnAmount = ko::Path(p, s.learnAmount);
  paths.meter = ko::Path(p, s.meter);
}

void ParamModulator::_resolve(const ParameterTree& params)
{
  resolvedTree_ = &params;
  // The cached projection result came from the previous tree's projection, so it must not be
  // reused.
  projected_ = false;
  const ParameterDescription* description = params.getDescription(paths.param);
  lfoable_ = description && description->getBoolPropertyWithDefault(lfoableKey_, false);
  learnable_ = description && description->getBoolPropertyWithDefault(learnableKey_, false);
  normalizedValue_ = params.findNormalizedFloat(paths.param);
  realValue_ = params.findRealFloat(paths.param);
  shapeValue_ = params.findRealFloat(paths.lfoShape);
  rateValue_ = params.findRealFloat(paths.lfoRate);
  ratioValue_ = params.findRealFloat(paths.lfoRatio);
  amountValue_ = params.findRealFloat(paths.lfoAmount);
  syncValue_ = params.findRealFloat(paths.lfoSync);
  learnInputValue_ = params.findRealFloat(paths.learnInput);
  learnAmountValue_ = params.findRealFloat(paths.learnAmount);
  projection_ = &params.getProjection(paths.param);
}

float ParamModulator::_realByPath(const ParameterTree& params, const ko::Path& path) const
{
  return params.getRealFloatValue(path);
}

float ParamModulator::_readSettings(const ParameterTree& params)
{
  // Comparing the tree's address means the same tree is resolved only once, while a different tree
  // resolves again.
  if (resolvedTree_ != &params)
    _resolve(params);
  const float n =
      normalizedValue_ ? *normalizedValue_ : params.getNormalizedFloatValue(paths.param);
  if (lfoable_)
  {
    shape = _real(params, shapeValue_, paths.lfoShape);
    rate = _real(params, rateValue_, paths.lfoRate);
    ratio = _real(params, ratioValue_, paths.lfoRatio);
    amount = _real(params, amountValue_, paths.lfoAmount);
    // sync is read as a real value, and any value above 0.5 counts as on.
    sync = _real(params, syncValue_, paths.lfoSync) > 0.5f;
  }
  if (learnable_)
  {
    learnInput = _real(params, learnInputValue_, paths.learnInput);
    learnAmount = _real(params, learnAmountValue_, paths.learnAmount);
  }
  return n;
}

bool ParamModulator::_finish(const ParameterTree& params, float n, float lfo0, SignalBlock& out,
                             bool keep)
{
  // Example: n 0.4, lfo0 0.5, amount 0.6 and learnInput 0 give 0.7, which the clamps leave as it
  // is.
  float v = n + lfo0 * amount + learnInput * learnAmount;
  v = v < 1.f ? v : 1.f;  // a NaN takes the bound
  v = v > 0.f ? v : 0.f;

  float r;
  if (projection_ && projection_->normToReal)
  {
    // A projection depends on its input alone.
    if (!projected_ || std::memcmp(&projectedFrom_, &v, sizeof v) != 0)
    {
      projectedFrom_ = v;
      projectedTo_ = projection_->normToReal(v);
      projected_ = true;
    }
    r = projectedTo_;
  }
  else
  {
    const ParameterProjection& p = projection_ ? *projection_ : params.getProjection(paths.param);
    r = p.normToReal ? p.normToReal(v) : _real(params, realValue_, paths.param);
  }

  // A value that holds still writes the same block as in the last vector:
  // processAll's blocks keep it (nothing else writes them but settleBlock).
  const bool still = std::memcmp(&lastValue, &r, sizeof r) == 0;
  // Only a keep call can skip the write. Example: r changes in vector 1, so the block is written;
  // in vector 2 r is the same, but the last block was a ramp, so a flat block is written; in
  // vector 3 nothing is written.
  const bool write = !(keep && still && blockHoldsStill_);
  if (write)
  {
    out.ramp(lastValue, r);
    // Sets the last sample to r whatever the ramp computed, so the next vector starts from the
    // value this block ended on.
    out[63] = r;
  }
  blockHoldsStill_ = keep && still;
  lastValue = r;
  return write;
}

void ParamModulator::settleBlock(SignalBlock& out)
{
  out.fill(lastValue);
  // The block was written outside _finish, so the next processAll must write it again and must run
  // this modulator.
  blockHoldsStill_ = false;
  resting_ = false;
}

SignalBlock ParamModulator::process(ParameterTree& params, float inverseSampleRate,
                                    SignalBlock tempoPhasor)
{
  const float n = _readSettings(params);
  const SignalBlock l = lfo.process(rate, ratio, shape, sync, inverseSampleRate, tempoPhasor);
  SignalBlock out;
  // keep is false because out is a fresh local, so it is always written.
  _finish(params, n, l[0], out, false);
  return out;
}

namespace
{

template <typename T>
bool sameBits(const T& a, const T& b)
{
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// The LFO state its next step reads.
bool sameLfoState(const Lfo& a, const Lfo& b)
{
  // Floats are compared by bits, so a NaN matches itself, and 0 and -0 differ.
  return sameBits(a.syncPhase, b.syncPhase) && sameBits(a.lastTempoPhase, b.lastTempoPhase) &&
         a.phasor.phase == b.phasor.phase && sameBits(a.shaper.smoothed, b.shaper.smoothed) &&
         a.shaper.seed == b.shaper.seed && a.shaper.holdCount == b.shaper.holdCount &&
         sameBits(a.shaper.held, b.shaper.held);
}

}  // namespace

bool ParamModulator::processAll(ParamModulator* modulators, size_t count, ParameterTree& params,
                                float inverseSampleRate, const SignalBlock& tempoPhasor,
                                SignalBlock* const* outputs, bool settingsMoved)
{
  // LFOs at the same settings and in the same state (every LFO starts alike
  // and most keep their default settings) take the same step: it is made
  // once and copied.
  struct Step
  {
    Lfo before;
    const ParamModulator* source;
    float first;
  };
  // Four steps are remembered; a fifth distinct step overwrites slots round-robin, as nextSlot
  // wraps from 3 to 0.
  constexpr int kRemembered = 4;
  Step steps[kRemembered];
  int stepCount = 0, nextSlot = 0;

  bool written = false;
  for (size_t i = 0; i < count; ++i)
  {
    ParamModulator& m = modulators[i];
    // A resting modulator only counts vectors; its block already holds lastValue.
    if (m.resting_ && !settingsMoved)
    {
      ++m.restVectors_;
      continue;
    }
    if (m.restVectors_ > 0)
    {
      // With the settings it rested with.
      m.lfo.skip(m.restVectors_, m.rate, m.shape, m.sync, inverseSampleRate);
      m.restVectors_ = 0;
    }
    const float n = m._readSettings(params);
    const Step* match = nullptr;
    for (int k = 0; k < stepCount && !match; ++k)
    {
      const ParamModulator& s = *steps[k].source;
      if (sameBits(s.rate, m.rate) && sameBits(s.ratio, m.ratio) && sameBits(s.shape, m.shape) &&
          s.sync == m.sync && sameLfoState(steps[k].before, m.lfo))
        match = &steps[k];
    }
    float first;
    if (match)
    {
      // The source appears earlier in this call and has already stepped, so copying its LFO gives
      // the state this one would reach.
      m.lfo = match->source->lfo;
      first = match->first;
    }
    else
    {
      Step& slot = steps[nextSlot];
      nextSlot = (nextSlot + 1) % kRemembered;
      if (stepCount < kRemembered)
        ++stepCount;
      slot.before = m.lfo;
      slot.source = &m;
      // Only the LFO's first sample is used, so the modulation changes once per vector.
      first = m.lfo.process(m.rate, m.ratio, m.shape, m.sync, inverseSampleRate, tempoPhasor)[0];
      slot.first = first;
    }
    // _finish is called before the ||, so it runs even after an earlier block was written.
    written = m._finish(params, n, first, *outputs[i], true) || written;
    // Its LFO adds nothing and its block holds still: while the tree stands
    // still, so does its block.
    m.resting_ = m.amount == 0.f && m.blockHoldsStill_;
  }
  return written;
}

}  // namespace ko
