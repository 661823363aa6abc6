// The editor view's life cycle in process: sizes, run loops from the plug
// frame, attach failures and what attaching leaves behind.
#include "gui/GuiTestSupport.h"  // gtest before the X11 headers and their macros

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/SharedInstance.h"
#include "core/Timers.h"
#include "EditorTestSupport.h"
#include "editor/PluginEditorView.h"
#include "support/WaitUntil.h"

using guitest::FakeRunLoop;
using guitest::HostWindow;
using Steinberg::IPlugFrame;
using Steinberg::IPlugView;
using Steinberg::kResultFalse;
using Steinberg::kResultOk;
using Steinberg::ViewRect;
using Steinberg::Vst::ziru::PluginEditorView;

namespace
{
// Stands in for the controller: records the "do/..." verbs the editor sends.
class ControllerVerbs : public ko::Actor
{
 public:
  explicit ControllerVerbs(ko::Path name) { registerActor(name, this); }
  void handleMessage(Message m) override
  {
    if (ko::firstSymbol(m.address) == Symbol("do"))
      verbs_.push_back(ko::pathToText(m.address, '/').getText());
  }
  // The verbs queued since the last call.
  std::vector<std::string> take()
  {
    verbs_.clear();
    dispatchQueuedMessages();
    return verbs_;
  }

 private:
  std::vector<std::string> verbs_;
};

// A host frame that offers its run loop and records resize requests.
class FakePlugFrame : public IPlugFrame
{
 public:
  Steinberg::tresult PLUGIN_API resizeView(IPlugView*, ViewRect* r) override
  {
    ++resizes;
    last = *r;
    return kResultOk;
  }
  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override
  {
    if (offerRunLoop && Steinberg::FUnknownPrivate::iidEqual(iid, Steinberg::Linux::IRunLoop_iid))
    {
      *obj = static_cast<Steinberg::Linux::IRunLoop*>(&loop);
      return kResultOk;
    }
    *obj = nullptr;
    return Steinberg::kNoInterface;
  }
  Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
  Steinberg::uint32 PLUGIN_API release() override { return 1; }

  FakeRunLoop loop;
  bool offerRunLoop{true};
  int resizes{0};
  ViewRect last;
};

TEST(EditorViewSizeTest, ViewSizeIsClampedBeforeItBecomesARectangle)
{
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::nanf("");
  struct Case
  {
    Value size;
    int w, h;
  };
  const Case cases[] = {{Value({1040.f, 560.f}), 1040, 560},
                        {Value({400.f, 200.f}), 520, 280},
                        {Value({5000.f, 2000.f}), 3120, 1680},
                        {Value({1300.7f, 700.2f}), 1300, 700},
                        {Value({1e30f, -1e30f}), 3120, 280},
                        {Value({nan, 700.f}), 1040, 560},
                        {Value({800.f, inf}), 1040, 560},
                        {Value({1.f, 2.f, 3.f}), 1040, 560},
                        {Value(7.f), 1040, 560},
                        {Value("big"), 1040, 560},
                        {Value(), 1040, 560}};
  for (const Case& c : cases)
  {
    const ViewRect r = PluginEditorView::viewRectFromViewSize(c.size);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.right, c.w) << c.w;
    EXPECT_EQ(r.bottom, c.h) << c.h;
  }
  EXPECT_EQ(PluginEditorView::create(nullptr, "other", Value(), 1), nullptr);
  EXPECT_EQ(PluginEditorView::create(nullptr, nullptr, Value(), 1), nullptr);
}

TEST(EditorViewSizeTest, ConstructedRectangleStartsAtTheOrigin)
{
  const ViewRect given(10, 20, 1050, 580);
  PluginEditorView view(nullptr, &given, "EdView", 1);
  ViewRect r;
  ASSERT_EQ(view.getSize(&r), kResultOk);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 0);
  EXPECT_EQ(r.right, 1040);
  EXPECT_EQ(r.bottom, 560);
  const Matrix size = view.rootView().getMatrixProperty("view_size");
  ASSERT_EQ(size.getWidth(), 2);
  EXPECT_EQ(size(0), 1040.f);
  EXPECT_EQ(size(1), 560.f);
  EXPECT_EQ(view.rootView().getFloatProperty("grid_units_x"), 13.f);
  EXPECT_EQ(view.rootView().getFloatProperty("grid_units_y"), 7.f);
  // Before attaching, onSize only stores the rectangle.
  ViewRect bigger(0, 0, 1300, 700);
  EXPECT_EQ(view.onSize(&bigger), kResultOk);
  view.getSize(&r);
  EXPECT_EQ(r.right, 1300);
  EXPECT_EQ(view.setContentScaleFactor(2.f), kResultOk);
  EXPECT_EQ(view.getContentScaleFactor(), 2.f);
}

class EditorViewTest : public ::testing::Test
{
 protected:
  void SetUp() override { SKIP_WITHOUT_GL(); }

  IPlugView* makeView(int instance)
  {
    return PluginEditorView::create(nullptr, "editor", Value({1040.f, 560.f}), instance);
  }
};

TEST_F(EditorViewTest, WithoutARunLoopNothingIsAttached)
{
  IPlugView* plug = makeView(11);
  auto* view = static_cast<PluginEditorView*>(plug);
  HostWindow window(1040, 560);
  FakePlugFrame frame;
  frame.offerRunLoop = false;
  plug->setFrame(&frame);
  EXPECT_EQ(plug->attached(reinterpret_cast<void*>(window.window()), "X11EmbedWindowID"),
            kResultFalse);
  EXPECT_FALSE(view->isAttached());
  EXPECT_EQ(window.childCount(), 0);
  EXPECT_EQ(view->findWidget("resizer"), nullptr);
  // A parent that is not a window.
  frame.offerRunLoop = true;
  EXPECT_EQ(plug->attached(nullptr, "X11EmbedWindowID"), kResultFalse);
  EXPECT_TRUE(frame.loop.timers.empty());
  EXPECT_EQ(plug->release(), 0u);
}

TEST_F(EditorViewTest, FramesComeFromThePlugFramesRunLoop)
{
  IPlugView* plug = makeView(12);
  auto* view = static_cast<PluginEditorView*>(plug);
  ControllerVerbs controller(view->controllerName());
  HostWindow window(1040, 560);
  FakePlugFrame frame;
  plug->setFrame(&frame);
  ASSERT_EQ(plug->attached(reinterpret_cast<void*>(window.window()), "X11EmbedWindowID"),
            kResultOk);
  EXPECT_TRUE(view->isAttached());
  // The controller hears that an editor is open (and asks for the signals).
  const std::vector<std::string> opened = controller.take();
  EXPECT_EQ(std::count(opened.begin(), opened.end(), "do/attach_view"), 1);
  EXPECT_FALSE(frame.loop.timers.empty());
  EXPECT_EQ(window.childCount(), 1);
  // The first frame lays the panel out; the frames pace on the real clock.
  ko::test::waitUntil([&] { return view->coords().gridSizeInPixels == 80.f; },
                      [&] { frame.loop.tick(); });
  // The layout placed the resizer in the lower-right corner (16 points square).
  ko::Widget* resizer = view->findWidget("resizer");
  ASSERT_NE(resizer, nullptr);
  EXPECT_EQ(resizer->getFloatProperty("visible"), 1.f);
  const ko::Rect b = resizer->getRectPropertyWithDefault("bounds", ko::Rect());
  EXPECT_NEAR(b.x + b.width, 13.f, 1e-4f);
  EXPECT_NEAR(b.y + b.height, 7.f, 1e-4f);
  // The fonts, the background and the icons are loaded into the view's context.
  EXPECT_NE(view->resources().fonts.getValuePtr("orvanesans"), nullptr);
  EXPECT_NE(view->resources().images.getValuePtr("background"), nullptr);

  // The host's new size reaches the platform view.
  ViewRect bigger(0, 0, 1300, 700);
  EXPECT_EQ(plug->onSize(&bigger), kResultOk);
  ko::test::waitUntil([&] { return view->getPlatformView()->getSizeInPixels().x == 1300.f; },
                      [&] { frame.loop.tick(); });
  EXPECT_EQ(view->getPlatformView()->getSizeInPixels().x, 1300.f);
  EXPECT_EQ(view->setContentScaleFactor(1.5f), kResultOk);
  EXPECT_EQ(view->getPlatformView()->getDisplayScale(), 1.5f);

  EXPECT_EQ(plug->removed(), kResultOk);
  EXPECT_FALSE(view->isAttached());
  // ... and that it closed: once, however often the host removes it.
  EXPECT_EQ(plug->removed(), kResultOk);
  EXPECT_EQ(controller.take(), (std::vector<std::string>{"do/hide_view", "do/detach_view"}));
  EXPECT_EQ(view->findWidget("resizer"), nullptr);
  EXPECT_EQ(view->resources().fonts.getValuePtr("orvanesans"), nullptr);
  EXPECT_TRUE(frame.loop.timers.empty());
  EXPECT_EQ(window.childCount(), 0);
  EXPECT_EQ(plug->release(), 0u);
}

// A host dragging the window's edge: many sizes between two frames, with the
// X server's configure and expose events of each handled as they come. The
// next frame lays the panel out and makes its layer once, for the last size,
// and shows the panel whole at that size, as an editor opened at that size
// draws it.
TEST_F(EditorViewTest, ABurstOfResizeStepsIsLaidOutOnceForTheLastSize)
{
  static constexpr int kFinalW = 1300, kFinalH = 700;
  // The host's window is as large as the last size; the view starts smaller.
  auto open = [this](int instance, int w, int h, HostWindow& window, FakePlugFrame& frame)
  {
    IPlugView* plug = makeView(instance);
    plug->setFrame(&frame);
    EXPECT_EQ(plug->attached(reinterpret_cast<void*>(window.window()), "X11EmbedWindowID"),
              kResultOk);
    ko::PlatformView* platform = static_cast<PluginEditorView*>(plug)->getPlatformView();
    // A clock that stands still: no frame overruns, so every tick draws.
    if (platform != nullptr)
      platform->setClock([] { return int64_t{0}; });
    ViewRect r(0, 0, w, h);
    plug->onSize(&r);
    // The first frame waits for the X server to map the view's window.
    if (platform != nullptr)
      ko::test::waitUntil([&] { return platform->renderedFrameCount() > 0; },
                          [&] { frame.loop.tick(); });
    return plug;
  };
  auto panel = [](HostWindow& window)
  {
    const guitest::Snapshot s = guitest::readWindow(window.display(), window.window());
    EXPECT_EQ(s.width, kFinalW);
    return s;
  };

  HostWindow referenceWindow(kFinalW, kFinalH);
  FakePlugFrame referenceFrame;
  IPlugView* reference = open(14, kFinalW, kFinalH, referenceWindow, referenceFrame);
  const guitest::Snapshot expected = panel(referenceWindow);

  HostWindow window(kFinalW, kFinalH);
  FakePlugFrame frame;
  IPlugView* plug = open(15, 1040, 560, window, frame);
  ko::PlatformView* platform = static_cast<PluginEditorView*>(plug)->getPlatformView();
  ASSERT_NE(platform, nullptr);
  ASSERT_GT(platform->renderedFrameCount(), 0u);
  const uint64_t resizes = platform->resizeCount();
  const uint64_t rendered = platform->renderedFrameCount();
  constexpr int kSteps = 20;
  for (int i = 1; i <= kSteps; ++i)
  {
    ViewRect r(0, 0, 1040 + (kFinalW - 1040) * i / kSteps, 560 + (kFinalH - 560) * i / kSteps);
    ASSERT_EQ(plug->onSize(&r), kResultOk);
    frame.loop.fireEvents();
  }
  EXPECT_EQ(platform->resizeCount(), resizes) << "laid out before the frame";
  EXPECT_EQ(platform->renderedFrameCount(), rendered) << "drawn before the frame";
  frame.loop.tick();
  EXPECT_EQ(platform->resizeCount() - resizes, 1u);
  EXPECT_EQ(platform->renderedFrameCount() - rendered, 1u);
  EXPECT_EQ(platform->getSizeInPixels().x, static_cast<float>(kFinalW));
  EXPECT_EQ(platform->getSizeInPixels().y, static_cast<float>(kFinalH));

  const guitest::Snapshot after = panel(window);
  ASSERT_EQ(after.pixels.size(), expected.pixels.size());
  size_t same = 0;
  for (size_t i = 0; i < after.pixels.size(); ++i)
    same += guitest::near(after.pixels[i], expected.pixels[i], 8) ? 1 : 0;
  EXPECT_GT(static_cast<double>(same) / static_cast<double>(after.pixels.size()), 0.999);
  EXPECT_TRUE(
      editortest::saveSnapshot(ko::test::testPicturePath("editor_after_resize_burst.png"), after));
  EXPECT_EQ(plug->release(), 0u);
  EXPECT_EQ(reference->release(), 0u);
}

// A host that attaches the view to a window it maps only afterwards, hides
// it, removes the view while hidden and attaches it again: the controller
// hears each change once, a hidden view leaves without another hide, and
// every attach is matched by one detach.
TEST_F(EditorViewTest, TheControllerHearsEachAttachHideShowAndDetachOnce)
{
  IPlugView* plug = makeView(16);
  ControllerVerbs controller(static_cast<PluginEditorView*>(plug)->controllerName());
  HostWindow window(1040, 560);
  Display* d = window.display();
  FakePlugFrame frame;
  plug->setFrame(&frame);
  // The verbs about the view's life queued since the last call (not the
  // subscriptions).
  auto life = [&]
  {
    std::vector<std::string> verbs = controller.take();
    verbs.erase(std::remove_if(verbs.begin(), verbs.end(),
                               [](const std::string& v) {
                                 return v.size() < 5 || v.compare(v.size() - 5, 5, "_view") != 0;
                               }),
                verbs.end());
    return verbs;
  };
  // Those heard while the loop turns, until `last` comes (or a minute).
  auto until = [&](const std::string& last)
  {
    std::vector<std::string> heard;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while ((heard.empty() || heard.back() != last) && std::chrono::steady_clock::now() < deadline)
    {
      frame.loop.tick();
      const std::vector<std::string> now = life();
      heard.insert(heard.end(), now.begin(), now.end());
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return heard;
  };
  XUnmapWindow(d, window.window());
  XSync(d, False);
  ASSERT_EQ(plug->attached(reinterpret_cast<void*>(window.window()), "X11EmbedWindowID"),
            kResultOk);
  EXPECT_EQ(life(), (std::vector<std::string>{"do/attach_view", "do/hide_view"}));
  XMapWindow(d, window.window());
  XSync(d, False);
  EXPECT_EQ(until("do/show_view"), std::vector<std::string>{"do/show_view"});
  XUnmapWindow(d, window.window());
  XSync(d, False);
  EXPECT_EQ(until("do/hide_view"), std::vector<std::string>{"do/hide_view"});
  EXPECT_EQ(plug->removed(), kResultOk);
  EXPECT_EQ(life(), std::vector<std::string>{"do/detach_view"});

  // Attached again, then again while attached: the old panel leaves as a
  // shown one does.
  XMapWindow(d, window.window());
  XSync(d, False);
  ASSERT_EQ(plug->attached(reinterpret_cast<void*>(window.window()), "X11EmbedWindowID"),
            kResultOk);
  EXPECT_EQ(life(), std::vector<std::string>{"do/attach_view"});
  ASSERT_EQ(plug->attached(reinterpret_cast<void*>(window.window()), "X11EmbedWindowID"),
            kResultOk);
  EXPECT_EQ(life(), (std::vector<std::string>{"do/hide_view", "do/detach_view", "do/attach_view"}));
  EXPECT_EQ(plug->removed(), kResultOk);
  EXPECT_EQ(life(), (std::vector<std::string>{"do/hide_view", "do/detach_view"}));
  EXPECT_EQ(plug->release(), 0u);
}

TEST_F(EditorViewTest, ReleasedWhileAttached)
{
  IPlugView* plug = makeView(13);
  ControllerVerbs controller(static_cast<PluginEditorView*>(plug)->controllerName());
  HostWindow window(1040, 560);
  FakePlugFrame frame;
  plug->setFrame(&frame);
  ASSERT_EQ(plug->attached(reinterpret_cast<void*>(window.window()), "X11EmbedWindowID"),
            kResultOk);
  frame.loop.tick();
  controller.take();
  EXPECT_EQ(plug->release(), 0u);
  // A view released while attached still tells the controller it closed.
  EXPECT_EQ(controller.take(), (std::vector<std::string>{"do/hide_view", "do/detach_view"}));
  EXPECT_TRUE(frame.loop.timers.empty());
  EXPECT_EQ(window.childCount(), 0);
}
}  // namespace

namespace
{
struct KeyProbe : ko::Widget
{
  using ko::Widget::Widget;
  void handleMessage(Message m, MessageList* replies) override
  {
    received.push_back(pathToText(m.address, '/').getText());
    ko::Widget::handleMessage(m, replies);
  }
  std::vector<std::string> received;
};

// Hosts that keep the keyboard focus hand keys to the view: Delete and
// Backspace reach the patcher as the delete key, every other key goes back
// to the host.
TEST_F(EditorViewTest, DeleteAndBackspaceFromTheHostReachThePatcher)
{
  // The controller starts the timer service in a host; here the test does.
  SharedInstanceRef<Timers> timers;
  timers->start();
  IPlugView* plug = makeView(14);
  auto* view = static_cast<PluginEditorView*>(plug);
  // Not attached: nothing to take the key.
  EXPECT_EQ(plug->onKeyDown(0, 22, 0), kResultFalse);
  HostWindow window(1040, 560);
  FakePlugFrame frame;
  plug->setFrame(&frame);
  ASSERT_EQ(plug->attached(reinterpret_cast<void*>(window.window()), "X11EmbedWindowID"),
            kResultOk);
  ko::test::waitUntil([&] { return view->coords().gridSizeInPixels == 80.f; },
                      [&] { frame.loop.tick(); });
  view->widgets().addWidget<KeyProbe>("patcher", {});
  auto& patcher = static_cast<KeyProbe&>(*view->findWidget("patcher"));
  struct Case
  {
    Steinberg::char16 key;
    Steinberg::int16 keyCode;
    Steinberg::tresult result;
  };
  const Case cases[] = {{0, 22, Steinberg::kResultTrue},  // KEY_DELETE
                        {0, 1, Steinberg::kResultTrue},   // KEY_BACK
                        {'a', 0, kResultFalse},
                        {127, 0, kResultFalse},
                        {0, 6, kResultFalse}};  // KEY_ESCAPE
  int deletes = 0;
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.keyCode);
    EXPECT_EQ(plug->onKeyDown(c.key, c.keyCode, 0), c.result);
    EXPECT_EQ(plug->onKeyUp(c.key, c.keyCode, 0), kResultFalse);
    // A refused key is never queued: only the taken ones are waited for.
    if (c.result == Steinberg::kResultTrue)
      ++deletes;
    ko::test::waitUntil([&] { return patcher.received.size() >= static_cast<size_t>(deletes); },
                        [&] { frame.loop.tick(); });
    EXPECT_EQ(patcher.received.size(), static_cast<size_t>(deletes));
  }
  for (const std::string& r : patcher.received)
    EXPECT_EQ(r, "do/delete_selected");
  EXPECT_EQ(plug->removed(), kResultOk);
  EXPECT_EQ(plug->release(), 0u);
  timers->stop();
}
}  // namespace
