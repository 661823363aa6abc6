// Draw times of the signal displays at their panel sizes, at 80 and 240
// pixels per grid unit, on NanoVG's GL3 back end into an offscreen layer
// (each draw finished on the GPU): envelopes and pulses with 8 voices, the
// space display with its maximum of 16 rows (1,024 dots), the scope in waves
// and bar chart modes, the output display. Needs an X display with GL 3.3
// (run under xvfb-run); without one it says so and measures nothing.
#include <benchmark/benchmark.h>

#include <X11/Xlib.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/ViewFrames.h"
#include "support/SilentNanoVG.h"
#include "core/PropertyTree.h"
#include "editor/displays/EnvelopesDisplay.h"
#include "editor/displays/OutputDisplay.h"
#include "editor/displays/PulsesDisplay.h"
#include "editor/displays/ScopeDisplay.h"
#include "editor/displays/SpaceDisplay.h"
#include "gui/DrawingResources.h"
#include "gui/NanoVGGL.h"
#include "gui/platform/PlatformView.h"

using namespace Steinberg::Vst::ziru;

namespace
{
Display* gDisplay = nullptr;

// Wraps a list of floats as a Matrix value. Here it carries the widgets' four-number "bounds",
// which Scene turns into pixels at the chosen grid size, and their four-component colours.
Value matrix(std::initializer_list<float> v)
{
  return Value(Matrix(v));
}

// Packs the floats' raw bytes into a Value whose size is in bytes (n * sizeof(float)), the form in
// which every feed below hands a signal to receiveSignal.
Value blob(const std::vector<float>& v)
{
  return Value(v.data(), v.size() * sizeof(float));
}

// A moving signal: value i of frame t.
std::vector<float> wave(size_t n, int t, float scale)
{
  // Sample i has a phase step of 0.37 rad, and each frame t shifts the whole wave by 0.1 rad, so
  // consecutive frames differ and every value stays within ±scale.
  std::vector<float> v(n);
  for (size_t i = 0; i < n; ++i)
    v[i] = scale * std::sin(0.37f * float(i) + 0.1f * float(t));
  return v;
}

// One benchmarked display. Its name is used when main registers it; make is called once per Scene;
// feed is called before every drawn frame.
struct Case
{
  std::string name;
  std::function<std::unique_ptr<ko::Widget>()> make;
  // Feeds a new signal value for frame t.
  std::function<void(ko::Widget&, int t)> feed;
};

// Each entry is later registered twice per grid size, as a path benchmark and, with an X display,
// as a GL draw benchmark.
std::vector<Case> cases()
{
  std::vector<Case> out;
  // With 8 voices, and with none: the 64 outlines alone.
  for (float voices : {8.f, 0.f})
    out.push_back(
        {voices > 0.f ? "envelopes" : "envelopes_outlines_only",
         [voices]
         {
           // input/voices takes the loop's value (8 or 0), so the same settings are drawn with and
           // without voices.
           auto w = std::make_unique<ZiruEnvelopesDisplay>(std::initializer_list<ko::NamedValue>{
               {"bounds", matrix({6.125f, 0.875f, 2.125f, 1.125f})},
               {"indicator", matrix({0.3f, 0.7f, 1.f, 1.f})}});
           // Parameter paths and plain values, applied in table order through setValueUnprojected.
           const struct
           {
             const char* p;
             float v;
           } values[] = {{"input/voices", voices}, {"env/delay", 0.2f},   {"env/attack", 0.5f},
                         {"env/decay", 1.f},       {"env/sustain", 0.6f}, {"env/release", 1.5f},
                         {"env/hi_scale", 2.f},    {"env/curve", 1.f}};
           for (const auto& v : values)
             w->params.setValueUnprojected(v.p, Value(v.v));
           return w;
         },
         [](ko::Widget& w, int t)
         {
           // 8 × 64 times, each wrapped by fmod into [0, 5). Example: at t = 10 and i = 3 the
           // value is 0.5 + 0.03 = 0.53. Every value advances by 0.05 per frame.
           std::vector<float> times(8 * 64);
           for (size_t i = 0; i < times.size(); ++i)
             times[i] = std::fmod(0.05f * float(t) + 0.01f * float(i), 5.f);
           w.receiveSignal(blob(times), Symbol("env_time"));
         }});
  out.push_back({"pulses",
                 []
                 {
                   // The centre and width signals are sent once here; only "pulses_amp" changes
                   // from frame to frame.
                   auto w =
                       std::make_unique<ZiruPulsesDisplay>(std::initializer_list<ko::NamedValue>{
                           {"bounds", matrix({9.125f, 0.875f, 3.75f, 0.3125f})},
                           {"color", matrix({1, 0.4f, 0.2f, 1})},
                           {"indicator", matrix({1, 1, 1, 1})}});
                   w->params.setValueUnprojected("input/voices", Value(8.f));
                   w->receiveSignal(blob({0.5f}), Symbol("pulses_center"));
                   w->receiveSignal(blob({0.3f}), Symbol("pulses_width"));
                   return w;
                 },
                 [](ko::Widget& w, int t)
                 { w.receiveSignal(blob(wave(8 * 64, t, 0.5f)), Symbol("pulses_amp")); }});
  out.push_back({"space_1024_dots",
                 []
                 {
                   return std::make_unique<ZiruSpaceDisplay>(std::initializer_list<ko::NamedValue>{
                       {"bounds", matrix({8.125f, 4.75f, 2.75f, 1.875f})},
                       {"color", matrix({0.2f, 0.3f, 0.8f, 1})},
                       {"indicator", matrix({0.9f, 0.9f, 1, 1})}});
                 },
                 [](ko::Widget& w, int t)
                 {
                   // 16 × 256 = 4,096 floats per frame. "space_theta" gets the frame index itself.
                   w.receiveSignal(blob(wave(16 * 256, t, 0.9f)), Symbol("space_pos"));
                   w.receiveSignal(blob({float(t)}), Symbol("space_theta"));
                 }});
  for (int mode : {0, 1})
    out.push_back(
        {mode == 0 ? "scope_waves" : "scope_bar_chart",
         [mode]
         {
           auto w = std::make_unique<ZiruScopeDisplay>(std::initializer_list<ko::NamedValue>{
               {"bounds", matrix({0.125f, 4.75f, 1.75f, 1.875f})}});
           // The loop's mode (0 or 1) selects scope_waves or scope_bar_chart; the two cases are
           // otherwise alike.
           w->params.setValueUnprojected("scope/mode", Value(float(mode)));
           w->params.setValueUnprojected("scope/level_p", Value(0.25f));
           // Prefills "scope" with 128 × 64 samples of frame 0 before any timing. Each feed then
           // adds 64 new samples.
           w->receiveSignal(blob(wave(128 * 64, 0, 0.5f)), Symbol("scope"));
           return w;
         },
         [](ko::Widget& w, int t) { w.receiveSignal(blob(wave(64, t, 0.5f)), Symbol("scope")); }});
  out.push_back({"output",
                 []
                 {
                   // Each frame feeds "output_scope" 2 × 128 samples.
                   return std::make_unique<ZiruOutputDisplay>(std::initializer_list<ko::NamedValue>{
                       {"bounds", matrix({12.125f, 6.125f, 0.75f, 0.5f})}});
                 },
                 [](ko::Widget& w, int t)
                 { w.receiveSignal(blob(wave(2 * 128, t, 0.8f)), Symbol("output_scope")); }});
  return out;
}

// A case's widget laid out at `grid` in a draw context of its own.
struct Scene
{
  // dc.style points at this Scene's own style, so a Scene is used where it is built and is never
  // copied or moved.
  Scene(const Case& c, NVGcontext* vg, float grid) : widget(c.make())
  {
    style.setProperty("mark", matrix({0.9f, 0.85f, 0.8f, 1}));
    dc.vg = vg;
    dc.style = &style;
    dc.coords.gridSizeInPixels = grid;
    // The pixel bounds are worked out once, from the case's bounds and the grid size.
    bounds = ko::getLocalPixelBounds(dc, *widget);
  }
  ko::PropertyTree style;
  std::unique_ptr<ko::Widget> widget;
  DrawContext dc;
  ko::Rect bounds;
};

// The Scene is built inside withOffscreenGL's callback because it needs the NanoVG context that
// the callback receives.
void drawBenchmark(benchmark::State& state, const Case& c, float grid)
{
  benchsupport::withOffscreenGL(state, gDisplay,
                                [&](NVGcontext* vg)
                                {
                                  Scene scene(c, vg, grid);
                                  const ko::Rect b = scene.bounds;
                                  // The view size equals the widget's own pixel size and is set
                                  // before resize, so the widget is laid out for a view exactly
                                  // the size of its layer.
                                  scene.dc.coords.viewSizeInPixels = ko::Vec2(b.width, b.height);
                                  scene.widget->resize(scene.dc);
                                  // The offscreen layer takes the bounds' width and height,
                                  // truncated to int.
                                  ko::DrawableImage layer(vg, int(b.width), int(b.height));
                                  // nvgSave/nvgRestore around draw keep the widget's state changes
                                  // out of the next frame. glFinish waits for the GPU, so the
                                  // timing includes rasterizing.
                                  auto drawOnce = [&]
                                  {
                                    layer.bind();
                                    glClear(GL_COLOR_BUFFER_BIT);
                                    nvgBeginFrame(vg, b.width, b.height, 1.f);
                                    nvgSave(vg);
                                    scene.widget->draw(scene.dc);
                                    nvgRestore(vg);
                                    nvgEndFrame(vg);
                                    glFinish();
                                  };
                                  // The software rasterizer compiles its shader variants on first use.
                                  int t = 0;
                                  // Five untimed frames. t keeps counting afterwards, so the first
                                  // timed frame still gets a new signal.
                                  for (int i = 0; i < 5; ++i)
                                  {
                                    c.feed(*scene.widget, ++t);
                                    drawOnce();
                                  }
                                  for (auto _ : state)
                                  {
                                    // Feeding is kept out of the measured time; only drawOnce is
                                    // timed.
                                    state.PauseTiming();
                                    c.feed(*scene.widget, ++t);
                                    state.ResumeTiming();
                                    drawOnce();
                                  }
                                  // Binds the default framebuffer again before withOffscreenGL
                                  // returns.
                                  ko::DrawableImage::bindScreen();
                                  // Reports the drawn area, so runs at 80 and 240 pixels per grid
                                  // unit can be compared by pixel count.
                                  state.counters["pixels"] = b.width * b.height;
                                });
}
// The same draw on a NanoVG context whose back end does nothing: the
// displays' own work and NanoVG's tessellation, without the rasterizer.
void pathBenchmark(benchmark::State& state, const Case& c, float grid)
{
  ko::test::SilentNanoVG silent(true);
  NVGcontext* vg = silent.vg;
  Scene scene(c, vg, grid);
  const ko::Rect b = scene.bounds;
  scene.widget->resize(scene.dc);
  // No warm-up and no glFinish here: the timing covers draw and the tessellation done at
  // nvgEndFrame.
  int t = 0;
  for (auto _ : state)
  {
    state.PauseTiming();
    c.feed(*scene.widget, ++t);
    state.ResumeTiming();
    nvgBeginFrame(vg, b.width, b.height, 1.f);
    scene.widget->draw(scene.dc);
    nvgEndFrame(vg);
  }
}
}  // namespace

int main(int argc, char** argv)
{
  benchmark::Initialize(&argc, argv);
  // Kept for the rest of the program, because each registered lambda holds a reference to its Case
  // and runs only after this loop.
  static const std::vector<Case> all = cases();
  // Registered before the display check, so these run with or without X. Names take the form
  // "paths/<case>/g80".
  for (const Case& c : all)
    for (float grid : {80.f, 240.f})
      benchmark::RegisterBenchmark(("paths/" + c.name + "/g" + std::to_string(int(grid))).c_str(),
                                   [&c, grid](benchmark::State& st) { pathBenchmark(st, c, grid); })
          ->Unit(benchmark::kMicrosecond);
  // NULL selects the display named by the DISPLAY environment variable.
  gDisplay = XOpenDisplay(nullptr);
  if (!gDisplay)
  {
    std::printf("bench_signal_displays: no X display; the GL draw benchmarks need one (run under "
                "xvfb-run)\n");
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
  }
  // Reached only with a display open, so drawBenchmark never gets a null gDisplay.
  for (const Case& c : all)
    for (float grid : {80.f, 240.f})
      benchmark::RegisterBenchmark((c.name + "/g" + std::to_string(int(grid))).c_str(),
                                   [&c, grid](benchmark::State& st) { drawBenchmark(st, c, grid); })
          ->Unit(benchmark::kMicrosecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Closed only after every benchmark has run, since each GL benchmark uses it.
  XCloseDisplay(gDisplay);
  return 0;
}
