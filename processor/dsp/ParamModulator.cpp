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
  static const ModulatorSuffixes s;
  return s;
}

}  // namespace

ParamModulator::ParamModulator(ko::Path p)
    : lfoableKey(suffixes().lfoable), learnableKey(suffixes().learnable)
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
  resolvedTree = &params;
  const ParameterDescription* description = params.getDescription(paths.param);
  lfoable = description && description->getBoolPropertyWithDefault(lfoableKey, false);
  learnable = description && description->getBoolPropertyWithDefault(learnableKey, false);
  normalizedValue = params.normalizedValues.getValuePtr(paths.param);
  realValue = params.realValues.getValuePtr(paths.param);
  shapeValue = params.realValues.getValuePtr(paths.lfoShape);
  rateValue = params.realValues.getValuePtr(paths.lfoRate);
  ratioValue = params.realValues.getValuePtr(paths.lfoRatio);
  amountValue = params.realValues.getValuePtr(paths.lfoAmount);
  syncValue = params.realValues.getValuePtr(paths.lfoSync);
  learnInputValue = params.realValues.getValuePtr(paths.learnInput);
  learnAmountValue = params.realValues.getValuePtr(paths.learnAmount);
  projection = &params.getProjection(paths.param);
}

float ParamModulator::_real(const ParameterTree& params, const Value* value, ko::Path path) const
{
  return value ? value->getFloatValue() : params.getRealFloatValue(path);
}

float ParamModulator::_readSettings(const ParameterTree& params)
{
  if (resolvedTree != &params)
    _resolve(params);
  const float n = normalizedValue ? normalizedValue->getFloatValue()
                                  : params.getNormalizedFloatValue(paths.param);
  if (lfoable)
  {
    shape = _real(params, shapeValue, paths.lfoShape);
    rate = _real(params, rateValue, paths.lfoRate);
    ratio = _real(params, ratioValue, paths.lfoRatio);
    amount = _real(params, amountValue, paths.lfoAmount);
    sync = _real(params, syncValue, paths.lfoSync) > 0.5f;
  }
  if (learnable)
  {
    learnInput = _real(params, learnInputValue, paths.learnInput);
    learnAmount = _real(params, learnAmountValue, paths.learnAmount);
  }
  return n;
}

void ParamModulator::_finish(const ParameterTree& params, float n, float lfo0, SignalBlock& out)
{
  float v = n + lfo0 * amount + learnInput * learnAmount;
  v = v < 1.f ? v : 1.f;  // a NaN takes the bound
  v = v > 0.f ? v : 0.f;

  const ParameterProjection& p = projection ? *projection : params.getProjection(paths.param);
  const float r = p.normToReal ? p.normToReal(v) : _real(params, realValue, paths.param);

  out.ramp(lastValue, r);
  out[63] = r;
  lastValue = r;
}

SignalBlock ParamModulator::process(ParameterTree& params, float inverseSampleRate,
                                    SignalBlock tempoPhasor)
{
  const float n = _readSettings(params);
  const SignalBlock l = lfo.process(rate, ratio, shape, sync, inverseSampleRate, tempoPhasor);
  SignalBlock out;
  _finish(params, n, l[0], out);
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
  return sameBits(a.syncPhase, b.syncPhase) && sameBits(a.lastTempoPhase, b.lastTempoPhase) &&
         a.phasor.phase == b.phasor.phase && sameBits(a.shaper.smoothed, b.shaper.smoothed) &&
         a.shaper.seed == b.shaper.seed && a.shaper.holdCount == b.shaper.holdCount &&
         sameBits(a.shaper.held.data, b.shaper.held.data);
}

}  // namespace

void ParamModulator::processAll(ParamModulator* modulators, size_t count, ParameterTree& params,
                                float inverseSampleRate, const SignalBlock& tempoPhasor,
                                SignalBlock* const* outputs)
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
  constexpr int kRemembered = 4;
  Step steps[kRemembered];
  int stepCount = 0, nextSlot = 0;

  for (size_t i = 0; i < count; ++i)
  {
    ParamModulator& m = modulators[i];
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
      first = m.lfo.process(m.rate, m.ratio, m.shape, m.sync, inverseSampleRate, tempoPhasor)[0];
      slot.first = first;
    }
    m._finish(params, n, first, *outputs[i]);
  }
}

}  // namespace ko
