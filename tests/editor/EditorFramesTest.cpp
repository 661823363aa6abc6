// The editor in a host that hides its window without removing the view: the
// built bundle's view in the host tool's window, on an X server of the
// test's own, while notes play. Frames are counted where the host's process
// sees them: every buffer swap of the process (SwapCounter.h).
#include "EditorBundleFixture.h"  // gtest before the X11 headers and their macros

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "EditorTestSupport.h"
#include "EditorWindow.h"
#include "core/Value.h"
#include "support/HeapInUse.h"
#include "support/SwapCounter.h"
#include "processor/ProcStateFixture.h"
#include "processor/ProcStateSupport.h"
#include "support/PrivateXServer.h"

using namespace ziruhost;

namespace
{
// What a window manager does to a window it iconifies and keeps mapped (as
// compositing managers do, to show thumbnails): its WM_STATE says Iconic.
void setWindowManagerState(EditorWindow& window, long state)
{
  Display* d = XOpenDisplay(nullptr);
  ASSERT_NE(d, nullptr);
  const Atom wmState = XInternAtom(d, "WM_STATE", False);
  const long data[2] = {state, None};
  XChangeProperty(d, window.window(), wmState, wmState, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(data), 2);
  XSync(d, False);
  XCloseDisplay(d);
}

bool inDisplay(int x, int y)
{
  const float gx = static_cast<float>(x) / 80.f, gy = static_cast<float>(y) / 80.f;
  for (const editortest::LiveDisplay& d : editortest::kLiveDisplays)
  {
    const ko::Rect& r = d.box;
    if (gx >= r.x && gx < r.x + r.width && gy >= r.y && gy < r.y + r.height)
      return true;
  }
  return false;
}

// The peak resident memory of the process, in megabytes (VmHWM).
double peakResidentMegabytes()
{
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0)
      return std::stod(line.substr(6)) / 1024.0;
  return 0.0;
}

bool paper(guitest::Rgb c)
{
  return c.r > 200 && c.g > 195 && c.b > 185;
}

class EditorFramesTest : public editortest::EditorBundleTest
{
 protected:
  void SetUp() override
  {
    server_ = std::make_unique<ko::test::PrivateXServer>();
    if (!server_->start("1280x720x24"))
      GTEST_SKIP() << "no private X server (Xvfb)";
    editortest::EditorBundleTest::SetUp();
  }
  void TearDown() override
  {
    editortest::EditorBundleTest::TearDown();
    server_.reset();
  }

  // The host's loop for ms milliseconds of real time, a turn every 16 ms
  // with that much audio processed, as a host plays while it shows the
  // editor (the editor paces its frames on the real clock).
  void play(EditorWindow& window, int ms)
  {
    for (int t = 0; t < ms; t += 16)
    {
      const auto turn = std::chrono::steady_clock::now();
      instance_->process(768);
      host_.runLoop.pump(16);
      window.serveEvents();
      std::this_thread::sleep_until(turn + std::chrono::milliseconds(16));
    }
  }
  // Plays until done holds or the tests' deadline has passed (WaitUntil.h).
  template <typename F>
  bool playUntil(EditorWindow& window, F done)
  {
    return ko::test::waitUntil(done, [&] { play(window, 48); });
  }
  // Plays until the process has shown a frame since `swaps`.
  bool playUntilDrawn(EditorWindow& window, uint64_t swaps)
  {
    return playUntil(window, [&] { return ko::test::swapCount() != swaps; });
  }

  int messagesToProcessor(const char* id) const
  {
    return static_cast<int>(instance_->trace.count(ziruhost::TraceEntry::kToProcessor, id));
  }

  int messagesToController() const
  {
    return static_cast<int>(instance_->trace.count(ziruhost::TraceEntry::kToController));
  }

  // The processor's signal messages to the controller from trace entry
  // `from` on.
  int signalsSince(uint64_t from) const
  {
    int n = 0;
    std::vector<const ziruhost::TraceEntry*> entries;
    instance_->trace.since(from, entries);
    for (const ziruhost::TraceEntry* entry : entries)
    {
      const ziruhost::TraceEntry& e = *entry;
      if (e.kind == ziruhost::TraceEntry::kToController && e.message.rfind("signal/", 0) == 0)
        ++n;
    }
    return n;
  }

  // Whether the last "publish_signals" the processor was told from trace
  // entry `from` on asks for `on`.
  bool toldToPublishSince(uint64_t from, bool on) const
  {
    std::vector<const ziruhost::TraceEntry*> entries;
    instance_->trace.since(from, entries);
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
    {
      const ziruhost::TraceEntry& e = **it;
      if (e.kind == ziruhost::TraceEntry::kToProcessor && e.message == "publish_signals")
        return binaryToValue(e.payload.data(), e.payload.size()) == Value(on ? 1.f : 0.f);
    }
    return false;
  }

  // Plays stepMs at a time until the condition holds, for at most a minute
  // of real time (a loaded machine is slow to draw and to deliver X
  // events); false when it never did.
  bool playUntil(EditorWindow& window, const std::function<bool()>& condition, int stepMs = 16)
  {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!condition())
    {
      if (std::chrono::steady_clock::now() > deadline)
        return false;
      play(window, stepMs);
    }
    return true;
  }

  // The sounding tone with pulses on every partial, partials that jitter in
  // space and the gates open, the processor started: every display moves.
  // No speed: at any speed the default field moves every partial along x,
  // out of the cube and off the display within a few vectors.
  void startMovingTone()
  {
    ASSERT_NO_FATAL_FAILURE(ko::test::loadSoundingTone(instance_->component));
    ASSERT_TRUE(instance_->start(48000.0, 768));
    for (const char* moving : {"pulses/prob", "space/noise", "gates/level", "osc/amp"})
    {
      ParamID id = 0;
      ASSERT_TRUE(instance_->findParameter(moving, id)) << moving;
      instance_->controller->setParamNormalized(id, 0.9);
      instance_->automate(id, 0.9, 0);
    }
  }

  std::unique_ptr<ko::test::PrivateXServer> server_;
};

TEST_F(EditorFramesTest, AHiddenWindowDrawsNothingAndShowsThePanelWholeAgain)
{
  struct Case
  {
    const char* what;
    std::function<void(EditorWindow&, bool hidden)> hide;
  };
  const Case cases[] = {
      {"unmapped", [](EditorWindow& w, bool hidden) { w.setShown(!hidden); }},
      {"iconified", [](EditorWindow& w, bool hidden)
       { setWindowManagerState(w, hidden ? IconicState : NormalState); }},
  };
  ASSERT_NO_FATAL_FAILURE(startMovingTone());
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  for (int16 pitch : {48, 55, 64})
    instance_->noteOn(0, pitch, 0.9f);
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    IPlugView* view = makeView();
    ASSERT_NE(view, nullptr);
    std::string error;
    std::unique_ptr<EditorWindow> window = EditorWindow::open(view, host_.runLoop, error);
    ASSERT_NE(window, nullptr) << error;
    guitest::Snapshot before;
    playUntil(*window,
              [&]
              {
                before = guitest::readWindow(display, window->window());
                return before.width == 1040 && paper(before.at(900, 20));
              });
    ASSERT_EQ(before.width, 1040);
    ASSERT_TRUE(paper(before.at(900, 20))) << guitest::toString(before.at(900, 20));
    uint64_t swaps = ko::test::swapCount();
    EXPECT_TRUE(playUntilDrawn(*window, swaps)) << "the displays move while notes play";
    play(*window, 500);
    before = guitest::readWindow(display, window->window());

    // Hidden: the editor tells the controller, which stops the processor's
    // signals.
    const int stops = messagesToProcessor("publish_signals");
    c.hide(*window, true);
    EXPECT_TRUE(playUntil(*window, [&] { return messagesToProcessor("publish_signals") > stops; }))
        << "the editor did not notice it was hidden";
    play(*window, 200);  // what was on its way
    swaps = ko::test::swapCount();
    const int messages = messagesToController();
    play(*window, 1000);
    EXPECT_EQ(ko::test::swapCount() - swaps, 0u) << "frames drawn while hidden";
    EXPECT_EQ(messagesToController() - messages, 0) << "the processor still publishes";

    c.hide(*window, false);
    EXPECT_TRUE(playUntilDrawn(*window, swaps));
    play(*window, 300);
    const guitest::Snapshot after = guitest::readWindow(display, window->window());
    ASSERT_EQ(after.width, 1040);
    // The panel is whole: all but the moving displays as it was.
    size_t same = 0, compared = 0;
    for (int y = 0; y < after.height; ++y)
      for (int x = 0; x < after.width; ++x)
      {
        if (inDisplay(x, y))
          continue;
        ++compared;
        same += guitest::near(before.at(x, y), after.at(x, y), 8) ? 1 : 0;
      }
    EXPECT_GT(static_cast<double>(same) / static_cast<double>(compared), 0.99);
    EXPECT_TRUE(editortest::saveSnapshot(
        ko::test::testPicturePath(std::string("editor_shown_again_") + c.what + ".png"), after));
    window.reset();
    EXPECT_EQ(view->release(), 0u);
  }
  instance_->stop();
  XCloseDisplay(display);
}

// "ziru-vst3host --editor" left open: the processor keeps publishing the
// editor's signals (over a megabyte a second), and the host tool's record of
// what passes between the two sides keeps only its latest messages, so the
// process's memory stays flat while four times the record's bound passes.
TEST_F(EditorFramesTest, TheHostsMemoryStaysFlatWhileTheEditorIsOpen)
{
  ASSERT_NO_FATAL_FAILURE(ko::test::loadSoundingTone(instance_->component));
  ASSERT_TRUE(instance_->start(48000.0, 768));
  for (int16 pitch : {48, 55, 64})
    instance_->noteOn(0, pitch, 0.9f);
  IPlugView* view = makeView();
  ASSERT_NE(view, nullptr);
  std::string error;
  std::unique_ptr<EditorWindow> window = EditorWindow::open(view, host_.runLoop, error);
  ASSERT_NE(window, nullptr) << error;
  const ziruhost::Trace& trace = instance_->trace;
  // Plays, as play does, until that many payload bytes passed between the
  // two sides (or a minute went by).
  auto runUntilPassed = [&](uint64_t bytes)
  {
    const uint64_t until = trace.passedPayloadBytes() + bytes;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (trace.passedPayloadBytes() < until && std::chrono::steady_clock::now() < deadline)
      play(*window, 16);
    return trace.passedPayloadBytes() >= until;
  };
  // The record fills up first.
  ASSERT_TRUE(
      runUntilPassed(ziruhost::Trace::kKeptPayloadBytes + ziruhost::Trace::kKeptPayloadBytes / 4))
      << "the processor publishes nothing for the open editor";
  const uint64_t signals = trace.count(TraceEntry::kToController);
  const std::size_t before = ko::test::heapBytesInUse();
  const uint64_t passed = 4 * ziruhost::Trace::kKeptPayloadBytes;
  ASSERT_TRUE(runUntilPassed(passed));
  const long growth = static_cast<long>(ko::test::heapBytesInUse()) - static_cast<long>(before);
  std::printf("heap growth while %llu bytes passed: %+ld bytes\n",
              static_cast<unsigned long long>(passed), growth);
  EXPECT_GT(trace.count(TraceEntry::kToController), signals + 1000);
  EXPECT_LT(growth, static_cast<long>(passed / 3));
  window.reset();
  EXPECT_EQ(view->release(), 0u);
  instance_->stop();
}

// The orders in which hosts show the editor: attached to a window that is
// mapped only afterwards (hosts that attach the view from their window's
// visibility change), and hidden and shown again while notes play (a host
// closing and reopening the plug-in's window). After either, every live
// display moves with the notes; while hidden, no signal reaches the
// controller; shown again, the signals come back.
TEST_F(EditorFramesTest, EveryLiveDisplayMovesInTheOrdersHostsShowTheWindow)
{
  struct Case
  {
    const char* what;
    EditorWindow::MapOrder order;
    int hideShowCycles;
  };
  const Case cases[] = {
      {"attached before its window is mapped", EditorWindow::MapOrder::kAttachThenMap, 0},
      {"hidden and shown three times", EditorWindow::MapOrder::kMapThenAttach, 3},
  };
  ASSERT_NO_FATAL_FAILURE(startMovingTone());
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  double slowestReturnMs = 0.0;
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    for (int16 pitch : {48, 55, 64})
      instance_->noteOn(0, pitch, 0.9f);
    IPlugView* view = makeView();
    ASSERT_NE(view, nullptr);
    uint64_t mark = instance_->trace.total();
    std::string error;
    std::unique_ptr<EditorWindow> window = EditorWindow::open(view, host_.runLoop, error, c.order);
    ASSERT_NE(window, nullptr) << error;
    // The frames the process had shown when the window was last shown.
    uint64_t swapsAtShow = ko::test::swapCount();
    if (c.order == EditorWindow::MapOrder::kAttachThenMap)
    {
      // The controller counts the view as hidden before the window is mapped.
      EXPECT_TRUE(playUntil(*window, [&] { return toldToPublishSince(mark, false); }));
      swapsAtShow = ko::test::swapCount();
      window->setShown(true);
    }
    guitest::Snapshot panel;
    ASSERT_TRUE(playUntil(
        *window,
        [&]
        {
          panel = guitest::readWindow(display, window->window());
          return panel.width == 1040 && paper(panel.at(900, 20));
        },
        250))
        << "the panel is not drawn";

    for (int cycle = 1; cycle <= c.hideShowCycles; ++cycle)
    {
      SCOPED_TRACE("hidden and shown " + std::to_string(cycle) + " times");
      mark = instance_->trace.total();
      window->setShown(false);
      ASSERT_TRUE(playUntil(*window, [&] { return toldToPublishSince(mark, false); }))
          << "the processor is not told to stop publishing";
      const uint64_t hidden = instance_->trace.total();
      play(*window, 1000);
      EXPECT_EQ(signalsSince(hidden), 0) << "signals reach the controller while hidden";
      const uint64_t shownAgain = instance_->trace.total();
      swapsAtShow = ko::test::swapCount();
      window->setShown(true);
      const auto shownAt = std::chrono::steady_clock::now();
      ASSERT_TRUE(playUntil(*window, [&] { return signalsSince(shownAgain) > 0; }))
          << "no signal after the window was shown again";
      slowestReturnMs = std::max(slowestReturnMs, std::chrono::duration<double, std::milli>(
                                                      std::chrono::steady_clock::now() - shownAt)
                                                      .count());
    }

    // From the panel drawn since the window was last shown on, the notes
    // change and every display follows. Held notes settle (every voice's
    // envelope marker stops at the sustain), so a new note starts each turn
    // until every display was seen to move, however slowly frames come.
    ASSERT_TRUE(playUntil(*window, [&] { return ko::test::swapCount() != swapsAtShow; }));
    const guitest::Snapshot before = guitest::readWindow(display, window->window());
    ASSERT_EQ(before.width, 1040);
    int16 newest = 60;
    instance_->noteOn(0, newest, 0.7f);
    for (int16 pitch : {48, 55})
      instance_->noteOff(0, pitch);
    std::vector<std::string> still;
    for (const editortest::LiveDisplay& d : editortest::kLiveDisplays)
      still.push_back(d.key);
    guitest::Snapshot after;
    playUntil(
        *window,
        [&]
        {
          after = guitest::readWindow(display, window->window());
          if (after.width != before.width || after.height != before.height)
            return false;
          for (const editortest::LiveDisplay& d : editortest::kLiveDisplays)
            if (editortest::changedPixels(before, after, d.box) > 10)
              still.erase(std::remove(still.begin(), still.end(), d.key), still.end());
          instance_->noteOff(0, newest);
          newest = newest == 60 ? 67 : 60;
          instance_->noteOn(0, newest, 0.7f);
          return still.empty();
        },
        250);
    std::string names;
    for (const std::string& key : still)
      names += " " + key;
    EXPECT_TRUE(still.empty()) << "standing still:" << names;
    EXPECT_TRUE(editortest::saveSnapshot(
        ko::test::testPicturePath(std::string("editor_live_") +
                                  (c.hideShowCycles > 0 ? "shown_again" : "mapped_after_attach") +
                                  ".png"),
        after));
    for (int16 pitch : {newest, int16(64)})
      instance_->noteOff(0, pitch);
    window.reset();
    EXPECT_EQ(view->release(), 0u);
  }
  // Reported, not judged here: bench_editor times the signals' return.
  std::cout << "signals back after a show within " << slowestReturnMs << " ms" << std::endl;
  instance_->stop();
  XCloseDisplay(display);
}

// A host that forces any size on the view: what is drawn stays within the
// largest panel, so the process keeps its memory; the smallest sizes are
// drawn too.
TEST_F(EditorFramesTest, AHostsHugeSizeIsDrawnNoLargerThanTheLargestPanel)
{
  IPlugView* view = makeView();
  ASSERT_NE(view, nullptr);
  std::string error;
  std::unique_ptr<EditorWindow> window = EditorWindow::open(view, host_.runLoop, error);
  ASSERT_NE(window, nullptr) << error;
  for (const ViewRect size :
       {ViewRect(0, 0, 100000, 100000), ViewRect(0, 0, 0, 0), ViewRect(0, 0, 1, 1)})
  {
    SCOPED_TRACE(std::to_string(size.right) + " x " + std::to_string(size.bottom));
    ViewRect forced = size;
    EXPECT_EQ(view->onSize(&forced), kResultOk);
    // Real time: the editor paces its frames on the real clock.
    const uint64_t swaps = ko::test::swapCount();
    ko::test::waitUntil([&] { return ko::test::swapCount() > swaps; },
                        [&]
                        {
                          host_.runLoop.pump(16);
                          std::this_thread::sleep_for(std::chrono::milliseconds(16));
                        });
    EXPECT_GT(ko::test::swapCount(), swaps) << "nothing drawn at this size";
    pump(200);
  }
#if defined(__SANITIZE_ADDRESS__)
  // The address sanitizer's shadow and quarantine add a few hundred MB; a
  // layer of the host's size would still be gigabytes.
  const double limit = 1000.0;
#else
  const double limit = 500.0;
#endif
  EXPECT_LT(peakResidentMegabytes(), limit);
  window.reset();
  EXPECT_EQ(view->release(), 0u);
}
}  // namespace
