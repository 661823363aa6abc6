// Frame times of the editor's panel: a full redraw (the whole root view
// dirty) and a clean frame (nothing changed: nothing is drawn, which
// "rendered" shows), at the default size and at the largest, and the memory
// an open editor takes (resident set from before createView to after 60
// frames); one step of a resize at the largest size (a new layer, the
// layout and the panel drawn); and, through the built bundle as a host runs
// it with the factory data installed, a turn of the host's loop with eight
// voices playing that drew a frame (every display fed by the instrument's
// signals: a live frame), the share of the host loop's wall time the
// editor takes with its window shown and hidden (unmapped), and how soon
// the signals come back when a hidden window is shown again. Needs an X
// display with GL 3.3 (run under xvfb-run); without one it says so and
// measures nothing.
#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <string>
#include <vector>

#include "HostKit.h"
#include "core/Value.h"
#include "bench/support/FactoryData.h"
#include "bench/support/ViewFrames.h"
#include "editor/PluginEditorView.h"
#include "gui/NanoVGGL.h"
#include "pluginterfaces/gui/iplugview.h"
#include "support/SwapCounter.h"
#include "support/TempFolder.h"

using Steinberg::IPlugView;
using Steinberg::Vst::ziru::PluginEditorView;

namespace
{
Display* gDisplay = nullptr;

// A host loop that takes registrations; the benchmark draws frames itself.
class IdleRunLoop : public Steinberg::Linux::IRunLoop
{
 public:
  Steinberg::tresult PLUGIN_API registerEventHandler(Steinberg::Linux::IEventHandler*,
                                                     Steinberg::Linux::FileDescriptor) override
  {
    return Steinberg::kResultOk;
  }
  Steinberg::tresult PLUGIN_API unregisterEventHandler(Steinberg::Linux::IEventHandler*) override
  {
    return Steinberg::kResultOk;
  }
  Steinberg::tresult PLUGIN_API registerTimer(Steinberg::Linux::ITimerHandler*,
                                              Steinberg::Linux::TimerInterval) override
  {
    return Steinberg::kResultOk;
  }
  Steinberg::tresult PLUGIN_API unregisterTimer(Steinberg::Linux::ITimerHandler*) override
  {
    return Steinberg::kResultOk;
  }
  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID, void** obj) override
  {
    *obj = nullptr;
    return Steinberg::kNoInterface;
  }
  Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
  Steinberg::uint32 PLUGIN_API release() override { return 1; }
};

class Frame : public Steinberg::IPlugFrame
{
 public:
  Steinberg::tresult PLUGIN_API resizeView(IPlugView*, Steinberg::ViewRect*) override
  {
    return Steinberg::kResultOk;
  }
  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override
  {
    if (Steinberg::FUnknownPrivate::iidEqual(iid, Steinberg::Linux::IRunLoop_iid))
    {
      *obj = static_cast<Steinberg::Linux::IRunLoop*>(&loop);
      return Steinberg::kResultOk;
    }
    *obj = nullptr;
    return Steinberg::kNoInterface;
  }
  Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
  Steinberg::uint32 PLUGIN_API release() override { return 1; }
  IdleRunLoop loop;
};

Window makeParent(int w, int h)
{
  return benchsupport::makeMappedWindow(gDisplay, w, h);
}

double residentMegabytes()
{
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1048576.0;
}

// An editor made without a controller, attached to a window of its size;
// `platformView` is null where it could not attach (no GL 3.3).
struct AttachedEditor
{
  AttachedEditor(int w, int h, int instanceNumber)
      : parent(makeParent(w, h)),
        plug(PluginEditorView::create(nullptr, "editor",
                                      Value({static_cast<float>(w), static_cast<float>(h)}),
                                      instanceNumber)),
        view(static_cast<PluginEditorView*>(plug))
  {
    plug->setFrame(&frame);
    if (plug->attached(reinterpret_cast<void*>(parent), "X11EmbedWindowID") == Steinberg::kResultOk)
      platformView = view->getPlatformView();
    // Every frame asked for is drawn: on a clock that stands still no
    // frame overruns, so no tick is skipped.
    if (platformView)
      platformView->setClock([] { return int64_t{0}; });
  }
  ~AttachedEditor()
  {
    plug->removed();
    plug->release();
    XDestroyWindow(gDisplay, parent);
    XSync(gDisplay, False);
  }
  AttachedEditor(const AttachedEditor&) = delete;
  AttachedEditor& operator=(const AttachedEditor&) = delete;

  // One frame, finished on the GPU.
  void drawFinishedFrame()
  {
    platformView->drawFrame();
    ko::PlatformView::ContextScope scope(*platformView);
    glFinish();
  }

  Window parent;
  Frame frame;
  IPlugView* plug;
  PluginEditorView* view;
  ko::PlatformView* platformView{nullptr};
};

void frameBenchmark(benchmark::State& state, int w, int h, bool fullRedraw)
{
  const double before = residentMegabytes();
  AttachedEditor editor(w, h, 1);
  if (!editor.platformView)
  {
    state.SkipWithError("no GL 3.3 view");
    return;
  }
  for (int i = 0; i < 60; ++i)
    editor.platformView->drawFrame();
  state.counters["open_editor_MB"] = residentMegabytes() - before;
  const uint64_t rendered = editor.platformView->renderedFrameCount();
  for (auto _ : state)
  {
    if (fullRedraw)
      editor.view->rootView().setDirty(true);
    editor.drawFinishedFrame();
  }
  state.counters["fps"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  // Frames that drew into the layer, per frame.
  state.counters["rendered"] =
      static_cast<double>(editor.platformView->renderedFrameCount() - rendered) /
      static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
}
// Sizes one pixel apart in turn at the largest size: every step relays the
// panel out and makes a new layer.
void resizeStepBenchmark(benchmark::State& state)
{
  const int w = 3120, h = 1680;
  AttachedEditor editor(w, h, 2);
  if (!editor.platformView)
  {
    state.SkipWithError("no GL 3.3 view");
    return;
  }
  for (int i = 0; i < 10; ++i)
    editor.platformView->drawFrame();
  bool smaller = false;
  for (auto _ : state)
  {
    smaller = !smaller;
    Steinberg::ViewRect r(0, 0, smaller ? w - 13 : w, smaller ? h - 7 : h);
    editor.plug->onSize(&r);
    editor.drawFinishedFrame();
  }
}

// The built bundle as a host runs it, its editor open in a mapped window of
// w x h pixels and eight notes held; everything undone in reverse order.
struct PlayingEditor
{
  PlayingEditor(int w, int h)
  {
    module = ziruhost::PluginModule::load(ZIRU_BUNDLE_PATH, error);
    instance = module ? ziruhost::PluginInstance::create(*module, host, error) : nullptr;
    if (!instance || !instance->start(48000.0, 512))
    {
      error = "no instance: " + error;
      return;
    }
    for (int k = 0; k < 8; ++k)
      instance->noteOn(0, static_cast<Steinberg::int16>(48 + 3 * k), 0.8f);
    parent = makeParent(w, h);
    plug = instance->controller->createView("editor");
    Steinberg::ViewRect size(0, 0, w, h);
    if (!plug ||
        plug->attached(reinterpret_cast<void*>(parent), "X11EmbedWindowID") != Steinberg::kResultOk)
    {
      error = "no editor";
      return;
    }
    attached = true;
    plug->onSize(&size);
  }
  ~PlayingEditor()
  {
    if (attached)
      plug->removed();
    if (plug)
      plug->release();
    if (instance)
      instance->stop();
    instance.reset();
    if (parent)
    {
      XDestroyWindow(gDisplay, parent);
      XSync(gDisplay, False);
    }
  }

  std::string error;
  ziruhost::HostContext host;
  std::unique_ptr<ziruhost::PluginModule> module;
  std::unique_ptr<ziruhost::PluginInstance> instance;
  Window parent{0};
  IPlugView* plug{nullptr};
  bool attached{false};
};

// The built bundle as a host runs it: eight notes held, the audio of one
// frame (1/30 s) processed between frames, untimed; timed is one frame of
// the host's loop (the editor's messages, signals, animation and drawing).
void playingFrameBenchmark(benchmark::State& state, int w, int h)
{
  PlayingEditor editor(w, h);
  if (!editor.attached)
  {
    state.SkipWithError(editor.error.c_str());
    return;
  }
  ziruhost::HostContext& host = editor.host;
  ziruhost::PluginInstance* instance = editor.instance.get();
  auto audio = [&]()
  {
    for (int b = 0; b < 3; ++b)
      instance->process(512);
  };
  // Warm-up: thirty frames drawn at the host's pace (Mesa compiles its
  // shader variants on first use).
  const uint64_t warmStart = ko::test::swapCount();
  for (int i = 0; i < 300 && ko::test::swapCount() - warmStart < 30; ++i)
  {
    audio();
    std::this_thread::sleep_for(std::chrono::milliseconds(33));
    host.runLoop.pump(33);
    XSync(gDisplay, False);
  }
  // Turns that drew a frame (the process swapped buffers) and turns that
  // did not (a tick skipped after an overrun, or nothing moved).
  double drawnMs = 0.0, otherMs = 0.0;
  int drawn = 0, other = 0;
  for (auto _ : state)
  {
    state.PauseTiming();
    audio();
    // A host's timer period: a frame that overran makes the editor skip
    // ticks, which a loop without pauses would otherwise only count.
    std::this_thread::sleep_for(std::chrono::milliseconds(33));
    state.ResumeTiming();
    const uint64_t swaps = ko::test::swapCount();
    const auto start = std::chrono::steady_clock::now();
    host.runLoop.pump(33);
    XSync(gDisplay, False);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (ko::test::swapCount() != swaps)
    {
      drawnMs += ms;
      ++drawn;
    }
    else
    {
      otherMs += ms;
      ++other;
    }
  }
  // What a turn of the host's loop that drew a frame costs (every display
  // live), what one that drew none costs, and how many turns drew one.
  state.counters["live_frame_ms"] = drawn > 0 ? drawnMs / drawn : 0.0;
  state.counters["turn_without_frame_ms"] = other > 0 ? otherMs / other : 0.0;
  state.counters["drawn_per_turn"] =
      static_cast<double>(drawn) /
      static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
}
// The built bundle in a host's loop for a second per iteration: the loop
// turns every 33 ms, processing the audio of eight held notes and then
// pumping the run loop (the editor's frames, timers and X events). Reported
// is the share of wall time spent in the run loop's callbacks, with the
// editor's window shown and hidden (unmapped, as hosts hide plug-in windows
// without removing the view).
void hostShareBenchmark(benchmark::State& state, bool hidden)
{
  using Clock = std::chrono::steady_clock;
  PlayingEditor editor(1040, 560);
  if (!editor.attached)
  {
    state.SkipWithError(editor.error.c_str());
    return;
  }
  ziruhost::HostContext& host = editor.host;
  ziruhost::PluginInstance* instance = editor.instance.get();
  const Window parent = editor.parent;
  double inLoop = 0.0, wall = 0.0;
  auto turn = [&](bool measure)
  {
    const Clock::time_point start = Clock::now();
    for (int b = 0; b < 3; ++b)
      instance->process(512);
    const Clock::time_point a = Clock::now();
    host.runLoop.pump(33);
    const Clock::time_point b = Clock::now();
    std::this_thread::sleep_until(start + std::chrono::milliseconds(33));
    if (measure)
    {
      inLoop += std::chrono::duration<double>(b - a).count();
      wall += std::chrono::duration<double>(Clock::now() - start).count();
    }
  };
  for (int i = 0; i < 30; ++i)
    turn(false);
  if (hidden)
  {
    XUnmapWindow(gDisplay, parent);
    XSync(gDisplay, False);
    for (int i = 0; i < 10; ++i)
      turn(false);
  }
  for (auto _ : state)
    for (int i = 0; i < 30; ++i)
      turn(true);
  state.counters["host_loop_share_pct"] = wall > 0.0 ? 100.0 * inLoop / wall : 0.0;
}

// The built bundle in a host's loop that turns every 16 ms (the audio of
// that time processed, then the run loop pumped), its editor's window
// unmapped until the processor stops publishing, left so for ten turns and
// mapped again. Timed is the real time from the map to the first signal the
// processor sends the controller again, which hands it on to the editor's
// displays at once; reported are the mean and the slowest.
void signalsBackAfterShowBenchmark(benchmark::State& state)
{
  using Clock = std::chrono::steady_clock;
  PlayingEditor editor(1040, 560);
  if (!editor.attached)
  {
    state.SkipWithError(editor.error.c_str());
    return;
  }
  ziruhost::HostContext& host = editor.host;
  ziruhost::PluginInstance* instance = editor.instance.get();
  const Window parent = editor.parent;
  auto turn = [&]()
  {
    const Clock::time_point start = Clock::now();
    instance->process(512);
    instance->process(256);
    host.runLoop.pump(16);
    std::this_thread::sleep_until(start + std::chrono::milliseconds(16));
  };
  // The last "publish_signals" the processor was told from trace entry
  // `from` on: 1, 0, or -1 for none.
  auto toldToPublish = [&](uint64_t from)
  {
    std::vector<const ziruhost::TraceEntry*> entries;
    instance->trace.since(from, entries);
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
    {
      const ziruhost::TraceEntry& e = **it;
      if (e.kind == ziruhost::TraceEntry::kToProcessor && e.message == "publish_signals")
        return binaryToValue(e.payload.data(), e.payload.size()) == Value(1.f) ? 1 : 0;
    }
    return -1;
  };
  auto signalSince = [&](uint64_t from)
  {
    std::vector<const ziruhost::TraceEntry*> entries;
    instance->trace.since(from, entries);
    for (const ziruhost::TraceEntry* entry : entries)
    {
      const ziruhost::TraceEntry& e = *entry;
      if (e.kind == ziruhost::TraceEntry::kToController && e.message.rfind("signal/", 0) == 0)
        return true;
    }
    return false;
  };
  for (int i = 0; i < 30; ++i)
    turn();
  double totalMs = 0.0, slowestMs = 0.0;
  int shows = 0;
  for (auto _ : state)
  {
    state.PauseTiming();
    uint64_t mark = instance->trace.total();
    XUnmapWindow(gDisplay, parent);
    XSync(gDisplay, False);
    for (int i = 0; i < 3000 && toldToPublish(mark) != 0; ++i)
      turn();
    for (int i = 0; i < 10; ++i)
      turn();
    mark = instance->trace.total();
    state.ResumeTiming();
    const Clock::time_point shown = Clock::now();
    XMapWindow(gDisplay, parent);
    XSync(gDisplay, False);
    for (int i = 0; i < 3000 && !signalSince(mark); ++i)
      turn();
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - shown).count();
    totalMs += ms;
    slowestMs = std::max(slowestMs, ms);
    ++shows;
  }
  state.counters["signals_back_ms"] = shows > 0 ? totalMs / shows : 0.0;
  state.counters["slowest_ms"] = slowestMs;
}
}  // namespace

int main(int argc, char** argv)
{
  benchmark::Initialize(&argc, argv);
  gDisplay = XOpenDisplay(nullptr);
  if (!gDisplay)
  {
    std::printf(
        "bench_editor: no X display; the editor benchmarks need one (run under xvfb-run)\n");
    return 0;
  }
  // A home of its own with the factory data, so the instrument plays the
  // default patch (and every display moves) without touching the user's
  // folders.
  ko::test::TemporaryHome home;
  if (!benchsupport::installFactoryData())
    return 1;
  benchsupport::registerAtEditorSizes({{"editor_full_redraw", [](benchmark::State& st, int w, int h)
                                        { frameBenchmark(st, w, h, true); }},
                                       {"editor_clean_frame", [](benchmark::State& st, int w, int h)
                                        { frameBenchmark(st, w, h, false); }}});
  benchmark::RegisterBenchmark("editor_resize_step/3120x1680", resizeStepBenchmark)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchsupport::registerAtEditorSizes({{"editor_live_frame_8_voices", playingFrameBenchmark}});
  for (const bool hidden : {false, true})
    benchmark::RegisterBenchmark(hidden ? "editor_host_share/hidden" : "editor_host_share/shown",
                                 [hidden](benchmark::State& st) { hostShareBenchmark(st, hidden); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(2);
  benchmark::RegisterBenchmark("editor_signals_back_after_show", signalsBackAfterShowBenchmark)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->Iterations(10);
  std::printf(
      "editor_clean_frame: a frame with nothing changed (CPU column; rendered=0: nothing drawn)\n"
      "editor_full_redraw: the whole panel drawn again\n"
      "editor_resize_step: one step of a resize (new layer, layout, the panel drawn)\n"
      "editor_live_frame_8_voices: live_frame_ms is a turn of the host's loop that drew a frame\n"
      "  with every display live (eight voices playing)\n"
      "editor_host_share: host_loop_share_pct is the share of the host loop's wall time the\n"
      "  editor takes, its window shown or hidden\n"
      "editor_signals_back_after_show: signals_back_ms is the time from mapping a hidden\n"
      "  editor's window again to the first signal at the controller (mean; slowest_ms)\n");
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  XCloseDisplay(gDisplay);
  return 0;
}
