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

SignalBlock ParamModulator::process(ParameterTree& params, float inverseSampleRate, SignalBlock tempoPhasor)
{
  const float n = params.getNormalizedFloatValue(paths.param);
  const ParameterDescription* description = params.getDescription(paths.param);
  const bool lfoable = description && description->getBoolPropertyWithDefault(lfoableKey, false);
  const bool learnable = description && description->getBoolPropertyWithDefault(learnableKey, false);
  if (lfoable)
  {
    shape = params.getRealFloatValue(paths.lfoShape);
    rate = params.getRealFloatValue(paths.lfoRate);
    ratio = params.getRealFloatValue(paths.lfoRatio);
    amount = params.getRealFloatValue(paths.lfoAmount);
    sync = params.getRealFloatValue(paths.lfoSync) > 0.5f;
  }
  if (learnable)
  {
    learnInput = params.getRealFloatValue(paths.learnInput);
    learnAmount = params.getRealFloatValue(paths.learnAmount);
  }

  const SignalBlock l = lfo.process(rate, ratio, shape, sync, inverseSampleRate, tempoPhasor);

  float v = n + l[0] * amount + learnInput * learnAmount;
  v = v < 1.f ? v : 1.f;  // a NaN takes the bound
  v = v > 0.f ? v : 0.f;

  const ParameterProjection& projection = params.getProjection(paths.param);
  const float r = projection.normToReal ? projection.normToReal(v) : params.getRealFloatValue(paths.param);

  SignalBlock out;
  const float last = lastValue;
  for (size_t i = 0; i < kFloatsPerVector; ++i)
    out[i] = last + (r - last) * (float(i + 1) * 0.015625f);
  out[63] = r;
  lastValue = r;
  return out;
}

}  // namespace ko
