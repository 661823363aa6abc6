/*
 * Tests how the music folder, per-kind data folders and data file paths come from HOME,
 * XDG_CONFIG_HOME and a user-dirs.dirs file. SetUp points HOME into a temporary folder and unsets
 * XDG_CONFIG_HOME, and ScopedEnvironment restores both afterwards. Data folders sit below the
 * music folder, and some kinds share a folder. Names that could leave the folder, or that are too
 * deep for a Path, give the empty Path.
 */
#include "core/DataFolders.h"
#include "core/Files.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

using ko::Path;
using ko::TextFragment;
using ko::test::ScopedEnvironment;
using ko::test::TempFolder;

namespace
{

class DataFolders : public ::testing::Test
{
 protected:
  void SetUp() override
  {
    env_.set("HOME", tmp_.fs("home").string());
    env_.set("XDG_CONFIG_HOME", std::nullopt);
  }
  Path home(const std::string& rest) const { return tmp_.path("home/" + rest); }

  TempFolder tmp_;
  ScopedEnvironment env_;
};

TEST_F(DataFolders, MusicFolderFromUserDirs)
{
  struct Case
  {
    const char* name;
    const char* userDirs;  // null: no file
    bool inDefaultConfig;
    std::string expected;  // relative to the temporary folder; "" for the empty Path
  };
  // The music folder falls back to home/Music when there is no file, when the line is a comment,
  // when it names HOME itself, or when it is relative; $HOME is expanded.
  const std::vector<Case> cases = {
      {"no file", nullptr, false, "home/Music"},
      {"home relative", "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_MUSIC_DIR=\"$HOME/Musik\"\n", false,
       "home/Musik"},
      {"default config folder", "XDG_MUSIC_DIR=\"$HOME/Audio/Music\"\n", true, "home/Audio/Music"},
      {"comment ignored", "# XDG_MUSIC_DIR=\"$HOME/Nope\"\n", false, "home/Music"},
      {"switched off", "XDG_MUSIC_DIR=\"$HOME/\"\n", false, "home/Music"},
      {"relative ignored", "XDG_MUSIC_DIR=\"Music2\"\n", false, "home/Music"},
  };
  for (const Case& c : cases)
  {
    // Both config locations are cleared each round so a file from an earlier case cannot be read.
    std::filesystem::remove_all(tmp_.fs("cfg"));
    std::filesystem::remove_all(tmp_.fs("home/.config"));
    // Cases in the default config unset XDG_CONFIG_HOME so the lookup falls back to home/.config;
    // the others point it at cfg.
    env_.set("XDG_CONFIG_HOME", c.inDefaultConfig
                                    ? std::nullopt
                                    : std::optional<std::string>(tmp_.fs("cfg").string()));
    if (c.userDirs != nullptr)
    {
      tmp_.put(c.inDefaultConfig ? "home/.config/user-dirs.dirs" : "cfg/user-dirs.dirs",
               c.userDirs);
    }
    EXPECT_EQ(getUserMusicFolder(), tmp_.path(c.expected)) << c.name;
  }

  tmp_.put("cfg/user-dirs.dirs", "XDG_MUSIC_DIR=\"/srv/shared music\"\n");
  env_.set("XDG_CONFIG_HOME", tmp_.fs("cfg").string());
  // An absolute entry without $HOME is used as written: the leading slash is dropped and the space
  // is kept, giving "srv/shared music".
  EXPECT_EQ(getUserMusicFolder(), Path("srv/shared music"));
}

// With HOME unset, every lookup returns the empty Path.
TEST_F(DataFolders, NoHomeGivesTheEmptyPath)
{
  env_.set("HOME", std::nullopt);
  EXPECT_EQ(getUserMusicFolder().getSize(), 0);
  EXPECT_EQ(getApplicationDataFolder("Orvane", "Ziru", Symbol("patches")).getSize(), 0);
  EXPECT_EQ(getDataFilePath("Orvane", "Ziru", Symbol("patches"), Path("x")).getSize(), 0);
}

TEST_F(DataFolders, FoldersOfEachKind)
{
  struct Case
  {
    const char* kind;
    std::string folder;  // "" for the empty Path
  };
  // Scales and mappings share one folder, partials sit below the patches folder, and presets have
  // no folder at all.
  for (const Case& c : {Case{"patches", "Music/Orvane/Ziru"}, Case{"scales", "Music/Orvane/Scales"},
                        Case{"mappings", "Music/Orvane/Scales"},
                        Case{"partials", "Music/Orvane/Ziru/Partials"}, Case{"presets", ""}})
  {
    Path expected = c.folder.empty() ? Path() : home(c.folder);
    EXPECT_EQ(getApplicationDataFolder("Orvane", "Ziru", Symbol(c.kind)), expected) << c.kind;
  }
}

TEST_F(DataFolders, DataFilePathsAndRefusedNames)
{
  // A file path is the kind's folder plus the name plus that kind's extension.
  EXPECT_EQ(getDataFilePath("Orvane", "Ziru", Symbol("patches"), Path("my/first")),
            home("Music/Orvane/Ziru/my/first.kopreset"));
  EXPECT_EQ(getDataFilePath("Orvane", "Ziru", Symbol("partials"), Path("synthetic/tones/saw")),
            home("Music/Orvane/Ziru/Partials/synthetic/tones/saw.ziru"));
  EXPECT_EQ(getDataFilePath("Orvane", "Ziru", Symbol("mappings"), Path("white")),
            home("Music/Orvane/Scales/white.kbm"));

  // Refused: empty, parent components, a dot component, a symbol containing a slash, and an empty
  // symbol component.
  const std::vector<Path> refused = {
      Path(),
      Path("a/../../../etc/passwd"),
      Path(".."),
      Path("./x"),
      Path(Symbol("/etc/passwd")),
      Path(Path("a"), Path(Symbol())),
      Path("1/2/3/4/5/6/7/8/9/10/11/12/13"),  // deeper than a Path can hold below the folder
  };
  for (const Path& name : refused)
  {
    EXPECT_EQ(getDataFilePath("Orvane", "Ziru", Symbol("patches"), name).getSize(), 0) << name;
  }
  // A valid name still gives the empty Path for a kind without a folder.
  EXPECT_EQ(getDataFilePath("Orvane", "Ziru", Symbol("presets"), Path("x")).getSize(), 0);
}

}  // namespace
