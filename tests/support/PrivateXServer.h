#pragma once
// An X server of the test's own (Xvfb on a display number it picks itself),
// so that tests running side by side never share a display or its clipboard.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>

#include "support/WaitUntil.h"

extern char** environ;

namespace ko
{
namespace test
{

class PrivateXServer
{
 public:
  PrivateXServer() = default;
  PrivateXServer(const PrivateXServer&) = delete;
  PrivateXServer& operator=(const PrivateXServer&) = delete;

  // Starts the server with one screen ("<width>x<height>x<depth>", with GLX
  // for GL views) and points DISPLAY at it; false (DISPLAY untouched) when no
  // server could be started.
  bool start(const char* screen = "320x200x24")
  {
    int fds[2];
    if (::pipe(fds) != 0)
      return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const char* argv[] = {"Xvfb", "-displayfd", "3",          "-nolisten", "tcp",  "-screen",
                          "0",    screen,       "+extension", "GLX",       nullptr};
    const int error =
        ::posix_spawnp(&pid_, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (error != 0)
    {
      pid_ = -1;
      ::close(fds[0]);
      return false;
    }
    // The server writes its display number to the descriptor once it listens
    // (slow to start on a loaded machine: the tests' deadline, WaitUntil.h).
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    const int waitMs = static_cast<int>(std::chrono::milliseconds(kWaitDeadline).count());
    while (::poll(&p, 1, waitMs) > 0)
    {
      char c;
      if (::read(fds[0], &c, 1) != 1 || c == '\n')
        break;
      number += c;
    }
    ::close(fds[0]);
    if (number.empty())
      return false;
    const char* old = std::getenv("DISPLAY");
    savedDisplay_ = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
    displaySet_ = true;
    ::setenv("DISPLAY", (":" + number).c_str(), 1);
    return true;
  }

  // Stops the server and gives DISPLAY back what it held before start.
  ~PrivateXServer()
  {
    if (pid_ > 0)
    {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
    if (!displaySet_)
      return;
    if (savedDisplay_)
      ::setenv("DISPLAY", savedDisplay_->c_str(), 1);
    else
      ::unsetenv("DISPLAY");
  }

 private:
  pid_t pid_{-1};
  bool displaySet_{false};
  std::optional<std::string> savedDisplay_;
};

}  // namespace test
}  // namespace ko
