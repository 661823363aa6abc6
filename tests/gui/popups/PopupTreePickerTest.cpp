// The file tree picker popup over a real collection on disk: its layout, how
// its directory follows the parameter, the back button and the title, the
// rescan request of each opening, and values that name no folder.
#include <filesystem>
#include <fstream>

#include "PopupTestSupport.h"
#include "core/FileTree.h"
#include "gui/popups/PopupTreePicker.h"
#include "gui/widgets/CollectionPicker.h"

using namespace popuptest;
using ko::Path;
using ko::PopupTreePicker;
using ko::Rect;
using ko::Symbol;

namespace
{
// Fixture with a tree picker bound to the "current_patch" parameter and the "patches" collection.
class PopupTreePickerTest : public PopupFixture
{
 protected:
  PopupTreePicker& popup()
  {
    // Unlike add(), this leaves every widget's visibility as the constructor set it.
    root_.addWidget<PopupTreePicker>("preset_tree_popup", {{"bounds", rect(0, 0, 0, 0)},
                                                           {"visible", Value(false)},
                                                           {"param", Value("current_patch")},
                                                           {"collection", Value("patches")},
                                                           {"z", Value(-2.f)}});
    auto& p = static_cast<PopupTreePicker&>(*root_["preset_tree_popup"]);
    // Also sends the collection as a message after the widget is added.
    p.handleMessage(Message("set_prop/collection", Value("patches")), nullptr);
    return p;
  }
  ko::CollectionPicker& picker(PopupTreePicker& p)
  {
    // Assumes the child at menu/home/picker is a CollectionPicker.
    return static_cast<ko::CollectionPicker&>(*p.findChild("menu/home/picker"));
  }
  std::string text(PopupTreePicker& p, const char* key)
  {
    const ko::TextFragment t = p.findChild(key)->getTextProperty("text");
    return std::string(t.getText(), t.byteLength());
  }
  bool backEnabled(PopupTreePicker& p)
  {
    return p.findChild("title/back")->getBoolPropertyWithDefault("enabled", true);
  }
};

void expectRect(const Rect& actual, const Rect& expected, const std::string& what)
{
  EXPECT_NEAR(actual.x, expected.x, 1e-5f) << what;
  EXPECT_NEAR(actual.y, expected.y, 1e-5f) << what;
  EXPECT_NEAR(actual.width, expected.width, 1e-5f) << what;
  EXPECT_NEAR(actual.height, expected.height, 1e-5f) << what;
}
}  // namespace

// Offsetting the content to (2.5, 1.5) changes nothing. Narrowing it by 1 narrows the picker,
// title, separator and directory by 1 and moves close left by 1. The directory fills the width
// minus the two 0.33 buttons, and the separator's 0.07 band is centred on the title's bottom at
// 0.33.
TEST_F(PopupTreePickerTest, LayoutTables)
{
  const struct
  {
    Rect content;
    Rect picker, title, back, close, separator, directory;
  } cases[] = {
      {Rect(0, 0, 4, 6), Rect(0.07f, 0.33f, 3.86f, 5.67f), Rect(0, 0, 4, 0.33f),
       Rect(0, 0, 0.33f, 0.33f), Rect(3.67f, 0, 0.33f, 0.33f), Rect(0, 0.295f, 4, 0.07f),
       Rect(0.33f, 0, 3.34f, 0.33f)},
      {Rect(2.5f, 1.5f, 4, 6), Rect(0.07f, 0.33f, 3.86f, 5.67f), Rect(0, 0, 4, 0.33f),
       Rect(0, 0, 0.33f, 0.33f), Rect(3.67f, 0, 0.33f, 0.33f), Rect(0, 0.295f, 4, 0.07f),
       Rect(0.33f, 0, 3.34f, 0.33f)},
      {Rect(0, 0, 3, 6), Rect(0.07f, 0.33f, 2.86f, 5.67f), Rect(0, 0, 3, 0.33f),
       Rect(0, 0, 0.33f, 0.33f), Rect(2.67f, 0, 0.33f, 0.33f), Rect(0, 0.295f, 3, 0.07f),
       Rect(0.33f, 0, 2.34f, 0.33f)},
  };
  PopupTreePicker& p = popup();
  const auto& size = p.getPropertyRef("content_size").getMatrixValue();
  ASSERT_EQ(size.getLength(), 4);
  EXPECT_FLOAT_EQ(size[2], 4.f);
  EXPECT_FLOAT_EQ(size[3], 6.f);
  for (const auto& c : cases)
  {
    const Rect& r = c.content;
    p.handleMessage(Message("set_prop/content_bounds", rect(r.x, r.y, r.width, r.height)), nullptr);
    // The failure label names the case by its x and width.
    const std::string at = std::to_string(r.x) + "," + std::to_string(r.width);
    const auto bounds = [&](const char* key)
    { return p.findChild(key)->getRectPropertyWithDefault("bounds", Rect()); };
    expectRect(bounds("menu/home/picker"), c.picker, "picker " + at);
    expectRect(bounds("title"), c.title, "title " + at);
    expectRect(bounds("title/back"), c.back, "back " + at);
    expectRect(bounds("title/close"), c.close, "close " + at);
    expectRect(bounds("separator"), c.separator, "separator " + at);
    expectRect(bounds("title/directory"), c.directory, "directory " + at);
    expectRect(bounds("menu/home"), Rect(0, 0, r.width, r.height), "home " + at);
  }
}

TEST_F(PopupTreePickerTest, DirectoryFollowsTheParameterAndTheBackButton)
{
  PopupTreePicker& p = popup();
  // The title text before any parameter value arrives.
  EXPECT_EQ(text(p, "title/directory"), "Hello, world!");
  const struct
  {
    const char* message;
    const char* value;
    const char* title;
    bool back;
  } steps[] = {
      {"set_param/current_patch", "init.kopreset", "/", false},
      {"set_param/current_patch", "factory/bass/deep.kopreset", "/factory/bass", true},
      {"do/go_out", "", "/factory", true},
      {"do/go_out", "", "/", false},
      {"do/go_out", "", "/", false},
      {"do/go_in", "user/pads", "/user/pads", true},
      {"set_param/scale_file", "a/b/c.scl", "/user/pads", true},
      // A value that names no folder opens at the root.
      {"set_param/current_patch", "../../etc/passwd", "/", false},
      {"set_param/current_patch", "factory/./x.kopreset", "/", false},
      {"do/go_in", "factory/..", "/", false},
  };
  for (const auto& s : steps)
  {
    p.handleMessage(Message(s.message, Value(s.value)), nullptr);
    // The picker gets the same message as the popup from the view.
    if (std::string(s.message).rfind("set_param", 0) == 0)
      picker(p).handleMessage(Message(s.message, Value(s.value)), nullptr);
    EXPECT_EQ(text(p, "title/directory"), s.title) << s.message << " " << s.value;
    EXPECT_EQ(backEnabled(p), s.back) << s.message << " " << s.value;
  }
  // The picker may have followed the dotted value by itself; each opening
  // shows it the popup's directory.
  openPopup(p, Rect(1, 1, 1, 1), Rect(3, 0.5f, 4, 6), true);
  EXPECT_EQ(picker(p).currentFolder, Path());
  EXPECT_EQ(p.currentDirectory(), Path());
  // While open: from a folder, a dotted value reaches the popup, then the
  // picker; the next frame shows the picker the root again.
  for (const char* value : {"factory/bass/deep.kopreset", "factory/../../x.kopreset"})
  {
    p.handleMessage(Message("set_param/current_patch", Value(value)), nullptr);
    picker(p).handleMessage(Message("set_param/current_patch", Value(value)), nullptr);
  }
  EXPECT_EQ(p.currentDirectory(), Path());
  frames(p, 1, 16);
  EXPECT_EQ(picker(p).currentFolder, Path());
  EXPECT_EQ(text(p, "title/directory"), "/");
}

TEST_F(PopupTreePickerTest, EachOpeningAsksForARescanAndRebuildsTheList)
{
  namespace fs = std::filesystem;
  // A directory per process id under the system temp folder, with one preset in factory/bass and
  // one in factory.
  const fs::path dir = fs::temp_directory_path() / ("ziru_tree_popup_" + std::to_string(getpid()));
  fs::create_directories(dir / "factory" / "bass");
  std::ofstream(dir / "factory" / "bass" / "deep.kopreset") << "x";
  std::ofstream(dir / "factory" / "lead.kopreset") << "x";
  // Only files ending in "kopreset" are collected.
  ko::FileTree files(Path(ko::TextFragment(dir.string().c_str())), Symbol("kopreset"));
  files.scan();

  PopupTreePicker& p = popup();
  // The popup reads the files through the pointer named "file_tree".
  p.receiveNamedPointer(&files, "file_tree");
  p.handleMessage(Message("set_param/current_patch", Value("factory/bass/deep.kopreset")), nullptr);
  for (int opening = 0; opening < 2; ++opening)
  {
    openPopup(p, Rect(1, 1, 1, 1), Rect(3, 0.5f, 4, 6), true);
    const MessageList first = frames(p, 1, 16);
    // The first frame of each opening asks the editor to rescan "patches"; the next 20 frames ask
    // nothing.
    ASSERT_GE(first.size(), 1u);
    EXPECT_EQ(ko::pathToText(first[0].address), ko::TextFragment("editor/do/update_collection"));
    EXPECT_EQ(first[0].value.getTextValue(), ko::TextFragment("patches"));
    EXPECT_EQ(countAddress(frames(p, 20, 20), "editor/do/update_collection"), 0);
    // The picker lists factory/bass, where the current patch lives: one entry the first time and
    // two after sub.kopreset is added.
    ASSERT_EQ(picker(p).entries.size(), opening == 0 ? 1u : 2u);
    // "*" stays, nothing flashes, the popup stays open after a choice.
    MessageList replies;
    p.handleMessage(
        Message("editor/set_param/current_patch", Value("factory/bass/deep.kopreset"), 3),
        &replies);
    // Choosing a preset passes the message on and keeps the popup open.
    EXPECT_EQ(addresses(replies), "editor/set_param/current_patch;");
    EXPECT_EQ(p.getState(), Symbol("open"));
    replies.clear();
    p.handleMessage(Message("do/close"), &replies);
    // Closing an open tree picker replies "ack".
    EXPECT_EQ(addresses(replies), "ack;");
    frames(p, 10, 20);
    ASSERT_EQ(p.getState(), Symbol("closed"));
    // A file added on disk between openings (the editor rescans in place).
    std::ofstream(dir / "factory" / "bass" / "sub.kopreset") << "x";
    files.scan();
  }
  fs::remove_all(dir);
}
