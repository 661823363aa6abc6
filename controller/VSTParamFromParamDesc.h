#pragma once
// A host parameter made from one of the instrument's parameter descriptions.
// Main thread: made while the controller builds its parameters; allocates
// when made.

#include "params/ParameterDescription.h"

#include "public.sdk/source/vst/vstparameters.h"

namespace Steinberg
{
namespace Vst
{
namespace ziru
{

class VSTParamFromParamDesc : public Parameter
{
 public:
  VSTParamFromParamDesc(const ko::ParameterDescription& description, ParamID id,
                        double defaultNormalized);
  ~VSTParamFromParamDesc() override;
};

}  // namespace ziru
}  // namespace Vst
}  // namespace Steinberg
