#pragma once
// How a stage reads its parameters: each stage has a parameter record and one
// binding table that names, for each field, the parameter it comes from and
// how it is read. The engine resolves the tables once, when it is built
// (paths looked up, per-vector blocks found), and copies the values into the
// records before every vector from the resolved list, so the audio thread
// looks up nothing. A stage's new parameter is one field and one table line.
//
// Kinds:
//   kReal        the parameter's real value from the tree (0 when it has none)
//   kBlockStart  sample 0 of the parameter's per-vector block: its modulated
//                value at the start of the vector
//   kBlock       the whole per-vector block, by pointer (set once)

#include <cstddef>
#include <vector>

#include "core/Tree.h"
#include "processor/dsp/SignalBlock.h"

class Value;

namespace ko
{

class ParameterTree;

enum class BindingKind
{
  kReal,
  kBlockStart,
  kBlock,
};

template <typename Record>
struct ParamBinding
{
  const char* path;
  BindingKind kind;
  float Record::*value;
  const SignalBlock* Record::*block;
};

template <typename Record>
constexpr ParamBinding<Record> bindReal(const char* path, float Record::*field)
{
  return {path, BindingKind::kReal, field, nullptr};
}
template <typename Record>
constexpr ParamBinding<Record> bindBlockStart(const char* path, float Record::*field)
{
  return {path, BindingKind::kBlockStart, field, nullptr};
}
template <typename Record>
constexpr ParamBinding<Record> bindBlock(const char* path, const SignalBlock* Record::*field)
{
  return {path, BindingKind::kBlock, nullptr, field};
}

// Binding tables resolved against a parameter tree and the engine's
// per-vector blocks (a path no modulator writes gets a block of zeros).
// Built on the main thread; copy() runs on the audio thread and allocates
// nothing. The tree, the blocks and the records must outlive this.
class ResolvedBindings
{
 public:
  ResolvedBindings(const ParameterTree& params, Tree<SignalBlock>& blocks);

  template <typename Record, size_t N>
  void add(const ParamBinding<Record> (&table)[N], Record& record)
  {
    for (const ParamBinding<Record>& b : table)
    {
      if (b.kind == BindingKind::kBlock)
        record.*b.block = _block(b.path);
      else if (b.kind == BindingKind::kBlockStart)
        entries_.push_back({nullptr, _block(b.path), &(record.*b.value)});
      else
        entries_.push_back({_real(b.path), nullptr, &(record.*b.value)});
    }
  }

  // Every value into its record.
  void copy() const;

 private:
  struct Entry
  {
    const float* real;         // kReal (may be null)
    const SignalBlock* block;  // kBlockStart
    float* value;
  };
  const float* _real(const char* path) const;
  const SignalBlock* _block(const char* path);

  const ParameterTree& params_;
  Tree<SignalBlock>& blocks_;
  std::vector<Entry> entries_;
};

}  // namespace ko
