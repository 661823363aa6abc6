// The file menu, the message box and the buttons as a user meets them: drawn
// by Mesa in a platform view, clicked with XTest, their commands carried out
// by a real edit controller (temporary Music folder, scripted save dialog,
// the X clipboard of the test's own server).
#include "PopupAppFixture.h"  // gtest and X11 first

#include <X11/extensions/XTest.h>

#include <filesystem>
#include <string>

#include "PopupTestSupport.h"
#include "core/Clipboard.h"
#include "gui/popups/PopupFiles.h"
#include "gui/popups/PopupMessage.h"
#include "gui/widgets/Buttons.h"

using ko::Path;
using ko::Rect;
using popuptest::color;
using popuptest::PopupAppTest;
using popuptest::rect;

namespace
{
// The header's file icon, and the content placed beside it, below.
const Rect kFileIcon(8.25f, 0.f, 0.5f, 0.5f);
const Rect kMenuContent(6.5f, 1.25f, 4.f, 1.75f);
// Centres of the file menu's items, in the view's grid units.
constexpr float kCol0 = 6.5f + 0.75f, kCol1 = 6.5f + 2.f;
constexpr float kRow0 = 1.25f + 0.5f, kRow1 = 1.25f + 1.25f;
constexpr float kOkX = 6.5f + 2.9375f, kOkY = 1.25f + 1.375f;
constexpr float kBackX = 6.5f + 0.1875f, kBackY = 1.25f + 0.1875f;

const guitest::Rgb kFlash{224, 240, 255};

int distance(guitest::Rgb a, guitest::Rgb b)
{
  return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
}

bool hasMessage(const std::vector<Message>& list, const char* address)
{
  for (const Message& m : list)
    if (m.address == Path(address))
      return true;
  return false;
}

class FileMenuTest : public PopupAppTest
{
 protected:
  void SetUp() override
  {
    PopupAppTest::SetUp();
    if (HasFatalFailure())
      return;
    view_->widgets().addWidget<ko::PopupFiles>("files_popup", {{"bounds", rect(0, 0, 0, 0)},
                                                               {"visible", Value(false)},
                                                               {"param", Value("current_patch")},
                                                               {"z", Value(-2.f)}});
    // Beside the menu's content but inside its bounds once it is open.
    view_->widgets().addWidget<ko::TextButton>("beneath", {{"bounds", rect(6.f, 1.8f, 0.45f, 0.4f)},
                                                           {"text", Value("b")},
                                                           {"text_size", Value(0.25f)},
                                                           {"action", Value("beneath")}});
    finishWidgets();
    menu_ = static_cast<ko::PopupFiles*>(view_->widgets()["files_popup"].get());
  }

  void openMenu()
  {
    openPopup(*menu_, kFileIcon, kMenuContent);
    ASSERT_TRUE(waitForState(*menu_, "open"));
  }

  ko::PopupFiles* menu_{nullptr};
};
}  // namespace

TEST_F(FileMenuTest, SaveAsFlashesTheItemWritesTheNamedFileAndClosesOnce)
{
  home_->answerDialog((home_->patches() / "lead").string());
  openMenu();
  pumpFor(100);
  const guitest::Snapshot open = snapshot();
  savePng(open, "file_menu_open");
  // Left of the "save as" text, inside its item.
  const float probeX = 6.5f + 1.375f + 0.1f, probeY = kRow0;
  const guitest::Rgb before = pixelAt(open, probeX, probeY);

  press(kCol1, kRow0);
  XTestFakeButtonEvent(window_->display(), 1, False, CurrentTime);
  deliverInput();
  int closest = distance(before, kFlash);
  // A frame of 20 ms each pump: the flash lasts 12 of them.
  for (int i = 0; i < 12 && closest > distance(before, kFlash) / 3; ++i)
  {
    pump();
    closest = std::min(closest, distance(readPixel(probeX, probeY), kFlash));
    sleepMs(2);
  }
  savePng(snapshot(), "file_menu_flash");
  EXPECT_LT(closest, distance(before, kFlash) / 3)
      << "before " << guitest::toString(before) << " closest distance " << closest;
  EXPECT_TRUE(hasMessage(view_->received, "controller/do/save_as"));

  ASSERT_TRUE(pumpUntil([&] { return view_->popupClosedCount > 0; }));
  EXPECT_TRUE(std::filesystem::is_regular_file(home_->patches() / "lead.kopreset"));
  pumpFor(300);
  EXPECT_EQ(view_->popupClosedCount, 1);
  EXPECT_EQ(menu_->getState(), Symbol("closed"));
}

TEST_F(FileMenuTest, SaveAsksWithTheControllersNameAndOkRewritesTheFile)
{
  const auto file = home_->patches() / "default.kopreset";
  patchtest::writeFile(file, "not a patch");
  openMenu();
  ko::Widget* question = menu_->findChild("menu/save/message");
  EXPECT_EQ(question->getTextProperty("text"), ko::TextFragment("<save message goes here>"));
  click(kCol0, kRow0);
  const ko::TextFragment expected("Save over \xE2\x80\x9C"
                                  "default.kopreset\xE2\x80\x9D?");
  ASSERT_TRUE(pumpUntil([&] { return question->getTextProperty("text") == expected; }));
  pumpFor(400);  // the page change
  EXPECT_TRUE(menu_->findChild("menu/save")->getBoolProperty("visible"));
  savePng(snapshot(), "file_menu_save_page");
  click(kOkX, kOkY);
  ASSERT_TRUE(pumpUntil([&] { return patchtest::readFile(file) != "not a patch"; }));
  EXPECT_GT(std::filesystem::file_size(file), 16u);
  ASSERT_TRUE(pumpUntil([&] { return view_->popupClosedCount == 1; }));
}

TEST_F(FileMenuTest, CopyPutsThePatchOnTheClipboardAndPasteAppliesIt)
{
  openMenu();
  click(kCol0, kRow1);
  ASSERT_TRUE(pumpUntil([&] { return view_->popupClosedCount == 1; }));
  std::string text;
  ASSERT_TRUE(getClipboardText(text));
  const std::string firstLine = text.substr(0, text.find('\n'));
  const std::string prefix = "Ziru:default.kopreset:";
  ASSERT_EQ(firstLine.compare(0, prefix.size(), prefix), 0) << firstLine;
  const std::string count = firstLine.substr(prefix.size());
  ASSERT_GT(count.size(), 6u);
  EXPECT_EQ(count.substr(count.size() - 6), " bytes");
  EXPECT_EQ(count.substr(0, count.size() - 6).find_first_not_of("0123456789"), std::string::npos);

  openMenu();
  click(kCol1, kRow1);
  pumpFor(400);
  EXPECT_TRUE(menu_->findChild("menu/paste")->getBoolProperty("visible"));
  peer_.messages.clear();
  click(kOkX, kOkY);
  ASSERT_TRUE(pumpUntil([&] { return peer_.messages.size() >= 2; }));
  EXPECT_EQ(peer_.messages[0].id, "do/pause");
  EXPECT_EQ(peer_.messages[1].id, "do/clear");
  ASSERT_TRUE(pumpUntil([&] { return view_->popupClosedCount == 2; }));
}

TEST_F(FileMenuTest, BackReturnsHomeAndAClickBesideClosesAndReachesTheWidgetBeneath)
{
  openMenu();
  click(kCol1, kRow1);  // paste
  pumpFor(400);
  ASSERT_TRUE(menu_->findChild("menu/paste")->getBoolProperty("visible"));
  EXPECT_TRUE(menu_->findChild("title/back")->getBoolProperty("enabled"));
  click(kBackX, kBackY);
  pumpFor(400);
  EXPECT_TRUE(menu_->findChild("menu/home")->getBoolProperty("visible"));
  EXPECT_FALSE(menu_->findChild("menu/paste")->getBoolProperty("visible"));
  EXPECT_EQ(menu_->previousPage(), Path("menu/home"));
  EXPECT_EQ(menu_->getState(), Symbol("open"));

  // Inside the popup's bounds, beside its content: the menu closes and the
  // click goes on to the button beneath.
  const Rect b = menu_->getRectPropertyWithDefault("bounds", Rect());
  ASSERT_LT(b.x, 6.35f);
  click(6.35f, 2.f);
  EXPECT_NE(menu_->getState(), Symbol("open"));
  EXPECT_TRUE(hasMessage(view_->received, "do/beneath"));
  ASSERT_TRUE(pumpUntil([&] { return view_->popupClosedCount == 1; }));
}

TEST_F(PopupAppTest, ButtonsReachTheControllerAndTheHost)
{
  view_->widgets().addWidget<ko::ToggleButton>("unison", {{"bounds", rect(1, 5, 0.5f, 0.5f)},
                                                          {"param", Value("input/unison")},
                                                          {"size", Value(0.3f)},
                                                          {"color", color(0.2f, 0.6f, 1, 1)},
                                                          {"indicator", color(1, 1, 1, 1)}});
  view_->widgets().addWidget<ko::PushButton>("space-reset-button",
                                             {{"bounds", rect(3, 5, 0.5f, 0.5f)},
                                              {"action", Value("reset_space_partials")},
                                              {"size", Value(0.3f)},
                                              {"color", color(1, 0.2f, 0.2f, 1)}});
  view_->widgets().addWidget<ko::TextButton>("tb", {{"bounds", rect(5, 5, 1.5f, 0.5f)},
                                                    {"text", Value("press me")},
                                                    {"text_size", Value(0.25f)},
                                                    {"action", Value("tb_action")}});
  finishWidgets();

  std::size_t id = 0;
  ASSERT_TRUE(controller_->findAutomatableIndex(Path("input/unison"), id));
  EXPECT_EQ(id, 2u);
  handler_.edits.clear();
  click(1.25f, 5.25f);
  ASSERT_TRUE(pumpUntil([&] { return handler_.edits.size() >= 3; }));
  ASSERT_EQ(handler_.edits.size(), 3u);
  EXPECT_EQ(handler_.edits[0].kind, 'b');
  EXPECT_EQ(handler_.edits[1].kind, 'p');
  EXPECT_EQ(handler_.edits[1].value, 1.0);
  EXPECT_EQ(handler_.edits[2].kind, 'e');
  for (const auto& e : handler_.edits)
    EXPECT_EQ(e.id, 2u);
  pumpFor(100);
  savePng(snapshot(), "buttons_toggle_on");
  handler_.edits.clear();
  pumpFor(600);  // not a double click
  click(1.25f, 5.25f);
  ASSERT_TRUE(pumpUntil([&] { return handler_.edits.size() >= 3; }));
  EXPECT_EQ(handler_.edits[1].kind, 'p');
  EXPECT_EQ(handler_.edits[1].value, 0.0);

  peer_.messages.clear();
  click(3.25f, 5.25f);
  ASSERT_TRUE(pumpUntil([&] { return !peer_.withPrefix("do/reset_space_partials").empty(); }));
  EXPECT_EQ(peer_.withPrefix("do/reset_space_partials").size(), 1u);

  // Pressed, dragged away, released outside: nothing is sent.
  view_->received.clear();
  press(5.5f, 5.25f);
  moveTo(8.f, 6.5f);
  release();
  pumpFor(100);
  EXPECT_FALSE(hasMessage(view_->received, "do/tb_action"));
  pumpFor(600);
  click(5.5f, 5.25f);
  EXPECT_TRUE(hasMessage(view_->received, "do/tb_action"));
}

TEST_F(PopupAppTest, MessageBoxShowsItsTextWithASteadyDotAndClosesByItsIcon)
{
  view_->widgets().addWidget<PopupMessage>(
      "message_popup",
      {{"bounds", rect(0, 0, 0, 0)}, {"visible", Value(false)}, {"z", Value(-2.f)}});
  finishWidgets();
  auto* box = static_cast<PopupMessage*>(view_->widgets()["message_popup"].get());
  const Rect target(0, 0, 2.25f, 0.5f);
  const Rect content(0.5f, 1.f, 5.5f, 1.75f);
  openPopup(*box, target, content,
            {{"message", Value("Ziru 1.1.0 (x86_64)")}, {"text_color", Value("mark")}});
  ASSERT_TRUE(waitForState(*box, "open"));
  pumpFor(100);
  const guitest::Snapshot s = snapshot();
  savePng(s, "message_box_open");

  // Paper inside the content, beside the label's text.
  EXPECT_TRUE(guitest::near(pixelAt(s, 0.7f, 2.6f), guitest::Rgb{153, 153, 140}))
      << guitest::toString(pixelAt(s, 0.7f, 2.6f));
  // Dark text in the label's middle band.
  int dark = 0;
  for (int y = int(1.6f * kGrid); y < int(2.2f * kGrid); ++y)
    for (int x = int(1.f * kGrid); x < int(5.5f * kGrid); ++x)
    {
      const guitest::Rgb p = s.at(x, y);
      dark += (p.r + p.g + p.b < 200) ? 1 : 0;
    }
  EXPECT_GT(dark, 100);

  // The dot on the target centre keeps one radius: its ink does not change.
  const int tx = int(1.125f * kGrid), ty = int(0.25f * kGrid);
  auto ink = [&](const guitest::Snapshot& shot)
  {
    long sum = 0;
    for (int y = ty - 6; y <= ty + 6; ++y)
      for (int x = tx - 6; x <= tx + 6; ++x)
      {
        const guitest::Rgb p = shot.at(x, y);
        sum += 3 * 128 - std::min(3 * 128, p.r + p.g + p.b);
      }
    return sum;
  };
  const long first = ink(s);
  EXPECT_GT(first, 0);
  for (int i = 0; i < 8; ++i)
  {
    pumpFor(250);
    EXPECT_EQ(ink(snapshot()), first) << "after " << (i + 1) * 250 << " ms";
  }

  click(0.5f + 5.3125f, 1.f + 0.1875f);
  ASSERT_TRUE(pumpUntil([&] { return view_->popupClosedCount == 1; }));
  EXPECT_EQ(box->getState(), Symbol("closed"));
}

// A text taller than the box (what came of every file of an import, a long
// path) starts under the title bar, beside a bar whose dark part shows what
// is in view; the wheel brings in the rest, down to its last line, and back.
// A new text starts at its top again.
TEST_F(PopupAppTest, MessageBoxScrollsATextTooLongForIt)
{
  view_->widgets().addWidget<PopupMessage>(
      "message_popup",
      {{"bounds", rect(0, 0, 0, 0)}, {"visible", Value(false)}, {"z", Value(-2.f)}});
  finishWidgets();
  auto* box = static_cast<PopupMessage*>(view_->widgets()["message_popup"].get());
  auto* label = dynamic_cast<ko::MessageText*>(box->findChild("menu/home/message"));
  ASSERT_NE(label, nullptr);
  std::string text = "Imported 1 of 21 files.";
  for (int i = 0; i < 20; ++i)
    text += "\nanalysis-" + std::to_string(i) + ".kfo: the file is too large to import";
  text += "\nlast.kfo: imported";
  const Rect content(0.5f, 1.f, 5.5f, 1.75f);
  openPopup(*box, Rect(0, 0, 2.25f, 0.5f), content,
            {{"message", Value(text.c_str())}, {"text_color", Value("mark")}});
  ASSERT_TRUE(waitForState(*box, "open"));
  pumpFor(100);
  const guitest::Snapshot top = snapshot();
  savePng(top, "message_box_long_text_top");

  const float bandTop = content.y + ko::MessageText::kTopMargin;
  const float bandBottom = content.y + content.height - ko::MessageText::kBottomMargin;
  const float barX = content.x + content.width - 0.375f - 0.03f;
  auto dark = [](guitest::Rgb p) { return p.r + p.g + p.b < 3 * 90; };
  // Ink in a band of the box's width between two heights.
  auto ink = [&](const guitest::Snapshot& s, float y0, float y1)
  {
    int n = 0;
    for (int y = int(y0 * kGrid); y < int(y1 * kGrid); ++y)
      for (int x = int((content.x + 0.5f) * kGrid); x < int((content.x + 4.5f) * kGrid); ++x)
        n += dark(s.at(x, y)) ? 1 : 0;
    return n;
  };
  EXPECT_GT(label->overflow(), 4.f);
  EXPECT_EQ(label->scroll(), 0.f);
  // The first line right under the title bar, nothing of the text in it.
  EXPECT_GT(ink(top, bandTop, bandTop + 0.3f), 50);
  EXPECT_EQ(ink(top, content.y + 0.05f, bandTop - 0.05f), 0);
  // The bar: dark at the top of the band, light at its bottom.
  EXPECT_TRUE(dark(pixelAt(top, barX, bandTop + 0.05f)))
      << guitest::toString(pixelAt(top, barX, bandTop + 0.05f));
  EXPECT_FALSE(dark(pixelAt(top, barX, bandBottom - 0.05f)));

  Display* d = window_->display();
  auto wheel = [&](unsigned button, int clicks)
  {
    moveTo(content.x + 2.75f, content.y + 1.f);
    for (int i = 0; i < clicks; ++i)
    {
      // One scroll event: the wheel's release makes none.
      XTestFakeButtonEvent(d, button, True, CurrentTime);
      XTestFakeButtonEvent(d, button, False, CurrentTime);
      deliverInput();
      pump();
    }
    pumpFor(100);
  };
  // As lists move under the wheel (the style's "reverse_scroll" off).
  wheel(4, 80);
  EXPECT_EQ(label->scroll(), label->overflow());
  const guitest::Snapshot end = snapshot();
  savePng(end, "message_box_long_text_end");
  EXPECT_TRUE(dark(pixelAt(end, barX, bandBottom - 0.05f)));
  EXPECT_FALSE(dark(pixelAt(end, barX, bandTop + 0.05f)));
  EXPECT_EQ(ink(end, content.y + 0.05f, bandTop - 0.05f), 0);

  wheel(5, 3);
  EXPECT_GT(label->scroll(), 0.f);
  EXPECT_LT(label->scroll(), label->overflow());
  box->handleMessage(Message("set_prop/message", Value("Imported 2 of 2 files.")), nullptr);
  pumpFor(100);
  EXPECT_EQ(label->scroll(), 0.f);
  EXPECT_EQ(label->overflow(), 0.f);
  EXPECT_FALSE(dark(pixelAt(snapshot(), barX, bandTop + 0.05f)));
}
