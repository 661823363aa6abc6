/*
 * Tests X11 clipboard text using the xclip command as the other program. Text we set must be
 * readable through xclip, and text xclip copies, including a large one, must be readable by
 * getClipboardText. The fixture skips when xclip is missing or when neither a private X server nor
 * an existing DISPLAY is available. Without DISPLAY, both calls must fail and leave the output
 * string untouched.
 */
#include "core/Clipboard.h"
#include "support/PrivateXServer.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>
#include <cstdlib>
#include <string>

namespace
{

bool haveDisplay()
{
  const char* d = std::getenv("DISPLAY");
  return d != nullptr && d[0] != 0;
}

bool haveXclip()
{
  // command -v exits with 0 only when xclip is found on the PATH.
  return std::system("command -v xclip >/dev/null 2>&1") == 0;
}

std::string readWithXclip()
{
  std::string out;
  // timeout bounds the read so a selection owner that never answers cannot hang the test. On popen
  // failure the result is an empty string.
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
  // An ASSERT inside a void helper only returns from the helper, so the calling test goes on
  // running.
  ASSERT_NE(p, nullptr);
  std::fwrite(text.data(), 1, text.size(), p);
  ::pclose(p);
}

// xclip takes the selection from a background process after it returns;
// read until its text shows up (or the tests' deadline passes, WaitUntil.h).
bool readOnceXclipOwns(const std::string& expected, std::string& text)
{
  bool ok = false;
  // Polls every 50 ms until the read succeeds with the expected text. The result reports only
  // whether the last read succeeded, so callers still compare the text themselves.
  ko::test::waitUntil(
      [&]
      {
        ok = getClipboardText(text);
        return ok && text == expected;
      },
      [] { std::this_thread::sleep_for(std::chrono::milliseconds(50)); });
  return ok;
}

class ClipboardX11 : public ::testing::Test
{
 protected:
  void SetUp() override
  {
    if (!haveXclip())
    {
      GTEST_SKIP() << "xclip is not installed";
    }
    // A private server is tried first; an already set DISPLAY is used only when that fails.
    if (!server_.start() && !haveDisplay())
    {
      GTEST_SKIP() << "no X display could be started";
    }
  }

  ko::test::PrivateXServer server_;
};

TEST_F(ClipboardX11, OurTextIsPasteableElsewhereAndByUs)
{
  // Multibyte UTF-8 sequences and newlines must pass through byte for byte.
  const std::string text = "Ziru patch \xc3\xa9t\xc3\xa9 \xe2\x9c\x93\nQUJDRA==\n";
  ASSERT_TRUE(setClipboardText(text));
  EXPECT_EQ(readWithXclip(), text);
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
  copyWithXclip("from xclip \xc3\xbc");
  std::string back = "untouched";
  EXPECT_TRUE(readOnceXclipOwns("from xclip \xc3\xbc", back));
  EXPECT_EQ(back, "from xclip \xc3\xbc");

  // Large texts arrive in increments.
  std::string large;
  // Builds over 1.5 million bytes of numbered lines.
  for (int i = 0; large.size() < 1500000; ++i)
  {
    large += "line " + std::to_string(i) + "\n";
  }
  copyWithXclip(large);
  EXPECT_TRUE(readOnceXclipOwns(large, back));
  EXPECT_EQ(back.size(), large.size());
  // Comparing with == inside EXPECT_TRUE keeps a failure from printing both huge strings.
  EXPECT_TRUE(back == large);

  // Taking the clipboard back ends xclip's background server.
  ASSERT_TRUE(setClipboardText("ours again"));
  EXPECT_EQ(readWithXclip(), "ours again");
}

// Unsets DISPLAY for this test and restores it only if it was set before.
TEST(ClipboardWithoutDisplay, ClearFalse)
{
  const char* d = std::getenv("DISPLAY");
  const std::string saved = d != nullptr ? d : "";
  ::unsetenv("DISPLAY");
  std::string text = "untouched";
  EXPECT_FALSE(setClipboardText("x"));
  EXPECT_FALSE(getClipboardText(text));
  EXPECT_EQ(text, "untouched");
  if (d != nullptr)
  {
    ::setenv("DISPLAY", saved.c_str(), 1);
  }
}

}  // namespace
