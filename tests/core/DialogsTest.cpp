/*
 * Tests the file and folder dialogs. parseDialogFilters turns a "label:ext,ext;…" spec into
 * labelled filters, and the dialog calls run the external tool named by ZIRU_DIALOG_TOOL and
 * return the path it prints. The ScriptedDialog fixture writes a small shell script and points
 * that variable at it. The script records the arguments it received and its open descriptors,
 * prints a scripted answer and exits with a scripted status. Each test sets the reply with
 * answer(), calls a dialog, and then reads back what the tool was given through arguments() and
 * hasArgument().
 */
#include "core/Dialogs.h"
#include "core/Files.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

using ko::Path;
using ko::TextFragment;
using ko::test::TempFolder;

namespace
{

TEST(DialogFilters, ParsesLabelsAndExtensions)
{
  // Only well-formed entries survive: "broken" has no colon, ":x" has an empty label and "Empty:"
  // has no extensions. That leaves exactly two filters.
  auto f = parseDialogFilters("Scales:scl,kbm;Kefo partials:kfo;broken;:x;Empty:");
  ASSERT_EQ(f.size(), 2u);
  EXPECT_EQ(f[0].label, "Scales");
  EXPECT_EQ(f[0].extensions, (std::vector<std::string>{"scl", "kbm"}));
  EXPECT_EQ(f[1].label, "Kefo partials");
  EXPECT_EQ(f[1].extensions, (std::vector<std::string>{"kfo"}));
  // An empty spec gives no filters at all, not one empty filter.
  EXPECT_TRUE(parseDialogFilters("").empty());
}

// A stand-in for zenity: records its arguments and prints the scripted answer.
class ScriptedDialog : public ::testing::Test
{
 protected:
  void SetUp() override
  {
    // The script lives in the per-test temporary folder, so every test gets a fresh copy.
    const std::string script = tmp_.fs("fake-dialog").string();
    // The quoted "$@" loop writes one argument per line, so an argument with spaces or shell
    // characters stays one line. The /proc/$$/fd listing records the script's own open
    // descriptors. The answer is printed only when it is non-empty, and the exit status defaults
    // to 0.
    std::ofstream(script)
        << "#!/bin/sh\n"
           "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$FAKE_DIALOG_ARGS\"\n"
           "ls /proc/$$/fd > \"$FAKE_DIALOG_ARGS.fds\"\n"
           "[ -n \"$FAKE_DIALOG_ANSWER\" ] && printf '%s\\n' \"$FAKE_DIALOG_ANSWER\"\n"
           "exit ${FAKE_DIALOG_STATUS:-0}\n";
    ::chmod(script.c_str(), 0755);
    ::setenv("ZIRU_DIALOG_TOOL", script.c_str(), 1);
    ::setenv("FAKE_DIALOG_ARGS", tmp_.fs("args").c_str(), 1);
    // Each test starts with no printed answer and status 0 until it calls answer() itself.
    answer("");
  }
  void TearDown() override
  {
    // All four variables are removed so that later tests, DialogsWithoutTool among them, never
    // reach this script.
    for (const char* name :
         {"ZIRU_DIALOG_TOOL", "FAKE_DIALOG_ARGS", "FAKE_DIALOG_ANSWER", "FAKE_DIALOG_STATUS"})
    {
      ::unsetenv(name);
    }
  }
  // path is what the tool prints as the user's choice, and status becomes its exit code. The tests
  // use status 1 for a cancelled dialog.
  void answer(const std::string& path, int status = 0)
  {
    ::setenv("FAKE_DIALOG_ANSWER", path.c_str(), 1);
    ::setenv("FAKE_DIALOG_STATUS", std::to_string(status).c_str(), 1);
  }
  // The script rewrites the args file on every run, so this returns only the most recent call's
  // arguments, one per line, in order.
  std::vector<std::string> arguments() const
  {
    std::vector<std::string> lines;
    std::istringstream in(tmp_.get("args"));
    for (std::string line; std::getline(in, line);)
    {
      lines.push_back(line);
    }
    return lines;
  }
  // Matches whole lines exactly, so a prefix such as "--file-filter=" alone does not match.
  bool hasArgument(const std::string& a) const
  {
    auto args = arguments();
    return std::find(args.begin(), args.end(), a) != args.end();
  }

  // The tests use fs() for std::filesystem paths, path() for the ko::Path of the same place, and
  // put()/get() to write and read file contents.
  TempFolder tmp_;
};

TEST_F(ScriptedDialog, OpenFolderAndOpenFile)
{
  const std::string start = tmp_.fs("start").string();
  answer(tmp_.fs("chosen folder").string());
  // A folder dialog passes --directory and a --filename made of the start folder with a trailing
  // slash.
  EXPECT_EQ(openFolderDialog(tmp_.path("start")), tmp_.path("chosen folder"));
  EXPECT_TRUE(hasArgument("--directory"));
  EXPECT_TRUE(hasArgument("--filename=" + start + "/"));

  answer(tmp_.fs("a.scl").string());
  // The filter spec becomes a single argument: the label, " | ", then each extension as "*.ext"
  // separated by spaces.
  EXPECT_EQ(openFileDialog(TextFragment("Scales:scl,kbm"), tmp_.path("start")), tmp_.path("a.scl"));
  EXPECT_FALSE(hasArgument("--directory"));
  EXPECT_TRUE(hasArgument("--file-filter=Scales | *.scl *.kbm"));

  // With exit status 1 the printed path is ignored and the result is the empty Path.
  answer(tmp_.fs("x").string(), 1);  // cancelled
  EXPECT_EQ(openFolderDialog(tmp_.path("start")).getSize(), 0);
}

TEST_F(ScriptedDialog, SaveAddsTheDefaultExtension)
{
  struct Case
  {
    const char* defaultName;
    const char* typed;
    const char* expected;
    const char* filterArgument;  // null: no filter offered
  };
  // The default extension comes from the default name. "render.wav" with the typed name "take"
  // gives "take.wav" and offers "WAV audio | *.wav". A typed name that already has an extension
  // keeps it, and a default name without a dot adds nothing. Only the .wav and .kfo defaults offer
  // a filter here.
  const std::vector<Case> cases = {
      {"default.kopreset", "song", "song.kopreset", nullptr},
      {"default.kopreset", "song.txt", "song.txt", nullptr},
      {"render.wav", "take", "take.wav", "--file-filter=WAV audio | *.wav"},
      {"analysis.kfo", "a", "a.kfo", "--file-filter=Kefo partials | *.kfo"},
      {"untitled", "song", "song", nullptr},  // never a lone "." at the end
  };
  for (const Case& c : cases)
  {
    // The answer points into the temporary root, not "presets", so the result follows the tool's
    // reply rather than the start folder.
    answer(tmp_.fs(c.typed).string());
    EXPECT_EQ(saveFileDialog(TextFragment(c.defaultName), TextFragment(), tmp_.path("presets")),
              tmp_.path(c.expected))
        << c.defaultName << " " << c.typed;
    EXPECT_TRUE(hasArgument("--save"));
    // The tool is started in the start folder with the default name already filled in.
    EXPECT_TRUE(hasArgument("--filename=" + tmp_.fs("presets").string() + "/" + c.defaultName));
    bool anyFilter = false;
    for (const auto& a : arguments())
    {
      // rfind(prefix, 0) == 0 is a prefix test; this notes whether any filter argument was passed
      // at all.
      anyFilter = anyFilter || a.rfind("--file-filter=", 0) == 0;
    }
    EXPECT_EQ(anyFilter, c.filterArgument != nullptr) << c.defaultName;
    if (c.filterArgument != nullptr)
    {
      EXPECT_TRUE(hasArgument(c.filterArgument));
    }
  }
}

TEST_F(ScriptedDialog, AnExistingFileReachedOnlyByTheAddedExtensionIsRefused)
{
  // The user confirmed "song" (no such file); "song.kopreset" exists and was never asked about.
  std::filesystem::create_directories(tmp_.fs("presets"));
  // The existing file sits in the temporary root, where the answer points, not in "presets".
  std::ofstream(tmp_.fs("song.kopreset")) << "keep me";
  answer(tmp_.fs("song").string());
  // "song" does not exist, but adding the extension lands on an existing file, so the whole save
  // is refused with the empty Path.
  EXPECT_EQ(saveFileDialog(TextFragment("default.kopreset"), TextFragment(), tmp_.path("presets"))
                .getSize(),
            0);
  // The refused save did not touch the existing file.
  EXPECT_EQ(tmp_.get("song.kopreset"), "keep me");

  // A name typed with its extension was confirmed by the dialog itself.
  answer(tmp_.fs("song.kopreset").string());
  EXPECT_EQ(saveFileDialog(TextFragment("default.kopreset"), TextFragment(), tmp_.path("presets")),
            tmp_.path("song.kopreset"));

  // A chosen folder is no name to extend: it comes back as chosen, for the
  // caller to refuse by that name.
  answer(tmp_.fs("presets").string());
  // "presets" exists as a folder, so no ".kopreset" is added to it.
  EXPECT_EQ(saveFileDialog(TextFragment("default.kopreset"), TextFragment(), tmp_.path("presets")),
            tmp_.path("presets"));
}

TEST_F(ScriptedDialog, NamesReachTheToolLiterallyWithoutAShell)
{
  // Passed through a shell, these characters would run two touch commands and a pipe.
  const std::string name = "$(touch pwned); `touch pwned2` | x.kopreset";
  answer(tmp_.fs("ok").string());
  const auto before = std::filesystem::current_path();
  // The working folder is changed so that any file a shell would create lands where the test can
  // look for it. It is restored straight after the call.
  std::filesystem::current_path(tmp_.fs());  // where an injected command would leave its traces
  // The typed "ok" still receives the extension taken from the end of the default name.
  EXPECT_EQ(saveFileDialog(TextFragment(name.c_str()), TextFragment(), tmp_.path()),
            tmp_.path("ok.kopreset"));
  std::filesystem::current_path(before);
  // The whole default name arrives unchanged as part of one argument.
  EXPECT_TRUE(hasArgument("--filename=" + tmp_.fs().string() + "/" + name));
  EXPECT_FALSE(std::filesystem::exists(tmp_.fs("pwned")));
  EXPECT_FALSE(std::filesystem::exists(tmp_.fs("pwned2")));
}

TEST_F(ScriptedDialog, TheToolInheritsNoHostFiles)
{
  // The descriptor is opened without close-on-exec, so an exec keeps it unless the dialog code
  // closes it.
  const int hostFile =
      ::open("/dev/null", O_RDONLY);  // no close-on-exec, as hosts often leave them
  ASSERT_GE(hostFile, 0);
  // A fixed number, 200, gives the script's descriptor listing a known entry to search for.
  ASSERT_EQ(::dup2(hostFile, 200), 200);
  answer(tmp_.fs("x").string());
  // Only the side effect matters here, so the returned path is ignored.
  openFolderDialog(tmp_.path());
  ::close(200);
  ::close(hostFile);
  std::istringstream fds(tmp_.get("args.fds"));
  std::vector<std::string> open;
  for (std::string fd; fds >> fd;)
  {
    open.push_back(fd);
  }
  // A non-empty listing shows that the script ran and wrote it, so the absence check below means
  // something.
  EXPECT_FALSE(open.empty());
  // Descriptor 200 must be missing from the tool's own descriptors.
  EXPECT_EQ(std::find(open.begin(), open.end(), "200"), open.end());
}

// This test uses no fixture, so the only tool is the one named here, and the missing-display case
// runs with no tool variable at all.
TEST(DialogsWithoutTool, MissingToolOrDisplayGivesTheEmptyPath)
{
  const char* display = std::getenv("DISPLAY");
  // The display variables are saved so they can be put back after the test unsets them.
  const std::string savedDisplay = display != nullptr ? display : "";
  ::setenv("ZIRU_DIALOG_TOOL", "/nonexistent/dialog-tool", 1);
  // A tool path that does not exist gives the empty Path.
  EXPECT_EQ(openFolderDialog(Path("tmp")).getSize(), 0);
  ::unsetenv("ZIRU_DIALOG_TOOL");
  ::unsetenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const std::string savedWayland = wayland != nullptr ? wayland : "";
  ::unsetenv("WAYLAND_DISPLAY");
  // With neither DISPLAY nor WAYLAND_DISPLAY set, the save dialog returns the empty Path.
  EXPECT_EQ(saveFileDialog(TextFragment("a.kopreset"), TextFragment(), Path("tmp")).getSize(), 0);
  // DISPLAY is set back only if it was set before the test began.
  if (display != nullptr)
  {
    ::setenv("DISPLAY", savedDisplay.c_str(), 1);
  }
  // WAYLAND_DISPLAY is put back only when it held a non-empty value.
  if (!savedWayland.empty())
  {
    ::setenv("WAYLAND_DISPLAY", savedWayland.c_str(), 1);
  }
}

}  // namespace
