// The collection picker: listing a folder of a file collection, moving
// between folders, choosing files, scrolling, and its lines.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "WidgetsTestSupport.h"
#include "gui/widgets/CollectionPicker.h"

using namespace widgets_test;
using ko::Path;
using ko::Vec2;

namespace
{
// A collection held in memory: the picker only reads the tree.
class CollectionPickerTest : public ::testing::Test
{
 protected:
  CollectionPickerTest() : files_(Path("/data/patches"), Symbol("kopreset"))
  {
    for (const char* f : {"drums/kick.kopreset", "drums/snare.kopreset", "drums/more/tom.kopreset",
                          "Alto.kopreset", "bells.kopreset", "pads/warm.kopreset"})
      files_.insertFile(Path(f), std::make_unique<File>(Path(Path("/data/patches"), Path(f))));
    picker_ = std::make_unique<ko::CollectionPicker>(
        std::initializer_list<ko::NamedValue>{{"bounds", rect(1, 1, 4, 1)},
                                              {"param", Value("current_patch")},
                                              {"text_size", Value(0.125f)}});
    picker_->receiveNamedPointer(&files_, Path("file_tree"));
    picker_->setupParams();
  }

  std::vector<std::string> names() const
  {
    std::vector<std::string> out;
    for (const ko::CollectionEntry& e : picker_->entries)
      out.push_back(std::string(pathToText(e.path).getText()) + (e.isFolder ? "/" : ""));
    return out;
  }

  // A click on the list in grid units of the parent: down, then up.
  MessageList event(const char* type, float x, float y)
  {
    GUIEvent e;
    e.type = Symbol(type);
    e.position = Vec2(x, y);
    return picker_->processGUIEvent(ko::GUICoordinates{}, e);
  }
  MessageList scroll(float dy)
  {
    GUIEvent e;
    e.type = Symbol("scroll");
    e.position = Vec2(2, 1.5f);
    e.delta = Vec2(0, dy);
    return picker_->processGUIEvent(ko::GUICoordinates{}, e);
  }
  // The y of the middle of a row (line height 0.175, list top at 1).
  static float rowY(int row) { return 1.f + 0.175f * (float(row) + 0.5f); }

  FileTree files_;
  std::unique_ptr<ko::CollectionPicker> picker_;
};
}  // namespace

TEST_F(CollectionPickerTest, ListsTheChildrenOfAFolderInTheCollectionsOrder)
{
  // Case-insensitive order.
  EXPECT_EQ(names(),
            (std::vector<std::string>{"Alto.kopreset", "bells.kopreset", "drums/", "pads/"}));
  EXPECT_EQ(picker_->listFolder(Path("drums")).size(), 3u);
  EXPECT_TRUE(picker_->listFolder(Path("strings")).empty()) << "a folder that is not there";
  EXPECT_TRUE(picker_->listFolder(Path("drums/kick.kopreset")).empty()) << "a file is not a folder";
  picker_->receiveNamedPointer(nullptr, Path("other_pointer"));
  EXPECT_EQ(picker_->fileTree, &files_) << "other names are ignored";

  ko::CollectionPicker alone({{"bounds", rect(0, 0, 4, 1)}});
  alone.setupParams();
  EXPECT_TRUE(alone.entries.empty()) << "no collection, no entries";
  EXPECT_TRUE(alone
                  .processGUIEvent(ko::GUICoordinates{},
                                   GUIEvent{Symbol("down"), Vec2(1, 0.1f), {}, {}, 0, 0})
                  .empty());
}

TEST_F(CollectionPickerTest, MessagesMoveTheListToAFolder)
{
  struct Case
  {
    const char* address;
    Value value;
    const char* folder;
  };
  const Case cases[] = {
      {"do/set_dir", Value("drums"), "drums"},
      {"do/set_dir", Value("drums/more"), "drums/more"},
      {"do/set_dir", Value(2.f), ""},  // not a text: the root
      {"set_param/current_patch", Value("pads/warm.kopreset"), "pads"},
      {"set_param/current_patch", Value("a/b/c.scl"), "a/b"},
      {"set_param/current_patch", Value("bells.kopreset"), ""},
      {"set_param/other_param", Value("drums/kick.kopreset"), ""},  // not the bound parameter
      {"do/other", Value("drums"), ""},
  };
  for (const Case& c : cases)
  {
    picker_->currentFolder = Path();
    picker_->setupParams();
    picker_->scrollOffset = Vec2(0, -0.3f);
    picker_->dirty = false;
    MessageList replies;
    picker_->handleMessage(Message(c.address, c.value), &replies);
    EXPECT_EQ(picker_->currentFolder, Path(c.folder)) << c.address;
    EXPECT_TRUE(replies.empty()) << c.address;
    const bool moved = Path(c.folder).getSize() > 0;
    if (moved)
    {
      EXPECT_EQ(picker_->entries.size(), picker_->listFolder(Path(c.folder)).size()) << c.address;
      EXPECT_EQ(picker_->scrollOffset.y, 0.f) << "a new folder is shown from its top";
      EXPECT_TRUE(picker_->dirty);
    }
  }
  EXPECT_EQ(picker_->params.getRealValue("current_patch").getTextValue(),
            ko::TextFragment("bells.kopreset"))
      << "the base handling keeps the value";

  MessageList replies;
  picker_->handleMessage(Message("set_prop/text_size", Value(0.25f)), &replies);
  EXPECT_EQ(picker_->getFloatProperty("text_size"), 0.25f);
  EXPECT_TRUE(replies.empty());
  picker_->handleMessage(Message("controller/do/something", Value(1.f), 4), &replies);
  ASSERT_EQ(replies.size(), 1u) << "other first words are passed on";
  EXPECT_EQ(replies[0].address, Path("controller/do/something"));
  EXPECT_EQ(replies[0].flags, 4u);
  picker_->handleMessage(Message("controller/do/something"),
                         nullptr);  // no reply list: nothing to do
}

TEST_F(CollectionPickerTest, ClicksOpenFoldersAndChooseFiles)
{
  // With text size 0.125 a line is 0.175 high: 0.4 below the top is row 2.
  MessageList down = event("down", 2, 1.4f);
  ASSERT_EQ(down.size(), 1u);
  EXPECT_EQ(down[0].address, Path("ack"));
  EXPECT_EQ(picker_->pressedRow, 2);

  // Released on another row: nothing is chosen.
  EXPECT_TRUE(event("up", 2, rowY(3)).empty());
  // A release without a press of its own chooses nothing either.
  EXPECT_TRUE(event("up", 2, rowY(2)).empty());

  // Down and up on row 2, the folder "drums": the list shows it from the top.
  event("down", 2, rowY(2));
  picker_->scrollOffset = Vec2(0, -0.1f);
  MessageList up = event("up", 2, rowY(2) - 0.1f);
  ASSERT_EQ(up.size(), 1u);
  EXPECT_EQ(up[0].address, Path("do/go_in"));
  EXPECT_EQ(up[0].value.getTextValue(), ko::TextFragment("drums"));
  EXPECT_EQ(picker_->currentFolder, Path("drums"));
  EXPECT_EQ(picker_->scrollOffset.y, 0.f);
  EXPECT_EQ(names(), (std::vector<std::string>{"drums/kick.kopreset", "drums/more/",
                                               "drums/snare.kopreset"}));

  // A file: one complete edit of the bound parameter.
  event("down", 2, rowY(0));
  up = event("up", 2, rowY(0));
  ASSERT_EQ(up.size(), 1u);
  EXPECT_EQ(up[0].address, Path("editor/set_param/current_patch"));
  EXPECT_EQ(up[0].value.getTextValue(), ko::TextFragment("drums/kick.kopreset"));
  EXPECT_EQ(up[0].flags, 3u);

  // Below the last line and outside the bounds nothing is taken.
  EXPECT_TRUE(event("down", 2, rowY(3)).empty());
  EXPECT_TRUE(event("down", 0.5f, rowY(0)).empty());
}

TEST_F(CollectionPickerTest, ThePressShowsOnlyWhileThePointerStaysOnItsLine)
{
  event("down", 2, rowY(1));
  EXPECT_TRUE(picker_->pressed);
  picker_->dirty = false;
  event("drag", 2, rowY(2));
  EXPECT_FALSE(picker_->pressed);
  EXPECT_TRUE(picker_->dirty);
  event("drag", 2, rowY(1));
  EXPECT_TRUE(picker_->pressed);
  MessageList up = event("up", 2, rowY(1));
  EXPECT_FALSE(picker_->pressed);
  ASSERT_EQ(up.size(), 1u);
  EXPECT_EQ(up[0].value.getTextValue(), ko::TextFragment("bells.kopreset"));
}

TEST_F(CollectionPickerTest, ScrollingStaysWithinTheList)
{
  for (int i = 0; i < 16; ++i)
    files_.insertFile(Path(("many/f" + std::to_string(i + 10) + ".kopreset").c_str()),
                      std::make_unique<File>(Path("x")));
  picker_->handleMessage(Message("do/set_dir", Value("many")), nullptr);
  ASSERT_EQ(picker_->entries.size(), 16u);
  // 16 lines of 0.175 = 2.8 in bounds of height 1: the offset stays in [-1.8, 0].
  scroll(-10);
  EXPECT_NEAR(picker_->scrollOffset.y, -0.5f, 1e-5f);
  scroll(-100);
  EXPECT_NEAR(picker_->scrollOffset.y, -1.8f, 1e-5f);
  scroll(5);
  EXPECT_NEAR(picker_->scrollOffset.y, -1.55f, 1e-5f);
  scroll(100);
  EXPECT_EQ(picker_->scrollOffset.y, 0.f);

  // The style's reverse_scroll, taken at animate, turns the wheel around.
  Canvas canvas;
  canvas.style.setProperty("reverse_scroll", Value(1.f));
  picker_->animate(16, canvas.context(50));
  scroll(10);
  EXPECT_NEAR(picker_->scrollOffset.y, -0.5f, 1e-5f);

  // A click lands on the line that is under the pointer after scrolling.
  event("down", 2, 1.0f + 0.05f);  // 0.55 into the list: row 3
  MessageList up = event("up", 2, 1.0f + 0.05f);
  ASSERT_EQ(up.size(), 1u);
  EXPECT_EQ(up[0].value.getTextValue(), ko::TextFragment("many/f13.kopreset"));

  // A short list does not move.
  picker_->handleMessage(Message("do/set_dir", Value("pads")), nullptr);
  scroll(-10);
  EXPECT_EQ(picker_->scrollOffset.y, 0.f);
}

TEST_F(CollectionPickerTest, DisabledTakesNoEvents)
{
  picker_->setProperty("enabled", Value(0.f));
  EXPECT_TRUE(event("down", 2, rowY(2)).empty());
  EXPECT_TRUE(event("up", 2, rowY(2)).empty());
  scroll(-10);
  EXPECT_EQ(picker_->scrollOffset.y, 0.f);
  EXPECT_EQ(picker_->currentFolder, Path());
}

TEST_F(CollectionPickerTest, DrawsOneLinePerEntryWithChevronsForFolders)
{
  Canvas canvas;
  canvas.draw(*picker_, 40.f);
  EXPECT_TRUE(canvas.nvg.empty()) << "no font, nothing drawn";
  if (!canvas.loadFont())
    GTEST_SKIP() << "no font file " << kFontFile;

  picker_->setProperty("opacity", Value(0.5f));
  canvas.draw(*picker_, 40.f);
  // Two files and two folders: four names, and two chevrons for each folder.
  ASSERT_EQ(canvas.nvg.texts.size(), 4u);
  ASSERT_EQ(canvas.nvg.strokes.size(), 4u);
  NVGcolor faded = markColor();
  faded.a *= 0.5f;
  EXPECT_TRUE(sameColor(canvas.nvg.texts[0].color, faded));
  // NanoVG fades strokes thinner than a pixel further (0.1 x 7 pixels here).
  const NVGcolor chevron = canvas.nvg.strokes[0].color;
  EXPECT_TRUE(
      sameColor(nvgRGBf(chevron.r, chevron.g, chevron.b), nvgRGBf(faded.r, faded.g, faded.b)));
  EXPECT_LE(chevron.a, faded.a);
  // Font size 5, lines 7 pixels apart; each name starts one line height in.
  const float q = 7.f;
  for (size_t i = 0; i < 4; ++i)
  {
    const Box b = canvas.nvg.texts[i].bounds;
    EXPECT_GE(b.minX, q - 1.f) << i;
    EXPECT_GE(b.minY, float(i) * q - 1.f) << i;
    EXPECT_LE(b.maxY, float(i + 1) * q + 1.f) << i;
  }
  // The chevrons of the folder on row 2: at the left and at the right edge (W = 160).
  const Box left = canvas.nvg.strokes[0].paths.at(0), right = canvas.nvg.strokes[1].paths.at(0);
  EXPECT_GE(left.minY, 2 * q);
  EXPECT_LE(left.maxY, 3 * q);
  EXPECT_LE(left.maxX, q);
  EXPECT_GE(right.minX, 160 - q);
  EXPECT_LE(right.maxX, 160);

  // The pressed line moves down by u / 32 (1.25 pixels, drawn at a whole pixel).
  const float before = canvas.nvg.texts[0].bounds.minY;
  event("down", 2, rowY(0));
  canvas.draw(*picker_, 40.f);
  EXPECT_NEAR(canvas.nvg.texts[0].bounds.minY - before, 1.f, 1e-3f);
}
