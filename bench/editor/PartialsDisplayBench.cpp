// The partials display's costs: one frame's draw with 8 voices on a set of 64
// partials of 2,000 frames each (the voice states, the ticks and the layer's
// picture), the voice-state update alone with bisected and with linear
// segment searches, and the layer's rendering pass at g = 80 (300 x 90) and
// g = 240 (900 x 270). The draw runs on the recording NanoVG context (CPU
// only) and, like the layer, on Mesa's GL; the GL benchmarks need an X
// display with GL 3.3 (run under xvfb-run) and are skipped without one.
#include <benchmark/benchmark.h>

#include <X11/Xlib.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/ViewFrames.h"
#include "editor/displays/ZiruPartialsDisplay.h"
#include "gui/DrawingResources.h"
#include "gui/NanoVGGL.h"
#include "gui/platform/PlatformView.h"
#include "params/ParameterList.h"
#include "partials/ZiruPartials.h"
#include "support/RecordingNanoVG.h"

namespace
{
using Steinberg::Vst::ziru::ZiruPartialsDisplay;

Display* gDisplay = nullptr;

constexpr int kPartials = 64;
constexpr int kFrames = 2000;
constexpr float kDuration = 8.f;

// 64 harmonic partials over 8 s with slowly varying amplitudes and a little
// vibrato. With `dip`, every track's last time falls back a little, so that
// the display has to search its segments from the start.
ZiruPartials makeSet(bool dip)
{
  ZiruPartials set;
  for (int i = 0; i < kPartials; ++i)
  {
    ZiruPartial p;
    for (int k = 0; k < kFrames; ++k)
    {
      const float t = kDuration * static_cast<float>(k) / static_cast<float>(kFrames - 1);
      p.time.push_back(t);
      p.amp.push_back((0.5f + 0.5f * std::sin(0.7f * t + static_cast<float>(i))) /
                      static_cast<float>(i + 1));
      p.freq.push_back(std::log2(static_cast<float>(i + 1)) + 0.01f * std::sin(30.f * t));
      p.bw.push_back(0.f);
      p.phase.push_back(0.f);
    }
    if (dip)
      p.time.back() = p.time[kFrames - 2] - 0.001f;
    set.partials.push_back(std::move(p));
  }
  calcPartialsStats(set);
  return set;
}

// Voice v plays at (0.05 + 0.1 v) of the set.
Value voiceTimes()
{
  std::vector<float> floats(8 * 64);
  for (int v = 0; v < 8; ++v)
    for (int p = 0; p < 64; ++p)
      floats[static_cast<size_t>(v) * 64 + p] = 0.05f + 0.1f * static_cast<float>(v);
  return Value(floats.data(), floats.size() * sizeof(float));
}

// The real descriptions of the bound parameters, as the application view
// gives them, and a parameter set from its real value.
void bindParameters(ZiruPartialsDisplay& display)
{
  ko::ParameterDescriptionList list;
  ko::buildParameterDescriptions(list);
  for (const auto& d : list)
    if (display.isBoundToParam(ko::getParameterName(*d)))
      display.params.addParameter(*d, ko::getParameterName(*d));
}

void setReal(ZiruPartialsDisplay& display, const char* name, float real)
{
  display.params.setRealValue(ko::Path(name), Value(real));
}

void setUp(ZiruPartialsDisplay& display, const ZiruPartials& set, float g, DrawContext dc)
{
  bindParameters(display);
  display.setBounds(ko::Rect(2.125f, 0.875f, 3.75f, 1.125f));
  display.setColorProperty("indicator_color", nvgRGBAf(0.9f, 0.3f, 0.1f, 1.f));
  display.handleMessage(Message("set_prop/found", Value(1.f)), nullptr);
  display.handleMessage(Message("do/set_partials_duration", Value(kDuration)), nullptr);
  setReal(display, "input/voices", 8.f);
  setReal(display, "partials/loop", 1.f);
  setReal(display, "partials/loop_start", 0.2f);
  setReal(display, "partials/loop_end", 0.8f);
  display.receiveSignal(voiceTimes(), "partials_time");
  display.receiveNamedPointer(const_cast<ZiruPartials*>(&set), "partials");
  dc.coords.gridSizeInPixels = g;
  display.resize(dc);
  display.animate(33, dc);
}

void drawOnRecording(benchmark::State& state)
{
  const ZiruPartials set = makeSet(false);
  ko::test::RecordingNanoVG nvg;
  DrawContext dc;
  dc.vg = nvg.vg();
  dc.coords.gridSizeInPixels = 80.f;
  ZiruPartialsDisplay display;
  setUp(display, set, 80.f, dc);
  for (auto _ : state)
  {
    nvg.beginFrame(300.f, 90.f);
    display.draw(dc);
    nvg.endFrame();
  }
  state.counters["ticks"] =
      static_cast<double>(nvg.strokes.empty() ? 0 : nvg.strokes[0].paths.size());
}

void voiceStates(benchmark::State& state, bool dip, int voices)
{
  const ZiruPartials set = makeSet(dip);
  ko::test::RecordingNanoVG nvg;
  DrawContext dc;
  dc.vg = nvg.vg();
  ZiruPartialsDisplay display;
  setUp(display, set, 80.f, dc);
  for (auto _ : state)
  {
    display.updateVoiceStates(voices);
    benchmark::ClobberMemory();
  }
}

// The layer's rendering pass on the recording context: NanoVG's own work on
// the CPU (flattening and stroke expansion) without the GPU's.
void layerOnRecording(benchmark::State& state, float g)
{
  const ZiruPartials set = makeSet(false);
  ko::test::RecordingNanoVG nvg;
  DrawContext dc;
  dc.vg = nvg.vg();
  dc.coords.gridSizeInPixels = g;
  ZiruPartialsDisplay display;
  setUp(display, set, g, dc);
  for (auto _ : state)
  {
    state.PauseTiming();
    display.receiveNamedPointer(const_cast<ZiruPartials*>(&set), "partials");
    nvg.strokes.clear();
    state.ResumeTiming();
    display.animate(33, dc);
  }
  state.counters["segments"] =
      static_cast<double>(nvg.strokes.empty() ? 0 : nvg.strokes[0].paths.size());
}

// With the GL context of a platform view current: `layer` times the layer's
// rendering pass (a new set adopted each time), otherwise one frame's draw.
void onGL(benchmark::State& state, float g, bool layer)
{
  benchsupport::withOffscreenGL(
      state, gDisplay,
      [&](NVGcontext* vg)
      {
        const ZiruPartials set = makeSet(false);
        DrawContext dc;
        dc.vg = vg;
        dc.coords.gridSizeInPixels = g;
        auto display = std::make_unique<ZiruPartialsDisplay>();
        setUp(*display, set, g, dc);
        const int W = static_cast<int>(3.75f * g), H = static_cast<int>(1.125f * g);
        ko::DrawableImage target(dc.vg, W, H);
        for (auto _ : state)
        {
          if (layer)
          {
            state.PauseTiming();
            display->receiveNamedPointer(const_cast<ZiruPartials*>(&set), "partials");
            state.ResumeTiming();
            display->animate(33, dc);
          }
          else
          {
            target.bind();
            nvgBeginFrame(dc.vg, static_cast<float>(W), static_cast<float>(H), 1.f);
            display->draw(dc);
            nvgEndFrame(dc.vg);
          }
          glFinish();
        }
        display.reset();  // its framebuffer goes with the context current
      });
}
}  // namespace

int main(int argc, char** argv)
{
  benchmark::Initialize(&argc, argv);
  benchmark::RegisterBenchmark("draw_8_voices/recording", drawOnRecording)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("voice_states/bisect/8_voices",
                               [](benchmark::State& s) { voiceStates(s, false, 8); })
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("voice_states/linear/8_voices",
                               [](benchmark::State& s) { voiceStates(s, true, 8); })
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("voice_states/linear/16_voices",
                               [](benchmark::State& s) { voiceStates(s, true, 16); })
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("layer_render/recording/g80_300x90",
                               [](benchmark::State& s) { layerOnRecording(s, 80.f); })
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("layer_render/recording/g240_900x270",
                               [](benchmark::State& s) { layerOnRecording(s, 240.f); })
      ->Unit(benchmark::kMillisecond);
  gDisplay = XOpenDisplay(nullptr);
  if (!gDisplay)
    std::printf("bench_partials_display: no X display; the GL benchmarks need one (run under "
                "xvfb-run)\n");
  else
    for (float g : {80.f, 240.f})
    {
      const std::string size = g == 80.f ? "g80_300x90" : "g240_900x270";
      benchmark::RegisterBenchmark(("layer_render/" + size).c_str(),
                                   [g](benchmark::State& s) { onGL(s, g, true); })
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
      benchmark::RegisterBenchmark(("draw_8_voices/gl/" + size).c_str(),
                                   [g](benchmark::State& s) { onGL(s, g, false); })
          ->Unit(benchmark::kMicrosecond)
          ->UseRealTime();
    }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (gDisplay)
    XCloseDisplay(gDisplay);
  return 0;
}
