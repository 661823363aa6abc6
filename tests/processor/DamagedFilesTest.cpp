// Files named by the state that the processor must not play or wait for:
// partials sets that would blow up or silence the instrument, and scale files
// that are FIFOs or far too big.

#include "ProcStateFixture.h"
#include "partials/KefoPartials.h"
#include "partials/KefoToZiru.h"

#include "public.sdk/source/common/memorystream.h"
#include "support/MemoryStreamBytes.h"
#include "support/WaitUntil.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <fcntl.h>
#include <fstream>
#include <limits>
#include <thread>
#include <unistd.h>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace ko
{
namespace test
{
namespace
{

// A component state of one text parameter: its record and the end mark.
std::vector<uint8_t> textState(const std::string& name, const std::string& text)
{
  std::vector<uint8_t> out;
  auto put = [&out](int32_t v)
  {
    uint8_t b[4];
    writeU32LE(b, static_cast<uint32_t>(v));
    out.insert(out.end(), b, b + 4);
  };
  for (const std::string* s : {&name, &text})
  {
    put(static_cast<int32_t>(s->size()));
    for (char c : *s)
      put(static_cast<unsigned char>(c));
  }
  put(0);
  return out;
}

using DamagedFilesTest = ProcStateFixture;

TEST_F(DamagedFilesTest, AnUnplayablePartialsSetKeepsThePreviousOnePlaying)
{
  bringUp();
  auto good = makePartials(2, 4);
  ASSERT_TRUE(writePartialsFile("good", *good));
  testing::internal::CaptureStdout();
  ASSERT_EQ(notifyProcessor(cp(), "set_param/partials_file", Value("good.ziru")), kResultOk);
  driver->process(64);
  testing::internal::GetCapturedStdout();
  const ZiruPartials* playing = probe(p()).engine().getCurrentPartials();
  ASSERT_NE(playing, nullptr);
  ASSERT_EQ(playing->partials.size(), 2u);

  const float inf = std::numeric_limits<float>::infinity();
  struct Case
  {
    const char* name;
    int track;  // 0 time, 1 amp, 2 freq
    float value;
    const char* reason;
  };
  const Case cases[] = {
      {"loud", 1, 1e9f, "an amplitude is out of range"},
      {"nan", 1, std::nanf(""), "a track holds a value that is not a number"},
      {"endless", 0, -inf, "a track holds a value that is not a number"},
      {"backwards", 0, -1.f, "a time track goes backwards"},
      {"ultrasonic", 2, 40.f, "a frequency is out of range"},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    auto bad = makePartials(3, 4);
    std::vector<float>* tracks[3] = {&bad->partials[1].time, &bad->partials[1].amp,
                                     &bad->partials[1].freq};
    (*tracks[c.track])[2] = c.value;
    ASSERT_TRUE(writePartialsFile(c.name, *bad));
    testing::internal::CaptureStdout();
    MemoryStream state;
    writeBytes(state, textState("partials_file", std::string(c.name) + ".ziru"));
    ASSERT_EQ(p().setState(&state), kResultOk);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string file =
        pathToAbsoluteText(getDataFilePath("Orvane", "Ziru", Symbol("partials"), ko::Path(c.name)))
            .getText();
    // One line says why (after the line about this home's missing scale).
    const std::string line = "loadZiruPartialsFromFile REFUSED: " + file + ": " + c.reason + "\n";
    ASSERT_GE(out.size(), line.size());
    EXPECT_EQ(out.substr(out.size() - line.size()), line);
    EXPECT_EQ(out.find("loadZiruPartialsFromFile"), out.size() - line.size());

    driver->events.noteOn(0, 60, 1.f);
    for (int i = 0; i < 20; ++i)
      driver->process(512);
    EXPECT_EQ(probe(p()).engine().getCurrentPartials(), playing);
    EXPECT_EQ(probe(p()).engine().getCurrentPartials()->partials.size(), 2u);
    for (size_t i = 0; i < 512; ++i)
      ASSERT_TRUE(std::isfinite(driver->left[i]) && std::fabs(driver->left[i]) < 4.f);
    driver->events.noteOff(0, 60);
    driver->process(512);
  }
}

// The other side of the import's bound: the largest set an import makes
// (one analysis partial of as many points as fit, spread over 64 outputs)
// is not refused, and plays.
TEST_F(DamagedFilesTest, TheLargestSetAnImportMakesLoadsAndPlays)
{
  bringUp();
  const std::size_t points = kMaxPartialsFileFrames / 64 - 2;
  KefoPartials analysis;
  analysis.fundamental = 220.f;
  analysis.partials.emplace_back();
  KefoPartial& partial = analysis.partials.back();
  for (std::size_t k = 0; k < points; ++k)
  {
    partial.time.push_back(0.01f * static_cast<float>(k));
    partial.amp.push_back(0.5f);
    partial.freq.push_back(440.f);
    partial.bw.push_back(0.f);
    partial.phase.push_back(0.f);
  }
  ZiruPartials converted;
  testing::internal::CaptureStdout();
  ASSERT_TRUE(kefoToZiruPartials(analysis, converted));
  ASSERT_TRUE(writePartialsFile("largest", converted));
  MemoryStream state;
  writeBytes(state, textState("partials_file", "largest.ziru"));
  ASSERT_EQ(p().setState(&state), kResultOk);
  driver->process(64);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.find("loadZiruPartialsFromFile"), std::string::npos) << out;
  const ZiruPartials* playing = probe(p()).engine().getCurrentPartials();
  ASSERT_NE(playing, nullptr);
  ASSERT_EQ(playing->partials.size(), 64u);
  EXPECT_EQ(playing->partials[0].frameCount(), points + 2);

  driver->events.noteOn(0, 60, 1.f);
  float peak = 0.f;
  for (int i = 0; i < 40; ++i)
  {
    driver->process(512);
    for (std::size_t k = 0; k < 512; ++k)
    {
      ASSERT_TRUE(std::isfinite(driver->left[k]));
      peak = std::max(peak, std::fabs(driver->left[k]));
    }
  }
  EXPECT_GT(peak, 1e-3f);
  EXPECT_LT(peak, 4.f);
  driver->events.noteOff(0, 60);
  driver->process(512);
}

// A "scale_file" naming a FIFO used to block setState for good; a huge file
// took seconds. Both are refused at once and the tuning stays.
TEST_F(DamagedFilesTest, ScaleFilesThatAreFifosOrHugeAreRefusedAtOnce)
{
  bringUp();
  const ko::Path folder = getDataFilePath("Orvane", "Ziru", Symbol("scales"), ko::Path("x"));
  const std::filesystem::path dir = pathToFilesystemPath(folder).parent_path();
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  ASSERT_EQ(::mkfifo((dir / "pipe.scl").c_str(), 0600), 0);
  {
    std::ofstream huge(dir / "huge.scl", std::ios::binary);
    huge << "! huge.scl\nhuge\n1\n3/2\n";
    huge << std::string(8u << 20, '!');
  }
  const double before = probe(p()).tuning().pitchRatios[81];

  for (const char* name : {"pipe.scl", "huge.scl"})
  {
    SCOPED_TRACE(name);
    std::atomic<bool> done{false};
    std::string out;
    std::thread loader(
        [&]
        {
          testing::internal::CaptureStdout();
          MemoryStream state;
          writeBytes(state, textState("scale_file", name));
          EXPECT_EQ(p().setState(&state), kResultOk);
          out = testing::internal::GetCapturedStdout();
          done = true;
        });
    // A load that waits for a writer waits for ever; one that does not is
    // done well within the tests' deadline (WaitUntil.h).
    const bool blocked = !ko::test::waitUntil([&] { return done.load(); });
    if (blocked)
    {
      // Let the loader go before failing.
      const int fd = ::open((dir / "pipe.scl").c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0)
        ::close(fd);
    }
    loader.join();
    EXPECT_FALSE(blocked) << "setState waited for the file";
    EXPECT_EQ(out.rfind("PluginProcessor: couldn't read scale file! \n", 0), 0u) << out;
    driver->process(64);
    EXPECT_EQ(probe(p()).tuning().pitchRatios[81], before);
  }
}

// Whatever a damaged input once left in the engine without a number (here
// the voices' placement gains, which glide from their last value forever) is
// cleared by the next state load: the instrument sounds again.
TEST_F(DamagedFilesTest, AStateLoadClearsValuesThatAreNoNumbers)
{
  bringUp();
  driver->changes.add(idOf("osc/amp"), 0, 1.0);
  driver->process(64);
  const std::vector<uint8_t> state = stateBytes(driver->component());
  auto peakOfNote = [this]
  {
    driver->events.noteOn(0, 69, 1.f);
    float peak = 0.f;
    for (int i = 0; i < 40; ++i)
    {
      driver->process(512);
      for (size_t k = 0; k < 512; ++k)
        peak = std::max(peak, std::fabs(driver->left[k]));
    }
    driver->events.noteOff(0, 69);
    for (int i = 0; i < 100; ++i)
      driver->process(512);
    return peak;
  };
  ASSERT_GT(peakOfNote(), 0.01f);

  for (ko::Voice& v : probe(p()).engine().voices)
    for (auto& row : v.placementGlides.base)
      for (float& x : row)
        x = std::nanf("");
  EXPECT_EQ(peakOfNote(), 0.f) << "the engine keeps such values out of the output";

  MemoryStream in;
  writeBytes(in, state);
  testing::internal::CaptureStdout();
  ASSERT_EQ(p().setState(&in), kResultOk);
  testing::internal::GetCapturedStdout();
  EXPECT_GT(peakOfNote(), 0.01f);
}

}  // namespace
}  // namespace test
}  // namespace ko
