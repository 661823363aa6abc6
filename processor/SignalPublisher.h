#pragma once
// The signals the processor publishes for the editor's displays: the meters
// of the modulated parameters, the patcher's sources, the voices' partials,
// envelope and pulse times, the space, the scope and the output scope.
//
// Signals nobody reads cost nothing: publishing is off until the controller
// asks for the signals (while an editor is open, "publish_signals" 1) and off
// again once it no longer does ("publish_signals" 0). Publishing only reads
// the engine, so the sound is the same either way.
//
// Threads:
// - create: main thread, while no block runs (the processor's initialize).
// - publish, notePolyphony: audio thread, after each engine vector;
//   allocate nothing and take no lock.
// - setWanted, sendNewest, find, forEachSignal: main thread, under the
//   processor's main-side lock (notify, the signal timer); sendNewest
//   allocates host messages.
// Each tap has one writer (the audio thread) and one reader (the sender).

#include "processor/ControllerOutlet.h"
#include "processor/SignalTap.h"
#include "processor/dsp/SignalBlock.h"
#include "processor/engine/Engine.h"
#include "processor/input/AudioContext.h"

#include "core/DefaultInitAllocator.h"
#include "core/Path.h"
#include "core/Tree.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace Steinberg
{
namespace Vst
{
namespace ziru
{

class SignalPublisher
{
 public:
  // The floats one signal message may carry at most.
  static constexpr size_t kBufferFloats = 524288;

  SignalPublisher() = default;
  SignalPublisher(const SignalPublisher&) = delete;
  SignalPublisher& operator=(const SignalPublisher&) = delete;

  // Makes every tap (again: taps already made are replaced) and finds the
  // engine's blocks they read. engine may be null: only the fixed signals
  // are made then, and publish writes nothing.
  void create(const ko::Engine* engine);

  // Main thread: whether anyone reads the signals. Turned on, the frames
  // the taps still hold from before are dropped, so the first message shows
  // only what was published since.
  void setWanted(bool wanted);
  bool wanted() const { return wanted_.load(std::memory_order_relaxed); }

  // Audio thread: the newest vector of the engine and the context, while the
  // signals are wanted.
  void publish(const ko::AudioContext& context);
  // Audio thread: the voice count the converter plays with, which bounds how
  // many frames per signal a message carries.
  void notePolyphony(int polyphony) { polyphony_.store(polyphony, std::memory_order_relaxed); }

  // Main thread, while the signals are wanted: for every signal that holds
  // frames, the newest of them (at most voices x the tap's frames) go to the
  // controller; nothing is read while the outlet can make no message.
  void sendNewest(ControllerOutlet& outlet);

  // Main thread: the tap published under name, or null.
  ko::SignalTap* find(const ko::Path& name);
  // Main thread: f(name, tap) for every signal, in the tree's order.
  template <typename F>
  void forEachSignal(F&& f)
  {
    for (decltype(signals_)::iterator it(&signals_); !it.atEnd(); ++it)
      if (it->get())
        f(it.getCurrentPath(), **it);
  }

 private:
  // The taps the audio thread writes, found once when they are made.
  struct PublishedTaps
  {
    ko::SignalTap* patcherIn[ko::kPatcherSources] = {};
    ko::SignalTap *partialsTime = nullptr, *envTime = nullptr, *pulsesAmp = nullptr,
                  *spacePos = nullptr, *spaceTheta = nullptr, *scope = nullptr,
                  *outputScope = nullptr, *inputEnvs = nullptr, *pulsesCenter = nullptr,
                  *pulsesWidth = nullptr;
    const ko::SignalBlock *pulsesCenterBlock = nullptr, *pulsesWidthBlock = nullptr,
                          *spaceThetaBlock = nullptr;
    std::vector<ko::SignalTap*> meters;  // one per engine modulator
  };

  const ko::Engine* engine_ = nullptr;
  Tree<std::unique_ptr<ko::SignalTap>> signals_;
  PublishedTaps taps_;
  // The sender's copy of one signal's newest frames.
  // Always written before it is read, so it is never cleared: its pages
  // become resident only as signals are sent.
  std::vector<float, ko::DefaultInitAllocator<float>> buffer_;
  std::atomic<int32_t> polyphony_{8};
  std::atomic<bool> wanted_{false};
};

}  // namespace ziru
}  // namespace Vst
}  // namespace Steinberg
