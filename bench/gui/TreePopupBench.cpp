// The file tree picker popup on a folder of 1,000 patch files on disk: the
// rescan of the collection, the rebuild of the popup's list, a frame of the
// open popup and a frame that follows one wheel step. The frames need an X
// display with GL 3.3 (run under xvfb-run); without one they say so.
#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/support/ViewFrames.h"
#include "bench/support/WidgetsClient.h"
#include "core/FileTree.h"
#include "gui/WidgetCollection.h"
#include "gui/platform/PlatformView.h"
#include "gui/popups/PopupTreePicker.h"
#include "gui/widgets/CollectionPicker.h"

namespace
{
using benchsupport::rect;
using benchsupport::rgba;

// Draws its widgets over a plain background, each at its bounds: the popup
// is sized by its content, not by its bounds, so nothing is clipped.
class PopupWidgetsClient : public benchsupport::WidgetsClient
{
 public:
  PopupWidgetsClient()
  {
    grid = 80.f;
    clipToBounds = false;
    style.setProperty("mark", rgba(0.f, 0.f, 0.f, 0.875f));
    style.setProperty("paper", rgba(0.9f, 0.89f, 0.85f, 1.f));
  }
};

// Frames of the client's widgets in a mapped window of 1040 x 560.
void widgetFrames(benchmark::State& state, PopupWidgetsClient& client)
{
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr)
  {
    state.SkipWithError("no X display (run under xvfb-run)");
    return;
  }
  benchsupport::timeViewFrames(state, display, 1040, 560, client, 3,
                               [&](ko::PlatformView& view)
                               { benchsupport::loadWidgetFont(view, client.resources); });
  XCloseDisplay(display);
}

// A folder of 1,000 patch files of its own, removed at the end.
struct ThousandFiles
{
  ThousandFiles()
  {
    root =
        std::filesystem::temp_directory_path() / ("ziru_bench_tree_" + std::to_string(::getpid()));
    std::filesystem::create_directories(root / "bank");
    for (int i = 0; i < 1000; ++i)
      std::ofstream(root / "bank" / ("patch" + std::to_string(i) + ".kopreset")) << "x";
  }
  ~ThousandFiles() { std::filesystem::remove_all(root); }
  std::filesystem::path root;
};

void treePopupRescan(benchmark::State& state)
{
  ThousandFiles files;
  FileTree tree(ko::Path(ko::TextFragment(files.root.string().c_str())), Symbol("kopreset"));
  for (auto _ : state)
  {
    tree.scan();
    benchmark::DoNotOptimize(tree.paths.size());
  }
  state.counters["files"] = static_cast<double>(tree.paths.size());
}

// The popup open on the folder, in a widget tree of its own.
struct TreePopupScene
{
  TreePopupScene()
      : tree(ko::Path(ko::TextFragment(files.root.string().c_str())), Symbol("kopreset"))
  {
    tree.scan();
    root.addWidget<ko::PopupTreePicker>("preset_tree_popup", {{"bounds", rect(0, 0, 0, 0)},
                                                              {"param", Value("current_patch")},
                                                              {"collection", Value("patches")},
                                                              {"z", Value(-2.f)}});
    root.forEachWidget([](ko::Widget& w, const ko::Path&, int)
                       { w.setProperty("visible", Value(true)); });
    popup = static_cast<ko::PopupTreePicker*>(root["preset_tree_popup"].get());
    popup->receiveNamedPointer(&tree, "file_tree");
    popup->handleMessage(Message("set_param/current_patch", Value("bank/patch0.kopreset")),
                         nullptr);
    popup->findChild("menu/home/picker")
        ->handleMessage(Message("set_param/current_patch", Value("bank/patch0.kopreset")), nullptr);
    popup->handleMessage(Message("set_prop/collection", Value("patches")), nullptr);
    popup->handleMessage(Message("set_prop/target_bounds", rect(1, 1, 0.5f, 0.5f)), nullptr);
    popup->handleMessage(Message("set_prop/content_bounds", rect(4, 0.5f, 4, 6)), nullptr);
    popup->handleMessage(Message("set_prop/state", Value("pre_open")), nullptr);
    popup->handleMessage(Message("set_prop/state", Value("opening")), nullptr);
  }
  DrawContext context(PopupWidgetsClient& client)
  {
    return benchsupport::drawContext(nullptr, client.resources, client.style, client.grid,
                                     ko::Vec2(1040.f, 560.f));
  }
  ThousandFiles files;
  FileTree tree;
  ko::WidgetTree widgetTree;
  WidgetCollection root{&widgetTree};
  ko::PopupTreePicker* popup{nullptr};
};

void treePopupListRebuild(benchmark::State& state)
{
  TreePopupScene scene;
  for (auto _ : state)
    scene.popup->setupParams();
  auto& picker = static_cast<ko::CollectionPicker&>(*scene.popup->findChild("menu/home/picker"));
  state.counters["lines"] = static_cast<double>(picker.entries.size());
}

// Frames of the open popup; with wheel, each frame follows one wheel step.
void treePopupFrames(benchmark::State& state, bool wheel)
{
  TreePopupScene scene;
  PopupWidgetsClient client;
  for (int i = 0; i < 20; ++i)
    scene.popup->animate(20, scene.context(client));
  client.widgets.push_back(scene.popup);
  float direction = -1.f;
  int steps = 0;
  client.beforeFrame = [&]
  {
    if (wheel)
    {
      GUIEvent e;
      e.type = Symbol("scroll");
      e.position = ko::Vec2(6.f, 3.5f);
      // Down the list and back up again, so that it never sticks at an end.
      if (++steps % 200 == 0)
        direction = -direction;
      e.delta = ko::Vec2(0.f, direction);
      ko::GUICoordinates coords;
      coords.gridSizeInPixels = client.grid;
      scene.popup->processGUIEvent(coords, e);
    }
    scene.popup->animate(16, scene.context(client));
  };
  widgetFrames(state, client);
}

}  // namespace

BENCHMARK(treePopupRescan)->Name("tree_popup/rescan/1000_files")->Unit(benchmark::kMillisecond);
BENCHMARK(treePopupListRebuild)
    ->Name("tree_popup/list_rebuild/1000_files")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(treePopupFrames, open_frame, false)
    ->Name("tree_popup/open_frame/1000_files")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(treePopupFrames, wheel_step_frame, true)
    ->Name("tree_popup/wheel_step_frame/1000_files")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
