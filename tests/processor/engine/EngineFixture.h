#pragma once
// An engine with its own parameter tree and audio context, driven vector by
// vector as the processor's host-block adapter does.

#include "processor/input/AudioContext.h"
#include "processor/engine/Engine.h"

#include "core/Value.h"
#include "params/ParameterDescription.h"
#include "params/ParameterList.h"
#include "params/ParameterTree.h"
#include "partials/ZiruPartials.h"

#include <cmath>
#include <memory>
#include <vector>

namespace ko
{
namespace test
{

class EngineFixture
{
 public:
  explicit EngineFixture(int sampleRate = 48000) : context(0, 2)
  {
    ParameterDescriptionList descriptions;
    buildParameterDescriptions(descriptions);
    addParametersToTree(descriptions, params);
    params.setAllToDefaults();
    engine = std::make_unique<Engine>(params);
    setSampleRate(sampleRate);
  }

  void setSampleRate(int sampleRate)
  {
    rate = sampleRate;
    context.setSampleRate(sampleRate);
    context.converter.setPolyphony(8);
    engine->setSampleRate(sampleRate);
    engine->resetVoicesAndReverb();
    context.clear();
    context.setTime(false, 0.0, 120.0, sampleRate);
    // The first vector sets the voice count, which frees every note voice:
    // notes are sent after it.
    run(1);
    left.clear();
    right.clear();
  }

  void set(const char* path, float realValue) { params.setRealValue(Path(path), Value(realValue)); }

  // A note in octaves relative to 440 Hz for key k in equal temperament.
  void noteOn(int key, float velocity = 1.f, int channel = 1)
  {
    NoteEvent e;
    e.type = NoteEvent::kNoteOn;
    e.channel = static_cast<uint8_t>(channel);
    e.key = static_cast<uint16_t>(key);
    e.time = 0;
    e.value = (static_cast<float>(key) - 69.f) / 12.f;
    e.velocity = velocity;
    context.addInputEvent(e);
  }
  void noteOff(int key, int channel = 1)
  {
    NoteEvent e;
    e.type = NoteEvent::kNoteOff;
    e.channel = static_cast<uint8_t>(channel);
    e.key = static_cast<uint16_t>(key);
    context.addInputEvent(e);
  }

  // Runs n vectors, appending the output to left and right.
  void run(int vectors, bool fadeOut = false)
  {
    for (int i = 0; i < vectors; ++i)
    {
      context.processVector(0);
      engine->processVector(context, fadeOut && i == 0);
      context.converter.clearEvents();
      left.insert(left.end(), context.outputs[0].begin(), context.outputs[0].end());
      right.insert(right.end(), context.outputs[1].begin(), context.outputs[1].end());
    }
  }

  float peak(size_t from = 0) const
  {
    float p = 0.f;
    for (size_t i = from; i < left.size(); ++i)
      p = std::max(p, std::max(std::fabs(left[i]), std::fabs(right[i])));
    return p;
  }

  ParameterTree params;
  std::unique_ptr<Engine> engine;
  AudioContext context;
  std::vector<float> left;
  std::vector<float> right;
  int rate = 48000;
};

// A set of n partials at harmonic frequencies with frames every 10 ms over
// `seconds`, amplitude amp, relative to a fundamental of 1 (octave numbers).
inline std::unique_ptr<ZiruPartials> makeHarmonicSet(int n, float seconds = 1.f, float amp = 0.01f)
{
  auto set = std::make_unique<ZiruPartials>();
  const int frames = std::max(2, static_cast<int>(seconds * 100.f) + 1);
  for (int p = 0; p < n; ++p)
  {
    ZiruPartial partial;
    for (int f = 0; f < frames; ++f)
    {
      partial.time.push_back(static_cast<float>(f) * seconds / static_cast<float>(frames - 1));
      partial.amp.push_back(amp);
      partial.freq.push_back(std::log2(static_cast<float>(p + 1)));
      partial.bw.push_back(0.f);
      partial.phase.push_back(0.f);
    }
    set->partials.push_back(std::move(partial));
  }
  calcPartialsStats(*set);
  return set;
}

}  // namespace test
}  // namespace ko
