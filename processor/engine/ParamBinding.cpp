/*
 * Resolves each binding's path once, against the parameter tree or the per-vector block tree, then
 * copies the values into the stage records.
 */
#include "processor/engine/ParamBinding.h"

#include "core/Path.h"
#include "core/Value.h"
#include "params/ParameterTree.h"

namespace ko
{

ResolvedBindings::ResolvedBindings(const ParameterTree& params, Tree<SignalBlock>& blocks)
    : params_(params), blocks_(blocks)
{
}

const float* ResolvedBindings::_real(const char* path) const
{
  return params_.findRealFloat(Path(path));
}

const SignalBlock* ResolvedBindings::_block(const char* path)
{
  return &blocks_.findOrAddNode(Path(path)).value;
}

void ResolvedBindings::copy() const
{
  // A kBlockStart entry takes sample 0 of its block; a kReal entry whose path found no real value
  // holds a null pointer and writes 0.
  for (const Entry& e : entries_)
    *e.value = e.block ? (*e.block)[0] : (e.real ? *e.real : 0.f);
}

}  // namespace ko
