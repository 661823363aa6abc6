/*
 * Scans a root folder recursively for regular files whose names end with the extension and files
 * each under its path relative to the root in a collated tree. It then lists those relative paths
 * in tree order, so integer indexes follow that order; lookups by index go through the list and
 * back into the tree.
 */
#include "core/FileTree.h"

#include "core/Files.h"

#include <cstring>
#include <system_error>

namespace fs = std::filesystem;
using ko::Path;

bool symbolEndsWith(Symbol name, Symbol ending)
{
  const ko::TextFragment& n = name.getTextFragment();
  const ko::TextFragment& e = ending.getTextFragment();
  // Compares the raw bytes of the name's tail, so "pad.kopreset" ends with "kopreset".
  if (e.byteLength() == 0)
  {
    return true;
  }
  if (n.byteLength() < e.byteLength())
  {
    return false;
  }
  return std::memcmp(n.getText() + n.byteLength() - e.byteLength(), e.getText(), e.byteLength()) ==
         0;
}

bool isHiddenFileName(const fs::path& path)
{
  const std::string name = path.filename().native();
  return !name.empty() && name[0] == '.';
}

FileTree::FileTree(Path root, Symbol fileExtension) : rootPath(root), extension(fileExtension) {}

void FileTree::scan()
{
  // Both are cleared first, so a missing or empty root leaves an empty tree and an empty list.
  tree.clear();
  paths.clear();
  if (rootPath.getSize() == 0 || !fileExists(rootPath))
  {
    return;
  }
  _walk(pathToFilesystemPath(rootPath));
  for (FileNodes::const_iterator it(&tree); !it.atEnd(); it.advance())
  {
    paths.push_back(it.getCurrentPath());
  }
}

void FileTree::_walk(const fs::path& folder)
{
  std::error_code ec;
  fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
  if (ec)
  {
    return;  // a folder we may not read is skipped
  }
  // An error while advancing ends this folder's listing but keeps what was already filed.
  for (; it != fs::directory_iterator(); it.increment(ec))
  {
    if (ec)
    {
      break;
    }
    const fs::directory_entry& entry = *it;
    std::error_code statusError;
    const bool isLink = entry.is_symlink(statusError);
    if (!isLink && entry.is_directory(statusError))
    {
      // Folders are entered even when hidden, as long as their files can
      // still be named by a ko::Path.
      if (filesystemPathToPath(entry.path()).getSize() > 0 &&
          filesystemPathToPath(entry.path()).getSize() < Path::kMaxSymbols)
      {
        _walk(entry.path());
      }
      continue;
    }
    if (isHiddenFileName(entry.path()))
    {
      continue;
    }
    // is_regular_file follows links, so a symbolic link to a regular file is filed like the file
    // itself.
    if (!entry.is_regular_file(statusError))
    {
      continue;
    }
    const Path full = filesystemPathToPath(entry.path());
    if (full.getSize() == 0 || !symbolEndsWith(lastSymbol(full), extension))
    {
      continue;
    }
    insertFile(relativePath(rootPath, full), std::make_unique<File>(full));
  }
}

FileTree::FileNodes& FileTree::insertFile(Path relative, std::unique_ptr<File> file)
{
  return tree.add(relative, std::move(file));
}

Path FileTree::getPathByIndex(int index) const
{
  if (index < 0 || static_cast<std::size_t>(index) >= paths.size())
  {
    return Path();
  }
  return paths[static_cast<std::size_t>(index)];
}

const File* FileTree::getFileByIndex(int index) const
{
  if (index < 0 || static_cast<std::size_t>(index) >= paths.size())
  {
    return nullptr;
  }
  const std::unique_ptr<File>* file = tree.getValuePtr(paths[static_cast<std::size_t>(index)]);
  return file != nullptr ? file->get() : nullptr;
}

int FileTree::getIndexOfPath(Path relative) const
{
  // Linear search over the list, in scan order.
  for (std::size_t i = 0; i < paths.size(); ++i)
  {
    if (paths[i] == relative)
    {
      return static_cast<int>(i);
    }
  }
  return -1;
}
