// The factory partials sets and their installation into the data folder.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/Path.h"
#include "partials/ZiruPartialsFile.h"
#include "support/TempFolder.h"
#include "tools/make_partials/FactoryPartials.h"

extern char** environ;

namespace
{

// Runs the installer with HOME set to a fresh folder and no user-dirs file.
int runInstaller(const std::string& home, std::string& output)
{
  // The installer's stdout is sent to this file and read back afterwards as its output.
  const std::string log = home + "/installer.log";
  // Only these three variables reach the child process, so everything it writes lands under the
  // temporary home.
  std::vector<std::string> env = {"HOME=" + home, "XDG_CONFIG_HOME=" + home + "/.config",
                                  "PATH=/usr/bin:/bin"};
  // These pointers refer into the strings held by env, which stay alive until the spawn has
  // finished.
  std::vector<char*> envp;
  for (std::string& e : env)
    envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Descriptor 1, the child's stdout, is opened on the log file, creating or emptying it.
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::string tool = ZIRU_MAKE_PARTIALS;
  char* argv[] = {tool.data(), nullptr};
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // A failed spawn and a child that did not exit normally both give -1. Otherwise the child's exit
  // status is returned.
  if (rc != 0)
    return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  std::ifstream in(log);
  output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Loads a set while discarding the loader's printout. Returns null when the load fails.
std::unique_ptr<ZiruPartials> load(const std::string& file)
{
  testing::internal::CaptureStdout();
  auto set = loadZiruPartialsFromFile(ko::Path(file.c_str()));
  testing::internal::GetCapturedStdout();
  return set;
}

// The summed amplitude of all partials at a time inside the steady state.
float summedAmplitude(const ZiruPartials& set, size_t frame)
{
  float sum = 0.f;
  for (const ZiruPartial& p : set.partials)
    sum += p.amp[frame];
  return sum;
}

}  // namespace

TEST(FactoryPartials, SawIsAHarmonicSeriesWithASteadyState)
{
  auto saw = makeSaw();
  ASSERT_EQ(saw->partials.size(), 64u);
  EXPECT_EQ(saw->fundamental, 220.f);
  EXPECT_FLOAT_EQ(saw->timeRange.first, 0.002f);
  EXPECT_FLOAT_EQ(saw->timeRange.second, kToneDuration);
  EXPECT_EQ(saw->maxActivePartials, 64u);
  const float first = saw->partials[0].amp[2];
  for (size_t k = 0; k < 64; ++k)
  {
    SCOPED_TRACE(k);
    const ZiruPartial& p = saw->partials[k];
    const size_t frames = p.time.size();
    ASSERT_GT(frames, 100u);
    EXPECT_EQ(p.frameCount(), frames);
    EXPECT_TRUE(std::is_sorted(p.time.begin(), p.time.end()));
    EXPECT_EQ(p.amp.front(), 0.f);
    EXPECT_EQ(p.amp.back(), 0.f);
    // harmonic k + 1 at 1 / (k + 1) of the fundamental's amplitude, constant
    // over the whole steady state so any loop inside it is seamless
    EXPECT_NEAR(p.freq[5], std::log2(static_cast<float>(k + 1)), 1e-6f);
    // Harmonic k + 1 is expected at 1/(k + 1) of the first harmonic's steady amplitude.
    EXPECT_NEAR(p.amp[2] * static_cast<float>(k + 1), first, 1e-6f);
    // Every inner frame equals frame 1, so the only amplitude changes are the fade frames.
    for (size_t f = 1; f + 1 < frames; ++f)
      ASSERT_EQ(p.amp[f], p.amp[1]);
    EXPECT_NEAR(p.meanFrequency, std::log2(static_cast<float>(k + 1)),
                1e-4f);  // float sum over 400 frames
  }
  // The 64 steady amplitudes are normalised to sum to 1.
  EXPECT_NEAR(summedAmplitude(*saw, 10), 1.f, 1e-5f);
}

TEST(FactoryPartials, OtherSets)
{
  auto square = makeSquare();
  auto triangle = makeTriangle();
  auto bell = makeBell();
  for (const ZiruPartials* set : {square.get(), triangle.get(), bell.get()})
  {
    ASSERT_EQ(set->partials.size(), 64u);
    // Frame 1 is the first steady frame after the fade-in.
    EXPECT_NEAR(summedAmplitude(*set, 1), 1.f, 1e-5f);
    for (size_t k = 1; k < 64; ++k)
      EXPECT_LT(set->partials[k - 1].meanFrequency, set->partials[k].meanFrequency);
  }
  // odd harmonics only
  EXPECT_NEAR(square->partials[1].freq[3], std::log2(3.f), 1e-6f);
  // The square's second output is harmonic 3 at a third of the first; the triangle's is at a
  // ninth.
  EXPECT_NEAR(square->partials[1].amp[3] * 3.f, square->partials[0].amp[3], 1e-6f);
  EXPECT_NEAR(triangle->partials[1].amp[3] * 9.f, triangle->partials[0].amp[3], 1e-6f);
  // the bell decays
  const ZiruPartial& hum = bell->partials[0];
  // The second-to-last frame must be below a fifth of the first steady frame.
  EXPECT_LT(hum.amp[hum.amp.size() - 2], hum.amp[1] * 0.2f);
  // exp2 turns octaves back into a frequency ratio. A fractional part means partial 12 is not a
  // whole harmonic.
  EXPECT_NE(std::fmod(std::exp2(bell->partials[12].meanFrequency), 1.f), 0.f);
}

TEST(FactoryPartials, InstallerWritesLoadableFilesAndKeepsExistingOnes)
{
  const ko::test::TempFolder homeFolder;
  const std::string home = homeFolder.str();
  const std::string folder = home + "/Music/Orvane/Ziru/Partials/";

  std::string out;
  // A clean first run exits with status 0. On failure, the installer's output is shown.
  ASSERT_EQ(runInstaller(home, out), 0) << out;
  for (const char* file : {"synthetic/tones/saw.ziru", "synthetic/tones/square.ziru",
                           "synthetic/tones/triangle.ziru", "synthetic/bells/bell.ziru"})
  {
    SCOPED_TRACE(file);
    auto set = load(folder + file);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->partials.size(), 64u);
    // Installed files carry version 1, whereas the converter's output set is version 0.
    EXPECT_EQ(set->version, 1);
    EXPECT_EQ(set->fundamental, 220.f);
  }
  auto saw = load(folder + "synthetic/tones/saw.ziru");
  auto made = makeSaw();
  ASSERT_NE(saw, nullptr);
  // The installed saw file must match the saw made in this process, frame for frame.
  EXPECT_EQ(saw->partials[9].amp, made->partials[9].amp);
  EXPECT_EQ(saw->partials[9].time, made->partials[9].time);

  // a user's own file of the same name survives a second run
  {
    // The user's square file is replaced with custom content and saw is deleted. The second run
    // must keep the square file, rewrite saw and log "kept ".
    std::ofstream user(folder + "synthetic/tones/square.ziru", std::ios::binary | std::ios::trunc);
    user << "mine";
  }
  std::filesystem::remove(folder + "synthetic/tones/saw.ziru");
  ASSERT_EQ(runInstaller(home, out), 0) << out;
  std::ifstream user(folder + "synthetic/tones/square.ziru", std::ios::binary);
  std::string content((std::istreambuf_iterator<char>(user)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content, "mine");
  EXPECT_NE(load(folder + "synthetic/tones/saw.ziru"), nullptr);
  EXPECT_NE(out.find("kept "), std::string::npos);
}
