// The Linux back end of the file dialogs: zenity, or kdialog when zenity is
// missing, started with an argument vector, never through a shell.

#include "core/Dialogs.h"

#include "core/Files.h"
#include "core/Log.h"
#include "core/TextUtils.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>

extern char** environ;

using ko::Path;
using ko::TextFragment;

namespace
{

enum class DialogAction
{
  kOpenFolder,
  kOpenFile,
  kSave
};

struct DialogRequest
{
  DialogAction action;
  std::string startFolder;
  std::string defaultName;
  std::vector<DialogFilter> filters;
};

std::string str(const TextFragment& t)
{
  return std::string(t.getText() != nullptr ? t.getText() : "", t.byteLength());
}

enum class SpawnResult
{
  kAnswered,
  kCancelled,
  kNotFound
};

// Runs the program with the arguments and reads its standard output.
SpawnResult runTool(const std::vector<std::string>& args, std::string& output)
{
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0)
  {
    return SpawnResult::kCancelled;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);  // toolkit chatter
  // The host's own files, sockets and devices stay with the host.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);

  // The host may block or catch signals; the tool starts with defaults.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGCHLD);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGTERM);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<char*> argv;
  for (const std::string& a : args)
  {
    argv.push_back(const_cast<char*>(a.c_str()));
  }
  argv.push_back(nullptr);

  pid_t pid = -1;
  int error = ::posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(pipeFds[1]);
  if (error != 0)
  {
    ::close(pipeFds[0]);
    return (error == ENOENT || error == EACCES) ? SpawnResult::kNotFound : SpawnResult::kCancelled;
  }

  output.clear();
  char buffer[4096];
  for (;;)
  {
    ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR)
    {
      continue;
    }
    if (n <= 0)
    {
      break;
    }
    if (output.size() < 65536)
    {
      output.append(buffer, static_cast<std::size_t>(n));
    }
  }
  ::close(pipeFds[0]);

  int status = 0;
  pid_t waited;
  do
  {
    waited = ::waitpid(pid, &status, 0);
  } while (waited < 0 && errno == EINTR);
  if (waited < 0)
  {
    // The host reaped the child itself: trust the answer it printed.
    return output.empty() ? SpawnResult::kCancelled : SpawnResult::kAnswered;
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 127 && output.empty())
  {
    return SpawnResult::kNotFound;
  }
  return (WIFEXITED(status) && WEXITSTATUS(status) == 0) ? SpawnResult::kAnswered
                                                         : SpawnResult::kCancelled;
}

std::string folderWithSlash(const std::string& folder)
{
  if (folder.empty() || folder.back() == '/')
  {
    return folder;
  }
  return folder + "/";
}

std::vector<std::string> zenityArguments(const std::string& program, const DialogRequest& r)
{
  std::vector<std::string> args = {program, "--file-selection"};
  switch (r.action)
  {
    case DialogAction::kOpenFolder:
      args.push_back("--directory");
      args.push_back("--title=Choose a folder");
      break;
    case DialogAction::kOpenFile:
      args.push_back("--title=Open");
      break;
    case DialogAction::kSave:
      args.push_back("--save");
      args.push_back("--confirm-overwrite");
      args.push_back("--title=Save");
      break;
  }
  if (!r.startFolder.empty() || !r.defaultName.empty())
  {
    args.push_back("--filename=" + folderWithSlash(r.startFolder) + r.defaultName);
  }
  for (const DialogFilter& f : r.filters)
  {
    std::string patterns;
    for (const std::string& e : f.extensions)
    {
      patterns += (patterns.empty() ? "*." : " *.") + e;
    }
    args.push_back("--file-filter=" + f.label + " | " + patterns);
  }
  return args;
}

std::vector<std::string> kdialogArguments(const DialogRequest& r)
{
  std::string filter;
  for (const DialogFilter& f : r.filters)
  {
    std::string patterns;
    for (const std::string& e : f.extensions)
    {
      patterns += (patterns.empty() ? "*." : " *.") + e;
    }
    filter += (filter.empty() ? "" : "\n") + patterns + "|" + f.label;
  }
  const std::string start = r.startFolder.empty() ? std::string(".") : r.startFolder;
  std::vector<std::string> args = {"kdialog"};
  switch (r.action)
  {
    case DialogAction::kOpenFolder:
      args.push_back("--getexistingdirectory");
      args.push_back(start);
      return args;
    case DialogAction::kOpenFile:
      args.push_back("--getopenfilename");
      args.push_back(start);
      break;
    case DialogAction::kSave:
      args.push_back("--getsavefilename");
      args.push_back(folderWithSlash(start) + r.defaultName);
      break;
  }
  if (!filter.empty())
  {
    args.push_back(filter);
  }
  return args;
}

// The chosen path, or nothing when the dialog was cancelled or could not be shown.
std::optional<std::string> showDialog(const DialogRequest& request)
{
  std::vector<std::vector<std::string>> candidates;
  const char* tool = std::getenv("ZIRU_DIALOG_TOOL");
  if (tool != nullptr && tool[0] != 0)
  {
    candidates.push_back(zenityArguments(tool, request));
  }
  else
  {
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((display == nullptr || display[0] == 0) && (wayland == nullptr || wayland[0] == 0))
    {
      return std::nullopt;
    }
    candidates.push_back(zenityArguments("zenity", request));
    candidates.push_back(kdialogArguments(request));
  }
  for (const auto& args : candidates)
  {
    std::string output;
    SpawnResult result = runTool(args, output);
    if (result == SpawnResult::kNotFound)
    {
      continue;
    }
    if (result == SpawnResult::kCancelled)
    {
      return std::nullopt;
    }
    // One path on the first line.
    std::size_t newline = output.find('\n');
    if (newline != std::string::npos)
    {
      output.resize(newline);
    }
    if (output.empty())
    {
      return std::nullopt;
    }
    return output;
  }
  return std::nullopt;
}

Path toPath(const std::optional<std::string>& chosen)
{
  if (!chosen || chosen->empty() || chosen->find('\0') != std::string::npos)
  {
    return Path();
  }
  return filesystemPathToPath(std::filesystem::path(*chosen));
}

std::string startText(Path folder)
{
  return str(pathToAbsoluteText(folder, U'/'));
}

}  // namespace

Path openFolderDialog(Path startFolder)
{
  DialogRequest r{DialogAction::kOpenFolder, startText(startFolder), std::string(), {}};
  return toPath(showDialog(r));
}

Path openFileDialog(const TextFragment& filters, Path startFolder)
{
  DialogRequest r{DialogAction::kOpenFile, startText(startFolder), std::string(),
                  parseDialogFilters(str(filters))};
  return toPath(showDialog(r));
}

Path saveFileDialog(const TextFragment& defaultName, const TextFragment& filters, Path startFolder)
{
  const std::string ext = str(ko::textUtils::fileExtension(defaultName));
  DialogRequest r{DialogAction::kSave, startText(startFolder), str(defaultName), {}};
  if (filters.byteLength() > 0)
  {
    r.filters = parseDialogFilters(str(filters));
  }
  else
  {
    for (const char* builtIn : kSaveDialogFilters)
    {
      const std::string text(builtIn);
      const std::size_t colon = text.rfind(':');
      if (colon != std::string::npos && text.substr(colon + 1) == ext)
      {
        r.filters = parseDialogFilters(text);
        break;
      }
    }
  }
  Path chosen = toPath(showDialog(r));
  if (chosen.getSize() == 0)
  {
    return chosen;
  }
  const TextFragment last = lastSymbol(chosen).getTextFragment();
  // Without an extension of its own the name gets the default's; a default
  // without one leaves the name alone rather than ending it in a lone ".".
  // A chosen folder is not a name to extend: it comes back as chosen, so
  // that the caller refuses it by the name the user saw.
  if (ko::textUtils::fileExtension(last).byteLength() == 0 && !ext.empty() && !isDirectory(chosen))
  {
    const TextFragment named(last, TextFragment("."), TextFragment(ext.c_str()));
    chosen = Path(withoutLast(chosen), Path(Symbol(named)));
    // The dialog's overwrite question was about the name as typed; a file
    // that only the added extension reaches was never confirmed.
    if (fileExists(chosen))
    {
      ko::logLine("saveFileDialog: ", pathToText(chosen, '/'), " exists and was not confirmed!");
      return Path();
    }
  }
  return chosen;
}
