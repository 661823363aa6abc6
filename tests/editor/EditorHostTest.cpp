// The editor in the orders in which hosts call a view, and resized by the
// user through a host window of its own, on an X server of the test's own
// (so windows can be counted and the pointer is the test's).
#include "EditorBundleFixture.h"  // gtest before the X11 headers and their macros

#include <X11/Xatom.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "EditorTestSupport.h"
#include "EditorWindow.h"
#include "support/SwapCounter.h"
#include "support/PrivateXServer.h"
#include "support/TestPictures.h"

using namespace ziruhost;
using guitest::HostWindow;

namespace
{
// A host frame that takes every size the view asks for (its window does
// not change) and tells the view, as hosts do; it offers no run loop, so
// the view takes the host context's.
class AcceptingFrame : public IPlugFrame
{
 public:
  tresult PLUGIN_API resizeView(IPlugView* view, ViewRect* r) override
  {
    requests.push_back(*r);
    return view->onSize(r);
  }
  tresult PLUGIN_API queryInterface(const TUID, void** obj) override
  {
    *obj = nullptr;
    return kNoInterface;
  }
  uint32 PLUGIN_API addRef() override { return 1; }
  uint32 PLUGIN_API release() override { return 1; }
  std::vector<ViewRect> requests;
};

int topLevelWindows(Display* d)
{
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  XSync(d, False);
  if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count))
    return -1;
  if (children)
    XFree(children);
  return static_cast<int>(count);
}

// The size of the first child of a window (the editor's own window), or 0 x 0.
std::pair<int, int> childSize(Display* d, Window w)
{
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  XSync(d, False);
  std::pair<int, int> size{0, 0};
  if (XQueryTree(d, w, &root, &parent, &children, &count) && count > 0)
  {
    XWindowAttributes a{};
    if (XGetWindowAttributes(d, children[0], &a))
      size = {a.width, a.height};
  }
  if (children)
    XFree(children);
  return size;
}

class EditorHostTest : public editortest::EditorBundleTest
{
 protected:
  void SetUp() override
  {
    server_ = std::make_unique<ko::test::PrivateXServer>();
    if (!server_->start("3400x1900x24"))
      GTEST_SKIP() << "no private X server (Xvfb)";
    editortest::EditorBundleTest::SetUp();
  }
  void TearDown() override
  {
    editortest::EditorBundleTest::TearDown();
    server_.reset();
  }
  // What the command-line host runs with: the test's home, and no leak
  // check of the GL driver it loads through the bundle.
  std::string hostToolEnvironment() const
  {
    return "HOME='" + home_ + "' XDG_CONFIG_HOME='" + home_ +
           "/.config' ASAN_OPTIONS=detect_leaks=0 ";
  }
  // The built bundle installed in the test's home, as the main job does.
  void installBundleInHome()
  {
    ASSERT_EQ(
        std::system((hostToolEnvironment() + "bash '" + ZIRU_SOURCE_DIR +
                     "/scripts/run.d/30-install-bundle.sh' '" + ZIRU_BUILD_DIR + "' >/dev/null")
                        .c_str()),
        0);
  }
  std::unique_ptr<ko::test::PrivateXServer> server_;
};

TEST_F(EditorHostTest, EveryHostCallOrderWorksAndLeavesNoWindow)
{
  // One letter per host call: T isPlatformTypeSupported, F setFrame(frame),
  // N setFrame(null), S onSize(1300 x 700), C checkSizeConstraint with odd
  // sizes, A attached to the first window (1040 x 560), B attached to the
  // second (1300 x 700), X
  // attached with a wrong type (fails), R removed.
  struct Case
  {
    const char* what;
    const char* calls;
  };
  const Case cases[] = {
      {"frame before attaching", "TFAR"},           {"frame after attaching", "TAFRN"},
      {"no frame at all, no type check", "AR"},     {"size before attaching", "SFAR"},
      {"removed after a failed attach", "XRAR"},    {"removed without an attach", "RR"},
      {"size constraints in any state", "CFCACRC"}, {"attached again on a new parent", "FARBR"},
      {"attached again without removed", "FABR"},   {"never attached", "TFSN"},
  };
  HostWindow first(1040, 560);
  // The second parent has the size the host gives with onSize.
  HostWindow second(1300, 700, 50, 50);
  Display* d = first.display();
  const int windowsBefore = topLevelWindows(d);
  for (const Case& c : cases)
  {
    SCOPED_TRACE(std::string(c.what) + " " + c.calls);
    const size_t timersBefore = host_.runLoop.timerCount();
    IPlugView* view = makeView();
    ASSERT_NE(view, nullptr);
    AcceptingFrame frame;
    Window attachedTo = 0;
    for (const char* p = c.calls; *p; ++p)
    {
      switch (*p)
      {
        case 'T':
          EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID), kResultTrue);
          break;
        case 'F':
          EXPECT_EQ(view->setFrame(&frame), kResultOk);
          break;
        case 'N':
          EXPECT_EQ(view->setFrame(nullptr), kResultOk);
          break;
        case 'S':
        {
          ViewRect r(0, 0, 1300, 700);
          EXPECT_EQ(view->onSize(&r), kResultOk);
          ViewRect got;
          view->getSize(&got);
          EXPECT_EQ(got.right, 1300);
          break;
        }
        case 'C':
        {
          for (ViewRect r : {ViewRect(0, 0, 1, 1), ViewRect(0, 0, 100000, 100000),
                             ViewRect(10, 10, -5, -5), ViewRect(0, 0, 1040, 560)})
          {
            const ViewRect before = r;
            EXPECT_EQ(view->checkSizeConstraint(&r), kResultFalse);
            EXPECT_EQ(r.right, before.right);
            EXPECT_EQ(r.bottom, before.bottom);
          }
          EXPECT_EQ(view->checkSizeConstraint(nullptr), kResultFalse);
          break;
        }
        case 'A':
        case 'B':
        {
          HostWindow& parent = *p == 'A' ? first : second;
          ASSERT_EQ(view->attached(reinterpret_cast<void*>(parent.window()),
                                   kPlatformTypeX11EmbedWindowID),
                    kResultOk);
          pump(100);
          if (attachedTo != 0 && attachedTo != parent.window())
          {
            EXPECT_EQ((*p == 'A' ? second : first).childCount(), 0) << "the old parent is left";
          }
          attachedTo = parent.window();
          EXPECT_EQ(parent.childCount(), 1);
          // The editor's window has the size the view reports to the host,
          // once the controller's answer to the attaching (its "view_size")
          // has come back to the editor through both of their queues.
          ViewRect reported;
          std::pair<int, int> size;
          pumpUntil(
              [&]
              {
                view->getSize(&reported);
                size = childSize(d, parent.window());
                return size.first == reported.getWidth() && size.second == reported.getHeight();
              });
          EXPECT_EQ(size.first, reported.getWidth());
          EXPECT_EQ(size.second, reported.getHeight());
          break;
        }
        case 'X':
          EXPECT_EQ(view->attached(reinterpret_cast<void*>(first.window()), kPlatformTypeHWND),
                    kResultFalse);
          EXPECT_EQ(first.childCount(), 0);
          break;
        case 'R':
          EXPECT_EQ(view->removed(), kResultOk);
          attachedTo = 0;
          EXPECT_EQ(first.childCount(), 0);
          EXPECT_EQ(second.childCount(), 0);
          break;
      }
    }
    // The host lets go of the view: nothing of it stays on the server.
    EXPECT_EQ(view->release(), 0u);
    pump(32);
    EXPECT_EQ(first.childCount(), 0);
    EXPECT_EQ(second.childCount(), 0);
    EXPECT_EQ(topLevelWindows(d), windowsBefore);
    EXPECT_EQ(host_.runLoop.timerCount(), timersBefore) << "no timer left in the host's loop";
  }
}

bool bright(guitest::Rgb c)
{
  return c.r >= 247 && c.g >= 247 && c.b >= 247;
}

bool paper(guitest::Rgb c)
{
  return c.r > 200 && c.g > 195 && c.b > 185;
}

// Drags the resizer in the window's corner with the pointer, in steps, at a
// display scale: at every step the host window has followed the pointer
// (resizeView, then onSize), keeps 13 : 7 within the limits, and the
// resizer is still a 16-point square in the corner.
void dragResizer(EditorHostTest& test, IPlugView* view, HostRunLoop& loop, float scale,
                 const std::function<void(int)>& pump)
{
  std::string error;
  std::unique_ptr<EditorWindow> window = EditorWindow::open(view, loop, error);
  ASSERT_NE(window, nullptr) << error;
  Display* d = XOpenDisplay(nullptr);
  ASSERT_NE(d, nullptr);
  int a, b, c, e;
  ASSERT_TRUE(XTestQueryExtension(d, &a, &b, &c, &e)) << "no XTest";
  // Until the window has the size the editor is to ask for (within a
  // pixel) and the editor has shown a frame since it had it: on a loaded
  // machine a resize to the largest size takes Mesa's software GL a while,
  // and the editor then leaves the host's loop as long again before its
  // next frame.
  auto settle = [&](float wantW, float wantH)
  {
    auto sized = [&]
    {
      return std::abs(static_cast<float>(window->width()) - wantW) <= 1.01f &&
             std::abs(static_cast<float>(window->height()) - wantH) <= 1.01f;
    };
    bool wasSized = sized();
    uint64_t swaps = ko::test::swapCount();
    ko::test::waitUntil([&] { return wasSized && ko::test::swapCount() != swaps; },
                        [&]
                        {
                          pump(32);
                          window->serveEvents();
                          const bool now = sized();
                          if (now && !wasSized)
                            swaps = ko::test::swapCount();
                          wasSized = now;
                        });
  };
  settle(1040.f, 560.f);
  int w = window->width(), h = window->height();
  ASSERT_EQ(w, 1040);
  ASSERT_EQ(h, 560);
  const int mark = static_cast<int>(16 * scale);
  // Grab the corner, a few pixels inside the triangle.
  int px = w - 3, py = h - 3;
  XTestFakeMotionEvent(d, DefaultScreen(d), px, py, CurrentTime);
  XTestFakeButtonEvent(d, 1, True, CurrentTime);
  XSync(d, False);
  settle(static_cast<float>(w), static_cast<float>(h));
  const int startW = w, startH = h, startX = px, startY = py;
  const float ratio = 13.f / 7.f;
  const int moves[][2] = {{80, 10}, {200, 300}, {-100, 40}, {3000, 3000}, {-3000, -3000}};
  const int framesBefore = window->resizeCount();
  for (const auto& m : moves)
  {
    SCOPED_TRACE(std::to_string(m[0]) + "," + std::to_string(m[1]));
    px = startX + m[0];
    py = startY + m[1];
    // What the resizer asks for: the start plus the pointer's move, grown to
    // the ratio, then clamped by the editor.
    float ew = static_cast<float>(startW + m[0]), eh = static_cast<float>(startH + m[1]);
    if (ratio > ew / eh)
      ew = ratio * eh;
    else
      eh = ew / ratio;
    ew = std::min(std::max(ew, 520.f), 3120.f);
    eh = std::min(std::max(eh, 280.f), 1680.f);
    XTestFakeMotionEvent(d, DefaultScreen(d), px, py, CurrentTime);
    XSync(d, False);
    settle(ew, eh);
    w = window->width();
    h = window->height();
    EXPECT_NEAR(w, ew, 1.01f);
    EXPECT_NEAR(h, eh, 1.01f);
    EXPECT_LE(std::abs(w * 7 - h * 13), 13) << w << " x " << h;
    ViewRect reported;
    view->getSize(&reported);
    EXPECT_EQ(reported.getWidth(), w);
    EXPECT_EQ(reported.getHeight(), h);
    EXPECT_EQ(childSize(d, window->window()), std::make_pair(w, h));
    // The resizer's triangle, bright while it is held, fills the corner, and
    // nothing above it. Frames that overran their period skip ticks (slow in
    // the sanitizer build): the picture may come a few turns later.
    guitest::Snapshot snap = guitest::readWindow(d, window->window());
    ko::test::waitUntil(
        [&]
        {
          return snap.width == w && snap.height == h && bright(snap.at(w - 2, h - 2)) &&
                 bright(snap.at(w - 2, h - mark + 3));
        },
        [&]
        {
          pump(32);
          window->serveEvents();
          snap = guitest::readWindow(d, window->window());
        });
    ASSERT_EQ(snap.width, w);
    for (int y : {h - 2, h - mark + 3})
      EXPECT_TRUE(bright(snap.at(w - 2, y))) << y << ": " << guitest::toString(snap.at(w - 2, y));
    EXPECT_FALSE(bright(snap.at(w - 2, h - mark - 4)))
        << guitest::toString(snap.at(w - 2, h - mark - 4));
  }
  EXPECT_GE(window->resizeCount() - framesBefore, 5);
  XTestFakeButtonEvent(d, 1, False, CurrentTime);
  XSync(d, False);
  // Let go: the resizer is drawn dark again, in the corner of the last size.
  // A swap may still show the held picture (an expose shows the kept layer
  // again), so the picture itself is waited for.
  guitest::Snapshot snap = guitest::readWindow(d, window->window());
  ko::test::waitUntil(
      [&]
      {
        return snap.width == w && snap.height == h && !bright(snap.at(w - 2, h - 2)) &&
               !bright(snap.at(w - 2, h - mark + 3));
      },
      [&]
      {
        pump(32);
        window->serveEvents();
        snap = guitest::readWindow(d, window->window());
      });
  ASSERT_EQ(snap.width, w);
  EXPECT_FALSE(paper(snap.at(w - 2, h - 2))) << guitest::toString(snap.at(w - 2, h - 2));
  EXPECT_FALSE(paper(snap.at(w - 2, h - mark + 3)));
  EXPECT_TRUE(paper(snap.at(w - 2, h - mark - 4)));
  std::string png;
  EXPECT_TRUE(
      window->writePng(ko::test::testPicturePath("editor_resized_x" +
                                                 std::to_string(static_cast<int>(scale)) + ".png"),
                       png))
      << png;
  XCloseDisplay(d);
  (void)test;
}

TEST_F(EditorHostTest, TheResizerDragsTheHostWindow)
{
  IPlugView* view = makeView();
  ASSERT_NE(view, nullptr);
  dragResizer(*this, view, host_.runLoop, 1.f, [this](int ms) { pump(ms); });
  EXPECT_EQ(view->release(), 0u);
}

TEST_F(EditorHostTest, TheResizerDragsTheHostWindowAtDisplayScale2)
{
  // The desktop's font resolution sets the display scale (192 dpi: 2). It is
  // read when the process first connects a view to the server, so this test
  // runs in a process of its own (as CTest runs every test).
  Display* d = XOpenDisplay(nullptr);
  ASSERT_NE(d, nullptr);
  const char resources[] = "Xft.dpi:\t192\n";
  XChangeProperty(d, DefaultRootWindow(d), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(resources), sizeof(resources) - 1);
  XSync(d, False);
  XCloseDisplay(d);
  IPlugView* view = makeView();
  ASSERT_NE(view, nullptr);
  dragResizer(*this, view, host_.runLoop, 2.f, [this](int ms) { pump(ms); });
  EXPECT_EQ(view->release(), 0u);
}

// The command-line host on the installed bundle: the editor in a window of
// its own at the size asked for, with a note playing, written as a PNG file.
TEST_F(EditorHostTest, TheHostToolWritesTheEditorsPicture)
{
  const std::string env = hostToolEnvironment();
  const std::string build = ZIRU_BUILD_DIR;
  ASSERT_NO_FATAL_FAILURE(installBundleInHome());
  const std::string png = home_ + "/panel.png";
  // The tool loads GL only through the bundle, so the GL driver leaves with
  // it and the leak checker of a sanitizer build counts the driver's own
  // process-long strings; the editor's own leaks are checked in process.
  const std::string tool = build + "/tools/vst3host/ziru-vst3host";
  const std::string args = " --bundle '" + home_ + "/.vst3/Ziru.vst3' --editor --screenshot '" +
                           png + "' --frames 20 --size 1300x700 --note 0.05:60:1 >/dev/null 2>&1";
  ASSERT_EQ(std::system((env + "'" + tool + "'" + args).c_str()), 0);
  std::ifstream in(png, std::ios::binary);
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
  ASSERT_GT(bytes.size(), 24u);
  EXPECT_EQ(std::string(bytes.begin() + 1, bytes.begin() + 4), "PNG");
  auto be32 = [&](size_t at)
  { return bytes[at] << 24 | bytes[at + 1] << 16 | bytes[at + 2] << 8 | bytes[at + 3]; };
  EXPECT_EQ(be32(16), 1300);
  EXPECT_EQ(be32(20), 700);
  EXPECT_FALSE(std::filesystem::exists(png + ".part"));

  // In the orders other hosts show the window: attached before it is mapped,
  // then hidden and shown three times; the picture is of the window shown.
  const std::string shownLate = home_ + "/shown-late.png";
  ASSERT_EQ(std::system((env + "'" + tool + "' --bundle '" + home_ +
                         "/.vst3/Ziru.vst3' --editor --attach-unmapped --hide-show 3 --frames 40 "
                         "--screenshot '" +
                         shownLate + "' --note 0.05:60:1 >/dev/null 2>&1")
                            .c_str()),
            0);
  EXPECT_TRUE(std::filesystem::is_regular_file(shownLate));

  // Without an X server the tool fails and says why; --screenshot and the
  // window's orders need --editor; a count of cycles is a whole number from 1.
  EXPECT_NE(std::system((env + "DISPLAY=:9999 '" + tool + "'" + args).c_str()), 0);
  for (const std::string& wrong :
       {" --screenshot '" + home_ + "/x.png'", std::string(" --attach-unmapped"),
        std::string(" --hide-show 2"), std::string(" --editor --hide-show 0"),
        std::string(" --editor --hide-show 1.5"), std::string(" --editor --hide-show x")})
    EXPECT_NE(std::system((env + "'" + tool + "'" + wrong + " >/dev/null 2>&1").c_str()), 0)
        << wrong;
}

// The command-line host shows notes in the live displays within their first
// second of the host's time, however long the editor's first frame takes
// (it draws the whole panel, and on software GL that takes seconds on a
// loaded machine): a picture after 30 frames with a chord from 0.1 s differs
// in the voices' displays from one in which no note has started yet.
TEST_F(EditorHostTest, TheHostToolShowsNotesInTheLiveDisplaysWithinASecond)
{
#if defined(__SANITIZE_ADDRESS__)
  // How soon is the subject here, and the sanitized host, bundle and GL
  // driver take many times as long for each turn: under load the second of
  // the host's time runs out first. The release build keeps the check.
  GTEST_SKIP() << "a second of the host's time is too short for a sanitized host on software GL";
#endif
  const std::string env = hostToolEnvironment();
  const std::string build = ZIRU_BUILD_DIR;
  ASSERT_NO_FATAL_FAILURE(installBundleInHome());
  auto picture = [&](const std::string& name, const std::string& notes)
  {
    const std::string png = home_ + "/" + name + ".png";
    const std::string command = env + "'" + build + "/tools/vst3host/ziru-vst3host' --bundle '" +
                                home_ + "/.vst3/Ziru.vst3' --editor --frames 30 --screenshot '" +
                                png + "' " + notes + " >/dev/null 2>&1";
    guitest::Snapshot snap;
    EXPECT_EQ(std::system(command.c_str()), 0) << name;
    EXPECT_TRUE(editortest::loadSnapshot(png, snap)) << name;
    return snap;
  };
  const guitest::Snapshot chord = picture("chord", "--note 0.1:48:3 --note 0.1:60:3");
  // A note after the run's end: nothing plays (without a note the host plays its own phrase).
  const guitest::Snapshot quiet = picture("quiet", "--note 5:60:1");
  ASSERT_EQ(chord.width, 1040);
  ASSERT_EQ(quiet.width, 1040);
  ASSERT_EQ(chord.height, quiet.height);
  // The displays of the voices: their levels and their envelopes' times.
  for (const char* key : {"inp-voicemeter", "env-display"})
  {
    const auto d =
        std::find_if(std::begin(editortest::kLiveDisplays), std::end(editortest::kLiveDisplays),
                     [&](const editortest::LiveDisplay& l) { return l.key == std::string(key); });
    ASSERT_NE(d, std::end(editortest::kLiveDisplays));
    EXPECT_GT(editortest::changedPixels(chord, quiet, d->box), 10)
        << key << " shows no note after a second";
  }
  EXPECT_TRUE(editortest::saveSnapshot(ko::test::testPicturePath("host_tool_chord.png"), chord));
}
}  // namespace
