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
#include <vector>
#include <memory>
#include <string>

#include "bench/support/ViewFrames.h"
#include "bench/support/WidgetsClient.h"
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
// Null when XOpenDisplay fails. In that case only the tree picker benchmark runs.
Display* gDisplay = nullptr;  // kept open so the server keeps its state between views

// Client for the full_redraw and clean_frame benchmarks: it draws its own dial panel with raw
// NanoVG calls, and it accepts events without acting on them.
class PanelClient : public ko::PlatformViewClient
{
 public:
  bool pushEvent(GUIEvent) override { return true; }
  bool willHandleEvent(GUIEvent) override { return false; }
  // The size is kept for _drawPanel, which scales its grid to it.
  void viewResized(NVGcontext*, ko::Vec2 size, float) override { size_ = size; }
  // Each animate call moves every dial's arc, so no two full redraws are identical.
  void animate(NVGcontext*) override { ++phase_; }
  // renders counts every call. With fullRedraw false, only the first render draws; later frames
  // show the layer left from that draw, which is what a clean frame measures.
  void render(NVGcontext* vg) override
  {
    ++renders;
    if (!fullRedraw && renders > 1)
      return;
    _drawPanel(vg);
  }

  bool fullRedraw{true};
  // Set by frameBenchmark's setup once the font has loaded; without it the labels are skipped.
  bool fontLoaded{false};
  int renders{0};

 private:
  // A 13 x 7 grid of dials with value arcs and labels, like the editor's panel.
  void _drawPanel(NVGcontext* vg)
  {
    const float w = size_.x, h = size_.y;
    nvgBeginPath(vg);
    nvgRect(vg, 0, 0, w, h);
    nvgFillPaint(vg, nvgLinearGradient(vg, 0, 0, 0, h, nvgRGB(40, 44, 52), nvgRGB(20, 22, 26)));
    nvgFill(vg);
    // The cell size is floored so that 13 columns and 7 rows fit. Example: 1040 × 560 gives
    // min(80, 80) = 80.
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
        // v lies in [0, 1], so the arc runs from 0.75π to at most 2.25π, a sweep of up to 270°.
        // The row*13+col offset staggers the dials.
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

using benchsupport::rect;
using benchsupport::rgba;

// The widgets' colours as the editor's panel sets them.
class PanelWidgetsClient : public benchsupport::WidgetsClient
{
 public:
  // Style keys read by the widgets; dial_text_size is a plain number, not a colour.
  PanelWidgetsClient()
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
};

// The setup callback loads the font only if the file exists; nvgCreateFont returns a negative id
// on failure, which leaves labels off.
void frameBenchmark(benchmark::State& state, int w, int h, bool fullRedraw)
{
  PanelClient client;
  client.fullRedraw = fullRedraw;
  benchsupport::timeViewFrames(
      state, gDisplay, w, h, client, 10,
      [&](ko::PlatformView& view)
      {
        const char* font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
        client.fontLoaded =
            std::ifstream(font).good() && nvgCreateFont(view.getNativeContext(), "sans", font) >= 0;
      });
}
// Frames of the client's widgets at 1040 x 560.
void widgetFrames(benchmark::State& state, PanelWidgetsClient& client)
{
  // The widget benchmarks share one size, 1040 × 560, and one font loader.
  benchsupport::timeViewFrames(state, gDisplay, 1040, 560, client, 3,
                               [&](ko::PlatformView& view)
                               { benchsupport::loadWidgetFont(view, client.resources); });
}

// A parameter named name with range 0 to 1, enough for a dial to set up and normalize its value.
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
  // The vector owns the dials, while client.widgets holds raw pointers to them. Both live until
  // widgetFrames returns.
  std::vector<std::unique_ptr<ko::Dial>> dials;
  PanelWidgetsClient client;
  for (int i = 0; i < 100; ++i)
  {
    // 20 dials per row, 0.95 grid apart, with rows 1.9 apart. Example: i = 37 gives column 17 and
    // row 1, so x = 0.5 + 16.15 = 16.65 and y = 2.4.
    auto d = std::make_unique<ko::Dial>(std::initializer_list<ko::NamedValue>{
        {"param", Value("p")},
        {"signal_name", Value("s")},
        {"bounds", rect(0.5f + float(i % 20) * 0.95f, 0.5f + float(i / 20) * 1.9f, 0.9f, 0.9f)},
        {"size", Value(0.45f)},
        {"ticks", Value(11.f)},
        {"color", rgba(0.2f, 0.4f, 0.9f, 1.f)},
        {"indicator", rgba(0.9f, 0.1f, 0.1f, 1.f)}});
    d->params.addParameter(rangeDescription("p"), "p");
    // Dial i starts at i/100 of its range.
    d->params.setNormalizedValue("p", Value(float(i) / 100.f));
    d->setupParams();
    client.widgets.push_back(d.get());
    dials.push_back(std::move(d));
  }
  int frame = 0;
  // Runs before each frame and sends every dial a level in [0, 1] on "s", as the float's raw
  // bytes. The frame counter makes each frame's levels new.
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
  PanelWidgetsClient client;
  // Grid of 80 pixels per unit.
  client.grid = 80.f;
  ko::Patcher patcher({{"bounds", rect(0, 3, 13, 1.5f)}});
  std::vector<std::unique_ptr<ko::Widget>> jacks;
  // 18 PatcherInput jacks go in through addInput and 32 TrigInput jacks through addOutput. jacks
  // owns them, and patcher keeps raw pointers to them.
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
  // Zeroed with {}, then every bit of the first 18 entries is set: 18 × 32 = 576 connections.
  ko::Patcher::Matrix32 all{};
  for (int i = 0; i < 18; ++i)
    all[size_t(i)] = 0xffffffffu;
  // The matrix reaches the patcher through the same set_param message a parameter change sends,
  // and this is what fills patcher.cords.
  patcher.handleMessage(Message("set_param/patcher_matrix", ko::Patcher::matrixToValue(all)),
                        nullptr);
  int k = 0;
  // Selects cords 0, 7, 14 and so on: 83 of them if all 576 are made.
  for (auto& c : patcher.cords)
    c->selected = (k++ % 7) == 0;
  // Reports the actual number of cords, as a check against the 576 in the name.
  state.counters["cords"] = static_cast<double>(patcher.cords.size());
  client.widgets.push_back(&patcher);
  widgetFrames(state, client);
}

// A tree picker listing a collection of 1,000 files and finding its value.
void treePickerSetup(benchmark::State& state)
{
  // Paths are pushed by hand: 20 folders of 50 files, from folder0/patch0 to folder19/patch999.
  FileTree tree(ko::Path("/nonexistent"), Symbol("kopreset"));
  for (int i = 0; i < 1000; ++i)
  {
    const std::string name =
        "folder" + std::to_string(i / 50) + "/patch" + std::to_string(i) + ".kopreset";
    tree.paths.push_back(ko::Path(name.c_str()));
  }
  ko::ScrollingTreePicker picker(
      {{"param", Value("current_patch")}, {"send_text_params", Value(1.f)}});
  // The picker gets the tree by pointer. tree is declared first, so it outlives the picker.
  picker.receiveNamedPointer(&tree, "file_tree");
  // The current value is the last of the 1,000 files.
  picker.handleMessage(Message("set_param/current_patch", Value("folder19/patch999.kopreset")),
                       nullptr);
  for (auto _ : state)
  {
    // Only setupParams is timed, once per iteration. DoNotOptimize keeps the selectedIndex it
    // produces.
    picker.setupParams();
    benchmark::DoNotOptimize(picker.selectedIndex);
  }
  state.counters["files"] = static_cast<double>(picker.items.size());
}
Value floats(std::initializer_list<float> f)
{
  return Value(Matrix(f));
}

// A view of 100 widgets (50 labelled toggles) with the file menu over them,
// animated in steps of 33 ms whatever the real frame time.
class PopupClient : public ko::PlatformViewClient
{
 public:
  // The fixed step passed to animate, so the menu's animation advances the same amount each frame
  // however long a frame really takes.
  static constexpr int kFrameMs = 33;

  // tree_ is declared before root_, so it exists when root_ is built. The local collection below
  // also works on tree_.
  PopupClient() : root_(WidgetCollection(&tree_), {})
  {
    WidgetCollection widgets(&tree_);
    // 10 columns and 5 rows, each a toggle with a label beside it. Example: i = 23 gives x = 0.25
    // + 3 × 1.25 = 4 and y = 3 + 2 × 0.8 = 4.6.
    for (int i = 0; i < 50; ++i)
    {
      const float x = 0.25f + float(i % 10) * 1.25f;
      const float y = 3.f + float(i / 10) * 0.8f;
      const std::string n = std::to_string(i);
      widgets.addWidget<ko::ToggleButton>(ko::Path(("toggle" + n).c_str()),
                                          {{"bounds", floats({x, y, 0.5f, 0.4f})},
                                           {"param", Value("input/unison")},
                                           {"size", Value(0.3f)},
                                           {"color", floats({0.2f, 0.6f, 1.f, 1.f})},
                                           {"indicator", floats({1.f, 1.f, 1.f, 1.f})}});
      widgets.addWidget<ko::TextLabel>(ko::Path(("label" + n).c_str()),
                                       {{"bounds", floats({x + 0.5f, y, 0.75f, 0.4f})},
                                        {"text", Value("ratio")},
                                        {"text_size", Value(0.2f)},
                                        {"v_align", Value("middle")}});
    }
    // The menu starts with zero bounds. open() later gives it its target and content bounds.
    widgets.addWidget<ko::PopupFiles>("files_popup", {{"bounds", floats({0.f, 0.f, 0.f, 0.f})},
                                                      {"param", Value("current_patch")},
                                                      {"z", Value(-2.f)}});
    // Every widget is made visible, so all 100 are drawn behind the menu.
    widgets.forEachWidget([](ko::Widget& w, const ko::Path&, int)
                          { w.setProperty("visible", Value(true)); });
    // The static_cast relies on "files_popup" being the PopupFiles added just above.
    menu = static_cast<ko::PopupFiles*>(widgets["files_popup"].get());
    style_.setProperty("background", floats({0.3f, 0.32f, 0.36f, 1.f}));
    style_.setProperty("mark", floats({0.9f, 0.9f, 0.85f, 1.f}));
    style_.setProperty("paper", floats({0.2f, 0.22f, 0.26f, 1.f}));
    style_.setProperty("track", floats({0.1f, 0.1f, 0.1f, 1.f}));
  }

  bool pushEvent(GUIEvent) override { return true; }
  bool willHandleEvent(GUIEvent) override { return false; }
  void viewResized(NVGcontext*, ko::Vec2 size, float) override
  {
    size_ = size;
    // Bounds are in grid units: 1300 × 700 pixels at 100 per unit gives 13 × 7. Marking the view
    // dirty makes the next frame draw it all.
    root_.setBounds(ko::Rect(0.f, 0.f, size.x / kGrid, size.y / kGrid));
    root_.setDirty(true);
  }
  void animate(NVGcontext* vg) override { root_.animate(kFrameMs, _context(vg)); }
  // Unlike PanelClient, this client draws the whole view on every frame.
  void render(NVGcontext* vg) override
  {
    ++renders;
    nvgSave(vg);
    root_.draw(_context(vg));
    nvgRestore(vg);
  }

  // Opens the menu beside a target at once (the editor's sequence).
  void open()
  {
    // Target bounds, a path update and content bounds, then pre_open followed by opening, in that
    // order.
    menu->handleMessage(Message("set_prop/target_bounds", floats({8.25f, 0.f, 0.5f, 0.5f})),
                        nullptr);
    menu->handleMessage(Message("do/update_paths"), nullptr);
    menu->handleMessage(Message("set_prop/content_bounds", floats({6.5f, 1.25f, 4.f, 1.75f})),
                        nullptr);
    menu->handleMessage(Message("set_prop/state", Value("pre_open")), nullptr);
    menu->handleMessage(Message("set_prop/state", Value("opening")), nullptr);
  }
  // True when the menu's state symbol equals state.
  bool is(const char* state) const { return menu->getState() == Symbol(state); }

  static constexpr float kGrid = 100.f;
  ko::PopupFiles* menu{nullptr};
  DrawingResources resources;
  int renders{0};

 private:
  // Built afresh for each call from the shared resources, style, grid and last size.
  DrawContext _context(NVGcontext* vg)
  {
    return benchsupport::drawContext(vg, resources, style_, kGrid, size_);
  }

  ko::WidgetTree tree_;
  ko::View root_;
  ko::PropertyTree style_;
  ko::Vec2 size_;
};

// phase: 0 opening, 1 open, 2 closing. Each iteration is one frame of that
// phase; the menu is reopened (or made to close again) between iterations
// when the phase has run out.
void popupBenchmark(benchmark::State& state, int phase)
{
  PopupClient client;
  // Passed to timeViewFrames. Each branch puts the menu back into the phase being measured once it
  // has left it.
  const auto restart = [&](ko::PlatformView& view)
  {
    if (phase == 0 && !client.is("opening"))
    {
      // The menu is closed before it is opened again, so the next frame is once more an opening
      // frame.
      client.menu->setPopupState("closed");
      client.open();
    }
    else if (phase == 1 && !client.is("open"))
    {
      client.open();
      // At most ten untimed frames to reach "open"; the loop ends as soon as the menu is open.
      for (int i = 0; i < 10 && !client.is("open"); ++i)
        view.drawFrame();
    }
    else if (phase == 2 && !client.is("closing"))
    {
      client.open();
      for (int i = 0; i < 10 && !client.is("open"); ++i)
        view.drawFrame();
      // The menu is brought fully open before closing starts, so each closing frame starts from
      // the same state.
      client.menu->setPopupState("closing");
    }
  };
  benchsupport::timeViewFrames(
      state, gDisplay, 1300, 700, client, 3,
      [&](ko::PlatformView& view) { benchsupport::loadWidgetFont(view, client.resources); },
      restart);
}
}  // namespace

int main(int argc, char** argv)
{
  benchmark::Initialize(&argc, argv);
  // Needs no display, so it is registered before the check.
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
  // Both panel benchmarks are registered for every editor size that registerAtEditorSizes
  // supplies.
  benchsupport::registerAtEditorSizes(
      {{"full_redraw", [](benchmark::State& st, int w, int h) { frameBenchmark(st, w, h, true); }},
       {"clean_frame",
        [](benchmark::State& st, int w, int h) { frameBenchmark(st, w, h, false); }}});
  // UseRealTime measures wall time, which includes waiting on the X server and the GPU.
  benchmark::RegisterBenchmark("dials_with_meters/100", dialsWithMeters)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("patcher/576_cords_selected", patcherWithAllCords)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  const char* phases[3] = {"opening", "open", "closing"};
  // One benchmark per phase, named like popup_frame/opening/1300x700.
  for (int phase = 0; phase < 3; ++phase)
    benchmark::RegisterBenchmark(
        (std::string("popup_frame/") + phases[phase] + "/1300x700").c_str(),
        [phase](benchmark::State& st) { popupBenchmark(st, phase); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Closed after all runs, since every frame benchmark uses it.
  XCloseDisplay(gDisplay);
  return 0;
}
