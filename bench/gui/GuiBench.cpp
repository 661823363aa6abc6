// Frame times of the platform view: a full redraw of a panel of dial-like
// widgets with labels, and a clean frame (nothing dirty: only the layer is
// shown), at the editor's default size and at three times that size; a frame
// of 100 dials whose signals move every frame, and of the patcher with every
// one of its 576 cords, some selected. Also the time a tree picker takes to
// list a collection of 1,000 files. Needs an X display with GL 3.3 (run under
// xvfb-run) for the frames; without one it says so and measures nothing.
// Also the frames of the file menu opening, open and closing over a view of
// 100 widgets at 1300 x 700 (a grid of 100 pixels).
#include <benchmark/benchmark.h>

#include <X11/Xlib.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <vector>
#include <memory>
#include <string>

#include "core/FileTree.h"
#include "gui/DrawingResources.h"
#include "gui/DrawingUtils.h"
#include "gui/NanoVGGL.h"
#include "gui/View.h"
#include "gui/WidgetCollection.h"
#include "gui/platform/PlatformView.h"
#include "gui/popups/PopupFiles.h"
#include "gui/widgets/Buttons.h"
#include "gui/widgets/Dial.h"
#include "gui/widgets/Patcher.h"
#include "gui/widgets/PatcherJacks.h"
#include "gui/widgets/ScrollingPickers.h"
#include "gui/widgets/TextLabel.h"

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

Value rgba(float r, float g, float b, float a)
{
  return Value(Matrix{r, g, b, a});
}

Value rect(float x, float y, float w, float h)
{
  return Value(Matrix{x, y, w, h});
}

// Draws a set of widgets every frame, each clipped and translated to its
// bounds as the container view does, after an optional step of its own.
class WidgetsClient : public ko::PlatformViewClient
{
 public:
  WidgetsClient()
  {
    style.setProperty("mark", rgba(0.f, 0.f, 0.f, 0.875f));
    style.setProperty("track", rgba(0.05f, 0.05f, 0.05f, 0.15f));
    style.setProperty("shadow", rgba(0.05f, 0.05f, 0.05f, 1.f));
    style.setProperty("panel_bg", rgba(0.85f, 0.84f, 0.8f, 1.f));
    style.setProperty("dial_text_color", rgba(0.05f, 0.05f, 0.05f, 1.f));
    style.setProperty("dial_fill_opacity", rgba(1.f, 1.f, 1.f, 1.f));
    style.setProperty("opaque_dial_bg", rgba(0.45f, 0.45f, 0.45f, 1.f));
    style.setProperty("dial_text_size", Value(0.6f));
  }
  bool pushEvent(GUIEvent) override { return true; }
  bool willHandleEvent(GUIEvent) override { return false; }
  void viewResized(NVGcontext*, ko::Vec2 size, float) override { size_ = size; }
  void animate(NVGcontext*) override
  {
    if (beforeFrame)
      beforeFrame();
  }
  void render(NVGcontext* vg) override
  {
    ++renders;
    DrawContext dc;
    dc.vg = vg;
    dc.resources = &resources;
    dc.style = &style;
    dc.coords.gridSizeInPixels = grid;
    dc.coords.viewSizeInPixels = size_;
    nvgBeginPath(vg);
    nvgRect(vg, 0, 0, size_.x, size_.y);
    nvgFillColor(vg, nvgRGB(216, 214, 204));
    nvgFill(vg);
    for (ko::Widget* w : widgets)
    {
      const ko::Rect b = w->getRectPropertyWithDefault("bounds", ko::Rect());
      nvgSave(vg);
      nvgIntersectScissor(vg, b.x * grid, b.y * grid, b.width * grid, b.height * grid);
      nvgTranslate(vg, std::trunc(b.x * grid), std::trunc(b.y * grid));
      w->draw(dc);
      nvgRestore(vg);
    }
  }

  std::vector<ko::Widget*> widgets;
  std::function<void()> beforeFrame;
  DrawingResources resources;
  ko::PropertyTree style;
  float grid{52.f};
  int renders{0};

 private:
  ko::Vec2 size_;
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
// Frames of the client's widgets at 1040 x 560.
void widgetFrames(benchmark::State& state, WidgetsClient& client)
{
  Window parent = makeParent(1040, 560);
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
        if (std::ifstream(font).good())
        {
          auto f = std::make_unique<FontResource>();
          f->handle = nvgCreateFont(view.getNativeContext(), "orvanesans", font);
          client.resources.fonts.add("orvanesans", std::move(f));
        }
      }
      for (int i = 0; i < 400 && client.renders < 3; ++i)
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

ko::ParameterDescription rangeDescription(const char* name)
{
  ko::ParameterDescription d;
  d.setProperty("name", Value(name));
  d.setProperty("range", Value(Matrix{0.f, 1.f}));
  return d;
}

// 100 dials whose published signals move every frame, so that each one's
// indicator is drawn again.
void dialsWithMeters(benchmark::State& state)
{
  std::vector<std::unique_ptr<ko::Dial>> dials;
  WidgetsClient client;
  for (int i = 0; i < 100; ++i)
  {
    auto d = std::make_unique<ko::Dial>(std::initializer_list<ko::NamedValue>{
        {"param", Value("p")},
        {"signal_name", Value("s")},
        {"bounds", rect(0.5f + float(i % 20) * 0.95f, 0.5f + float(i / 20) * 1.9f, 0.9f, 0.9f)},
        {"size", Value(0.45f)},
        {"ticks", Value(11.f)},
        {"color", rgba(0.2f, 0.4f, 0.9f, 1.f)},
        {"indicator", rgba(0.9f, 0.1f, 0.1f, 1.f)}});
    d->params.addParameter(rangeDescription("p"), "p");
    d->params.setNormalizedValue("p", Value(float(i) / 100.f));
    d->setupParams();
    client.widgets.push_back(d.get());
    dials.push_back(std::move(d));
  }
  int frame = 0;
  client.beforeFrame = [&]
  {
    ++frame;
    for (size_t i = 0; i < dials.size(); ++i)
    {
      const float level = 0.5f + 0.5f * std::sin(0.1f * float(frame) + float(i));
      dials[i]->receiveSignal(Value(&level, sizeof level), Symbol("s"));
    }
  };
  widgetFrames(state, client);
}

// The patcher with all 18 x 32 connections, every seventh cord selected.
void patcherWithAllCords(benchmark::State& state)
{
  WidgetsClient client;
  client.grid = 80.f;
  ko::Patcher patcher({{"bounds", rect(0, 3, 13, 1.5f)}});
  std::vector<std::unique_ptr<ko::Widget>> jacks;
  for (int i = 0; i < 18; ++i)
  {
    jacks.push_back(std::make_unique<ko::PatcherInput>(std::initializer_list<ko::NamedValue>{
        {"bounds", rect(0.25f + 0.5f * float(i), 2.875f, 0.25f, 0.25f)},
        {"color", rgba(0.05f * float(i), 0.5f, 0.3f, 1.f)}}));
    patcher.addInput(jacks.back().get());
  }
  for (int j = 0; j < 32; ++j)
  {
    jacks.push_back(std::make_unique<ko::TrigInput>(std::initializer_list<ko::NamedValue>{
        {"bounds", rect(0.1f + 0.4f * float(j), 4.375f, 0.3f, 0.125f)}}));
    patcher.addOutput(jacks.back().get());
  }
  ko::Patcher::Matrix32 all{};
  for (int i = 0; i < 18; ++i)
    all[size_t(i)] = 0xffffffffu;
  patcher.handleMessage(Message("set_param/patcher_matrix", ko::Patcher::matrixToValue(all)),
                        nullptr);
  int k = 0;
  for (auto& c : patcher.cords)
    c->selected = (k++ % 7) == 0;
  state.counters["cords"] = static_cast<double>(patcher.cords.size());
  client.widgets.push_back(&patcher);
  widgetFrames(state, client);
}

// A tree picker listing a collection of 1,000 files and finding its value.
void treePickerSetup(benchmark::State& state)
{
  FileTree tree(ko::Path("/nonexistent"), Symbol("kopreset"));
  for (int i = 0; i < 1000; ++i)
  {
    const std::string name =
        "folder" + std::to_string(i / 50) + "/patch" + std::to_string(i) + ".kopreset";
    tree.paths.push_back(ko::Path(name.c_str()));
  }
  ko::ScrollingTreePicker picker(
      {{"param", Value("current_patch")}, {"send_text_params", Value(1.f)}});
  picker.receiveNamedPointer(&tree, "file_tree");
  picker.handleMessage(Message("set_param/current_patch", Value("folder19/patch999.kopreset")),
                       nullptr);
  for (auto _ : state)
  {
    picker.setupParams();
    benchmark::DoNotOptimize(picker.selectedIndex);
  }
  state.counters["files"] = static_cast<double>(picker.items.size());
}

// The file menu over 100 dials at 1300 x 700 (a grid of 100 pixels), held in
// one phase: 0 opening (restarted every 250 ms), 1 open, 2 closing
// (restarted every 125 ms).
void popupBenchmark(benchmark::State& state, int phase)
{
  WidgetsClient client;
  client.grid = 100.f;
  std::vector<std::unique_ptr<ko::Dial>> dials;
  for (int i = 0; i < 100; ++i)
  {
    auto d = std::make_unique<ko::Dial>(std::initializer_list<ko::NamedValue>{
        {"param", Value("p")},
        {"bounds", rect(0.25f + float(i % 20) * 0.63f, 0.5f + float(i / 20) * 1.2f, 0.6f, 0.6f)},
        {"color", rgba(0.2f, 0.4f, 0.9f, 1.f)},
        {"indicator", rgba(0.9f, 0.1f, 0.1f, 1.f)}});
    d->params.addParameter(rangeDescription("p"), "p");
    d->params.setNormalizedValue("p", Value(float(i) / 100.f));
    d->setupParams();
    client.widgets.push_back(d.get());
    dials.push_back(std::move(d));
  }
  ko::WidgetTree tree;
  WidgetCollection root(&tree);
  root.addWidget<ko::PopupFiles>("files_popup", {{"bounds", rect(0, 0, 0, 0)}, {"z", Value(-2.f)}});
  root.forEachWidget([](ko::Widget& w, const ko::Path&, int)
                     { w.setProperty("visible", Value(true)); });
  auto* menu = static_cast<ko::PopupFiles*>(root["files_popup"].get());
  DrawContext dc;
  dc.resources = &client.resources;
  dc.style = &client.style;
  dc.coords.gridSizeInPixels = client.grid;
  dc.coords.viewSizeInPixels = ko::Vec2(1300.f, 700.f);
  const auto start = [&]
  {
    menu->setPopupState("closed");
    menu->handleMessage(Message("set_prop/target_bounds", rect(1, 1, 0.5f, 0.5f)), nullptr);
    menu->handleMessage(Message("set_prop/content_bounds", rect(4, 2, 4, 1.75f)), nullptr);
    menu->setPopupState("pre_open");
    menu->setPopupState("opening");
    if (phase >= 1)
      for (int i = 0; i < 20; ++i)
        menu->animate(20, dc);
    if (phase == 2)
      menu->setPopupState("closing");
  };
  start();
  client.widgets.push_back(menu);
  client.beforeFrame = [&]
  {
    const ko::Symbol s = menu->getState();
    if ((phase == 0 && s != ko::Symbol("opening")) || (phase == 1 && s != ko::Symbol("open")) ||
        (phase == 2 && s != ko::Symbol("closing")))
      start();
    menu->animate(16, dc);
  };
  widgetFrames(state, client);
}
}  // namespace

int main(int argc, char** argv)
{
  benchmark::Initialize(&argc, argv);
  benchmark::RegisterBenchmark("tree_picker_setup/1000_files", treePickerSetup)
      ->Unit(benchmark::kMicrosecond);
  gDisplay = XOpenDisplay(nullptr);
  if (!gDisplay)
  {
    std::printf(
        "bench_gui: no X display; the GUI frame benchmarks need one (run under xvfb-run)\n");
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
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
  benchmark::RegisterBenchmark("dials_with_meters/100", dialsWithMeters)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("patcher/576_cords_selected", patcherWithAllCords)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  const char* phases[3] = {"opening", "open", "closing"};
  for (int phase = 0; phase < 3; ++phase)
    benchmark::RegisterBenchmark(
        (std::string("popup_frame/") + phases[phase] + "/1300x700").c_str(),
        [phase](benchmark::State& st) { popupBenchmark(st, phase); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  XCloseDisplay(gDisplay);
  return 0;
}
