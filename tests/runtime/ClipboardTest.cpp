/*
 * Checks that setClipboardText and getClipboardText work against a real X clipboard, using xclip
 * as the other program that pastes and copies. Each X11 test first tries to start its own Xvfb
 * server. PrivateXServer reads the display number Xvfb reports through a pipe, points DISPLAY at
 * it, and in its destructor stops the server and restores the saved DISPLAY. If no server starts,
 * the test uses the existing DISPLAY, or skips when there is none. The last test clears DISPLAY
 * and expects both clipboard calls to fail.
 */
#include "core/Clipboard.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>
#include <cstdlib>
#include <optional>
#include <string>

extern char** environ;

namespace
{

bool haveDisplay()
{
  const char* d = std::getenv("DISPLAY");
  // An empty DISPLAY counts as no display, the same as an unset one.
  return d != nullptr && d[0] != 0;
}

// The shell's exit status is 0 only when command -v finds xclip on the PATH.
bool haveXclip() { return std::system("command -v xclip >/dev/null 2>&1") == 0; }

std::string readWithXclip()
{
  std::string out;
  // timeout bounds the read to 10 s if no owner answers; on popen failure the result is an empty
  // string.
  FILE* p = ::popen("timeout 10 xclip -o -selection clipboard -t UTF8_STRING 2>/dev/null", "r");
  if (p == nullptr)
  {
    return out;
  }
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0)
  {
    out.append(buffer, n);
  }
  ::pclose(p);
  return out;
}

void copyWithXclip(const std::string& text)
{
  // xclip stays in the background serving the text until someone else copies.
  FILE* p = ::popen("xclip -i -selection clipboard >/dev/null 2>&1", "w");
  // A fatal assertion here returns only from this helper, so the calling test keeps running.
  ASSERT_NE(p, nullptr);
  std::fwrite(text.data(), 1, text.size(), p);
  ::pclose(p);
}

// xclip takes the selection from a background process after it returns;
// read until its text shows up (or a few seconds pass).
bool readOnceXclipOwns(const std::string& expected, std::string& text)
{
  bool ok = false;
  // At most 100 tries 50 ms apart, about 5 s; the return value is the last call's result, so
  // callers also compare the text.
  for (int attempt = 0; attempt < 100; ++attempt)
  {
    ok = getClipboardText(text);
    if (ok && text == expected)
    {
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return ok;
}

// An X server of the test's own, so that tests running side by side never
// fight over one display's clipboard.
class PrivateXServer
{
public:
  bool start()
  {
    int fds[2];
    if (::pipe(fds) != 0)
    {
      return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Xvfb's -displayfd 3 makes it write its display number and a newline to fd 3, which here is
    // the pipe's write end.
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const char* argv[] = {"Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0", "320x200x24", nullptr};
    const int error = ::posix_spawnp(&pid_, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (error != 0)
    {
      pid_ = -1;
      ::close(fds[0]);
      return false;
    }
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    // Each byte is awaited up to 10 s; the loop stops on timeout, EOF or newline. For example
    // "99\n" yields "99" and DISPLAY ":99".
    while (::poll(&p, 1, 10000) > 0)
    {
      char c;
      if (::read(fds[0], &c, 1) != 1 || c == '\n')
      {
        break;
      }
      number += c;
    }
    ::close(fds[0]);
    if (number.empty())
    {
      return false;
    }
    const char* old = std::getenv("DISPLAY");
    // The previous DISPLAY is kept so the destructor can put it back.
    savedDisplay_ = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
    ::setenv("DISPLAY", (":" + number).c_str(), 1);
    return true;
  }

  ~PrivateXServer()
  {
    // pid_ is set whenever the spawn succeeded, so the server is stopped and reaped even when no
    // display number arrived.
    if (pid_ > 0)
    {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
    if (savedDisplay_)
    {
      ::setenv("DISPLAY", savedDisplay_->c_str(), 1);
    }
  }

private:
  pid_t pid_{-1};
  std::optional<std::string> savedDisplay_;
};

class ClipboardX11 : public ::testing::Test
{
protected:
  void SetUp() override
  {
    if (!haveXclip())
    {
      GTEST_SKIP() << "xclip is not installed";
    }
    // start() runs first, so an existing DISPLAY is only the fallback; the test skips only when
    // both fail.
    if (!server.start() && !haveDisplay())
    {
      GTEST_SKIP() << "no X display could be started";
    }
  }

  PrivateXServer server;
};

TEST_F(ClipboardX11, OurTextIsPasteableElsewhereAndByUs)
{
  // Multi-byte UTF-8 and embedded newlines make the round trip prove the bytes pass through
  // unchanged.
  const std::string text = "Ziru patch \xc3\xa9t\xc3\xa9 \xe2\x9c\x93\nQUJDRA==\n";
  ASSERT_TRUE(setClipboardText(text));
  EXPECT_EQ(readWithXclip(), text);
  // A second read shows the selection is still served after the first request.
  EXPECT_EQ(readWithXclip(), text);  // still served

  std::string back;
  EXPECT_TRUE(getClipboardText(back));  // our own selection: no waiting for ourselves
  EXPECT_EQ(back, text);

  ASSERT_TRUE(setClipboardText("second"));
  EXPECT_EQ(readWithXclip(), "second");
}

TEST_F(ClipboardX11, TextCopiedByAnotherProgramIsRead)
{
  ASSERT_TRUE(setClipboardText("ours first"));
  // xclip now owns the selection, so the next read must fetch it from another client.
  copyWithXclip("from xclip \xc3\xbc");
  std::string back = "untouched";
  EXPECT_TRUE(readOnceXclipOwns("from xclip \xc3\xbc", back));
  EXPECT_EQ(back, "from xclip \xc3\xbc");

  // Large texts arrive in increments.
  std::string large;
  for (int i = 0; large.size() < 1500000; ++i)
  {
    large += "line " + std::to_string(i) + "\n";
  }
  copyWithXclip(large);
  EXPECT_TRUE(readOnceXclipOwns(large, back));
  EXPECT_EQ(back.size(), large.size());
  // Plain == keeps a failure from printing two 1.5 MB strings.
  EXPECT_TRUE(back == large);

  // Taking the clipboard back ends xclip's background server.
  ASSERT_TRUE(setClipboardText("ours again"));
  EXPECT_EQ(readWithXclip(), "ours again");
}

TEST(ClipboardWithoutDisplay, ClearFalse)
{
  const char* d = std::getenv("DISPLAY");
  const std::string saved = d != nullptr ? d : "";
  ::unsetenv("DISPLAY");
  std::string text = "untouched";
  EXPECT_FALSE(setClipboardText("x"));
  EXPECT_FALSE(getClipboardText(text));
  EXPECT_EQ(text, "untouched");
  // DISPLAY is put back only if it was set at the start.
  if (d != nullptr)
  {
    ::setenv("DISPLAY", saved.c_str(), 1);
  }
}

}  // namespace
