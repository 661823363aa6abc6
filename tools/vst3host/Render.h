#pragma once
// Rendering a list of notes and parameter moves through a hosted instance,
// and writing the result as a WAV file.

#include "HostKit.h"

#include <functional>
#include <string>
#include <vector>

namespace ziruhost
{

struct NoteSpec
{
  double start = 0.0;   // seconds
  double length = 0.5;  // seconds
  int pitch = 60;
  float velocity = 0.8f;
  int channel = 0;
};

struct ParamMove
{
  double time = 0.0;  // seconds
  ParamID id = 0;
  double value = 0.0;  // normalized
};

// Renders seconds of audio in blocks of the size the instance was started
// with, firing the host's run-loop timers between blocks, and calling
// afterBlock (when given) after each. False when a process call fails.
bool render(PluginInstance& instance, HostContext& host, const std::vector<NoteSpec>& notes,
            const std::vector<ParamMove>& moves, double seconds, double sampleRate, int32 blockSize,
            std::vector<float>& left, std::vector<float>& right, std::string& error,
            const std::function<void()>& afterBlock = {});

// A stereo WAV file: 16-bit PCM, or 32-bit float when asFloat. Written to a
// temporary file beside the target and renamed over it only when complete.
bool writeWavFile(const std::string& path, const std::vector<float>& left,
                  const std::vector<float>& right, int sampleRate, bool asFloat,
                  std::string& error);

}  // namespace ziruhost
