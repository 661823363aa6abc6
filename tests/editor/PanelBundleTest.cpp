// The whole panel as a host shows it: the built bundle's editor attached to
// an X11 window on a private X server, read back, dragged with XTest, and
// watched while the instrument plays.
#include "gui/GuiTestSupport.h"  // gtest before the X11 headers and their macros

#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "EditorTestSupport.h"
#include "HostKit.h"
#include "support/AnalysisFiles.h"
#include "support/TempFolder.h"
#include "editor/PluginEditorView.h"
#include "partials/ZiruPartialsFile.h"
#include "processor/ProcStateFixture.h"
#include "processor/ProcStateSupport.h"
#include "support/PrivateXServer.h"
#include "support/SwapCounter.h"
#include "support/WaitUntil.h"

using namespace ziruhost;
using guitest::HostWindow;
using guitest::Rgb;

namespace
{
constexpr float kGrid = 80.f;  // pixels per grid unit at 1040 x 560
// Where the message box opens for the controller's messages, which name no
// control to open beside (grid units).
const ko::Rect kMessageBox(0.125f, 0.75f, 5.5f, 1.75f);
// The unsaved-changes mark at the right end of the patch picker (grid units).
const ko::Rect kUnsavedMark(7.9375f, 0.125f, 0.125f, 0.125f);

// The process's standard output goes to a file while this lives, and can be
// read meanwhile: what a worker prints shows before the test stops looking.
class StdoutInFile
{
 public:
  explicit StdoutInFile(const std::filesystem::path& file) : file_(file)
  {
    std::cout.flush();
    std::fflush(stdout);
    saved_ = ::dup(1);
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd >= 0)
    {
      ::dup2(fd, 1);
      ::close(fd);
    }
  }
  ~StdoutInFile()
  {
    std::cout.flush();
    std::fflush(stdout);
    if (saved_ >= 0)
    {
      ::dup2(saved_, 1);
      ::close(saved_);
    }
  }
  StdoutInFile(const StdoutInFile&) = delete;
  StdoutInFile& operator=(const StdoutInFile&) = delete;

  std::string text() const
  {
    std::cout.flush();
    std::fflush(stdout);
    std::ifstream in(file_);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

 private:
  std::filesystem::path file_;
  int saved_{-1};
};

class PanelBundleTest : public ::testing::Test
{
 protected:
  static void SetUpTestSuite()
  {
    // XTest moves the real pointer: no other test's window may be under it.
    static ko::test::PrivateXServer server;
    static const bool started = server.start("1280x720x24");
    (void)started;
  }

  void SetUp() override
  {
    SKIP_WITHOUT_GL();
    homeFolder_.emplace();
    ASSERT_FALSE(homeFolder_->root().empty());
    home_ = homeFolder_->str();
    std::string error;
    module_ = PluginModule::load(ZIRU_BUNDLE_PATH, error);
    ASSERT_NE(module_, nullptr) << error;
    instance_ = PluginInstance::create(*module_, host_, error, true);
    ASSERT_NE(instance_, nullptr) << error;
  }

  void TearDown() override
  {
    if (view_ != nullptr)
    {
      view_->removed();
      view_->release();
    }
    window_.reset();
    instance_.reset();
    module_.reset();
    homeFolder_.reset();
  }

  // The host's loop for ms milliseconds of real time, a turn every 16 ms:
  // the editor paces its frames on the real clock.
  void pump(int ms)
  {
    for (int t = 0; t < ms; t += 16)
    {
      const auto turn = std::chrono::steady_clock::now();
      host_.runLoop.pump(16);
      std::this_thread::sleep_until(turn + std::chrono::milliseconds(16));
    }
  }

  // Turns the host's loop until done holds or the tests' deadline has passed
  // (WaitUntil.h).
  template <typename F>
  bool pumpUntil(F done)
  {
    return ko::test::waitUntil(done, [this] { pump(16); });
  }

  int countToProcessor(const char* id) const
  {
    return static_cast<int>(instance_->trace.count(TraceEntry::kToProcessor, id));
  }

  // Whether the host heard the end of a gesture on id since trace entry `from`.
  bool gestureEnded(uint64_t from, ParamID id) const
  {
    std::vector<const TraceEntry*> entries;
    instance_->trace.since(from, entries);
    return std::any_of(entries.begin(), entries.end(),
                       [&](const TraceEntry* e)
                       { return e->id == id && e->kind == TraceEntry::kEndEdit; });
  }

  // Turns the loop until the box (grid units) differs from `before` and two
  // frames drawn since leave it as it was: a popup's opening, an animation on
  // the editor's real clock, has ended. Then one frame more, whose step
  // leaves the opening behind.
  bool pumpUntilOpened(const guitest::Snapshot& before, ko::Rect box)
  {
    guitest::Snapshot last = guitest::readWindow(window_->display(), window_->window());
    uint64_t swaps = ko::test::swapCount();
    int still = 0;
    const bool opened = pumpUntil(
        [&]
        {
          if (ko::test::swapCount() == swaps)
            return false;
          swaps = ko::test::swapCount();
          const guitest::Snapshot now = guitest::readWindow(window_->display(), window_->window());
          const bool same = now.width == last.width && now.height == last.height &&
                            changedPixels(last, now, box) == 0 &&
                            changedPixels(before, now, box) > 0;
          still = same ? still + 1 : 0;
          last = now;
          return still >= 2;
        });
    swaps = ko::test::swapCount();
    return opened && pumpUntil([&] { return ko::test::swapCount() > swaps; });
  }

  // Attaches the editor and waits for its first frames.
  guitest::Snapshot attach()
  {
    partialsAsked_ = countToProcessor("do/send_partials");
    view_ = instance_->controller->createView(ViewType::kEditor);
    EXPECT_NE(view_, nullptr);
    window_ = std::make_unique<HostWindow>(1040, 560);
    EXPECT_EQ(
        view_->attached(reinterpret_cast<void*>(window_->window()), kPlatformTypeX11EmbedWindowID),
        kResultOk);
    return settle();
  }

  guitest::Snapshot settle()
  {
    guitest::Snapshot snap;
    EXPECT_TRUE(pumpUntil(
        [&]
        {
          snap = guitest::readWindow(window_->display(), window_->window());
          // Paper beside the masthead, where no display draws.
          return snap.width == 1040 && snap.height == 560 && light(snap.at(900, 20));
        }))
        << "no panel on its paper";
    // The controller answers the editor's "do/attach_view" with its values
    // for the view, then asks the processor for the partials (which the
    // trace shows): from then on the values wait in the editor's queue,
    // which its next frame and its timers empty before they take input.
    EXPECT_TRUE(pumpUntil([&] { return countToProcessor("do/send_partials") > partialsAsked_; }))
        << "the controller did not answer the editor's attaching";
    return guitest::readWindow(window_->display(), window_->window());
  }

  static bool dark(Rgb c) { return c.r + c.g + c.b < 3 * 110; }
  static bool light(Rgb c) { return c.r > 200 && c.g > 195 && c.b > 185; }
  // Ink on the paper: the section titles' translucent black and darker.
  static bool glyph(Rgb c) { return c.r + c.g + c.b < 3 * 185; }

  static void save(const guitest::Snapshot& snap, const char* name)
  {
    EXPECT_TRUE(editortest::saveSnapshot(ko::test::testPicturePath(name), snap));
  }

  ParamID param(const char* path)
  {
    ParamID id = 0;
    EXPECT_TRUE(instance_->findParameter(path, id)) << path;
    return id;
  }

  // A click of the first button at a pixel of the window.
  void click(int x, int y)
  {
    Display* d = window_->display();
    XTestFakeMotionEvent(d, DefaultScreen(d), x, y, CurrentTime);
    XSync(d, False);
    pump(32);
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XSync(d, False);
    pump(48);
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XSync(d, False);
  }

  // Turns of the wheel (button 4 up, 5 down) at a pixel of the window.
  void wheel(int x, int y, unsigned button, int turns)
  {
    Display* d = window_->display();
    XTestFakeMotionEvent(d, DefaultScreen(d), x, y, CurrentTime);
    XSync(d, False);
    pump(32);
    for (int i = 0; i < turns; ++i)
    {
      XTestFakeButtonEvent(d, button, True, CurrentTime);
      XTestFakeButtonEvent(d, button, False, CurrentTime);
      XSync(d, False);
      pump(16);
    }
  }

  // The file dialog becomes a script that answers with the path.
  void answerDialogWith(const std::filesystem::path& answer)
  {
    const std::filesystem::path script = homeFolder_->root() / "fake-dialog";
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"" << answer.string() << "\"\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    homeFolder_->environment().set("ZIRU_DIALOG_TOOL", script.string());
  }

  // Pixels of the box (grid units) that differ between two snapshots.
  static int changedPixels(const guitest::Snapshot& a, const guitest::Snapshot& b, ko::Rect box)
  {
    int changed = 0;
    for (int y = static_cast<int>(box.y * kGrid);
         y < static_cast<int>((box.y + box.height) * kGrid); ++y)
      for (int x = static_cast<int>(box.x * kGrid);
           x < static_cast<int>((box.x + box.width) * kGrid); ++x)
        if (!guitest::near(a.at(x, y), b.at(x, y), 8))
          ++changed;
    return changed;
  }

  // Dark dots of the message box's text band, below its title bar.
  static int messageInk(const guitest::Snapshot& snap)
  {
    int dots = 0;
    for (int y = static_cast<int>((kMessageBox.y + 0.375f) * kGrid);
         y < static_cast<int>((kMessageBox.y + 1.625f) * kGrid); ++y)
      for (int x = static_cast<int>((kMessageBox.x + 0.5f) * kGrid);
           x < static_cast<int>((kMessageBox.x + 5.f) * kGrid); ++x)
        dots += dark(snap.at(x, y)) ? 1 : 0;
    return dots;
  }

  // Turns the loop until the message box has opened over `before` and then
  // until its text is drawn; whether the box opened. `shown` is the last
  // frame read.
  bool pumpUntilMessageShown(const guitest::Snapshot& before, guitest::Snapshot& shown)
  {
    Display* d = window_->display();
    const bool opened = pumpUntilOpened(before, kMessageBox);
    shown = guitest::readWindow(d, window_->window());
    pumpUntil(
        [&]
        {
          shown = guitest::readWindow(d, window_->window());
          return messageInk(shown) > 300;
        });
    return opened;
  }

  // Whether the unsaved-changes mark is drawn in a frame, against one
  // without it.
  static bool unsavedMarkLit(const guitest::Snapshot& unmarked, const guitest::Snapshot& snap)
  {
    return changedPixels(unmarked, snap, kUnsavedMark) >= 6;
  }

  // Wheel turns on the filter frequency's dial, then the host's loop until
  // the unsaved-changes mark is lit against `unmarked`; the frame that shows
  // it.
  guitest::Snapshot editUntilUnsaved(const guitest::Snapshot& unmarked)
  {
    const ParamID freq = param("res/freq");
    const uint64_t from = instance_->trace.total();
    wheel(920, 410, 4, 3);
    guitest::Snapshot now;
    EXPECT_TRUE(pumpUntil(
        [&]
        {
          now = guitest::readWindow(window_->display(), window_->window());
          return gestureEnded(from, freq) && unsavedMarkLit(unmarked, now);
        }))
        << "the edit left no unsaved mark";
    return now;
  }

  // A home of the test's own, HOME and XDG_CONFIG_HOME put back after.
  std::optional<ko::test::TemporaryHome> homeFolder_;
  std::string home_;
  HostContext host_;
  std::unique_ptr<PluginModule> module_;
  std::unique_ptr<PluginInstance> instance_;
  std::unique_ptr<HostWindow> window_;
  IPlugView* view_{nullptr};
  int partialsAsked_{0};
};

TEST_F(PanelBundleTest, ScreenshotShowsTheFrameAndEachSectionsColours)
{
  ASSERT_TRUE(attach().width == 1040);
  // Each section's fill colour inside one of its dials, as the style has it.
  const Steinberg::ViewRect rect{0, 0, 1040, 560};
  Steinberg::Vst::ziru::PluginEditorView styled(nullptr, &rect, "EdStyleRef", 1);
  styled.initializeResources(nullptr);
  struct Probe
  {
    const char* key;
    const char* fill;
    ko::Rect box;
  };
  const Probe probes[] = {{"inp-bend", "input_fill", {1.375f, 1.3f, 0.5f, 0.4f}},
                          {"par-time", "partials_fill", {2.0625f, 2.425f, 0.5f, 0.4f}},
                          {"env-attack", "env_fill", {6.9f, 2.425f, 0.45f, 0.4f}},
                          {"pul-rate", "pulses_fill", {9.6875f, 2.1875f, 0.625f, 0.625f}},
                          {"res-freq", "lower_fill", {11.125f, 4.8125f, 0.75f, 0.625f}}};
  auto fillColor = [&](const Probe& p)
  {
    const Matrix fill = styled.style().getMatrixProperty(p.fill);
    return Rgb{static_cast<int>(fill(0) * 255.f + 0.5f), static_cast<int>(fill(1) * 255.f + 0.5f),
               static_cast<int>(fill(2) * 255.f + 0.5f)};
  };
  auto fillHits = [&](const guitest::Snapshot& snap, const Probe& p)
  {
    const Rgb want = fillColor(p);
    int hits = 0;
    for (int y = static_cast<int>(p.box.y * kGrid);
         y < static_cast<int>((p.box.y + p.box.height) * kGrid); ++y)
      for (int x = static_cast<int>(p.box.x * kGrid);
           x < static_cast<int>((p.box.x + p.box.width) * kGrid); ++x)
        if (guitest::near(snap.at(x, y), want, 12))
          ++hits;
    return hits;
  };

  // Values that show an arc on the dials whose defaults are at their start;
  // they show once the editor has drawn them.
  instance_->controller->setParamNormalized(param("partials/time"), 0.6);
  instance_->controller->setParamNormalized(param("env/attack"), 0.6);
  guitest::Snapshot snap = settle();
  pumpUntil(
      [&]
      {
        snap = guitest::readWindow(window_->display(), window_->window());
        if (snap.width != 1040 || snap.height != 560)
          return false;
        for (const Probe& p : probes)
          if (fillHits(snap, p) <= 20)
            return false;
        return true;
      });
  ASSERT_EQ(snap.width, 1040);
  ASSERT_EQ(snap.height, 560);
  save(snap, "editor_panel_sections.png");

  // Lines across, probed where no widget lies over them.
  for (int y : {40, 240, 360})
    for (int x : {100, 680, 1038})
      EXPECT_TRUE(dark(snap.at(x, y)) || dark(snap.at(x, y - 1)))
          << x << "," << y << ": " << guitest::toString(snap.at(x, y));
  for (int x : {160, 480, 720})
    for (int y : {100, 140})
      EXPECT_TRUE(dark(snap.at(x, y)) || dark(snap.at(x - 1, y))) << x << "," << y;
  for (int x : {160, 400, 480, 880, 960})
    for (int y : {380, 530})
      EXPECT_TRUE(dark(snap.at(x, y)) || dark(snap.at(x - 1, y))) << x << "," << y;

  // Each section's fill colour inside one of its dials.
  for (const Probe& p : probes)
    EXPECT_GT(fillHits(snap, p), 20)
        << p.key << " shows no " << p.fill << " " << guitest::toString(fillColor(p));

  // Letters in the wordmark and in every section title's box. The boxes
  // stop short of the frame lines that touch them.
  auto glyphPixels = [&](int x0, int y0, int x1, int y1)
  {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x)
        if (glyph(snap.at(x, y)))
          ++n;
    return n;
  };
  EXPECT_GT(glyphPixels(0, 0, 180, 37), 200) << "masthead";
  struct Title
  {
    const char* text;
    float x, y, width;
  };
  const Title titles[] = {{"INPUT", 0.5f, 0.625f, 1.f},     {"PARTIALS", 3.f, 0.625f, 2.f},
                          {"ENVELOPES", 6.5f, 0.625f, 2.f}, {"PULSES", 10.f, 0.625f, 2.f},
                          {"SCOPE", 0.5f, 6.75f, 1.f},      {"OSCILLATORS", 2.5f, 6.75f, 2.f},
                          {"GATES", 5.f, 6.75f, 1.f},       {"SPACE", 8.f, 6.75f, 1.f},
                          {"RES", 11.f, 6.75f, 1.f},        {"OUTPUT", 12.f, 6.75f, 1.f}};
  for (const Title& t : titles)
  {
    const int x = static_cast<int>(t.x * kGrid), y = static_cast<int>(t.y * kGrid);
    EXPECT_GT(glyphPixels(x + 3, y, x + static_cast<int>(t.width * kGrid) - 3, y + 10), 15)
        << t.text;
  }
}

TEST_F(PanelBundleTest, DragOnTheFilterFrequencyEditsItThroughTheHost)
{
  ASSERT_TRUE(attach().width == 1040);
  const ParamID freq = param("res/freq");
  const uint64_t before = instance_->trace.total();
  Display* d = window_->display();
  auto move = [&](int x, int y)
  {
    XTestFakeMotionEvent(d, DefaultScreen(d), x, y, CurrentTime);
    XSync(d, False);
    pump(32);
  };
  // The centre of "res-freq", then up and back down a little.
  move(920, 410);
  XTestFakeButtonEvent(d, 1, True, CurrentTime);
  XSync(d, False);
  pump(48);
  for (int y = 405; y >= 370; y -= 5)
    move(920, y);
  XTestFakeButtonEvent(d, 1, False, CurrentTime);
  XSync(d, False);
  pump(200);
  // The release reaches the editor, which ends the gesture.
  pumpUntil([&] { return gestureEnded(before, freq); });

  std::vector<const TraceEntry*> gesture;
  ASSERT_TRUE(instance_->trace.since(before, gesture));
  int begins = 0, performs = 0, ends = 0;
  bool ordered = true;
  for (const TraceEntry* entry : gesture)
  {
    const TraceEntry& e = *entry;
    if (e.id != freq)
      continue;
    if (e.kind == TraceEntry::kBeginEdit)
      ++begins;
    else if (e.kind == TraceEntry::kPerformEdit)
    {
      ordered = ordered && begins > ends;
      ++performs;
    }
    else if (e.kind == TraceEntry::kEndEdit)
      ++ends;
  }
  EXPECT_EQ(begins, 1);
  EXPECT_GT(performs, 0);
  EXPECT_EQ(ends, 1);
  EXPECT_TRUE(ordered) << "a perform outside begin and end";
  // Only the dragged parameter was edited.
  for (const TraceEntry* entry : gesture)
  {
    const TraceEntry& e = *entry;
    if (e.kind == TraceEntry::kBeginEdit)
    {
      EXPECT_EQ(e.id, freq);
    }
  }
}

// "import folder..." from the partials menu, answered by a scripted dialog:
// a folder with an analysis file of 400,000 points, which the import
// refuses before parsing it, and the largest one it accepts. The panel
// keeps drawing while the files are converted: the message box shows the
// progress before the converted file exists, then what came of each file.
TEST_F(PanelBundleTest, ImportFromThePartialsMenuRunsBesideThePanel)
{
  namespace fs = std::filesystem;
  const fs::path root = homeFolder_->root();
  const fs::path analysis = root / "analysis";
  ko::test::writeAnalysisFile(analysis / "huge.kfo", 400000);
  ko::test::writeAnalysisFile(analysis / "largest.kfo", kMaxPartialsFileFrames / 64 - 2);
  // More refusals than the message box has lines, one named in Latin-1.
  for (int i = 0; i < 12; ++i)
    std::ofstream(analysis / ("damaged-" + std::to_string(i) + ".kfo")) << "{";
  std::ofstream(analysis / "\xE9t\xE9.kfo") << "{";
  answerDialogWith(analysis);
  const fs::path partials = homeFolder_->dataFolder() / "Partials";

  const guitest::Snapshot before = attach();
  ASSERT_EQ(before.width, 1040);
  Display* d = window_->display();
  // The partials section's menu button, then its one item below it, once
  // the menu has opened (its item takes no click before).
  click(static_cast<int>(5.875f * kGrid), static_cast<int>(0.6875f * kGrid));
  ASSERT_TRUE(pumpUntilOpened(before, ko::Rect(5.375f, 1.875f, 1.f, 0.5f))) << "no menu";
  save(guitest::readWindow(d, window_->window()), "editor_import_menu.png");
  StdoutInFile out(root / "stdout.txt");
  click(static_cast<int>(5.875f * kGrid), static_cast<int>(2.125f * kGrid));

  // Frames while the worker converts: the message box appears and the
  // panel changes before the converted file is there.
  int framesWhileImporting = 0;
  bool changedWhileImporting = false;
  const ko::Rect panel(0.f, 0.f, 13.f, 7.f);
  pumpUntil(
      [&]
      {
        if (fs::exists(partials / "largest.ziru"))
          return true;
        ++framesWhileImporting;
        if (!changedWhileImporting && framesWhileImporting % 8 == 0)
        {
          const guitest::Snapshot during = guitest::readWindow(d, window_->window());
          if (changedPixels(before, during, panel) > 2000)
          {
            changedWhileImporting = true;
            save(during, "editor_import_progress.png");
          }
        }
        return false;
      });
  // Then what came of each file.
  pumpUntil(
      [&]
      {
        const std::string log = out.text();
        return log.find("huge.kfo: ") != std::string::npos &&
               log.find("import partials: saving largest.ziru") != std::string::npos;
      });
  const std::string log = out.text();
  // The outcome reaches the panel through the controller and a frame: the
  // message box with its scroll bar (where the outcome's text is longer than
  // the box).
  const ko::Rect box(kMessageBox.x + 0.375f, kMessageBox.y + 0.375f, 4.75f, 1.25f);
  const int barX = static_cast<int>((box.x + box.width) * kGrid) - 2;
  const int bandTop = static_cast<int>(box.y * kGrid) + 3;
  const int bandBottom = static_cast<int>((box.y + box.height) * kGrid) - 3;
  guitest::Snapshot after;
  pumpUntil(
      [&]
      {
        after = guitest::readWindow(d, window_->window());
        return dark(after.at(barX, bandTop));
      });
  save(after, "editor_import_done.png");

  EXPECT_TRUE(fs::is_regular_file(partials / "largest.ziru")) << log;
  EXPECT_FALSE(fs::exists(partials / "huge.ziru"));
  EXPECT_NE(log.find("huge.kfo: the file holds too many values to import"), std::string::npos)
      << log;
  EXPECT_NE(log.find("import partials: saving largest.ziru"), std::string::npos) << log;
  EXPECT_GT(framesWhileImporting, 2);
  EXPECT_TRUE(changedWhileImporting);

  // What came of the 15 files is longer than the box: its summary line
  // starts under the title bar, the dark part of the bar beside the text
  // sits at the top, and the wheel brings the last lines in.
  EXPECT_TRUE(dark(after.at(barX, bandTop))) << guitest::toString(after.at(barX, bandTop));
  EXPECT_FALSE(dark(after.at(barX, bandBottom)));
  wheel(static_cast<int>((box.x + 2.f) * kGrid), static_cast<int>((box.y + 0.6f) * kGrid), 4, 60);
  guitest::Snapshot end;
  EXPECT_TRUE(pumpUntil(
      [&]
      {
        end = guitest::readWindow(d, window_->window());
        return dark(end.at(barX, bandBottom));
      }));
  save(end, "editor_import_done_end.png");
  EXPECT_FALSE(dark(end.at(barX, bandTop)));
  EXPECT_GT(changedPixels(after, end, box), 2000);
}

// "save as" from the file menu, answered with a name the patch cannot be
// written to (a folder of that name): the message box opens and says why,
// naming the file from the root, as the console does; nothing is written.
TEST_F(PanelBundleTest, SaveAsThatCannotWriteSaysWhyInTheMessageBox)
{
  namespace fs = std::filesystem;
  const fs::path folder = homeFolder_->dataFolder() / "dir.kopreset";
  fs::create_directories(folder);
  answerDialogWith(folder);

  const guitest::Snapshot before = attach();
  ASSERT_EQ(before.width, 1040);
  // The file icon, then "save as" in its menu.
  click(static_cast<int>(8.5f * kGrid), static_cast<int>(0.25f * kGrid));
  ASSERT_TRUE(pumpUntilOpened(before, ko::Rect(8.f, 1.5f, 1.f, 0.5f))) << "no file menu";
  testing::internal::CaptureStdout();
  click(static_cast<int>(8.5f * kGrid), static_cast<int>(1.75f * kGrid));
  guitest::Snapshot shown;
  const bool opened = pumpUntilMessageShown(before, shown);
  const std::string log = testing::internal::GetCapturedStdout();
  save(shown, "editor_save_as_failed.png");

  EXPECT_TRUE(opened) << "no message box";
  EXPECT_NE(log.find("save as: couldn't write " + folder.string() + ": a folder has that name.\n"),
            std::string::npos)
      << log;
  // Its text, in the band below the title bar.
  EXPECT_GT(messageInk(shown), 300);
  EXPECT_TRUE(fs::is_empty(folder));
}

// "save" from the file menu, confirmed on its page, over a patch whose file
// cannot be written (a folder has its name): the message box says why, as
// the console does; nothing is written and the patch stays marked unsaved.
TEST_F(PanelBundleTest, SaveOverThatCannotWriteSaysWhyInTheMessageBox)
{
  namespace fs = std::filesystem;
  const fs::path folder = homeFolder_->dataFolder() / "default.kopreset";
  fs::create_directories(folder);

  const guitest::Snapshot unmarked = attach();
  ASSERT_EQ(unmarked.width, 1040);
  const guitest::Snapshot before = editUntilUnsaved(unmarked);
  Display* d = window_->display();
  // The file icon, "save" in its menu, then "ok" on the page it turns to.
  click(static_cast<int>(8.5f * kGrid), static_cast<int>(0.25f * kGrid));
  ASSERT_TRUE(pumpUntilOpened(before, ko::Rect(8.f, 1.5f, 1.f, 0.5f))) << "no file menu";
  const guitest::Snapshot menu = guitest::readWindow(d, window_->window());
  click(static_cast<int>(7.25f * kGrid), static_cast<int>(1.75f * kGrid));
  const ko::Rect ok(8.875f, 2.375f, 1.125f, 0.5f);
  ASSERT_TRUE(pumpUntilOpened(menu, ok)) << "no save page";
  save(guitest::readWindow(d, window_->window()), "editor_save_over_page.png");
  testing::internal::CaptureStdout();
  click(static_cast<int>((ok.x + ok.width / 2.f) * kGrid),
        static_cast<int>((ok.y + ok.height / 2.f) * kGrid));
  guitest::Snapshot shown;
  const bool opened = pumpUntilMessageShown(before, shown);
  const std::string log = testing::internal::GetCapturedStdout();
  save(shown, "editor_save_over_failed.png");

  EXPECT_TRUE(opened) << "no message box";
  EXPECT_NE(
      log.find("save over: couldn't write " + folder.string() + ": a folder has that name.\n"),
      std::string::npos)
      << log;
  EXPECT_GT(messageInk(shown), 300);
  EXPECT_TRUE(fs::is_empty(folder));
  EXPECT_TRUE(unsavedMarkLit(unmarked, shown));
}

// "save #" from the file menu where the next version cannot be written (the
// patches folder is a file): the message box says why, as the console does;
// nothing is written and the patch stays marked unsaved.
TEST_F(PanelBundleTest, SaveVersionThatCannotWriteSaysWhyInTheMessageBox)
{
  namespace fs = std::filesystem;
  const fs::path patches = homeFolder_->dataFolder();

  const guitest::Snapshot unmarked = attach();
  ASSERT_EQ(unmarked.width, 1040);
  const guitest::Snapshot before = editUntilUnsaved(unmarked);
  std::error_code ec;
  fs::remove_all(patches, ec);
  fs::create_directories(patches.parent_path());
  std::ofstream(patches) << "not a folder";
  // The file icon, then "save #" in its menu.
  click(static_cast<int>(8.5f * kGrid), static_cast<int>(0.25f * kGrid));
  ASSERT_TRUE(pumpUntilOpened(before, ko::Rect(8.f, 1.5f, 1.f, 0.5f))) << "no file menu";
  testing::internal::CaptureStdout();
  click(static_cast<int>(9.75f * kGrid), static_cast<int>(1.75f * kGrid));
  guitest::Snapshot shown;
  const bool opened = pumpUntilMessageShown(before, shown);
  const std::string log = testing::internal::GetCapturedStdout();
  save(shown, "editor_save_version_failed.png");

  EXPECT_TRUE(opened) << "no message box";
  EXPECT_NE(
      log.find("save version: couldn't write " + (patches / "default1.kopreset").string() + ".\n"),
      std::string::npos)
      << log;
  EXPECT_GT(messageInk(shown), 300);
  EXPECT_TRUE(fs::is_regular_file(patches));
  std::ifstream in(patches);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
            "not a folder");
  EXPECT_TRUE(unsavedMarkLit(unmarked, shown));
}

// Every edit through a list picker is one gesture for the host (one begin,
// its performs, one end), also when the picker opens on its first item: the
// value the editor receives then is 0, which a picker holding no value yet
// must still take. Each kind of gesture gets an editor opened afresh.
TEST_F(PanelBundleTest, ListPickersAtTheirFirstItemEditInOneGesture)
{
  struct Picker
  {
    const char* param;
    ko::Rect bounds;  // grid units, as the panel places it
  };
  const Picker pickers[] = {{"res/mode", {11.125f, 6.4f, 0.75f, 0.2f}},
                            {"space/field", {6.125f, 6.37f, 0.875f, 0.2f}},
                            {"space/home", {6.125f, 5.87f, 0.875f, 0.2f}},
                            {"osc/amfm", {3.25f, 6.4f, 0.5f, 0.2f}},
                            {"pulses/sync", {9.75f, 1.775f, 0.5f, 0.2f}},
                            {"input/voices", {0.1875f, 1.4f - 1.f / 48.f, 0.375f, 0.2f}}};
  enum Gesture
  {
    kDrag,
    kLeftBracket,
    kRightBracket,
    kText
  };
  const char* const names[] = {"drag", "left bracket", "right bracket", "text"};
  for (Gesture gesture : {kDrag, kLeftBracket, kRightBracket, kText})
  {
    SCOPED_TRACE(names[gesture]);
    // Every picker on its first item before the editor opens.
    for (const Picker& p : pickers)
      instance_->controller->setParamNormalized(param(p.param), 0.0);
    ASSERT_TRUE(attach().width == 1040);
    Display* d = window_->display();
    auto move = [&](int x, int y)
    {
      XTestFakeMotionEvent(d, DefaultScreen(d), x, y, CurrentTime);
      XSync(d, False);
      pump(32);
    };
    auto button = [&](bool down)
    {
      XTestFakeButtonEvent(d, 1, down ? True : False, CurrentTime);
      XSync(d, False);
      pump(48);
    };
    for (const Picker& p : pickers)
    {
      SCOPED_TRACE(p.param);
      const ParamID id = param(p.param);
      const uint64_t before = instance_->trace.total();
      const int x0 = static_cast<int>(p.bounds.x * kGrid);
      const int x1 = static_cast<int>((p.bounds.x + p.bounds.width) * kGrid);
      const int cx = (x0 + x1) / 2;
      const int cy = static_cast<int>((p.bounds.y + p.bounds.height / 2.f) * kGrid);
      const int x = gesture == kLeftBracket ? x0 + 3 : gesture == kRightBracket ? x1 - 3 : cx;
      move(x, cy);
      button(true);
      if (gesture == kDrag)
        for (int y = cy - 10; y >= cy - 60; y -= 10)
          move(x, y);
      button(false);
      pump(300);  // past the scroll animation and the double-click window
      // The release reaches the editor, which ends the gesture.
      pumpUntil([&] { return gestureEnded(before, id); });

      std::vector<const TraceEntry*> edits;
      ASSERT_TRUE(instance_->trace.since(before, edits));
      int begins = 0, performs = 0, ends = 0;
      bool inside = true;
      double last = 0.0;
      for (const TraceEntry* entry : edits)
      {
        const TraceEntry& e = *entry;
        if (e.id != id)
          continue;
        if (e.kind == TraceEntry::kBeginEdit)
          ++begins;
        else if (e.kind == TraceEntry::kPerformEdit)
        {
          inside = inside && begins == 1 && ends == 0;
          last = e.value;
          ++performs;
        }
        else if (e.kind == TraceEntry::kEndEdit)
          ++ends;
      }
      EXPECT_EQ(begins, 1);
      EXPECT_GT(performs, 0);
      EXPECT_EQ(ends, 1);
      EXPECT_TRUE(inside) << "a perform outside the gesture";
      EXPECT_GT(last, 0.0) << "the picker did not leave its first item";
    }
    view_->removed();
    view_->release();
    view_ = nullptr;
    window_.reset();
  }
}

// Touch automation as a host plays it: a click on a list picker's bracket
// is one gesture for the host (begin, performs, end), and as soon as the
// gesture ends the host takes the parameter back to its automation lane's
// value with setParamNormalized, while the picker still glides to the
// clicked item. The panel then shows the lane's item, as the host does.
TEST_F(PanelBundleTest, AHostsValueRightAfterAPickerClickIsTheOneShown)
{
  const ko::Rect picker(11.125f, 6.4f, 0.75f, 0.2f);  // "res/mode"
  const ParamID id = param("res/mode");
  const double lane = 1.0 / 3.0;  // the second of four items
  instance_->controller->setParamNormalized(id, lane);
  const guitest::Snapshot atLane = attach();
  ASSERT_EQ(atLane.width, 1040);
  Display* d = window_->display();
  const uint64_t before = instance_->trace.total();
  const int x = static_cast<int>((picker.x + picker.width) * kGrid) - 3;
  const int y = static_cast<int>((picker.y + picker.height / 2.f) * kGrid);
  click(x, y);
  // The host's turns until the gesture ends (at most a minute).
  ASSERT_TRUE(pumpUntil([&] { return gestureEnded(before, id); }))
      << "the click's gesture did not end";
  instance_->controller->setParamNormalized(id, lane);

  int begins = 0, ends = 0;
  double clicked = -1.0;
  std::vector<const TraceEntry*> edits;
  ASSERT_TRUE(instance_->trace.since(before, edits));
  for (const TraceEntry* entry : edits)
  {
    const TraceEntry& e = *entry;
    if (e.id != id)
      continue;
    begins += e.kind == TraceEntry::kBeginEdit ? 1 : 0;
    ends += e.kind == TraceEntry::kEndEdit ? 1 : 0;
    if (e.kind == TraceEntry::kPerformEdit)
      clicked = e.value;
  }
  EXPECT_EQ(begins, 1);
  EXPECT_EQ(ends, 1);
  EXPECT_NEAR(clicked, 2.0 / 3.0, 1e-6) << "the click stepped to the next item";

  // The picker comes back to the lane's item, drawn as before the click,
  // once its glides are over: two frames drawn since leave its box as it
  // was. The editor draws only what changed, so each turn the host tells it
  // its size again, which draws the whole panel anew: a glide moves the
  // picker's text a pixel or more between two such frames.
  guitest::Snapshot now = guitest::readWindow(d, window_->window());
  uint64_t swaps = ko::test::swapCount();
  int still = 0;
  EXPECT_TRUE(ko::test::waitUntil(
      [&]
      {
        if (ko::test::swapCount() == swaps)
          return false;
        swaps = ko::test::swapCount();
        const guitest::Snapshot next = guitest::readWindow(d, window_->window());
        const bool same = next.width == now.width && next.height == now.height &&
                          changedPixels(now, next, picker) == 0;
        still = same ? still + 1 : 0;
        now = next;
        return still >= 2;
      },
      [&]
      {
        ViewRect size;
        view_->getSize(&size);
        view_->onSize(&size);
        pump(16);
      }))
      << "the picker did not come to rest";
  EXPECT_EQ(changedPixels(atLane, now, picker), 0)
      << "the picker shows the clicked item, not the host's value";
  EXPECT_NEAR(instance_->controller->getParamNormalized(id), lane, 1e-6);
  save(now, "editor_picker_after_host_value.png");
}

TEST_F(PanelBundleTest, DisplaysMoveWhileNotesPlay)
{
  ASSERT_NO_FATAL_FAILURE(ko::test::loadSoundingTone(instance_->component));
  ASSERT_TRUE(instance_->start(48000.0, 512));
  ASSERT_TRUE(attach().width == 1040);
  // Pulses on every partial, partials that jitter in space, and gates open.
  // No speed: at any speed the default field moves every partial along x, out
  // of the cube and off the display within a few vectors, and the default
  // far behaviour never brings it back.
  for (const char* moving : {"pulses/prob", "space/noise", "gates/level", "osc/amp"})
  {
    instance_->controller->setParamNormalized(param(moving), 0.9);
    instance_->automate(param(moving), 0.9, 0);
  }
  auto play = [&](int blocks)
  {
    for (int i = 0; i < blocks; ++i)
    {
      const auto turn = std::chrono::steady_clock::now();
      instance_->process(512);
      host_.runLoop.pump(11);
      std::this_thread::sleep_until(turn + std::chrono::milliseconds(11));
    }
    pump(400);
  };
  for (int16 pitch : {48, 55, 64})
    instance_->noteOn(0, pitch, 0.9f);
  play(120);
  const guitest::Snapshot first = guitest::readWindow(window_->display(), window_->window());
  struct Area
  {
    const char* key;
    ko::Rect box;
  };
  const Area areas[] = {{"par-partials", {2.125f, 0.875f, 3.75f, 1.125f}},
                        {"env-display", {6.125f, 0.875f, 2.125f, 1.125f}},
                        {"pul-display", {9.125f, 0.875f, 3.75f, 0.3125f}},
                        {"sco-scope", {0.125f, 4.75f, 1.75f, 1.875f}},
                        {"spa-space", {8.125f, 4.75f, 2.75f, 1.875f}},
                        {"out-output", {12.125f, 6.125f, 0.75f, 0.5f}}};
  instance_->noteOn(0, 60, 0.7f);
  for (int16 pitch : {48, 55})
    instance_->noteOff(0, pitch);
  play(60);
  // Frames with the new notes come slowly in a loaded sanitizer build: the
  // notes play on until every display has drawn them.
  guitest::Snapshot second;
  ko::test::waitUntil(
      [&]
      {
        second = guitest::readWindow(window_->display(), window_->window());
        if (first.width != 1040 || second.width != 1040)
          return false;
        for (const Area& a : areas)
          if (changedPixels(first, second, a.box) <= 10)
            return false;
        return true;
      },
      [&] { play(10); });
  ASSERT_EQ(first.width, 1040);
  ASSERT_EQ(second.width, 1040);
  save(second, "editor_panel_playing.png");
  instance_->stop();

  for (const Area& a : areas)
    EXPECT_GT(changedPixels(first, second, a.box), 10) << a.key << " did not move";
}
}  // namespace
