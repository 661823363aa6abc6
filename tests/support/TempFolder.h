#pragma once
// Folders and environment of a test's own: a fresh temporary folder removed
// afterwards, environment variables put back afterwards, and a home folder
// (HOME and XDG_CONFIG_HOME) in a temporary folder, so that the Music folder
// and everything below it belong to the test.

#include "core/Files.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <system_error>

namespace ko
{
namespace test
{

// A fresh folder under the system's temporary folder, removed with all it
// holds afterwards (read-only parts included).
class TempFolder
{
 public:
  TempFolder()
  {
    std::string pattern = (std::filesystem::temp_directory_path() / "ziru-test-XXXXXX").string();
    char* made = ::mkdtemp(pattern.data());
    root_ = made != nullptr ? std::filesystem::path(made) : std::filesystem::path();
  }
  ~TempFolder()
  {
    std::error_code ec;
    std::filesystem::permissions(root_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(root_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // Empty when no folder could be made.
  const std::filesystem::path& fs() const { return root_; }
  std::filesystem::path fs(const std::string& relative) const { return root_ / relative; }
  std::string str() const { return root_.string(); }
  std::string str(const std::string& relative) const { return fs(relative).string(); }
  ko::Path path() const { return filesystemPathToPath(root_); }
  ko::Path path(const std::string& relative) const
  {
    return filesystemPathToPath(root_ / relative);
  }

  // Writes a file with the given bytes, creating its folders.
  void put(const std::string& relative, const std::string& bytes = "") const
  {
    std::filesystem::create_directories(fs(relative).parent_path());
    std::ofstream(fs(relative), std::ios::binary) << bytes;
  }
  std::string get(const std::string& relative) const
  {
    std::ifstream in(fs(relative), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

 private:
  std::filesystem::path root_;
};

// Sets environment variables for one test and puts the old values back.
class ScopedEnvironment
{
 public:
  ScopedEnvironment() = default;
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
  ~ScopedEnvironment()
  {
    for (auto& [name, value] : saved_)
    {
      if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
      else
        ::unsetenv(name.c_str());
    }
  }

  // Sets (or, with nullopt, removes) the variable; its value before the
  // first change comes back with the destructor.
  void set(const char* name, const std::optional<std::string>& value)
  {
    if (saved_.count(name) == 0)
    {
      const char* old = std::getenv(name);
      saved_[name] = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value)
      ::setenv(name, value->c_str(), 1);
    else
      ::unsetenv(name);
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

// A home folder of the test's own: while it lives, HOME is a fresh temporary
// folder and XDG_CONFIG_HOME its ".config", so the Music folder is
// <home>/Music and nothing of the user's is read or touched.
class TemporaryHome
{
 public:
  TemporaryHome()
  {
    env_.set("HOME", folder_.str());
    env_.set("XDG_CONFIG_HOME", folder_.str(".config"));
  }

  const std::filesystem::path& root() const { return folder_.fs(); }
  std::string str() const { return folder_.str(); }
  std::filesystem::path music() const { return folder_.fs("Music"); }
  // The instrument's data folder in it: <home>/Music/Orvane/Ziru.
  std::filesystem::path dataFolder() const { return music() / "Orvane" / "Ziru"; }
  // For further variables that the test sets and wants back.
  ScopedEnvironment& environment() { return env_; }

 private:
  TempFolder folder_;
  ScopedEnvironment env_;
};

}  // namespace test
}  // namespace ko
