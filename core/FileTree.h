#pragma once
// A collection of all files of one extension below a root folder, as a tree
// ordered by collated names and as a flat list of relative paths.
// One thread per tree (the scans run beside the message thread); reads the
// file system and allocates.

#include "core/Path.h"
#include "core/Symbol.h"
#include "core/TextUtils.h"
#include "core/Tree.h"

#include <filesystem>
#include <memory>
#include <vector>

struct File
{
  explicit File(ko::Path path) : fullPath(path) {}
  ko::Path fullPath;
};

class FileTree
{
 public:
  using FileNodes = Tree<std::unique_ptr<File>, ko::SymbolCollator>;

  FileTree(ko::Path root, Symbol fileExtension);

  // Rebuilds tree and paths from the file system. Hidden files are left out,
  // folders that cannot be read are skipped, symbolic links to folders are
  // not followed, and files too deep for a ko::Path are left out.
  void scan();

  // Files the File at the relative path, replacing any File there.
  FileNodes& insertFile(ko::Path relativePath, std::unique_ptr<File> file);

  // The relative path at that position of paths; the empty Path when out of range.
  ko::Path getPathByIndex(int index) const;
  // The File at that position; null when out of range.
  const File* getFileByIndex(int index) const;
  // Position of the relative path in paths; -1 when absent.
  int getIndexOfPath(ko::Path relativePath) const;

  FileNodes tree;
  ko::Path rootPath;
  Symbol extension;
  std::vector<ko::Path> paths;

 private:
  void _walk(const std::filesystem::path& folder);
};

// True when the text of name ends with the text of ending (an empty ending always matches).
bool symbolEndsWith(Symbol name, Symbol ending);
// True when the file name of the path begins with ".".
bool isHiddenFileName(const std::filesystem::path& path);

namespace ko
{
using ::File;
using ::FileTree;
using ::isHiddenFileName;
using ::symbolEndsWith;
}  // namespace ko
