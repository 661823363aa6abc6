#pragma once
// The processor-side base: the parameter tree of the instrument, the names of
// its parameters in description order with their index (the process's shared
// layout), and the process-wide instance number.

#include "core/Path.h"
#include "core/SharedInstance.h"
#include "core/Tree.h"
#include "params/ParameterLayout.h"
#include "params/ParameterTree.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace ko
{

class SignalProcessor
{
 public:
  // The process-wide instance counter; it lives while any processor does.
  struct InstanceCounter
  {
    std::mutex mutex;
    uint64_t counter = 0;
  };

  SignalProcessor() = default;
  virtual ~SignalProcessor();
  SignalProcessor(const SignalProcessor&) = delete;
  SignalProcessor& operator=(const SignalProcessor&) = delete;

  // Takes the next instance number under the counter's lock.
  uint64_t takeInstanceNumber();

 protected:
  // The audio thread's values.
  ParameterTree parameters_;
  SharedInstanceRef<InstanceCounter> sharedCounter_;
  uint64_t instanceNumber_ = 0;
  // The instrument's parameters, shared by every instance.
  std::shared_ptr<const ParameterLayout> layout_ = instrumentParameterLayout();
  // Every parameter's name in description order, and each name's position.
  const std::vector<ko::Path>& parameterNames_ = layout_->names;
  const Tree<size_t>& parameterIndex_ = layout_->positions;
};

}  // namespace ko
