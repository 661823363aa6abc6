/*
 * A test helper that owns a directory made by mkdtemp. The constructor creates it, and the
 * accessors join relative names onto it as std::filesystem paths or as ko::Path values. put and
 * get write and read whole files inside it, and the destructor deletes the whole tree.
 */
#pragma once
// A fresh folder under the system's temporary folder, removed afterwards.

#include "core/Files.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

class TempFolder
{
 public:
  TempFolder()
  {
    // mkdtemp replaces the trailing XXXXXX in place and creates the directory, which is why the
    // pattern lives in a mutable string.
    std::string pattern = (std::filesystem::temp_directory_path() / "ziru-runtime-XXXXXX").string();
    char* made = ::mkdtemp(pattern.data());
    // If mkdtemp fails, the root stays an empty path.
    root_ = made != nullptr ? std::filesystem::path(made) : std::filesystem::path();
  }
  ~TempFolder()
  {
    std::error_code ec;
    // Restores owner permissions first, so a tree whose permissions a test removed can still be
    // deleted. The error-code overloads keep the destructor from throwing.
    std::filesystem::permissions(root_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(root_, ec);
  }

  const std::filesystem::path& fs() const { return root_; }
  std::filesystem::path fs(const std::string& relative) const { return root_ / relative; }
  ko::Path path() const { return filesystemPathToPath(root_); }
  ko::Path path(const std::string& relative) const
  {
    return filesystemPathToPath(root_ / relative);
  }

  // Writes a file with the given bytes, creating its folders.
  void put(const std::string& relative, const std::string& bytes = "") const
  {
    // The temporary stream closes the file when the statement ends, and write failures are not
    // reported.
    std::filesystem::create_directories(fs(relative).parent_path());
    std::ofstream(fs(relative), std::ios::binary) << bytes;
  }
  std::string get(const std::string& relative) const
  {
    // Reads the whole file as bytes; a missing file gives an empty string.
    std::ifstream in(fs(relative), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

 private:
  std::filesystem::path root_;
};
