#include "processor/SignalProcessor.h"

namespace ko
{

SignalProcessor::~SignalProcessor() = default;

uint64_t SignalProcessor::takeInstanceNumber()
{
  std::lock_guard<std::mutex> lock(sharedCounter->mutex);
  instanceNumber = ++sharedCounter->counter;
  return instanceNumber;
}

}  // namespace ko
