/*
 * Hands each processor the next number from the process-wide counter, under the counter's mutex.
 */
#include "processor/SignalProcessor.h"

namespace ko
{

SignalProcessor::~SignalProcessor() = default;

uint64_t SignalProcessor::takeInstanceNumber()
{
  std::lock_guard<std::mutex> lock(sharedCounter_->mutex);
  instanceNumber_ = ++sharedCounter_->counter;
  return instanceNumber_;
}

}  // namespace ko
