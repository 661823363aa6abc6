/*
 * Works out where the user's data lives from HOME, XDG_CONFIG_HOME and XDG_MUSIC_DIR in
 * user-dirs.dirs, falling back to $HOME/Music, then appends a maker, application or Scales tail
 * chosen by the kind. File names are checked element by element and given the kind's extension,
 * either as a ko::Path or, for outside text, as a std::filesystem::path built from plain strings.
 * Every failure gives an empty result.
 */
#include "core/DataFolders.h"

#include "core/Files.h"

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using ko::Path;
using ko::TextFragment;

namespace
{

std::string environment(const char* name)
{
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

// A user-dirs.dirs file holds a line per folder; anything larger is not one.
constexpr std::size_t kMaxUserDirsBytes = 1u << 20;

// The value of XDG_MUSIC_DIR in a user-dirs.dirs file, with $HOME expanded;
// empty when the file does not set a usable one. Read as the other files
// are: a FIFO or device there is refused at once instead of waited on.
std::string xdgMusicDir(const fs::path& file, const std::string& home)
{
  std::vector<std::uint8_t> bytes;
  if (!ko::files::readWholeFile(file, bytes, kMaxUserDirsBytes))
  {
    return std::string();
  }
  std::istringstream in(std::string(bytes.begin(), bytes.end()));
  std::string line;
  std::string result;
  while (std::getline(in, line))
  {
    std::size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos || line[i] == '#')
    {
      continue;
    }
    const std::string key = "XDG_MUSIC_DIR=";
    // The key must be the first text on the line, in exactly this case; other variables are
    // ignored.
    if (line.compare(i, key.size(), key) != 0)
    {
      continue;
    }
    std::string raw = line.substr(i + key.size());
    while (!raw.empty() && (raw.back() == ' ' || raw.back() == '\t' || raw.back() == '\r'))
    {
      raw.pop_back();
    }
    // The value is written as "..." with backslash escapes.
    std::string value;
    if (raw.size() >= 2 && raw.front() == '"' && raw.back() == '"')
    {
      // A backslash is dropped and the character after it kept, e.g. "$HOME/a\"b" in quotes gives
      // $HOME/a"b; a backslash just before the closing quote is kept as it is.
      for (std::size_t k = 1; k + 1 < raw.size(); ++k)
      {
        if (raw[k] == '\\' && k + 2 < raw.size())
        {
          ++k;
        }
        value += raw[k];
      }
    }
    else
    {
      value = raw;
    }
    std::string expanded;
    // $HOME is expanded only as the whole first element, so "$HOMEDIR/x" matches neither branch
    // and gives an empty value.
    if (value.compare(0, 5, "$HOME") == 0 && (value.size() == 5 || value[5] == '/'))
    {
      if (home.empty())
      {
        expanded.clear();
      }
      else
      {
        expanded = home + value.substr(5);
        // "$HOME/" alone means the folder is switched off.
        if (fs::path(expanded).lexically_normal() == fs::path(home + "/").lexically_normal() ||
            fs::path(expanded).lexically_normal() == fs::path(home).lexically_normal())
        {
          expanded.clear();
        }
      }
    }
    else if (!value.empty() && value.front() == '/')
    {
      expanded = value;
    }
    // Even an empty value overwrites, so a later unusable XDG_MUSIC_DIR line cancels an earlier
    // good one.
    result = expanded;  // a later line wins, as in a shell
  }
  return result;
}

// Refused when empty, "." or "..", or when the text holds a slash or a NUL byte, any of which
// would change where the joined path points.
bool isSafeNameElement(Symbol s)
{
  const TextFragment& t = s.getTextFragment();
  const std::string text(t.getText() != nullptr ? t.getText() : "", t.byteLength());
  if (text.empty() || text == "." || text == "..")
  {
    return false;
  }
  return text.find('/') == std::string::npos && text.find('\0') == std::string::npos;
}

}  // namespace

Path getUserMusicFolder()
{
  const std::string home = environment("HOME");
  std::string configHome = environment("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME counts as unset; without HOME as well, user-dirs.dirs is not read
  // at all.
  if (configHome.empty() || configHome.front() != '/')
  {
    configHome = home.empty() ? std::string() : home + "/.config";
  }
  std::string music;
  if (!configHome.empty())
  {
    music = xdgMusicDir(fs::path(configHome) / "user-dirs.dirs", home);
  }
  if (music.empty() && !home.empty() && home.front() == '/')
  {
    music = home + "/Music";
  }
  if (music.empty())
  {
    return Path();
  }
  // Normalising removes "." and ".." elements, e.g. "/home/u/x/../Music" becomes "/home/u/Music",
  // before the text is split into a Path.
  return filesystemPathToPath(fs::path(music).lexically_normal());
}

Path getApplicationDataFolder(const TextFragment& makerName, const TextFragment& applicationName,
                              Symbol kind)
{
  const Path music = getUserMusicFolder();
  if (music.getSize() == 0)
  {
    return Path();
  }
  const Path maker(makerName);
  const Path application(applicationName);
  Path tail;
  // Scales and mappings share one folder per maker with no application element; partials sit one
  // level below the patches folder.
  switch (symbolHash(kind))
  {
    case symbolHash("patches"):
      tail = Path(maker, application);
      break;
    case symbolHash("scales"):
    case symbolHash("mappings"):
      tail = Path(maker, Path("Scales"));
      break;
    case symbolHash("partials"):
      tail = Path(maker, application, Path("Partials"));
      break;
    default:
      return Path();
  }
  if (music.getSize() + tail.getSize() > Path::kMaxSymbols)
  {
    return Path();
  }
  return Path(music, tail);
}

const std::map<Symbol, Symbol>& fileKindExtensions()
{
  static const std::map<Symbol, Symbol> extensions = {
      {Symbol("patches"), Symbol("kopreset")},
      {Symbol("scales"), Symbol("scl")},
      {Symbol("mappings"), Symbol("kbm")},
      {Symbol("partials"), Symbol("ziru")},
  };
  return extensions;
}

Path getDataFilePath(const TextFragment& makerName, const TextFragment& applicationName,
                     Symbol kind, Path fileName)
{
  if (fileName.getSize() == 0)
  {
    return Path();
  }
  for (Symbol element : fileName)
  {
    if (!isSafeNameElement(element))
    {
      return Path();
    }
  }
  const Path folder = getApplicationDataFolder(makerName, applicationName, kind);
  if (folder.getSize() == 0 || folder.getSize() + fileName.getSize() > Path::kMaxSymbols)
  {
    return Path();
  }
  const auto& extensions = fileKindExtensions();
  auto it = extensions.find(kind);
  if (it == extensions.end())
  {
    return Path(folder, fileName);
  }
  // The extension is appended to the last element's text, e.g. bass/warm of kind patches gives
  // <folder>/bass/warm.kopreset.
  const TextFragment last(lastSymbol(fileName).getTextFragment(), TextFragment("."),
                          it->second.getTextFragment());
  return Path(folder, withoutLast(fileName), Path(Symbol(last)));
}

fs::path getDataFileSystemPath(const TextFragment& makerName, const TextFragment& applicationName,
                               Symbol kind, const TextFragment& fileName)
{
  // The elements as a Path would parse them (empty ones dropped, up to the
  // first NUL), kept as text so that nothing is interned.
  const char* bytes = fileName.getText() != nullptr ? fileName.getText() : "";
  const std::string name(bytes, std::char_traits<char>::length(bytes));
  std::vector<std::string> elements;
  // Runs once past the last slash so the final element is taken; empty elements are skipped, e.g.
  // "bass//warm/" gives bass and warm.
  for (size_t at = 0; at <= name.size();)
  {
    size_t slash = name.find('/', at);
    if (slash == std::string::npos)
      slash = name.size();
    if (slash > at)
      elements.push_back(name.substr(at, slash - at));
    at = slash + 1;
  }
  if (elements.empty())
  {
    return fs::path();
  }
  std::string& last = elements.back();
  // Everything from the last dot of the last element on is cut, e.g. "warm.old.txt" becomes
  // "warm.old"; ".hidden" becomes empty and is refused below.
  const size_t dot = last.rfind('.');
  if (dot != std::string::npos)
  {
    last.resize(dot);
  }
  for (const std::string& element : elements)
  {
    // The checks come after the cut, so a last element "..x" becomes "." and is refused too.
    if (element.empty() || element == "." || element == "..")
    {
      return fs::path();
    }
  }
  const Path folder = getApplicationDataFolder(makerName, applicationName, kind);
  if (folder.getSize() == 0 || folder.getSize() + elements.size() > Path::kMaxSymbols)
  {
    return fs::path();
  }
  const auto& extensions = fileKindExtensions();
  auto it = extensions.find(kind);
  if (it != extensions.end())
  {
    const TextFragment& extension = it->second.getTextFragment();
    last += ".";
    last.append(extension.getText(), extension.byteLength());
  }
  fs::path result = pathToFilesystemPath(folder);
  for (const std::string& element : elements)
  {
    result /= element;
  }
  return result;
}
