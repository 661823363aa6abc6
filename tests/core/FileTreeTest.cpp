/*
 * Tests FileTree, which walks a root folder and collects the files whose names end in a given
 * symbol, along with its helpers for name endings and hidden names. The tests build files in a
 * TempFolder, construct a FileTree with the root and ending, and call scan(). They then compare
 * the ordered paths list, relative to the root and joined with '/' by texts(). Index lookups into
 * that list and the node tree are checked too. insertFile places a File at a relative path and
 * replaces whatever is already there.
 */
#include "core/FileTree.h"
#include "core/Files.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <unistd.h>

using ko::Path;
using ko::test::TempFolder;

namespace
{

// Copies exactly byteLength() bytes from each path's text, joined with '/'.
std::vector<std::string> texts(const std::vector<Path>& paths)
{
  std::vector<std::string> out;
  for (const Path& p : paths)
  {
    const ko::TextFragment t = pathToText(p, '/');
    out.emplace_back(t.getText(), t.byteLength());
  }
  return out;
}

TEST(FileTreeHelpers, EndingsAndHiddenNames)
{
  struct Case
  {
    const char* name;
    const char* ending;
    bool expected;
  };
  // symbolEndsWith is a plain suffix test. "xkopreset" matches without a dot, a name equal to the
  // ending matches, and an empty ending matches everything.
  for (const Case& c : {Case{"a.kopreset", "kopreset", true}, Case{"xkopreset", "kopreset", true},
                        Case{"kopreset", "kopreset", true}, Case{"preset", "kopreset", false},
                        Case{"a.scl", "", true}, Case{"a.kbm", "scl", false}})
  {
    EXPECT_EQ(symbolEndsWith(Symbol(c.name), Symbol(c.ending)), c.expected)
        << c.name << " " << c.ending;
  }
  // Only the last element decides: ".git" is hidden, while "/x.y/z" is not, even though a dot
  // appears earlier.
  EXPECT_TRUE(isHiddenFileName("/x/.git"));
  EXPECT_FALSE(isHiddenFileName("/x.y/z"));
}

class FileTreeScan : public ::testing::Test
{
 protected:
  TempFolder tmp_;
};

TEST_F(FileTreeScan, CollatedOrderHiddenFilesAndExtensions)
{
  for (const char* f : {"b.kopreset", "A/c.kopreset", ".hidden.kopreset", "notes.txt",
                        ".git/x.kopreset", "A/sub/z.kopreset", "c.kopreset"})
  {
    // The files include a hidden one, one with another extension, a file inside a hidden folder
    // and a nested sub-folder.
    tmp_.put(f, "x");
  }
  // A folder whose name ends in the extension must not be listed as a file.
  std::filesystem::create_directories(tmp_.fs("empty.kopreset"));  // a folder, not a file
  FileTree files(tmp_.path(), Symbol("kopreset"));
  // Construction alone does not scan; paths stays empty until scan() is called.
  EXPECT_TRUE(files.paths.empty());
  files.scan();
  // A sub-folder's files come at the sub-folder's place among its siblings.
  const std::vector<std::string> expected = {".git/x.kopreset", "A/c.kopreset", "A/sub/z.kopreset",
                                             "b.kopreset", "c.kopreset"};
  // ".hidden.kopreset" is left out, yet the file inside ".git" is kept, so only hidden file names
  // are skipped here. "A/sub/z.kopreset" comes before "b.kopreset" because folder "A" sorts before
  // "b".
  EXPECT_EQ(texts(files.paths), expected);

  // Scanning again rebuilds the same list instead of adding duplicates.
  files.scan();
  EXPECT_EQ(texts(files.paths), expected);

  // Indices count from 0 in paths order. A path that was never scanned gives -1.
  EXPECT_EQ(files.getIndexOfPath(Path(".git/x.kopreset")), 0);
  EXPECT_EQ(files.getIndexOfPath(Path("never/scanned")), -1);
  EXPECT_EQ(files.getPathByIndex(3), Path("b.kopreset"));
  // Indices past the end or below 0 give the empty Path, and getFileByIndex gives null.
  EXPECT_EQ(files.getPathByIndex(5).getSize(), 0);
  EXPECT_EQ(files.getPathByIndex(-1).getSize(), 0);
  ASSERT_NE(files.getFileByIndex(1), nullptr);
  // fullPath is the absolute location, root plus the relative path.
  EXPECT_EQ(files.getFileByIndex(1)->fullPath, tmp_.path("A/c.kopreset"));
  EXPECT_EQ(files.getFileByIndex(99), nullptr);
}

TEST_F(FileTreeScan, MissingRootGivesAnEmptyCollection)
{
  // A missing root does not throw; it leaves both the list and the tree empty.
  FileTree files(tmp_.path("nothing/here"), Symbol("ziru"));
  files.scan();
  EXPECT_TRUE(files.paths.empty());
  EXPECT_FALSE(files.tree.hasChildren());
}

TEST_F(FileTreeScan, SkipsWhatItCannotReadOrName)
{
  tmp_.put("ok.scl", "x");
  // Files deeper than a Path can hold are left out rather than cut short.
  std::string deep;
  for (int i = 0; i < 16; ++i)
  {
    deep += "d/";
  }
  // The 16 "d/" folders plus the file make 17 elements, beyond the 15 a Path accepts in FilesTest.
  tmp_.put(deep + "deep.scl", "x");
  // Symbolic links to folders are not followed (a loop would never end).
  std::filesystem::create_directory_symlink(tmp_.fs(), tmp_.fs("loop"));
  // Root can read a folder whatever its permissions, so the locked case is only set up for other
  // users.
  if (::geteuid() != 0)
  {
    tmp_.put("locked/secret.scl", "x");
    std::filesystem::permissions(tmp_.fs("locked"), std::filesystem::perms::none);
  }
  FileTree files(tmp_.path(), Symbol("scl"));
  files.scan();
  // Only the plain file remains: the too-deep file, the link loop and the unreadable folder add
  // nothing.
  EXPECT_EQ(texts(files.paths), (std::vector<std::string>{"ok.scl"}));
}

TEST_F(FileTreeScan, InsertReplacesAnExistingFile)
{
  FileTree files(tmp_.path(), Symbol("kopreset"));
  files.insertFile(Path("a/b.kopreset"), std::make_unique<File>(Path("first")));
  // The second insert at the same relative path replaces the first File instead of adding a
  // sibling.
  files.insertFile(Path("a/b.kopreset"), std::make_unique<File>(Path("second")));
  const auto* node = files.tree.getNode(Path("a/b.kopreset"));
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->getValue()->fullPath, Path("second"));
}

}  // namespace
