// Drivers the GUI benchmarks share: frames of a platform view's client in a
// mapped window, a GL context with nothing on screen for offscreen draws, and
// the registration of a frame benchmark at the editor's default and largest
// sizes. Header-only; the including target links the GUI libraries.
#pragma once

#include <benchmark/benchmark.h>

#include <X11/Xlib.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/support/XWindow.h"
#include "gui/DrawingResources.h"
#include "gui/NanoVGGL.h"
#include "gui/platform/PlatformView.h"

namespace benchsupport
{
// The font the widgets draw with, if the system has it; the context must be
// current.
inline void loadWidgetFont(ko::PlatformView& view, DrawingResources& resources)
{
  const char* font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  if (std::ifstream(font).good())
  {
    auto f = std::make_unique<FontResource>();
    f->handle = nvgCreateFont(view.getNativeContext(), "orvanesans", font);
    resources.fonts.add("orvanesans", std::move(f));
  }
}

// Times frames of `client` (which counts its renders in `renders`) in a view
// embedded in a w x h window: `setUp` runs once with the view's context
// current, then frames are drawn until the client has rendered `warmRenders`
// times (shader variants compile on first use), then each iteration is one
// frame finished on the GPU. `untimed`, if given, runs before each frame
// with the timer paused. Reports the frames per second as "fps".
template <class Client>
void timeViewFrames(benchmark::State& state, Display* display, int w, int h, Client& client,
                    int warmRenders, const std::function<void(ko::PlatformView&)>& setUp,
                    const std::function<void(ko::PlatformView&)>& untimed = nullptr)
{
  Window parent = makeMappedWindow(display, w, h);
  {
    ko::PlatformView view("Ziru", parent, &client, nullptr);
    // Every frame asked for is drawn: on a clock that stands still no frame
    // overruns, so no tick is skipped.
    view.setClock([] { return int64_t{0}; });
    if (!view.isValid() || !view.attachViewToParent())
    {
      state.SkipWithError("no GL 3.3 view");
    }
    else
    {
      {
        ko::PlatformView::ContextScope scope(view);
        setUp(view);
      }
      for (int i = 0; i < 400 && client.renders < warmRenders; ++i)
        view.drawFrame();
      for (auto _ : state)
      {
        if (untimed)
        {
          state.PauseTiming();
          untimed(view);
          state.ResumeTiming();
        }
        view.drawFrame();
        ko::PlatformView::ContextScope scope(view);
        glFinish();
      }
      state.counters["fps"] =
          benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    }
  }
  XDestroyWindow(display, parent);
  XSync(display, False);
}

// A client that draws nothing: its view only lends its GL context.
class IdleViewClient : public ko::PlatformViewClient
{
 public:
  bool pushEvent(GUIEvent) override { return true; }
  bool willHandleEvent(GUIEvent) override { return false; }
  void viewResized(NVGcontext*, ko::Vec2, float) override {}
  void animate(NVGcontext*) override {}
  void render(NVGcontext*) override {}
};

// Runs `body` with the NanoVG context of a platform view current, for draws
// into offscreen layers; skips the benchmark without GL 3.3.
inline void withOffscreenGL(benchmark::State& state, Display* display,
                            const std::function<void(NVGcontext*)>& body)
{
  Window parent = makeMappedWindow(display, 64, 64);
  IdleViewClient client;
  {
    ko::PlatformView view("Ziru", parent, &client, nullptr);
    if (!view.isValid())
    {
      state.SkipWithError("no GL 3.3 view");
    }
    else
    {
      ko::PlatformView::ContextScope scope(view);
      body(view.getNativeContext());
    }
  }
  XDestroyWindow(display, parent);
  XSync(display, False);
}

using SizedBenchmark = std::function<void(benchmark::State&, int w, int h)>;

// Registers each of `benchmarks` as "name/WxH" at the editor's default size
// and at three times that, in milliseconds of real time.
inline void
registerAtEditorSizes(const std::vector<std::pair<std::string, SizedBenchmark>>& benchmarks)
{
  struct Size
  {
    int w, h;
  };
  for (Size s : {Size{1040, 560}, Size{3120, 1680}})
    for (const auto& [name, run] : benchmarks)
      benchmark::RegisterBenchmark(
          (name + "/" + std::to_string(s.w) + "x" + std::to_string(s.h)).c_str(),
          [s, run = run](benchmark::State& st) { run(st, s.w, s.h); })
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
}
}  // namespace benchsupport
