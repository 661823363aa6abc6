// The tunings the set-up step installs: a fresh home gets the default scale
// and the standard ones, each readable by the scale reader with the pitches
// its definition gives, enough of them for the scale picker to open, and a
// second run leaves the user's own files alone.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/FileTree.h"
#include "core/Files.h"
#include "gui/widgets/ScrollingPickers.h"
#include "processor/dsp/Scale.h"
#include "ScaleFiles.h"
#include "support/TempFolder.h"

extern char** environ;

namespace
{
namespace fs = std::filesystem;

// Runs the numbered set-up step as the main job does, in this process's
// environment (the test's own HOME); its output goes to log.
int runStep(const fs::path& log)
{
  std::string bash = "/bin/bash";
  std::string script = std::string(ZIRU_SOURCE_DIR) + "/scripts/run.d/21-default-scale.sh";
  std::string build = ZIRU_BUILD_DIR;
  char* argv[] = {bash.data(), script.data(), build.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, bash.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0)
    return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string readAll(const fs::path& file)
{
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

double cents(double ratio)
{
  return 1200.0 * std::log2(ratio);
}

TEST(FactoryScales, AFreshInstallHasStandardTuningsThePickerCanOpen)
{
  ko::test::TemporaryHome home;
  const fs::path scales = home.music() / "Orvane" / "Scales";
  const fs::path log = home.root() / "step.log";
  ASSERT_EQ(runStep(log), 0) << readAll(log);

  // Each file read back by the scale reader: its pitch count and, in
  // cents, pitches that its definition fixes.
  struct Case
  {
    const char* file;
    int pitches;
    std::vector<std::pair<int, double>> degreeCents;
  };
  const double fifth = cents(1.5), third = cents(1.25);
  const Case cases[] = {
      {"12-equal.scl", 12, {{1, 100.0}, {7, 700.0}, {12, 1200.0}}},
      {"19-equal.scl", 19, {{1, 1200.0 / 19}, {11, 1200.0 * 11 / 19}, {19, 1200.0}}},
      {"24-equal.scl", 24, {{1, 50.0}, {14, 700.0}, {24, 1200.0}}},
      {"31-equal.scl", 31, {{1, 1200.0 / 31}, {18, 1200.0 * 18 / 31}, {31, 1200.0}}},
      {"5-limit-just.scl",
       12,
       {{1, cents(16.0 / 15)}, {4, third}, {7, fifth}, {11, cents(15.0 / 8)}}},
      // From E flat to G sharp in fifths: the major third is the ditone 81/64.
      {"pythagorean.scl",
       12,
       {{2, cents(9.0 / 8)},
        {3, cents(32.0 / 27)},
        {4, cents(81.0 / 64)},
        {7, fifth},
        {8, cents(6561.0 / 4096)}}},
      // Four tempered fifths less two octaves make a pure major third.
      {"quarter-comma-meantone.scl", 12, {{4, third}, {7, fifth - (cents(81.0 / 80) / 4)}}},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.file);
    ko::Scale scale;
    ASSERT_TRUE(ko::test::loadScaleFiles(scale, scales / c.file, ""));
    EXPECT_EQ(scale.ratioCount, c.pitches + 1);
    EXPECT_EQ(scale.ratios[c.pitches], 2.0);
    for (int k = 1; k < c.pitches; ++k)
      EXPECT_LT(scale.ratios[k - 1], scale.ratios[k]) << k;
    for (const auto& [degree, expected] : c.degreeCents)
      EXPECT_NEAR(cents(scale.ratios[degree]), expected, 1e-4) << degree;
  }
  // The default scale is twelve-tone equal temperament at 440 Hz.
  ko::Scale standard;
  ASSERT_TRUE(ko::test::loadScaleFiles(standard, scales / "12-equal.scl", ""));
  for (int k = 0; k < ko::Scale::kNotes; ++k)
    ASSERT_NEAR(standard.pitchRatios[k], std::exp2((k - 69) / 12.0), 1e-9 * standard.pitchRatios[k])
        << k;

  // The scale picker, given the scanned collection, has items to scroll.
  FileTree collection(filesystemPathToPath(scales), Symbol("scl"));
  collection.scan();
  EXPECT_EQ(collection.paths.size(), std::size(cases));
  ko::ScrollingTreePicker picker({{"param", Value("scale_file")},
                                  {"collection", Value("scales")},
                                  {"default_extension", Value("scl")}});
  picker.receiveNamedPointer(&collection, "file_tree");
  picker.setupParams();
  EXPECT_GE(picker.itemCount(), 2);

  // Again: the user's own version of a file is kept, a removed one returns.
  const std::string own = "! mine\n!\nmy 12\n 1\n!\n 2/1\n";
  {
    std::ofstream(scales / "19-equal.scl", std::ios::trunc) << own;
  }
  const std::string justText = readAll(scales / "5-limit-just.scl");
  fs::remove(scales / "5-limit-just.scl");
  ASSERT_EQ(runStep(log), 0) << readAll(log);
  EXPECT_EQ(readAll(scales / "19-equal.scl"), own);
  EXPECT_EQ(readAll(scales / "5-limit-just.scl"), justText);
  EXPECT_NE(readAll(log).find("kept"), std::string::npos) << readAll(log);
}

}  // namespace
