#include "processor/input/HostBlockAdapter.h"

#include <algorithm>

namespace ko
{

HostBlockAdapter::HostBlockAdapter(size_t inputCount, size_t outputCount, int maxFrames)
    : maximumFrames_(maxFrames < 0 ? 0 : maxFrames)
{
  const size_t capacity = static_cast<size_t>(maximumFrames_) + kFloatsPerVector;
  // Made in place: a ring copied from a model would fill and copy its
  // storage once more.
  inputRings.reserve(inputCount);
  for (size_t i = 0; i < inputCount; ++i)
    inputRings.emplace_back(capacity);
  outputRings.reserve(outputCount);
  for (size_t i = 0; i < outputCount; ++i)
    outputRings.emplace_back(std::min(capacity, kOutputRingFloats));
}

size_t HostBlockAdapter::heldOutput(size_t channel) const
{
  return channel < outputRings.size() ? outputRings[channel].held() : 0;
}

int HostBlockAdapter::process(const float* const* inputs, float** outputs, int frames,
                              AudioContext* context, VectorCallback callback, void* argument)
{
  if (outputRings.empty() || !outputs || !context || frames < 0 || frames > maximumFrames_)
    return -1;
  const size_t n = static_cast<size_t>(frames);

  if (inputs)
    for (size_t i = 0; i < inputRings.size(); ++i)
      if (inputs[i])
        inputRings[i].write(inputs[i], n);

  // Vectors run until the block is covered, their output handed out
  // whenever the rings are full: a long block passes through short rings.
  int vectors = 0;
  int offset = 0;
  const size_t room = outputRings[0].capacity();
  for (size_t done = 0;;)
  {
    while (outputRings[0].held() < n - done && outputRings[0].held() + kFloatsPerVector <= room)
    {
      for (size_t i = 0; i < inputRings.size(); ++i)
      {
        if (i >= context->inputs.size())
          break;
        SignalBlock& block = context->inputs[i];
        if (inputRings[i].held() >= kFloatsPerVector)
          inputRings[i].read(block.data, kFloatsPerVector);
        else
          block = SignalBlock{};
      }
      context->processVector(offset);
      offset += static_cast<int>(kFloatsPerVector);
      if (callback)
        callback(*context, argument);
      for (size_t j = 0; j < outputRings.size(); ++j)
      {
        if (j < context->outputs.size())
          outputRings[j].write(context->outputs[j].data, kFloatsPerVector);
        else
        {
          static const SignalBlock silence{};
          outputRings[j].write(silence.data, kFloatsPerVector);
        }
      }
      ++vectors;
    }
    const size_t take = std::min(outputRings[0].held(), n - done);
    // A channel without a buffer drops its samples, so that the channels
    // stay in step.
    for (size_t j = 0; j < outputRings.size(); ++j)
    {
      if (outputs[j])
        outputRings[j].read(outputs[j] + done, take);
      else
        outputRings[j].discard(take);
    }
    done += take;
    if (done >= n)
      break;
  }

  // Events the vectors of this run did not reach (a block that ran fewer
  // vectors than its length, or none) wait for the next run instead of being
  // lost with the block.
  context->converter.consumeEvents(offset);
  return vectors;
}

}  // namespace ko
