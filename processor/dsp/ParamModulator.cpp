#include "processor/dsp/ParamModulator.h"

#include "params/ParameterTree.h"

namespace ko {

ParamModulator::ParamModulator(ko::Path p)
    : lfoableKey("lfoable"), learnableKey("learnable")
{
  paths.param = p;
  paths.lfoShape = ko::Path(p, ko::Path("lfo/shape"));
  paths.lfoRate = ko::Path(p, ko::Path("lfo/rate"));
  paths.lfoRatio = ko::Path(p, ko::Path("lfo/ratio"));
  paths.lfoAmount = ko::Path(p, ko::Path("lfo/amount"));
  paths.lfoSync = ko::Path(p, ko::Path("lfo/sync"));
  paths.learnInput = ko::Path(p, ko::Path("learn/input"));
  paths.learnAmount = ko::Path(p, ko::Path("learn/amount"));
  paths.meter = ko::Path(p, ko::Path("meter"));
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

SignalBlock ParamModulator::process(ParameterTree& params, float inverseSampleRate, SignalBlock tempoPhasor)
{
  if (resolvedTree != &params) _resolve(params);
  const float n = normalizedValue ? normalizedValue->getFloatValue() : params.getNormalizedFloatValue(paths.param);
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

  const SignalBlock l = lfo.process(rate, ratio, shape, sync, inverseSampleRate, tempoPhasor);

  float v = n + l[0] * amount + learnInput * learnAmount;
  v = v < 1.f ? v : 1.f;  // a NaN takes the bound
  v = v > 0.f ? v : 0.f;

  const ParameterProjection& p = projection ? *projection : params.getProjection(paths.param);
  const float r = p.normToReal ? p.normToReal(v) : _real(params, realValue, paths.param);

  SignalBlock out;
  const float last = lastValue;
  for (size_t i = 0; i < kFloatsPerVector; ++i)
    out[i] = last + (r - last) * (float(i + 1) * 0.015625f);
  out[63] = r;
  lastValue = r;
  return out;
}

}  // namespace ko
