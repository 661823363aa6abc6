// Frame times of the platform view: a full redraw of a panel of dial-like
// widgets with labels, and a clean frame (nothing dirty: only the layer is
// shown), at the editor's default size and at three times that size.
// Needs an X display with GL 3.3 (run under xvfb-run); without one it says so
// and measures nothing.
#include <benchmark/benchmark.h>

#include <X11/Xlib.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "gui/DrawingUtils.h"
#include "gui/NanoVGGL.h"
#include "gui/platform/PlatformView.h"

namespace
{
Display* gDisplay = nullptr;  // kept open so the server keeps its state between views

class PanelClient : public ko::PlatformViewClient
{
 public:
  bool pushEvent(GUIEvent) override { return true; }
  bool willHandleEvent(GUIEvent) override { return false; }
  void viewResized(NVGcontext*, ko::Vec2 size, float) override { size_ = size; }
  void animate(NVGcontext*) override { ++phase_; }
  void render(NVGcontext* vg) override
  {
    ++renders;
    if (!fullRedraw && renders > 1)
      return;
    drawPanel(vg);
  }

  bool fullRedraw{true};
  bool fontLoaded{false};
  int renders{0};

 private:
  // A 13 x 7 grid of dials with value arcs and labels, like the editor's panel.
  void drawPanel(NVGcontext* vg)
  {
    const float w = size_.x, h = size_.y;
    nvgBeginPath(vg);
    nvgRect(vg, 0, 0, w, h);
    nvgFillPaint(vg, nvgLinearGradient(vg, 0, 0, 0, h, nvgRGB(40, 44, 52), nvgRGB(20, 22, 26)));
    nvgFill(vg);
    const float u = std::floor(std::min(w / 13.f, h / 7.f));
    if (fontLoaded)
    {
      nvgFontFace(vg, "sans");
      nvgFillColor(vg, nvgRGB(220, 220, 220));
    }
    for (int row = 0; row < 7; ++row)
    {
      for (int col = 0; col < 13; ++col)
      {
        const float cx = (col + 0.5f) * u, cy = (row + 0.45f) * u, r = u * 0.3f;
        drawCircleShadow(vg, ko::Vec2(cx, cy), r, r + u * 0.06f, nvgRGBA(0, 0, 0, 255), 0.5f);
        nvgBeginPath(vg);
        nvgCircle(vg, cx, cy, r);
        nvgFillColor(vg, nvgRGB(70, 76, 88));
        nvgFill(vg);
        const float v = 0.5f + 0.5f * std::sin(0.05f * static_cast<float>(phase_) +
                                               static_cast<float>(row * 13 + col));
        nvgBeginPath(vg);
        nvgArc(vg, cx, cy, r * 1.15f, 0.75f * NVG_PI, (0.75f + 1.5f * v) * NVG_PI, NVG_CW);
        nvgStrokeWidth(vg, u / 16.f);
        nvgLineCap(vg, NVG_ROUND);
        nvgStrokeColor(vg, nvgRGB(120, 200, 255));
        nvgStroke(vg);
        if (fontLoaded)
        {
          nvgFillColor(vg, nvgRGB(220, 220, 220));
          drawTextFitted(vg, ko::TextFragment("ratio"), ko::Vec2(cx, (row + 0.88f) * u),
                         NVG_ALIGN_CENTER | NVG_ALIGN_MIDDLE, u * 0.2f, 0.f, u * 0.8f);
        }
      }
    }
  }

  ko::Vec2 size_;
  int phase_{0};
};

Window makeParent(int w, int h)
{
  const int screen = DefaultScreen(gDisplay);
  Window win = XCreateSimpleWindow(gDisplay, RootWindow(gDisplay, screen), 0, 0,
                                   static_cast<unsigned>(w), static_cast<unsigned>(h), 0, 0, 0);
  XSelectInput(gDisplay, win, StructureNotifyMask);
  XMapWindow(gDisplay, win);
  for (;;)
  {
    XEvent e;
    XNextEvent(gDisplay, &e);
    if (e.type == MapNotify && e.xmap.window == win)
      break;
  }
  return win;
}

void frameBenchmark(benchmark::State& state, int w, int h, bool fullRedraw)
{
  Window parent = makeParent(w, h);
  PanelClient client;
  client.fullRedraw = fullRedraw;
  {
    ko::PlatformView view("Ziru", parent, &client, nullptr);
    if (!view.isValid() || !view.attachViewToParent())
    {
      state.SkipWithError("no GL 3.3 view");
    }
    else
    {
      {
        ko::PlatformView::ContextScope scope(view);
        const char* font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
        client.fontLoaded =
            std::ifstream(font).good() && nvgCreateFont(view.getNativeContext(), "sans", font) >= 0;
      }
      for (int i = 0; i < 400 && client.renders < 10; ++i)
        view.drawFrame();
      for (auto _ : state)
      {
        view.drawFrame();
        ko::PlatformView::ContextScope scope(view);
        glFinish();
      }
      state.counters["fps"] =
          benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    }
  }
  XDestroyWindow(gDisplay, parent);
  XSync(gDisplay, False);
}
}  // namespace

int main(int argc, char** argv)
{
  benchmark::Initialize(&argc, argv);
  gDisplay = XOpenDisplay(nullptr);
  if (!gDisplay)
  {
    std::printf(
        "bench_gui: no X display; the GUI frame benchmarks need one (run under xvfb-run)\n");
    return 0;
  }
  struct Size
  {
    int w, h;
  };
  for (Size s : {Size{1040, 560}, Size{3120, 1680}})
  {
    const std::string suffix = std::to_string(s.w) + "x" + std::to_string(s.h);
    benchmark::RegisterBenchmark(("full_redraw/" + suffix).c_str(),
                                 [s](benchmark::State& st) { frameBenchmark(st, s.w, s.h, true); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("clean_frame/" + suffix).c_str(),
                                 [s](benchmark::State& st) { frameBenchmark(st, s.w, s.h, false); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  XCloseDisplay(gDisplay);
  return 0;
}
