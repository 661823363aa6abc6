// The editor as a host meets it: its view's interface, attaching and the
// panel on screen.
#include "EditorBundleFixture.h"  // gtest before the X11 headers and their macros

#include <string>
#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"

#include "EditorTestSupport.h"

namespace Steinberg
{
// The identifier is only declared by the interface header.
DEF_CLASS_IID(IPlugViewContentScaleSupport)
}  // namespace Steinberg

using namespace ziruhost;
using guitest::HostWindow;
using guitest::Rgb;

namespace
{
using editortest::EditorBundleTest;

TEST_F(EditorBundleTest, ViewOnlyForEditorWithDefaultSize)
{
  EXPECT_EQ(instance_->controller->createView("other"), nullptr);
  EXPECT_EQ(instance_->controller->createView(nullptr), nullptr);
  IPlugView* view = makeView();
  ASSERT_NE(view, nullptr);
  ViewRect r;
  ASSERT_EQ(view->getSize(&r), kResultOk);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 0);
  EXPECT_EQ(r.right, 1040);
  EXPECT_EQ(r.bottom, 560);
  EXPECT_EQ(view->getSize(nullptr), kResultFalse);
  EXPECT_EQ(view->onSize(nullptr), kResultFalse);
  EXPECT_EQ(view->canResize(), kResultFalse);
  EXPECT_EQ(view->checkSizeConstraint(&r), kResultFalse);
  EXPECT_EQ(view->release(), 0u);
}

TEST_F(EditorBundleTest, PlatformTypesAndInterfaces)
{
  IPlugView* view = makeView();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID), kResultTrue);
  for (const char* type : {kPlatformTypeNSView, kPlatformTypeHWND, "", "X11EmbedWindowId"})
    EXPECT_EQ(view->isPlatformTypeSupported(type), kInvalidArgument) << type;
  EXPECT_EQ(view->isPlatformTypeSupported(nullptr), kInvalidArgument);
  // An unsupported type attaches nothing.
  HostWindow window(1040, 560);
  EXPECT_EQ(view->attached(reinterpret_cast<void*>(window.window()), kPlatformTypeNSView),
            kResultFalse);
  EXPECT_EQ(window.childCount(), 0);

  void* obj = nullptr;
  ASSERT_EQ(view->queryInterface(IPlugView::iid, &obj), kResultOk);
  EXPECT_EQ(obj, view);
  void* unknown = nullptr;
  ASSERT_EQ(view->queryInterface(FUnknown::iid, &unknown), kResultOk);
  EXPECT_EQ(unknown, view);
  void* scale = reinterpret_cast<void*>(1);
  EXPECT_EQ(view->queryInterface(IPlugViewContentScaleSupport::iid, &scale), kNoInterface);
  EXPECT_EQ(scale, nullptr);
  // Two references from the queries, one from createView.
  EXPECT_EQ(view->release(), 2u);
  EXPECT_EQ(view->release(), 1u);
  EXPECT_EQ(view->release(), 0u);
}

TEST_F(EditorBundleTest, AttachRemoveAttachAndRepeatedAttach)
{
  IPlugView* view = makeView();
  ASSERT_NE(view, nullptr);
  HostWindow window(1040, 560);
  void* parent = reinterpret_cast<void*>(window.window());
  const int before = countToProcessor("do/send_partials");

  ASSERT_EQ(view->attached(parent, kPlatformTypeX11EmbedWindowID), kResultOk);
  pumpUntil([&] { return window.childCount() == 1; });
  EXPECT_EQ(window.childCount(), 1);
  EXPECT_EQ(view->removed(), kResultOk);
  EXPECT_EQ(window.childCount(), 0);
  ASSERT_EQ(view->attached(parent, kPlatformTypeX11EmbedWindowID), kResultOk);
  // The controller answers each "do/attach_view" by asking the processor for the partials.
  pumpUntil([&] { return countToProcessor("do/send_partials") - before >= 2; });
  EXPECT_EQ(countToProcessor("do/send_partials") - before, 2);

  // Attached again while attached: the old window goes, one stays.
  ASSERT_EQ(view->attached(parent, kPlatformTypeX11EmbedWindowID), kResultOk);
  pumpUntil([&] { return window.childCount() == 1; });
  EXPECT_EQ(window.childCount(), 1);
  for (int i = 0; i < 10; ++i)
  {
    EXPECT_EQ(view->removed(), kResultOk);
    ASSERT_EQ(view->attached(parent, kPlatformTypeX11EmbedWindowID), kResultOk);
    pump(48);
  }
  EXPECT_EQ(window.childCount(), 1);
  EXPECT_EQ(view->removed(), kResultOk);
  EXPECT_EQ(view->release(), 0u);
}

bool dark(Rgb c)
{
  return c.r + c.g + c.b < 3 * 110;
}
bool light(Rgb c)
{
  return c.r > 200 && c.g > 195 && c.b > 185;
}

TEST_F(EditorBundleTest, ScreenshotOfThePanel)
{
  IPlugView* view = makeView();
  ASSERT_NE(view, nullptr);
  HostWindow window(1040, 560);
  ASSERT_EQ(view->attached(reinterpret_cast<void*>(window.window()), kPlatformTypeX11EmbedWindowID),
            kResultOk);
  guitest::Snapshot snap;
  ko::test::waitUntil(
      [&] { return snap.width == 1040 && snap.height == 560 && light(snap.at(300, 150)); },
      [&]
      {
        pump(48);
        snap = guitest::readWindow(window.display(), window.window());
      });
  ASSERT_EQ(snap.width, 1040);
  ASSERT_EQ(snap.height, 560);
  EXPECT_TRUE(editortest::saveSnapshot(ko::test::testPicturePath("editor_panel.png"), snap));

  // Paper between the lines.
  for (int x : {300, 600, 1000})
    EXPECT_TRUE(light(snap.at(x, 150))) << x << ": " << guitest::toString(snap.at(x, 150));
  // Lines across at 40, 240 and 360 where no control lies over them; down
  // between the sections.
  for (int y : {40, 240, 360})
    for (int x : {100, 680, 1038})
      EXPECT_TRUE(dark(snap.at(x, y)) || dark(snap.at(x, y - 1)))
          << x << "," << y << ": " << guitest::toString(snap.at(x, y));
  for (int x : {160, 480, 720})
    EXPECT_TRUE(dark(snap.at(x, 140)) || dark(snap.at(x - 1, 140))) << x;
  for (int x : {160, 400, 480, 880, 960})
    EXPECT_TRUE(dark(snap.at(x, 460)) || dark(snap.at(x - 1, 460))) << x;

  // Glyph pixels inside every title's box.
  struct Box
  {
    const char* title;
    float x, y, w;
  };
  const Box titles[] = {{"INPUT", 0.5f, 0.625f, 1.f},     {"PARTIALS", 3.f, 0.625f, 2.f},
                        {"ENVELOPES", 6.5f, 0.625f, 2.f}, {"PULSES", 10.f, 0.625f, 2.f},
                        {"SCOPE", 0.5f, 6.75f, 1.f},      {"OSCILLATORS", 2.5f, 6.75f, 2.f},
                        {"GATES", 5.f, 6.75f, 1.f},       {"SPACE", 8.f, 6.75f, 1.f},
                        {"RES", 11.f, 6.75f, 1.f},        {"OUTPUT", 12.f, 6.75f, 1.f}};
  for (const Box& b : titles)
  {
    int glyph = 0;
    const int y0 = static_cast<int>(b.y * 80.f) - 2,
              y1 = static_cast<int>((b.y + 0.125f) * 80.f) + 2;
    for (int y = y0; y <= y1; ++y)
      for (int x = static_cast<int>(b.x * 80.f); x < static_cast<int>((b.x + b.w) * 80.f); ++x)
        if (snap.at(x, y).r < 170)
          ++glyph;
    EXPECT_GT(glyph, 10) << b.title;
  }
  // The resizer in the corner.
  EXPECT_FALSE(light(snap.at(1036, 556)));
  EXPECT_EQ(view->removed(), kResultOk);
  EXPECT_EQ(view->release(), 0u);
}

// An editor open while the host automates many parameters in every block,
// in a host that embeds the view again and again (as some re-parent their
// windows) before its run loop comes round: each attach subscribes the
// editor's displays and asks for the processor's data, and none of those
// commands, nor any parameter value, may be refused by a full queue.
TEST_F(EditorBundleTest, AnEditorOpenWhileTheHostAutomatesLosesNoMessage)
{
  IPlugView* view = makeView();
  ASSERT_NE(view, nullptr);
  HostWindow window(1040, 560);
  void* parent = reinterpret_cast<void*>(window.window());
  ASSERT_TRUE(instance_->start(48000.0, 512));
  IEditController* controller = instance_->controller;
  const int32 count = controller->getParameterCount();
  std::vector<ParamID> automatable;
  for (int32 i = 0; i < count; ++i)
  {
    ParameterInfo info{};
    if (controller->getParameterInfo(i, info) == kResultOk &&
        (info.flags & ParameterInfo::kCanAutomate))
      automatable.push_back(info.id);
  }
  ASSERT_GT(automatable.size(), 100u);
  const int partialsAsked = countToProcessor("do/send_partials");

  testing::internal::CaptureStdout();
  constexpr int kAttaches = 8;
  uint32_t seed = 1;
  for (int round = 0; round < kAttaches; ++round)
  {
    if (round > 0)
    {
      EXPECT_EQ(view->removed(), kResultOk);
    }
    ASSERT_EQ(view->attached(parent, kPlatformTypeX11EmbedWindowID), kResultOk);
    for (int block = 0; block < 4; ++block)
    {
      for (ParamID id : automatable)
      {
        seed = seed * 1664525u + 1013904223u;
        instance_->automate(id, (seed >> 8) / 16777216.0, 0);
      }
      instance_->process(512);
    }
  }
  pumpUntil([&] { return countToProcessor("do/send_partials") - partialsAsked >= kAttaches; });
  const std::string out = testing::internal::GetCapturedStdout();
  instance_->stop();
  EXPECT_EQ(out.find("Controller: full queue"), std::string::npos) << out.substr(0, 2000);
  EXPECT_EQ(out.find("PluginEditorView: full queue"), std::string::npos) << out.substr(0, 2000);
  // Every attach reached the controller: each one asks for the partials.
  EXPECT_EQ(countToProcessor("do/send_partials") - partialsAsked, kAttaches);
  EXPECT_EQ(view->removed(), kResultOk);
  EXPECT_EQ(view->release(), 0u);
}
}  // namespace
